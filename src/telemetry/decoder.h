// Decoding a game's own telemetry datagram into a vehicle sample, one
// datagram at a time as it is received:
//
//   telemetry::Decoder decoder(telemetry::Format::Codemasters);
//   telemetry::DecodeStats stats;
//   if (auto s = decoder.Decode(buf.data(), buf.size(), stats)) use(*s);
//
// A decoder keeps state across datagrams (rates built from the change of
// the game's angles, X-Plane's rows, the last heading for a paused seat,
// a game's pause state), so one decoder belongs to one stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "telemetry/formats.h"
#include "telemetry/vehicle_sample.h"

namespace rv::telemetry {

enum class Outcome {
  Sample,   // a vehicle sample
  Paused,   // the game says nobody drives: a neutral sample (paused set)
  Ignored,  // a datagram the format carries but the seat has no use for
  Dropped,
};

enum class DropReason : std::size_t {
  Size,        // not a length of this format
  NonFinite,   // a NaN or infinite value in a field that is read
  Malformed,   // wrong tag, unknown packet format, impossible values
  Player,      // the player's car index is outside the car array
  Decryption,  // no known key turns it into the format's magic number
  Count
};
std::string_view DropReasonName(DropReason r);

// What became of the datagrams of one stream.
struct DecodeStats {
  uint64_t in = 0, samples = 0, paused = 0, ignored = 0;
  std::array<uint64_t, static_cast<std::size_t>(DropReason::Count)> dropped{};
  // The latest datagram's fate, for a caller that reports each drop.
  Outcome last = Outcome::Dropped;
  DropReason lastDrop = DropReason::Size;

  uint64_t DroppedTotal() const;
  // For a datagram the caller refused before decoding (one too large for
  // its buffer).
  void Count(Outcome o, DropReason r = DropReason::Size);
};

class FamilyDecoder;

class Decoder {
 public:
  explicit Decoder(Format format);
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;

  const FormatInfo& Info() const { return *info_; }

  // A sample (paused or not) for a datagram that carries one; nullopt for
  // one that is ignored or dropped, with the reason counted in stats.
  // Reads only inside [data, data + size).
  std::optional<VehicleSample> Decode(const uint8_t* data, std::size_t size, DecodeStats& stats);
  std::optional<VehicleSample> Decode(std::span<const uint8_t> datagram, DecodeStats& stats) {
    return Decode(datagram.data(), datagram.size(), stats);
  }

  // Forgets everything kept from earlier datagrams (a new game session).
  void Reset();

 private:
  const FormatInfo* info_;
  std::unique_ptr<FamilyDecoder> impl_;
};

}  // namespace rv::telemetry
