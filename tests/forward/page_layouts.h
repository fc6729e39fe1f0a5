// The shared-memory pages of the sims, written byte by byte from their
// published layouts (offsets as the layout tables give them, not as the
// readers name them), for the readers' unit tests and the fake games that
// the forwarder follows under wine. A Motion is in the station's own
// conventions; each writer turns it into the game's axes as its layout
// states them.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace rv::forward::test {

constexpr double kGravity = 9.80665;

// A page: a buffer in a test, the mapped view in a fake game. Every write
// stays inside it (the callers size their pages from the constants here).
using Bytes = std::span<uint8_t>;

struct Motion {
  double lateral = 0, longitudinal = 0, vertical = 0;  // m/s², right, forward, up
  double heading = 0, pitch = 0, roll = 0;             // ccw, nose up, right side down
  double yawRate = 0, pitchRate = 0, rollRate = 0;     // same senses
  double velForward = 0, velRight = 0, velUp = 0;
  double time = 0;  // the game's clock, s
};

// A left-hand corner under braking at speed.
inline Motion LeftTurnBraking(double time = 12.5) {
  Motion m;
  m.lateral = -8.0;
  m.longitudinal = -6.0;
  m.vertical = 0.5;
  m.heading = 0.75;
  m.pitch = -0.02;
  m.roll = 0.03;
  m.yawRate = 0.6;
  m.pitchRate = -0.05;
  m.rollRate = 0.08;
  m.velForward = 30.0;
  m.velRight = 0.4;
  m.velUp = 0.1;
  m.time = time;
  return m;
}

inline void PutU8(Bytes b, std::size_t at, uint8_t v) {
  b[at] = v;
}
inline void PutU32(Bytes b, std::size_t at, uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutS32(Bytes b, std::size_t at, int32_t v) {
  PutU32(b, at, static_cast<uint32_t>(v));
}
inline void PutF32(Bytes b, std::size_t at, double v) {
  PutU32(b, at, std::bit_cast<uint32_t>(static_cast<float>(v)));
}
inline void PutF64(Bytes b, std::size_t at, double v) {
  const auto u = std::bit_cast<uint64_t>(v);
  for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}
inline void PutF32x3(Bytes b, std::size_t at, double x, double y, double z) {
  PutF32(b, at, x), PutF32(b, at + 4, y), PutF32(b, at + 8, z);
}
inline void PutF64x3(Bytes b, std::size_t at, double x, double y, double z) {
  PutF64(b, at, x), PutF64(b, at + 8, y), PutF64(b, at + 16, z);
}

// iRacing: header, variable headers, three data lines.
namespace iracing {
struct VarDef {
  std::string_view name;
  int32_t type;  // 1 bool, 4 float, 5 double
  int32_t offset;
};
// A shuffled order with unrelated variables between, so a reader that
// assumes positions instead of looking names up reads the wrong ones.
constexpr VarDef kVars[] = {
    {"SessionTime", 5, 0}, {"Speed", 4, 8},       {"YawRate", 4, 12},   {"LatAccel", 4, 16},
    {"LongAccel", 4, 20},  {"VertAccel", 4, 24},  {"Yaw", 4, 28},       {"Pitch", 4, 32},
    {"Roll", 4, 36},       {"RollRate", 4, 40},   {"PitchRate", 4, 44}, {"VelocityX", 4, 48},
    {"VelocityY", 4, 52},  {"VelocityZ", 4, 56},  {"IsOnTrack", 1, 60}, {"IsReplayPlaying", 1, 61},
    {"RPM", 4, 64},        {"SessionTick", 2, 68}};
constexpr int32_t kNumVars = sizeof kVars / sizeof kVars[0];
constexpr int32_t kVarHeaders = 112, kBufLen = 96, kNumBuf = 3;
constexpr int32_t kFirstBuf = kVarHeaders + kNumVars * 144 + 16;
constexpr std::size_t kSize = static_cast<std::size_t>(kFirstBuf + kNumBuf * kBufLen);
constexpr std::string_view kMapping = "Local\\IRSDKMemMapFileName";

// The header and variable headers of a page of kSize bytes, no line yet.
inline void Init(Bytes b) {
  PutS32(b, 0, 2);  // ver
  PutS32(b, 4, 1);  // status: connected
  PutS32(b, 8, 60);
  PutS32(b, 24, kNumVars);
  PutS32(b, 28, kVarHeaders);
  PutS32(b, 32, kNumBuf);
  PutS32(b, 36, kBufLen);
  for (int32_t i = 0; i < kNumBuf; ++i) {
    PutS32(b, static_cast<std::size_t>(48 + 16 * i), 0);
    PutS32(b, static_cast<std::size_t>(52 + 16 * i), kFirstBuf + i * kBufLen);
  }
  for (int32_t i = 0; i < kNumVars; ++i) {
    const auto at = static_cast<std::size_t>(kVarHeaders + 144 * i);
    PutS32(b, at, kVars[i].type);
    PutS32(b, at + 4, kVars[i].offset);
    PutS32(b, at + 8, 1);
    std::memcpy(b.data() + at + 16, kVars[i].name.data(), kVars[i].name.size());
  }
}
inline std::vector<uint8_t> Mapping() {
  std::vector<uint8_t> b(kSize, 0);
  Init(b);
  return b;
}
inline int32_t VarOffset(std::string_view name) {
  for (const auto& v : kVars)
    if (v.name == name) return v.offset;
  return -1;
}
// The line of buffer `buf`, without its tick.
inline void WriteLine(Bytes b, int buf, const Motion& m, bool onTrack = true, bool replay = false) {
  const auto line = static_cast<std::size_t>(kFirstBuf + buf * kBufLen);
  auto f = [&](std::string_view n, double v) {
    PutF32(b, line + static_cast<std::size_t>(VarOffset(n)), v);
  };
  PutF64(b, line + static_cast<std::size_t>(VarOffset("SessionTime")), m.time);
  f("LatAccel", -m.lateral);  // along y, to the left
  f("LongAccel", m.longitudinal);
  f("VertAccel", m.vertical + kGravity);  // gravity included
  f("Yaw", m.heading);
  f("Pitch", -m.pitch);  // right-hand about y (left): nose down positive
  f("Roll", m.roll);
  f("YawRate", m.yawRate);
  f("PitchRate", -m.pitchRate);
  f("RollRate", m.rollRate);
  f("VelocityX", m.velForward);
  f("VelocityY", -m.velRight);
  f("VelocityZ", m.velUp);
  PutU8(b, line + static_cast<std::size_t>(VarOffset("IsOnTrack")), onTrack ? 1 : 0);
  PutU8(b, line + static_cast<std::size_t>(VarOffset("IsReplayPlaying")), replay ? 1 : 0);
}
inline void SetTick(Bytes b, int buf, int32_t tick) {
  PutS32(b, static_cast<std::size_t>(48 + 16 * buf), tick);
}
// The whole update as the sim makes it: the oldest buffer gets the line,
// then its tick.
inline void Publish(Bytes b, int32_t tick, const Motion& m, bool onTrack = true,
                    bool replay = false) {
  const int buf = tick % kNumBuf;
  WriteLine(b, buf, m, onTrack, replay);
  SetTick(b, buf, tick);
}
}  // namespace iracing

// Assetto Corsa / Competizione: physics and graphics pages.
namespace ac {
constexpr std::size_t kPhysicsSize = 800, kGraphicsSize = 1588;
constexpr std::string_view kPhysics = "Local\\acpmf_physics", kGraphics = "Local\\acpmf_graphics";
constexpr int32_t kOff = 0, kReplay = 1, kLive = 2, kPause = 3;
// Local vectors: index 0 lateral (to the left), 1 vertical, 2 longitudinal.
inline void WritePhysics(Bytes p, int32_t packetId, const Motion& m) {
  PutS32(p, 0, packetId);
  PutF32x3(p, 44, -m.lateral / kGravity, m.vertical / kGravity, m.longitudinal / kGravity);
  PutF32(p, 208, m.heading);
  PutF32(p, 212, -m.pitch);
  PutF32(p, 216, m.roll);
  PutF32x3(p, 296, -m.pitchRate, m.yawRate, m.rollRate);
  PutF32x3(p, 568, -m.velRight, m.velUp, m.velForward);
}
inline void WriteGraphics(Bytes g, int32_t packetId, int32_t status) {
  PutS32(g, 0, packetId);
  PutS32(g, 4, status);
}
}  // namespace ac

// RaceRoom, layout 3 (and 2: the same fields four bytes earlier).
namespace r3e {
constexpr std::size_t kSize = 43996;
constexpr std::string_view kMapping = "$R3E";
struct Flags {
  bool paused = false, menus = false, replay = false, garage = false;
};
inline void Write(Bytes b, int32_t ticks, const Motion& m, Flags f = {}, int major = 3) {
  const std::size_t shift = major == 3 ? 0 : 4;
  PutS32(b, 0, major);
  PutS32(b, 4, major == 3 ? 5 : 16);
  PutS32(b, 20 - shift, f.paused);
  PutS32(b, 24 - shift, f.menus);
  PutS32(b, 28 - shift, f.replay);
  if (major == 3) PutS32(b, 36, f.garage);
  const std::size_t p = (major == 3 ? 44 : 36);  // game_simulation_ticks
  PutS32(b, p, ticks);
  PutF64(b, p + 4, m.time);
  // Local frame: +x left, +y up, +z back.
  PutF64x3(b, p + 60, -m.velRight, m.velUp, -m.velForward);
  PutF64x3(b, p + 108, -m.lateral, m.vertical, -m.longitudinal);
  PutF64x3(b, p + 132, m.pitch, -m.heading, m.roll);
  PutF64x3(b, p + 228, m.pitchRate, -m.yawRate, m.rollRate);
}
}  // namespace r3e

// rFactor 2's vehicle telemetry, at `at` in a page.
namespace rf2 {
constexpr std::size_t kTelemInfo = 1888;
inline void WriteVehicle(Bytes b, std::size_t at, int32_t id, const Motion& m) {
  PutS32(b, at, id);
  PutF64(b, at + 4, 0.01);
  PutF64(b, at + 12, m.time);
  // Local frame: +x left, +y up, +z back; +x pitches up, +y yaws right,
  // +z rolls right.
  PutF64x3(b, at + 184, -m.velRight, m.velUp, -m.velForward);
  PutF64x3(b, at + 208, -m.lateral, m.vertical, -m.longitudinal);
  // The orientation from heading, pitch and roll in the left-handed,
  // y-up world: level, forward is (-sin h, 0, cos h) and right
  // (cos h, 0, sin h); the nose rises by the pitch about right, then the
  // right side drops by the roll about forward. The matrix's columns are
  // local x (left), y (up), z (back) in world components.
  const double sh = std::sin(m.heading), ch = std::cos(m.heading);
  const double sp = std::sin(m.pitch), cp = std::cos(m.pitch);
  const double sr = std::sin(m.roll), cr = std::cos(m.roll);
  const double f0[3] = {-sh, 0, ch}, r0[3] = {ch, 0, sh}, u0[3] = {0, 1, 0};
  double fwd[3], up1[3], right[3], up[3];
  for (int i = 0; i < 3; ++i) {
    fwd[i] = cp * f0[i] + sp * u0[i];
    up1[i] = -sp * f0[i] + cp * u0[i];
  }
  for (int i = 0; i < 3; ++i) {
    right[i] = cr * r0[i] - sr * up1[i];
    up[i] = sr * r0[i] + cr * up1[i];
  }
  for (std::size_t i = 0; i < 3; ++i) PutF64x3(b, at + 232 + 24 * i, -right[i], up[i], -fwd[i]);
  PutF64x3(b, at + 304, m.pitchRate, -m.yawRate, m.rollRate);
}
// The plug-in's pages.
constexpr std::string_view kTelemetry = "$rFactor2SMMP_Telemetry$",
                           kScoring = "$rFactor2SMMP_Scoring$";
constexpr std::size_t kTelemetrySize = 16 + kTelemInfo * 128, kScoringSize = 560 + 584 * 128;
struct Scoring {
  bool inRealtime = true;
  uint8_t phase = 5;   // green
  int8_t control = 0;  // the local player
};
inline void WriteScoring(Bytes b, uint32_t version, int32_t playerId, Scoring s = {}) {
  PutU32(b, 0, version);
  PutS32(b, 12 + 104, 2);
  PutU8(b, 12 + 108, s.phase);
  PutU8(b, 12 + 115, s.inRealtime ? 1 : 0);
  // An AI car first, the player second.
  PutS32(b, 560, playerId + 7);
  PutS32(b, 560 + 584, playerId);
  PutU8(b, 560 + 584 + 196, 1);
  PutU8(b, 560 + 584 + 197, static_cast<uint8_t>(s.control));
  PutU32(b, 4, version);
}
// The player's car in slot 1 behind another car, between the versions.
inline void WriteTelemetry(Bytes b, uint32_t version, int32_t playerId, const Motion& m) {
  PutU32(b, 0, version);
  PutS32(b, 12, 2);
  Motion other;
  other.lateral = 50;  // a car the reader must not take for the player's
  WriteVehicle(b, 16, playerId + 7, other);
  WriteVehicle(b, 16 + kTelemInfo, playerId, m);
  PutU32(b, 4, version);
}
}  // namespace rf2

// Le Mans Ultimate's own page.
namespace lmu {
constexpr std::string_view kMapping = "LMU_Data";
constexpr std::size_t kSize = 324820;
inline void Write(Bytes b, const Motion& m, rf2::Scoring s = {}, bool hasVehicle = true) {
  const std::size_t sc = 1632;
  PutS32(b, sc + 104, 2);
  PutU8(b, sc + 108, s.phase);
  PutU8(b, sc + 115, s.inRealtime ? 1 : 0);
  PutS32(b, sc + 560, 11);
  PutS32(b, sc + 560 + 584, 12);
  PutU8(b, sc + 560 + 584 + 196, 1);
  PutU8(b, sc + 560 + 584 + 197, static_cast<uint8_t>(s.control));
  PutU8(b, 128464, 2);
  PutU8(b, 128465, 1);  // the player's index
  PutU8(b, 128466, hasVehicle ? 1 : 0);
  Motion other;
  other.lateral = 50;
  rf2::WriteVehicle(b, 128468, 11, other);
  rf2::WriteVehicle(b, 128468 + rf2::kTelemInfo, 12, m);
}
}  // namespace lmu

}  // namespace rv::forward::test
