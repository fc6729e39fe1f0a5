#pragma once
// One game sample and its 68-byte little-endian wire form, as the station's
// game port takes it. The datagram is the station's own (src/telemetry/);
// the tools keep their names for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "telemetry/datagram68.h"

namespace rigvane::tools {

inline constexpr std::size_t kDatagramSize = rv::telemetry::kDatagram68Size;

using GameSample = rv::telemetry::Datagram68;

// The float channels by their CSV/command-line name and wire offset; the
// replay reader and the step drive both address fields through this table.
using FloatField = rv::telemetry::Datagram68Field;

inline std::span<const FloatField> FloatFields() {
  return rv::telemetry::Datagram68Fields();
}
inline const FloatField* FindFloatField(std::string_view name) {
  return rv::telemetry::FindDatagram68Field(name);
}

inline std::array<std::uint8_t, kDatagramSize> EncodeDatagram(const GameSample& s) {
  return rv::telemetry::EncodeDatagram68(s);
}
inline GameSample DecodeDatagram(std::span<const std::uint8_t, kDatagramSize> bytes) {
  return rv::telemetry::DecodeDatagram68(bytes);
}

}  // namespace rigvane::tools
