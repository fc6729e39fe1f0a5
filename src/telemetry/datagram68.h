// The station's own 68-byte game datagram, little-endian:
//   0 u32 timestamp_ms · 4 ang_vel_x · 8 ang_vel_y · 12 ang_vel_z · 16 heading
//   20 pitch · 24 roll · 28 accel_x · 32 accel_y · 36 accel_z · 40 vel_x
//   44 vel_y · 48 vel_z · 52, 56 unused · 60 alt_yaw_rate · 64 s32 game_id
// and the way a decoded vehicle sample is written into it so that the
// station's game input reads exactly that sample back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "telemetry/vehicle_sample.h"

namespace rv::telemetry {

inline constexpr std::size_t kDatagram68Size = 68;

// The game IDs the station's game input decodes in a way of their own.
inline constexpr int32_t kGameIdVehicleFrame = 31337;  // accelerations in the vehicle frame
inline constexpr int32_t kGameIdLiveForSpeed = 1;
inline constexpr int32_t kGameIdDirt = 1094938452;  // roll measured from the vertical

// The datagram field by field, named after the replay files' columns.
struct Datagram68 {
  uint32_t timestampMs = 0;
  float angVelX = 0;  // roll rate, rad/s (about x, forward)
  float angVelY = 0;  // pitch rate, rad/s (about y, left)
  float angVelZ = 0;  // yaw rate, rad/s (about z, up)
  float heading = 0;  // rad
  float pitch = 0;    // rad, nose up positive
  float roll = 0;     // rad
  float accelX = 0;   // m/s², frame per game ID
  float accelY = 0;
  float accelZ = 0;  // m/s², gravity removed
  float velX = 0;    // m/s, frame per game ID
  float velY = 0;
  float velZ = 0;
  float altYawRate = 0;  // rad/s
  int32_t gameId = 0;
};

// The float fields by name and offset; the replay reader and the step
// drive address fields through this table.
struct Datagram68Field {
  std::string_view name;
  std::size_t offset;
  float Datagram68::*member;
};
std::span<const Datagram68Field> Datagram68Fields();
const Datagram68Field* FindDatagram68Field(std::string_view name);

std::array<uint8_t, kDatagram68Size> EncodeDatagram68(const Datagram68& d);
Datagram68 DecodeDatagram68(std::span<const uint8_t, kDatagram68Size> bytes);

// Vehicle-frame accelerations for game ID 31337, the same turned into the
// world frame by the heading for every other ID, and the roll
// pre-corrected for the one ID whose roll the station rewrites.
Datagram68 ToDatagram68(const VehicleSample& s, int32_t gameId, uint32_t timestampMs);
// What the station reads from a datagram: the inverse of ToDatagram68.
VehicleSample FromDatagram68(const Datagram68& d);

// The datagram for one decoded sample, stamped with the game's own clock
// where the sample has one and with clockMs (the receiver's) where not.
inline std::array<uint8_t, kDatagram68Size> Encode68(const VehicleSample& s,
                                                     int32_t gameId = kGameIdVehicleFrame,
                                                     uint32_t clockMs = 0) {
  return EncodeDatagram68(ToDatagram68(s, gameId, s.timestampMs.value_or(clockMs)));
}

}  // namespace rv::telemetry
