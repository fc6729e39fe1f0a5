#include "bridge.h"

#include <bit>
#include <cstdio>

#include "telemetry/little_endian.h"

namespace rigvane::tools {

using rv::telemetry::DropReason;

std::array<std::uint8_t, kForzaSledSize> EncodeForzaSled(const VehicleSample& m,
                                                         std::uint32_t timestampMs) {
  std::array<std::uint8_t, kForzaSledSize> b{};
  auto put = [&](std::size_t at, std::uint32_t v) { rv::telemetry::StoreLe(b.data() + at, v); };
  auto putF = [&](std::size_t at, double v) {
    put(at, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
  };
  put(0, 1);  // IsRaceOn
  put(4, timestampMs);
  // Car-local, left-handed: X right, Y up, Z forward; angles the other way
  // round from the station's (see the decoder).
  putF(20, m.lateral);
  putF(24, m.vertical);
  putF(28, m.longitudinal);
  putF(32, m.velRight);
  putF(36, m.velUp);
  putF(40, m.velForward);
  putF(44, -m.pitchRate);
  putF(48, -m.yawRate);
  putF(52, -m.rollRate);
  putF(56, -m.heading);
  putF(60, -m.pitch);
  putF(64, -m.roll);
  return b;
}

std::string FormatNames() {
  std::string out;
  for (const auto& f : rv::telemetry::Formats()) {
    if (!out.empty()) out += '|';
    out += f.name;
  }
  return out;
}

namespace {
struct Inversion {
  std::string_view name;
  double VehicleSample::*value;
  double VehicleSample::*rate;
};
constexpr Inversion kInversions[] = {
    {"lateral", &VehicleSample::lateral, &VehicleSample::velRight},
    {"longitudinal", &VehicleSample::longitudinal, nullptr},
    {"vertical", &VehicleSample::vertical, nullptr},
    {"pitch", &VehicleSample::pitch, &VehicleSample::pitchRate},
    {"roll", &VehicleSample::roll, &VehicleSample::rollRate},
    {"yaw", &VehicleSample::heading, &VehicleSample::yawRate},
};
}  // namespace

std::optional<unsigned> ParseInversions(std::string_view list) {
  unsigned mask = 0;
  for (;;) {
    const auto comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    unsigned bit = 0;
    for (std::size_t i = 0; i < std::size(kInversions); ++i)
      if (kInversions[i].name == name) bit = 1u << i;
    if (bit == 0) return std::nullopt;  // also an empty name: "roll," or ""
    mask |= bit;
    if (comma == std::string_view::npos) return mask;
    list.remove_prefix(comma + 1);
  }
}

void ApplyInversions(VehicleSample& m, unsigned mask) {
  for (std::size_t i = 0; i < std::size(kInversions); ++i) {
    if ((mask & (1u << i)) == 0) continue;
    m.*kInversions[i].value = -(m.*kInversions[i].value);
    if (kInversions[i].rate) m.*kInversions[i].rate = -(m.*kInversions[i].rate);
  }
}

std::string_view InversionNames() {
  return "lateral,longitudinal,vertical,pitch,roll,yaw";
}

std::string BridgeStats::Line(double seconds) const {
  char head[200];
  std::snprintf(
      head, sizeof head,
      "in %llu, forwarded %llu (%.1f/s), neutral %llu, ignored %llu, send errors %llu, "
      "dropped %llu",
      static_cast<unsigned long long>(decode.in), static_cast<unsigned long long>(forwarded),
      seconds > 0 ? static_cast<double>(forwarded) / seconds : 0.0,
      static_cast<unsigned long long>(decode.paused),
      static_cast<unsigned long long>(decode.ignored), static_cast<unsigned long long>(sendErrors),
      static_cast<unsigned long long>(decode.DroppedTotal()));
  std::string out = head;
  out += " (";
  for (std::size_t i = 0; i < decode.dropped.size(); ++i) {
    if (i > 0) out += ", ";
    out += rv::telemetry::DropReasonName(static_cast<DropReason>(i));
    out += ' ';
    out += std::to_string(decode.dropped[i]);
  }
  out += ')';
  if (talksToGame) out += ", to the game " + std::to_string(toGame);
  return out;
}

}  // namespace rigvane::tools
