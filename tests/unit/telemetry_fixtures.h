// Datagrams of the games' native telemetry written byte by byte from their
// published layouts: each fixture is a table of offsets, types and values,
// so a wrong offset, width or sign in a decoder shows as a wrong field.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/decoder.h"

namespace rv::telemetry::test {

constexpr double kGravity = 9.80665;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class T { F32, F64, S32, U32, U16, S16, U8 };
struct Put {
  std::size_t offset;
  T type;
  double value;
};

inline double Wrap(double a) {
  return std::remainder(a, 2 * std::numbers::pi);
}

inline void PutBytes(std::vector<uint8_t>& b, std::size_t at, uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> Packet(std::size_t size, const std::vector<Put>& puts,
                                   const char* tag = nullptr) {
  std::vector<uint8_t> b(size, 0);
  if (tag) std::memcpy(b.data(), tag, std::strlen(tag));
  for (const auto& p : puts) {
    switch (p.type) {
      case T::F32:
        PutBytes(b, p.offset, std::bit_cast<uint32_t>(static_cast<float>(p.value)), 4);
        break;
      case T::F64:
        PutBytes(b, p.offset, std::bit_cast<uint64_t>(p.value), 8);
        break;
      case T::S32:
        PutBytes(b, p.offset, static_cast<uint32_t>(static_cast<int32_t>(p.value)), 4);
        break;
      case T::U32:
        PutBytes(b, p.offset, static_cast<uint32_t>(p.value), 4);
        break;
      case T::U16:
        PutBytes(b, p.offset, static_cast<uint16_t>(p.value), 2);
        break;
      case T::S16:
        PutBytes(b, p.offset, static_cast<uint16_t>(static_cast<int16_t>(p.value)), 2);
        break;
      case T::U8:
        PutBytes(b, p.offset, static_cast<uint8_t>(p.value), 1);
        break;
    }
  }
  return b;
}

inline std::vector<Put> With(std::vector<Put> p, const std::vector<Put>& more) {
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

// What one datagram came to, for checks that need the outcome as well.
struct Got {
  std::optional<VehicleSample> sample;
  Outcome outcome;
  DropReason reason;
};
inline Got DecodeOne(Decoder& d, const std::vector<uint8_t>& p) {
  DecodeStats stats;
  Got g;
  g.sample = d.Decode(p.data(), p.size(), stats);
  g.outcome = stats.last;
  g.reason = stats.lastDrop;
  return g;
}

struct Expect {
  const char* name;
  double VehicleSample::*field;
  double value;
};

inline void ExpectSample(const VehicleSample& s, const std::vector<Expect>& want, double tol,
                         const std::string& what) {
  for (const auto& e : want) EXPECT_NEAR(s.*e.field, e.value, tol) << what << ": " << e.name;
}

// ---------------------------------------------------------------------------
// One left-hand corner for every format: the car heads `heading` rad
// counter-clockwise from above, turns left at kYawRate, is pushed to its
// left by kLateral (m/s², the station's sign: negative), speeds up by
// kLongitudinal, rolls out of the corner (right side down, kRoll) with the
// nose up by kPitch, at kSpeed forward. Each builder writes that moment in
// its game's own conventions, at the game's clock `time` (s).

constexpr double kYawRate = 0.4, kLateral = -6.0, kLongitudinal = 1.5, kRoll = 0.05, kPitch = 0.03,
                 kSpeed = 30.0;

// Forza Sled: car-local X right, Y up, Z forward; angles and rates turn
// the left-handed way (Turn 10's axes; senses assumed from them).
inline std::vector<Put> ForzaCorner(double heading, double time) {
  return {{0, T::S32, 1},          {4, T::U32, std::round(time * 1000)},
          {16, T::F32, 7000},      {20, T::F32, kLateral},
          {24, T::F32, 0.4},       {28, T::F32, kLongitudinal},
          {32, T::F32, 0.75},      {36, T::F32, -0.1},
          {40, T::F32, kSpeed},    {44, T::F32, 0.02},
          {48, T::F32, -kYawRate}, {52, T::F32, 0.05},
          {56, T::F32, -heading},  {60, T::F32, -kPitch},
          {64, T::F32, -kRoll}};
}

// F1 header layouts by packet format.
struct F1Layout {
  int format;
  std::size_t size, header, packetId, player, sessionTime;
};
constexpr F1Layout kF1Layouts[] = {
    {2019, 1343, 23, 5, 22, 14}, {2020, 1464, 24, 5, 22, 14}, {2021, 1464, 24, 5, 22, 14},
    {2022, 1464, 24, 5, 22, 14}, {2023, 1349, 29, 6, 27, 15}, {2024, 1349, 29, 6, 27, 15},
    {2025, 1349, 29, 6, 27, 15},
};
constexpr std::size_t kF1Player = 3;

// The player's car (index 3) in a left-handed world (X right, Y up, Z
// forward at heading 0) or a right-handed one (the car's right is -X at
// heading 0). The direction vectors carry vecPitch while the packet's own
// pitch says kPitch (sent nose down positive, as the game does): the
// decoder must take the game's.
inline std::vector<Put> F1Corner(const F1Layout& l, double heading, double time,
                                 bool leftHanded = true, double vecPitch = 3 * kPitch) {
  struct V3 {
    double x = 0, y = 0, z = 0;
  };
  const double s = std::sin(heading), c = std::cos(heading);
  V3 f{}, r{};
  if (leftHanded) {
    f = {-s * std::cos(vecPitch), std::sin(vecPitch), c * std::cos(vecPitch)};
    r = {c * std::cos(kRoll), -std::sin(kRoll), s * std::cos(kRoll)};
  } else {
    f = {s * std::cos(vecPitch), std::sin(vecPitch), c * std::cos(vecPitch)};
    r = {-c * std::cos(kRoll), -std::sin(kRoll), s * std::cos(kRoll)};
  }
  const std::size_t car = l.header + 60 * kF1Player;
  std::vector<Put> p = {{0, T::U16, static_cast<double>(l.format)},
                        {l.packetId, T::U8, 0},
                        {l.player, T::U8, static_cast<double>(kF1Player)},
                        {l.sessionTime, T::F32, time}};
  const double fv[3] = {f.x, f.y, f.z}, rv[3] = {r.x, r.y, r.z};
  for (std::size_t k = 0; k < 3; ++k) {
    p.push_back({car + 12 + 4 * k, T::F32, kSpeed * fv[k]});  // world velocity: straight ahead
    p.push_back({car + 24 + 2 * k, T::S16, std::round(fv[k] * 32767.0)});
    p.push_back({car + 30 + 2 * k, T::S16, std::round(rv[k] * 32767.0)});
  }
  // Lateral g positive in a left-hand corner (assumed), longitudinal
  // positive speeding up.
  p.push_back({car + 36, T::F32, -kLateral / kGravity});
  p.push_back({car + 40, T::F32, kLongitudinal / kGravity});
  p.push_back({car + 44, T::F32, 0.1});
  // The game's own angles: yaw is atan2(forward X, forward Z), roll is
  // -asin(right Y) (both seen on captures).
  p.push_back({car + 48, T::F32, std::atan2(f.x, f.z)});
  p.push_back({car + 52, T::F32, -kPitch});
  p.push_back({car + 56, T::F32, kRoll});
  // Another car's values must not leak into the player's.
  const std::size_t other = l.header + 60 * 1;
  p.push_back({other + 36, T::F32, kNaN});
  p.push_back({other + 24, T::S16, 32767});
  p.push_back({other + 48, T::F32, 2.0});
  p.push_back({other + 52, T::F32, -0.5});
  return p;
}

// BeamNG "BNG1": vehicle-frame accelerations x right, y forward, z up.
inline std::vector<Put> BeamNGCorner(double heading, double /*time*/) {
  // World velocity 18 east, 24 north: 30 m/s along the ground.
  return {{16, T::F32, 18.0},     {20, T::F32, 24.0},          {24, T::F32, 0.5},
          {28, T::F32, kLateral}, {32, T::F32, kLongitudinal}, {36, T::F32, 0.3},
          {40, T::F32, 0.0},      {48, T::F32, 1.0},           {52, T::F32, kRoll},
          {56, T::F32, kPitch},   {60, T::F32, heading},       {64, T::F32, 0.01},
          {68, T::F32, 0.02},     {72, T::F32, kYawRate},      {76, T::F32, 0.1}};
}

// X-Plane "DATA": 5 bytes, then rows of an index and eight floats.
struct XRow {
  int index;
  std::vector<double> slots;  // up to 8; the rest -999
};
inline std::vector<uint8_t> XPlane(const std::vector<XRow>& rows, const char* tag = "DATA*") {
  std::vector<Put> puts;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t at = 5 + 36 * r;
    puts.push_back({at, T::S32, static_cast<double>(rows[r].index)});
    for (std::size_t i = 0; i < 8; ++i)
      puts.push_back({at + 4 + 4 * i, T::F32, i < rows[r].slots.size() ? rows[r].slots[i] : -999});
  }
  return Packet(5 + 36 * rows.size(), puts, tag);
}
// Compass heading in degrees turns clockwise; R is positive turning right.
inline std::vector<XRow> XPlaneCorner(double heading, double /*time*/) {
  const double deg = 180 / std::numbers::pi;
  double compass = std::fmod(-heading * deg, 360.0);
  if (compass < 0) compass += 360.0;
  return {
      {3, {120, 121, 125, kSpeed / (1852.0 / 3600.0)}},
      {4, {0.3, -999, 2000, -999, 1.25, kLongitudinal / kGravity, kLateral / kGravity}},
      {16, {0.01, -0.02, -kYawRate}},
      {17, {kPitch * deg, kRoll * deg, compass, compass - 3}},
  };
}

// Live for Speed OutSim: world X, Y on the ground, Z up; the car's right
// at heading h is (cos h, sin h).
inline std::vector<Put> LfsCorner(double heading, double time) {
  const double c = std::cos(heading), s = std::sin(heading);
  const double ax = kLateral * c - kLongitudinal * s, ay = kLateral * s + kLongitudinal * c;
  return {{0, T::U32, std::round(time * 1000)},
          {4, T::F32, 0.01},
          {8, T::F32, 0.02},
          {12, T::F32, kYawRate},
          {16, T::F32, heading},
          {20, T::F32, kPitch},
          {24, T::F32, kRoll},
          {28, T::F32, ax},
          {32, T::F32, ay},
          {36, T::F32, 0.2},
          {40, T::F32, -kSpeed * s},
          {44, T::F32, kSpeed * c},
          {48, T::F32, 0.1},
          {52, T::S32, 65536 * 100}};
}

// Codemasters extradata 3: a right-handed world with X left, Y up, Z
// forward; the side vector points to the car's right; g_lat positive
// towards the car's left (the reading a DiRT Rally 2.0 recording supports,
// assumed). Forward (sin h cos p, sin p, cos h cos p) turns
// counter-clockwise with h.
inline std::vector<Put> CodemastersCorner(double heading, double time) {
  const double s = std::sin(heading), c = std::cos(heading);
  const double cp = std::cos(kPitch), sp = std::sin(kPitch);
  const double cr = std::cos(kRoll), sr = std::sin(kRoll);
  // Nose raised about the side axis, then the right side lowered.
  const double f[3] = {s * cp, sp, c * cp};
  const double r[3] = {-c * cr + s * sp * sr, -cp * sr, s * cr + c * sp * sr};
  std::vector<Put> p = {{0, T::F32, time},
                        {4, T::F32, time - 1},
                        {136, T::F32, -kLateral / kGravity},
                        {140, T::F32, kLongitudinal / kGravity},
                        {148, T::F32, 650}};
  for (std::size_t k = 0; k < 3; ++k) {
    p.push_back({32 + 4 * k, T::F32, kSpeed * f[k]});
    p.push_back({44 + 4 * k, T::F32, r[k]});
    p.push_back({56 + 4 * k, T::F32, f[k]});
  }
  return p;
}

// EA SPORTS WRC session_update: EA's axes X left, Y up, Z forward.
inline std::vector<Put> WrcCorner(double heading, double time) {
  const double s = std::sin(heading), c = std::cos(heading);
  const double cp = std::cos(kPitch), sp = std::sin(kPitch);
  const double cr = std::cos(kRoll), sr = std::sin(kRoll);
  const double f[3] = {s * cp, sp, c * cp};
  // The car's left: minus the Codemasters corner's right.
  const double l[3] = {c * cr - s * sp * sr, cp * sr, -s * cr - c * sp * sr};
  // Up leans towards the lowered right side.
  const double u[3] = {-s * sp * cr - c * sr, cp * cr, -c * sp * cr + s * sr};
  std::vector<Put> p = {{0, T::U32, 7},       {8, T::F32, time},       {12, T::F32, 1.0 / 60},
                        {41, T::F32, kSpeed}, {217, T::F32, time - 5}, {221, T::F64, 1234.5},
                        {229, T::F64, 9000.0}};
  for (std::size_t k = 0; k < 3; ++k) {
    // Position moves with time so the update is never the same twice.
    p.push_back({49 + 4 * k, T::F32, 100 + kSpeed * time * f[k]});
    p.push_back({61 + 4 * k, T::F32, kSpeed * f[k]});
    // Pushed towards the car's left, speeding up along forward.
    p.push_back({73 + 4 * k, T::F32, -kLateral * l[k] + kLongitudinal * f[k]});
    p.push_back({85 + 4 * k, T::F32, l[k]});
    p.push_back({97 + 4 * k, T::F32, f[k]});
    p.push_back({109 + 4 * k, T::F32, u[k]});
  }
  return p;
}

// Project CARS 2 telemetry (type 0): car-frame X right, Y up, Z forward,
// angles and rates turning the left-handed way (assumed, as Forza's).
inline std::vector<Put> PCars2Corner(double heading, double /*time*/) {
  return {{0, T::U32, 1000},
          {10, T::U8, 0},
          {11, T::U8, 2},
          {12, T::U8, 0},
          {36, T::F32, kSpeed},
          {52, T::F32, -kPitch},
          {56, T::F32, -heading},
          {60, T::F32, -kRoll},
          {64, T::F32, 0.75},
          {68, T::F32, -0.1},
          {72, T::F32, kSpeed},
          {88, T::F32, 0.02},
          {92, T::F32, -kYawRate},
          {96, T::F32, 0.05},
          {100, T::F32, kLateral},
          {104, T::F32, 0.4},
          {108, T::F32, kLongitudinal}};
}

// Project CARS 2 game state (type 4, 24 bytes): state in the low three
// bits of byte 14, the session state in the next three.
inline std::vector<uint8_t> PCars2State(int state, int session = 5) {
  return Packet(
      24,
      {{10, T::U8, 4}, {12, T::U16, 1122}, {14, T::U8, static_cast<double>(state | session << 3)}});
}

// ---------------------------------------------------------------------------
// The two families that have to be asked (session.h).

// Assetto Corsa's car-info update (328 bytes): its tag and size, the
// speed in three units, accG in g as a real recording shows them (the
// float at 28 is the lateral g, positive towards the car's left; frontal
// positive speeding up; the one at 32 taken as vertical, upwards), the
// gear, the world position.
struct AcMoment {
  double x = 0, y = 0, z = 0;
  double speed = kSpeed;
  int gear = 4;
  double leftG = -kLateral / kGravity, frontalG = kLongitudinal / kGravity, verticalG = 0.04;
};
inline std::vector<Put> AcUpdate(const AcMoment& m) {
  return {{0, T::U8, 'a'},
          {4, T::S32, 328},
          {8, T::F32, m.speed * 3.6},
          {12, T::F32, m.speed / 0.44704},
          {16, T::F32, m.speed},
          {20, T::U8, 1},  // ABS enabled, a bool before the padding
          {28, T::F32, m.leftG},
          {32, T::F32, m.verticalG},
          {36, T::F32, m.frontalG},
          {40, T::S32, 61234},
          {56, T::F32, 0.8},
          {68, T::F32, 7200},
          {76, T::S32, static_cast<double>(m.gear)},
          {312, T::F32, 0.02},
          {316, T::F32, m.x},
          {320, T::F32, m.y},
          {324, T::F32, m.z}};
}
inline std::vector<uint8_t> AcPacket(const AcMoment& m) {
  return Packet(328, AcUpdate(m));
}
// The handshake reply: names as UTF-16, identifier 4242, version 1.
inline std::vector<uint8_t> AcHandshakeReply() {
  std::vector<Put> p = {{200, T::S32, 4242}, {204, T::S32, 1}};
  const char* car = "ks_mazda_mx5_cup";
  for (std::size_t i = 0; car[i]; ++i) p.push_back({2 * i, T::U16, static_cast<double>(car[i])});
  return Packet(408, p);
}

// A car on a circle of radius `radius` in Assetto Corsa's world (Y up,
// right-handed: +Z turning towards +X counter-clockwise from above),
// `turned` rad counter-clockwise from where it faced +Z, the centre to its
// left; `climb` metres up per metre along.
inline AcMoment AcOnCircle(double turned, double radius, double climb = 0) {
  AcMoment m;
  m.x = -radius * std::cos(turned) + 500;
  m.z = radius * std::sin(turned) - 200;
  m.y = 30 + climb * radius * turned;
  return m;
}

struct Frame {
  std::array<double, 3> right, up, forward;
};

// The car's axes in Gran Turismo's world, right-handed with Y up: at
// heading 0 forward is +Z and right is -X; heading counter-clockwise from
// above, then the nose raised by `pitch`, then the right side lowered by
// `roll`; exactly orthonormal. The game's own body axes are X right, Y up,
// Z backwards.
inline Frame Gt7Frame(double heading, double pitch, double roll) {
  const double s = std::sin(heading), c = std::cos(heading);
  const std::array<double, 3> f0 = {s, 0, c}, r0 = {-c, 0, s}, y = {0, 1, 0};
  Frame fr;
  std::array<double, 3> u1{};
  for (std::size_t k = 0; k < 3; ++k) {
    fr.forward[k] = f0[k] * std::cos(pitch) + y[k] * std::sin(pitch);
    u1[k] = y[k] * std::cos(pitch) - f0[k] * std::sin(pitch);
  }
  for (std::size_t k = 0; k < 3; ++k) {
    fr.right[k] = r0[k] * std::cos(roll) - u1[k] * std::sin(roll);
    fr.up[k] = u1[k] * std::cos(roll) + r0[k] * std::sin(roll);
  }
  return fr;
}

// The unit quaternion (x, y, z, w) of the rotation whose matrix has the
// frame's right, up and forward as its columns.
inline std::array<double, 4> QuaternionOf(const Frame& fr) {
  const double m00 = fr.right[0], m10 = fr.right[1], m20 = fr.right[2];
  const double m01 = fr.up[0], m11 = fr.up[1], m21 = fr.up[2];
  const double m02 = fr.forward[0], m12 = fr.forward[1], m22 = fr.forward[2];
  const double trace = m00 + m11 + m22;
  if (trace > 0) {
    const double k = 2 * std::sqrt(1 + trace);
    return {(m21 - m12) / k, (m02 - m20) / k, (m10 - m01) / k, k / 4};
  }
  if (m00 > m11 && m00 > m22) {
    const double k = 2 * std::sqrt(1 + m00 - m11 - m22);
    return {k / 4, (m01 + m10) / k, (m02 + m20) / k, (m21 - m12) / k};
  }
  if (m11 > m22) {
    const double k = 2 * std::sqrt(1 + m11 - m00 - m22);
    return {(m01 + m10) / k, k / 4, (m12 + m21) / k, (m02 - m20) / k};
  }
  const double k = 2 * std::sqrt(1 + m22 - m00 - m11);
  return {(m02 + m20) / k, (m12 + m21) / k, k / 4, (m10 - m01) / k};
}

// Gran Turismo's packet before encryption: magic, world velocity, the
// rotation as a quaternion (of the body axes X right, Y up, Z back), the
// angular velocity in those axes, the tick, the flags (bit 0 on track, 1
// paused, 2 loading), with the fields around them filled as a car would.
struct Gt7Moment {
  double heading = 0, pitch = 0, roll = 0;
  std::array<double, 3> velocity{};  // world, m/s
  // Body axes, right-handed: about X the nose rises, about Y the car turns
  // left, about Z (back) the right side rises.
  std::array<double, 3> spin{};
  int tick = 1000;
  int flags = 1 | 1 << 3;  // on track, in gear
};
constexpr uint32_t kGt7Magic = 0x47375330;
inline std::vector<Put> Gt7Plain(const Gt7Moment& m) {
  Frame fr = Gt7Frame(m.heading, m.pitch, m.roll);
  for (auto& c : fr.forward) c = -c;  // the body's Z column points back
  const auto q = QuaternionOf(fr);
  const double speed = std::sqrt(m.velocity[0] * m.velocity[0] + m.velocity[1] * m.velocity[1] +
                                 m.velocity[2] * m.velocity[2]);
  return {{0x00, T::U32, kGt7Magic},
          {0x04, T::F32, -312.5},
          {0x08, T::F32, 4.25},
          {0x0C, T::F32, 118.0},
          {0x10, T::F32, m.velocity[0]},
          {0x14, T::F32, m.velocity[1]},
          {0x18, T::F32, m.velocity[2]},
          {0x1C, T::F32, q[0]},
          {0x20, T::F32, q[1]},
          {0x24, T::F32, q[2]},
          {0x28, T::F32, q[3]},
          {0x2C, T::F32, m.spin[0]},
          {0x30, T::F32, m.spin[1]},
          {0x34, T::F32, m.spin[2]},
          {0x38, T::F32, 0.09},
          {0x3C, T::F32, 6500},
          {0x44, T::F32, 80},
          {0x48, T::F32, 100},
          {0x4C, T::F32, speed},
          {0x70, T::S32, static_cast<double>(m.tick)},
          {0x74, T::S16, 2},
          {0x76, T::S16, 5},
          {0x8E, T::U16, static_cast<double>(m.flags)},
          {0x90, T::U8, 0x34},
          {0x91, T::U8, 200},
          {0x124, T::S32, 3412}};
}

// The keys (only the first 32 bytes count) and the nonce constants of the
// heartbeats' replies, from the published layout.
constexpr const char* kGt7Key = "Simulator Interface Packet GT7 ver 0.0";
constexpr const char* kGtSportKey = "Simulator Interface Packet ver 0.0";
struct Gt7Variant {
  const char* heartbeat;
  std::size_t size;
  uint32_t nonceXor;
};
constexpr Gt7Variant kGt7Variants[] = {
    {"A", 296, 0xDEADBEAF}, {"B", 316, 0xDEADBEEF}, {"~", 344, 0x55FABB4F}, {"C", 368, 0xDEADBEEF}};

// As the console sends it: Salsa20 over the whole packet from keystream
// position 0, with the nonce iv2 || iv1 (both little-endian, iv2 = iv1 ^
// the constant), then iv1 written in clear at 0x40.
inline std::vector<uint8_t> Gt7Encrypt(std::vector<uint8_t> plain, uint32_t nonceXor,
                                       const char* key = kGt7Key, uint32_t iv1 = 0x1234ABCD) {
  EXPECT_GE(sodium_init(), 0);
  const uint32_t iv2 = iv1 ^ nonceXor;
  uint8_t nonce[8];
  for (std::size_t i = 0; i < 4; ++i) {
    nonce[i] = static_cast<uint8_t>(iv2 >> (8 * i));
    nonce[4 + i] = static_cast<uint8_t>(iv1 >> (8 * i));
  }
  std::vector<uint8_t> out(plain.size());
  crypto_stream_salsa20_xor(out.data(), plain.data(), plain.size(), nonce,
                            reinterpret_cast<const unsigned char*>(key));
  PutBytes(out, 0x40, iv1, 4);
  return out;
}
inline std::vector<uint8_t> Gt7Packet(const Gt7Moment& m, const Gt7Variant& v = kGt7Variants[0],
                                      const char* key = kGt7Key, uint32_t iv1 = 0x1234ABCD) {
  return Gt7Encrypt(Packet(v.size, Gt7Plain(m)), v.nonceXor, key, iv1);
}

}  // namespace rv::telemetry::test
