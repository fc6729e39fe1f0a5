#include "telemetry/datagram68.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "telemetry/little_endian.h"

namespace rv::telemetry {
namespace {

constexpr Datagram68Field kFields[] = {
    {"ang_vel_x", 4, &Datagram68::angVelX},
    {"ang_vel_y", 8, &Datagram68::angVelY},
    {"ang_vel_z", 12, &Datagram68::angVelZ},
    {"heading", 16, &Datagram68::heading},
    {"pitch", 20, &Datagram68::pitch},
    {"roll", 24, &Datagram68::roll},
    {"accel_x", 28, &Datagram68::accelX},
    {"accel_y", 32, &Datagram68::accelY},
    {"accel_z", 36, &Datagram68::accelZ},
    {"vel_x", 40, &Datagram68::velX},
    {"vel_y", 44, &Datagram68::velY},
    {"vel_z", 48, &Datagram68::velZ},
    {"alt_yaw_rate", 60, &Datagram68::altYawRate},
};

// Byte by byte so the wire stays little-endian whatever the host is.
}  // namespace

bool Finite(const VehicleSample& s) {
  for (double v : {s.lateral, s.longitudinal, s.vertical, s.heading, s.pitch, s.roll, s.yawRate,
                   s.pitchRate, s.rollRate, s.velForward, s.velRight, s.velUp}) {
    // What is finite in double may still overflow the datagram's floats.
    if (!std::isfinite(static_cast<float>(v))) return false;
  }
  return true;
}

std::span<const Datagram68Field> Datagram68Fields() {
  return kFields;
}

const Datagram68Field* FindDatagram68Field(std::string_view name) {
  for (const auto& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

std::array<uint8_t, kDatagram68Size> EncodeDatagram68(const Datagram68& d) {
  std::array<uint8_t, kDatagram68Size> b{};
  StoreLe<uint32_t>(b.data(), d.timestampMs);
  for (const auto& f : kFields)
    StoreLe<uint32_t>(b.data() + f.offset, std::bit_cast<uint32_t>(d.*f.member));
  StoreLe<uint32_t>(b.data() + 64, std::bit_cast<uint32_t>(d.gameId));
  return b;
}

Datagram68 DecodeDatagram68(std::span<const uint8_t, kDatagram68Size> bytes) {
  Datagram68 d;
  d.timestampMs = LoadLe<uint32_t>(bytes.data());
  for (const auto& f : kFields)
    d.*f.member = std::bit_cast<float>(LoadLe<uint32_t>(bytes.data() + f.offset));
  d.gameId = std::bit_cast<int32_t>(LoadLe<uint32_t>(bytes.data() + 64));
  return d;
}

Datagram68 ToDatagram68(const VehicleSample& s, int32_t gameId, uint32_t timestampMs) {
  Datagram68 g;
  g.timestampMs = timestampMs;
  g.gameId = gameId;
  g.heading = static_cast<float>(s.heading);
  g.pitch = static_cast<float>(s.pitch);
  g.roll = static_cast<float>(s.roll);
  // The station turns this ID's roll into pi/2 - roll.
  if (gameId == kGameIdDirt) g.roll = static_cast<float>(std::numbers::pi / 2 - s.roll);
  g.angVelX = static_cast<float>(s.rollRate);
  g.angVelY = static_cast<float>(s.pitchRate);
  g.angVelZ = static_cast<float>(s.yawRate);
  // The station reads the yaw rate from one of two places depending on its
  // "Live For Speed Fix" setting: fill both.
  g.altYawRate = g.angVelZ;
  g.accelZ = static_cast<float>(s.vertical);
  g.velZ = static_cast<float>(s.velUp);
  if (gameId == kGameIdVehicleFrame) {
    // Vehicle frame: x forward, y to the left.
    g.accelX = static_cast<float>(s.longitudinal);
    g.accelY = static_cast<float>(-s.lateral);
    g.velX = static_cast<float>(s.velForward);
    g.velY = static_cast<float>(-s.velRight);
  } else {
    // The inverse of the station's rotation lateral = x cos h + y sin h,
    // longitudinal = -x sin h + y cos h, with the heading as it is sent
    // (rounded to float), so the rotation undoes exactly this one.
    const double h = static_cast<double>(g.heading);
    const double c = std::cos(h), sn = std::sin(h);
    g.accelX = static_cast<float>(s.lateral * c - s.longitudinal * sn);
    g.accelY = static_cast<float>(s.lateral * sn + s.longitudinal * c);
    g.velX = static_cast<float>(s.velRight * c - s.velForward * sn);
    g.velY = static_cast<float>(s.velRight * sn + s.velForward * c);
  }
  return g;
}

VehicleSample FromDatagram68(const Datagram68& g) {
  VehicleSample s;
  s.timestampMs = g.timestampMs;
  s.heading = g.heading;
  s.pitch = g.pitch;
  s.roll = g.gameId == kGameIdDirt ? std::numbers::pi / 2 - static_cast<double>(g.roll) : g.roll;
  s.rollRate = g.angVelX;
  s.pitchRate = g.angVelY;
  s.yawRate = g.angVelZ;
  s.vertical = g.accelZ;
  s.velUp = g.velZ;
  if (g.gameId == kGameIdVehicleFrame) {
    s.longitudinal = g.accelX;
    s.lateral = -static_cast<double>(g.accelY);
    s.velForward = g.velX;
    s.velRight = -static_cast<double>(g.velY);
  } else {
    const double h = static_cast<double>(g.heading);
    const double c = std::cos(h), sn = std::sin(h);
    s.lateral = g.accelX * c + g.accelY * sn;
    s.longitudinal = -g.accelX * sn + g.accelY * c;
    s.velRight = g.velX * c + g.velY * sn;
    s.velForward = -g.velX * sn + g.velY * c;
  }
  return s;
}

}  // namespace rv::telemetry
