/*
 * Tests that EncodeDatagram packs a GameSample into a 68-byte array, reading back the raw
 * little-endian words at fixed offsets, and that DecodeDatagram restores each field.
 */
#include "lib/telemetry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace rigvane::tools {
namespace {

// Builds a 32-bit word with b[at] as the lowest byte; at+3 must be inside the array.
std::uint32_t Le32(const std::array<std::uint8_t, kDatagramSize>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Every field gets a different value, so a field written at the wrong offset shows up as a
// mismatch.
GameSample DistinctSample() {
  GameSample s;
  s.timestampMs = 0xA1B2C3D4u;
  s.angVelX = 1.5f;
  s.angVelY = -2.25f;
  s.angVelZ = 0.125f;
  s.heading = -3.0f;
  s.pitch = 0.1f;
  s.roll = -0.2f;
  s.accelX = 9.5f;
  s.accelY = -7.75f;
  s.accelZ = 0.5f;
  s.velX = 40.0f;
  s.velY = -41.0f;
  s.velZ = 0.25f;
  s.altYawRate = -0.625f;
  s.gameId = 1094938452;
  return s;
}

TEST(GameDatagram, EveryFieldSitsAtItsOffsetLittleEndian) {
  const GameSample s = DistinctSample();
  const auto b = EncodeDatagram(s);
  ASSERT_EQ(b.size(), 68u);
  // 0xD4 is the low byte of timestampMs 0xA1B2C3D4 and 0xA1 is the high byte, which confirms the
  // byte order.
  EXPECT_EQ(b[0], 0xD4);
  EXPECT_EQ(b[3], 0xA1);
  struct {
    std::size_t offset;
    float expected;
  } floats[] = {{4, 1.5f},    {8, -2.25f}, {12, 0.125f}, {16, -3.0f}, {20, 0.1f},
                {24, -0.2f},  {28, 9.5f},  {32, -7.75f}, {36, 0.5f},  {40, 40.0f},
                {44, -41.0f}, {48, 0.25f}, {60, -0.625f}};
  for (const auto& f : floats)
    EXPECT_EQ(std::bit_cast<float>(Le32(b, f.offset)), f.expected) << "offset " << f.offset;
  // Offsets 52 and 56, between velZ and altYawRate, carry no sample field and must be zero.
  EXPECT_EQ(Le32(b, 52), 0u);
  EXPECT_EQ(Le32(b, 56), 0u);
  // This game ID spells its maker's letters in wire order.
  EXPECT_EQ(b[64], 'T');
  EXPECT_EQ(b[65], 'o');
  EXPECT_EQ(b[66], 'C');
  EXPECT_EQ(b[67], 'A');
}

TEST(GameDatagram, NegativeGameIdIsTwosComplementAndDecodesBack) {
  GameSample s = DistinctSample();
  s.gameId = -2;
  const auto b = EncodeDatagram(s);
  // -2 as two's complement is 0xFFFFFFFE.
  EXPECT_EQ(Le32(b, 64), 0xFFFFFFFEu);
  const GameSample d = DecodeDatagram(b);
  EXPECT_EQ(d.timestampMs, s.timestampMs);
  EXPECT_EQ(d.gameId, -2);
  // FloatFields pairs a pointer-to-member with a name, so each float is compared exactly and the
  // name is printed on failure.
  for (const auto& f : FloatFields()) EXPECT_EQ(d.*f.member, s.*f.member) << f.name;
}

}  // namespace
}  // namespace rigvane::tools
