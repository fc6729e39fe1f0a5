/*
 * Packs one vehicle sample into a fixed-size Forza Sled packet, joins the telemetry format names
 * for usage text, and renders a bridge run's counters as one status line. The encoder writes
 * 32-bit little-endian words at fixed byte offsets into a zeroed buffer. The status line combines
 * the decoder's counters with the forwarding and send-error counts, then lists each drop reason
 * with its count.
 */
#include "bridge.h"

#include <bit>
#include <cstdio>

#include "telemetry/little_endian.h"

namespace rigvane::tools {

using rv::telemetry::DropReason;

std::array<std::uint8_t, kForzaSledSize> EncodeForzaSled(const VehicleSample& m,
                                                         std::uint32_t timestampMs) {
  // Zero-initialised, so every offset not written below goes out as 0.
  std::array<std::uint8_t, kForzaSledSize> b{};
  auto put = [&](std::size_t at, std::uint32_t v) { rv::telemetry::StoreLe(b.data() + at, v); };
  // Doubles are narrowed to float before their bits are stored, so the packet keeps only float
  // precision.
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
    // Puts a '|' between names and none before the first; an empty format list yields an empty
    // string.
    if (!out.empty()) out += '|';
    out += f.name;
  }
  return out;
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
  // Each array index is cast to a DropReason for its name, so the order of the dropped counters
  // must follow the enum.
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
