#include "lib/telemetry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace rigvane::tools {
namespace {

std::uint32_t le32(const std::array<std::uint8_t, kDatagramSize>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

GameSample distinctSample() {
  GameSample s;
  s.timestamp_ms = 0xA1B2C3D4u;
  s.ang_vel_x = 1.5f;
  s.ang_vel_y = -2.25f;
  s.ang_vel_z = 0.125f;
  s.heading = -3.0f;
  s.pitch = 0.1f;
  s.roll = -0.2f;
  s.accel_x = 9.5f;
  s.accel_y = -7.75f;
  s.accel_z = 0.5f;
  s.vel_x = 40.0f;
  s.vel_y = -41.0f;
  s.vel_z = 0.25f;
  s.alt_yaw_rate = -0.625f;
  s.game_id = 1094938452;
  return s;
}

TEST(GameDatagram, EveryFieldSitsAtItsOffsetLittleEndian) {
  const GameSample s = distinctSample();
  const auto b = encodeDatagram(s);
  ASSERT_EQ(b.size(), 68u);
  EXPECT_EQ(b[0], 0xD4);
  EXPECT_EQ(b[3], 0xA1);
  struct {
    std::size_t offset;
    float expected;
  } floats[] = {{4, 1.5f},    {8, -2.25f}, {12, 0.125f}, {16, -3.0f}, {20, 0.1f},
                {24, -0.2f},  {28, 9.5f},  {32, -7.75f}, {36, 0.5f},  {40, 40.0f},
                {44, -41.0f}, {48, 0.25f}, {60, -0.625f}};
  for (const auto& f : floats)
    EXPECT_EQ(std::bit_cast<float>(le32(b, f.offset)), f.expected) << "offset " << f.offset;
  EXPECT_EQ(le32(b, 52), 0u);
  EXPECT_EQ(le32(b, 56), 0u);
  // This game ID spells its maker's letters in wire order.
  EXPECT_EQ(b[64], 'T');
  EXPECT_EQ(b[65], 'o');
  EXPECT_EQ(b[66], 'C');
  EXPECT_EQ(b[67], 'A');
}

TEST(GameDatagram, NegativeGameIdIsTwosComplementAndDecodesBack) {
  GameSample s = distinctSample();
  s.game_id = -2;
  const auto b = encodeDatagram(s);
  EXPECT_EQ(le32(b, 64), 0xFFFFFFFEu);
  const GameSample d = decodeDatagram(b);
  EXPECT_EQ(d.timestamp_ms, s.timestamp_ms);
  EXPECT_EQ(d.game_id, -2);
  for (const auto& f : floatFields()) EXPECT_EQ(d.*f.member, s.*f.member) << f.name;
}

}  // namespace
}  // namespace rigvane::tools
