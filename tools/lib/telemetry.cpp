/*
 * Encodes a game sample into its little-endian datagram and decodes it again, using one table that
 * pairs each float channel's name with its byte offset and a pointer to the member. Encoding,
 * decoding and the name lookup all walk the same table, so an entry added there reaches all three.
 * The time stamp at offset 0 and the game ID at offset 64 are handled outside the table.
 */
#include "telemetry.h"

#include <bit>

namespace rigvane::tools {
namespace {

// No entry covers bytes 52 to 59, so encoding leaves them zero and decoding never reads them.
constexpr FloatField kFloatFields[] = {
    {"ang_vel_x", 4, &GameSample::ang_vel_x},
    {"ang_vel_y", 8, &GameSample::ang_vel_y},
    {"ang_vel_z", 12, &GameSample::ang_vel_z},
    {"heading", 16, &GameSample::heading},
    {"pitch", 20, &GameSample::pitch},
    {"roll", 24, &GameSample::roll},
    {"accel_x", 28, &GameSample::accel_x},
    {"accel_y", 32, &GameSample::accel_y},
    {"accel_z", 36, &GameSample::accel_z},
    {"vel_x", 40, &GameSample::vel_x},
    {"vel_y", 44, &GameSample::vel_y},
    {"vel_z", 48, &GameSample::vel_z},
    {"alt_yaw_rate", 60, &GameSample::alt_yaw_rate},
};

// Byte by byte so the wire stays little-endian whatever the host is.
void putU32(std::array<std::uint8_t, kDatagramSize>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Assembles the bytes lowest first, the inverse of putU32, so the result does not depend on the
// host's byte order.
std::uint32_t getU32(std::span<const std::uint8_t, kDatagramSize> b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

}  // namespace

std::span<const FloatField> floatFields() {
  return kFloatFields;
}

const FloatField* findFloatField(std::string_view name) {
  for (const auto& f : kFloatFields)
    if (f.name == name) return &f;
  return nullptr;
}

std::array<std::uint8_t, kDatagramSize> encodeDatagram(const GameSample& s) {
  std::array<std::uint8_t, kDatagramSize> b{};
  putU32(b, 0, s.timestamp_ms);
  // bit_cast moves the float's bit pattern, not a converted value, so decoding gives back exactly
  // the bits that were encoded.
  for (const auto& f : kFloatFields) putU32(b, f.offset, std::bit_cast<std::uint32_t>(s.*f.member));
  putU32(b, 64, std::bit_cast<std::uint32_t>(s.game_id));
  return b;
}

GameSample decodeDatagram(std::span<const std::uint8_t, kDatagramSize> bytes) {
  GameSample s;
  s.timestamp_ms = getU32(bytes, 0);
  for (const auto& f : kFloatFields) s.*f.member = std::bit_cast<float>(getU32(bytes, f.offset));
  s.game_id = std::bit_cast<std::int32_t>(getU32(bytes, 64));
  return s;
}

}  // namespace rigvane::tools
