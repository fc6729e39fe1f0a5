#pragma once
// One game sample and its 68-byte little-endian wire form, as the station's
// game port takes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace rigvane::tools {

inline constexpr std::size_t kDatagramSize = 68;

struct GameSample {
  std::uint32_t timestamp_ms = 0;
  float ang_vel_x = 0;  // pitch rate, rad/s
  float ang_vel_y = 0;  // roll rate, rad/s
  float ang_vel_z = 0;  // yaw rate, rad/s (d heading / dt)
  float heading = 0;    // rad, wrapped to [-pi, pi)
  float pitch = 0;      // rad, nose up positive
  float roll = 0;       // rad
  float accel_x = 0;    // world frame, m/s^2
  float accel_y = 0;    // world frame, m/s^2
  float accel_z = 0;    // m/s^2, gravity removed
  float vel_x = 0;      // world frame, m/s
  float vel_y = 0;
  float vel_z = 0;
  float alt_yaw_rate = 0;  // rad/s
  std::int32_t game_id = 0;
};

// The float channels by their CSV/command-line name and wire offset; the
// replay reader and the step drive both address fields through this table.
struct FloatField {
  std::string_view name;
  std::size_t offset;
  float GameSample::*member;
};
std::span<const FloatField> floatFields();
const FloatField* findFloatField(std::string_view name);

std::array<std::uint8_t, kDatagramSize> encodeDatagram(const GameSample& s);
GameSample decodeDatagram(std::span<const std::uint8_t, kDatagramSize> bytes);

}  // namespace rigvane::tools
