/*
 * Builds the family decoder for a format, passes each datagram to it and records the Result in the
 * caller's DecodeStats. It returns a sample only for the Sample and Paused outcomes. All
 * per-stream state lives in the family object, so Reset builds a fresh one for the same format.
 */
#include "telemetry/decoder.h"

#include <iterator>

#include "telemetry/family.h"

namespace rv::telemetry {

namespace {
// In the order of DropReason.
constexpr std::string_view kDropReasonNames[] = {"size", "non-finite", "malformed", "player index",
                                                 "decryption"};
// If a DropReason is added without a name here, the build fails instead of shifting every later
// name.
static_assert(std::size(kDropReasonNames) == static_cast<std::size_t>(DropReason::Count));
}  // namespace

std::string_view DropReasonName(DropReason r) {
  const auto i = static_cast<std::size_t>(r);
  // A value outside the enum, such as one cast from an integer, gets "?" rather than a read past
  // the table.
  return i < std::size(kDropReasonNames) ? kDropReasonNames[i] : "?";
}

uint64_t DecodeStats::DroppedTotal() const {
  uint64_t n = 0;
  for (auto d : dropped) n += d;
  return n;
}

void DecodeStats::Count(Outcome o, DropReason r) {
  ++in;
  last = o;
  switch (o) {
    case Outcome::Sample:
      ++samples;
      break;
    case Outcome::Paused:
      ++paused;
      break;
    case Outcome::Ignored:
      ++ignored;
      break;
    case Outcome::Dropped:
      // An out-of-range reason is recorded as Malformed, so the index below always lands inside
      // dropped.
      if (r >= DropReason::Count) r = DropReason::Malformed;
      lastDrop = r;
      ++dropped[static_cast<std::size_t>(r)];
      break;
  }
}

namespace {
std::unique_ptr<FamilyDecoder> Make(Format f) {
  switch (f) {
    case Format::Forza:
      return MakeForza();
    case Format::F1:
      return MakeF1();
    case Format::BeamNG:
      return MakeBeamNG();
    case Format::XPlane:
      return MakeXPlane();
    case Format::Lfs:
      return MakeLfs();
    case Format::Codemasters:
      return MakeCodemasters();
    case Format::Wrc:
      return MakeWrc();
    case Format::PCars2:
      return MakePCars2();
    case Format::Ac:
      return MakeAc();
    case Format::Gt7:
      return MakeGt7();
  }
  // Reached only for a value outside the enumerators, because every case above returns.
  return MakeForza();
}
}  // namespace

// info_ points into the formats table, which InfoOf returns by reference, so it stays valid when
// the decoder is moved.
Decoder::Decoder(Format format) : info_(&InfoOf(format)), impl_(Make(format)) {}
Decoder::~Decoder() = default;
// These are defined here, where FamilyDecoder is complete, because unique_ptr must see the full
// type to destroy it.
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

std::optional<VehicleSample> Decoder::Decode(const uint8_t* data, std::size_t size,
                                             DecodeStats& stats) {
  // No bytes at all: nothing any format could read, and no pointer to read.
  const Result r = data && size > 0 ? impl_->Decode(std::span<const uint8_t>(data, size))
                                    : Drop(DropReason::Size);
  // Every call is counted, including the drop for a null or empty buffer.
  stats.Count(r.outcome, r.reason);
  if (r.outcome == Outcome::Sample || r.outcome == Outcome::Paused) return r.sample;
  return std::nullopt;
}

void Decoder::Reset() {
  // Only the family state is replaced; the counts stay in the caller's stats.
  impl_ = Make(info_->format);
}

}  // namespace rv::telemetry
