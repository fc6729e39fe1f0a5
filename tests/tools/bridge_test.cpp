// The bridges' decoders against packets written byte by byte from the games'
// published layouts: each fixture is a table of offsets, types and values,
// so a wrong offset, width or sign in a decoder shows as a wrong field.

#include "lib/bridge.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace rigvane::tools {
namespace {

constexpr double kG = 9.80665;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class T { f32, s32, u32, u16, s16, u8 };
struct Put {
  std::size_t offset;
  T type;
  double value;
};

void putBytes(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> packet(std::size_t size, const std::vector<Put>& puts,
                                 const char* tag = nullptr) {
  std::vector<std::uint8_t> b(size, 0);
  if (tag) std::memcpy(b.data(), tag, std::strlen(tag));
  for (const auto& p : puts) {
    switch (p.type) {
      case T::f32:
        putBytes(b, p.offset, std::bit_cast<std::uint32_t>(static_cast<float>(p.value)), 4);
        break;
      case T::s32:
        putBytes(b, p.offset, static_cast<std::uint32_t>(static_cast<std::int32_t>(p.value)), 4);
        break;
      case T::u32:
        putBytes(b, p.offset, static_cast<std::uint32_t>(p.value), 4);
        break;
      case T::u16:
        putBytes(b, p.offset, static_cast<std::uint16_t>(p.value), 2);
        break;
      case T::s16:
        putBytes(b, p.offset, static_cast<std::uint16_t>(static_cast<std::int16_t>(p.value)), 2);
        break;
      case T::u8:
        putBytes(b, p.offset, static_cast<std::uint8_t>(p.value), 1);
        break;
    }
  }
  return b;
}

Decoded decodeWith(Decoder& d, const std::vector<std::uint8_t>& p) {
  return d.decode(std::span<const std::uint8_t>(p.data(), p.size()));
}

struct Expect {
  const char* name;
  double Motion::*field;
  double value;
};

void expectMotion(const Motion& m, const std::vector<Expect>& want, double tol,
                  const std::string& what) {
  for (const auto& e : want) EXPECT_NEAR(m.*e.field, e.value, tol) << what << ": " << e.name;
}

// ---------------------------------------------------------------------------
// Forza Data Out, Sled block (the start of every variant).

std::vector<Put> forzaLeftCorner() {
  // A car in a left-hand corner, in Forza's car-local left-handed axes
  // (X right, Y up, Z forward): accelerating to the left and forwards,
  // yawing left (negative about Y), leaning out (right side down: negative
  // roll about Z), nose slightly up (negative about X).
  return {{0, T::s32, 1},     {4, T::u32, 123456}, {16, T::f32, 7000},  {20, T::f32, -6.5},
          {24, T::f32, 0.4},  {28, T::f32, 2.25},  {32, T::f32, 0.75},  {36, T::f32, -0.1},
          {40, T::f32, 31.0}, {44, T::f32, 0.02},  {48, T::f32, -0.35}, {52, T::f32, 0.05},
          {56, T::f32, -1.2}, {60, T::f32, -0.03}, {64, T::f32, -0.04}};
}

TEST(ForzaBridge, EveryVariantDecodesTheSledBlockIntoTheStationsConventions) {
  const std::vector<Expect> want = {
      {"lateral", &Motion::lateral, -6.5},    {"longitudinal", &Motion::longitudinal, 2.25},
      {"vertical", &Motion::vertical, 0.4},   {"heading", &Motion::heading, 1.2},
      {"pitch", &Motion::pitch, 0.03},        {"roll", &Motion::roll, 0.04},
      {"yawRate", &Motion::yawRate, 0.35},    {"pitchRate", &Motion::pitchRate, -0.02},
      {"rollRate", &Motion::rollRate, -0.05}, {"velForward", &Motion::velForward, 31.0},
      {"velRight", &Motion::velRight, 0.75},  {"velUp", &Motion::velUp, -0.1},
  };
  // Sled, Dash FM7, Dash Horizon, Dash FM 2023.
  for (std::size_t size : {232u, 311u, 324u, 331u}) {
    auto d = makeDecoder("forza");
    const Decoded got = decodeWith(*d, packet(size, forzaLeftCorner()));
    ASSERT_EQ(got.outcome, Outcome::Sample) << size;
    expectMotion(got.motion, want, 1e-6, "size " + std::to_string(size));
    EXPECT_EQ(got.motion.timestampMs, 123456u);
  }
  for (std::size_t size : {0u, 68u, 231u, 233u, 310u, 323u, 332u, 1500u}) {
    auto d = makeDecoder("forza");
    const Decoded got = decodeWith(*d, packet(size, {}));
    EXPECT_EQ(got.outcome, Outcome::Dropped) << size;
    EXPECT_EQ(got.reason, DropReason::Size) << size;
  }
}

TEST(ForzaBridge, OutOfRaceSendsALevelSeatThatKeepsTheHeading) {
  auto d = makeDecoder("forza");
  ASSERT_EQ(decodeWith(*d, packet(232, forzaLeftCorner())).outcome, Outcome::Sample);
  auto paused = forzaLeftCorner();
  paused[0].value = 0;  // IsRaceOn
  const Decoded got = decodeWith(*d, packet(324, paused));
  ASSERT_EQ(got.outcome, Outcome::Neutral);
  expectMotion(got.motion,
               {{"lateral", &Motion::lateral, 0},
                {"longitudinal", &Motion::longitudinal, 0},
                {"vertical", &Motion::vertical, 0},
                {"pitch", &Motion::pitch, 0},
                {"roll", &Motion::roll, 0},
                {"yawRate", &Motion::yawRate, 0},
                {"velForward", &Motion::velForward, 0},
                {"heading", &Motion::heading, 1.2}},
               1e-6, "paused");
}

TEST(ForzaBridge, NonFiniteFieldsItReadsDropThePacket) {
  for (std::size_t off : {20u, 28u, 48u, 56u, 64u}) {
    for (double bad : {kNaN, kInf, -kInf}) {
      auto fields = forzaLeftCorner();
      fields.push_back({off, T::f32, bad});
      auto d = makeDecoder("forza");
      const Decoded got = decodeWith(*d, packet(232, fields));
      EXPECT_EQ(got.outcome, Outcome::Dropped) << off;
      EXPECT_EQ(got.reason, DropReason::NonFinite) << off;
    }
  }
  // A field the bridge does not use (engine rpm) does not matter.
  auto fields = forzaLeftCorner();
  fields.push_back({16, T::f32, kNaN});
  auto d = makeDecoder("forza");
  EXPECT_EQ(decodeWith(*d, packet(232, fields)).outcome, Outcome::Sample);
}

// ---------------------------------------------------------------------------
// F1: header layouts by packet format, the motion packet's car array.

struct F1Layout {
  int format;
  std::size_t size, header, packetId, player, sessionTime;
};
constexpr F1Layout kF1Layouts[] = {
    {2019, 1343, 23, 5, 22, 14}, {2020, 1464, 24, 5, 22, 14}, {2021, 1464, 24, 5, 22, 14},
    {2022, 1464, 24, 5, 22, 14}, {2023, 1349, 29, 6, 27, 15}, {2024, 1349, 29, 6, 27, 15},
    {2025, 1349, 29, 6, 27, 15},
};

// The player's car (index 3) heading `heading` rad counter-clockwise from
// above, in a left-handed world (X right, Y up, Z forward at heading 0) or
// a right-handed one (the car's right is -X at heading 0).
std::vector<Put> f1Car(const F1Layout& l, double heading, double sessionTime, bool leftHanded) {
  const std::size_t player = 3;
  const double s = std::sin(heading), c = std::cos(heading);
  const double pitch = 0.08, roll = 0.05;
  // Forward and right unit vectors.
  double f[3], r[3];
  if (leftHanded) {
    f[0] = -s * std::cos(pitch), f[2] = c * std::cos(pitch);
    r[0] = c * std::cos(roll), r[2] = s * std::cos(roll);
  } else {
    f[0] = s * std::cos(pitch), f[2] = c * std::cos(pitch);
    r[0] = -c * std::cos(roll), r[2] = s * std::cos(roll);
  }
  f[1] = std::sin(pitch);
  r[1] = -std::sin(roll);  // right side down
  const std::size_t car = l.header + 60 * player;
  std::vector<Put> p = {{0, T::u16, static_cast<double>(l.format)},
                        {l.packetId, T::u8, 0},
                        {l.player, T::u8, static_cast<double>(player)},
                        {l.sessionTime, T::f32, sessionTime}};
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    p.push_back({car + 12 + 4 * k, T::f32, 50.0 * f[k]});  // world velocity: straight ahead
    p.push_back({car + 24 + 2 * k, T::s16, std::round(f[k] * 32767.0)});
    p.push_back({car + 30 + 2 * k, T::s16, std::round(r[k] * 32767.0)});
  }
  // In a left-hand corner: lateral g positive, speeding up a little.
  p.push_back({car + 36, T::f32, 0.8});
  p.push_back({car + 40, T::f32, 0.3});
  p.push_back({car + 44, T::f32, 0.1});
  // Another car's values must not leak into the player's.
  p.push_back({l.header + 60 * 1 + 36, T::f32, kNaN});
  p.push_back({l.header + 60 * 1 + 24, T::s16, 32767});
  return p;
}

TEST(F1Bridge, EveryFormatDecodesThePlayersCarInEitherHandedness) {
  for (const auto& l : kF1Layouts) {
    for (bool leftHanded : {true, false}) {
      const std::string what =
          std::to_string(l.format) + (leftHanded ? " left-handed" : " right-handed");
      auto d = makeDecoder("f1");
      const Decoded first = decodeWith(*d, packet(l.size, f1Car(l, 0.5, 10.0, leftHanded)));
      ASSERT_EQ(first.outcome, Outcome::Sample) << what;
      expectMotion(first.motion,
                   {{"heading", &Motion::heading, 0.5},
                    {"pitch", &Motion::pitch, 0.08},
                    {"roll", &Motion::roll, 0.05},
                    {"lateral", &Motion::lateral, -0.8 * kG},
                    {"longitudinal", &Motion::longitudinal, 0.3 * kG},
                    {"vertical", &Motion::vertical, 0.1 * kG},
                    {"velForward", &Motion::velForward, 50.0},
                    // The fixture's two vectors lean towards each other a
                    // little (pitch and roll both applied to them).
                    {"velRight", &Motion::velRight, -50.0 * std::sin(0.08) * std::sin(0.05)}},
                   2e-3, what);
      EXPECT_EQ(first.motion.timestampMs, 10000u) << what;
      // The yaw rate comes from the heading's change over session time.
      const Decoded next = decodeWith(*d, packet(l.size, f1Car(l, 0.52, 10.05, leftHanded)));
      ASSERT_EQ(next.outcome, Outcome::Sample) << what;
      EXPECT_NEAR(next.motion.yawRate, 0.4, 0.01) << what;
    }
  }
}

TEST(F1Bridge, OtherPacketsAreIgnoredAndBadMotionPacketsDropped) {
  const F1Layout& l23 = kF1Layouts[4];
  const F1Layout& l19 = kF1Layouts[0];
  auto with = [](std::vector<Put> p, Put extra) {
    p.push_back(extra);
    return p;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
    DropReason reason;
  } cases[] = {
      {"telemetry packet (id 6)", packet(1352, with(f1Car(l23, 0, 1, true), {6, T::u8, 6})),
       Outcome::Ignored, DropReason::Size},
      {"2019 lap data (id 2)", packet(843, with(f1Car(l19, 0, 1, true), {5, T::u8, 2})),
       Outcome::Ignored, DropReason::Size},
      {"motion one byte short", packet(1348, f1Car(l23, 0, 1, true)), Outcome::Dropped,
       DropReason::Size},
      {"2019 motion at the 2020 size", packet(1464, f1Car(l19, 0, 1, true)), Outcome::Dropped,
       DropReason::Size},
      {"header cut short", packet(20, {{0, T::u16, 2023}}), Outcome::Dropped, DropReason::Size},
      {"format 2018", packet(1341, {{0, T::u16, 2018}}), Outcome::Dropped, DropReason::Malformed},
      {"player index past the cars", packet(1349, with(f1Car(l23, 0, 1, true), {27, T::u8, 22})),
       Outcome::Dropped, DropReason::Player},
      {"spectating (255)", packet(1349, with(f1Car(l23, 0, 1, true), {27, T::u8, 255})),
       Outcome::Dropped, DropReason::Player},
      {"player's g-force NaN",
       packet(1349, with(f1Car(l23, 0, 1, true), {29 + 180 + 36, T::f32, kNaN})), Outcome::Dropped,
       DropReason::NonFinite},
      {"player's velocity infinite",
       packet(1349, with(f1Car(l23, 0, 1, true), {29 + 180 + 16, T::f32, kInf})), Outcome::Dropped,
       DropReason::NonFinite},
  };
  for (const auto& c : cases) {
    auto d = makeDecoder("f1");
    const Decoded got = decodeWith(*d, c.bytes);
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    if (c.outcome == Outcome::Dropped) {
      EXPECT_EQ(got.reason, c.reason) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// BeamNG "BNG1".

std::vector<Put> beamngLeftCorner() {
  return {{16, T::f32, 3.0},   {20, T::f32, 29.0},  {24, T::f32, 0.5}, {28, T::f32, -5.5},
          {32, T::f32, 1.5},   {36, T::f32, 0.3},   {40, T::f32, 0.0}, {48, T::f32, 1.0},
          {52, T::f32, 0.045}, {56, T::f32, -0.02}, {60, T::f32, 2.0}, {64, T::f32, 0.01},
          {68, T::f32, 0.02},  {72, T::f32, 0.3},   {76, T::f32, 0.1}};
}

TEST(BeamNGBridge, DecodesTheMotionSimulatorPacket) {
  auto d = makeDecoder("beamng");
  const Decoded got = decodeWith(*d, packet(88, beamngLeftCorner(), "BNG1"));
  ASSERT_EQ(got.outcome, Outcome::Sample);
  expectMotion(got.motion,
               {{"lateral", &Motion::lateral, -5.5},
                {"longitudinal", &Motion::longitudinal, 1.5},
                {"vertical", &Motion::vertical, 0.3},
                {"roll", &Motion::roll, 0.045},
                {"pitch", &Motion::pitch, -0.02},
                {"heading", &Motion::heading, 2.0},
                {"rollRate", &Motion::rollRate, 0.01},
                {"pitchRate", &Motion::pitchRate, 0.02},
                {"yawRate", &Motion::yawRate, 0.3},
                {"velForward", &Motion::velForward, std::hypot(3.0, 29.0)},
                {"velUp", &Motion::velUp, 0.5}},
               1e-5, "beamng");

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    DropReason reason;
  } cases[] = {
      {"87 bytes", packet(87, {}, "BNG1"), DropReason::Size},
      {"92 bytes", packet(92, beamngLeftCorner(), "BNG1"), DropReason::Size},
      {"other tag", packet(88, beamngLeftCorner(), "BNG2"), DropReason::Malformed},
      {"NaN acceleration", packet(88, {{28, T::f32, kNaN}}, "BNG1"), DropReason::NonFinite},
      {"infinite yaw", packet(88, {{60, T::f32, kInf}}, "BNG1"), DropReason::NonFinite},
  };
  for (const auto& c : cases) {
    const Decoded bad = decodeWith(*d, c.bytes);
    EXPECT_EQ(bad.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(bad.reason, c.reason) << c.what;
  }
}

// ---------------------------------------------------------------------------
// X-Plane "DATA": 5 bytes, then rows of an index and eight floats.

struct XRow {
  int index;
  std::vector<double> slots;  // up to 8; the rest -999
};

std::vector<std::uint8_t> xplane(const std::vector<XRow>& rows, const char* tag = "DATA*") {
  std::vector<Put> puts;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t at = 5 + 36 * r;
    puts.push_back({at, T::s32, static_cast<double>(rows[r].index)});
    for (std::size_t i = 0; i < 8; ++i)
      puts.push_back({at + 4 + 4 * i, T::f32, i < rows[r].slots.size() ? rows[r].slots[i] : -999});
  }
  return packet(5 + 36 * rows.size(), puts, tag);
}

std::vector<XRow> xplaneLeftTurn() {
  return {
      {3, {120, 121, 125, 130}},                      // ground speed 130 kt in slot 3
      {4, {0.3, -999, 2000, -999, 1.25, 0.1, -0.2}},  // g normal, axial, side
      {16, {0.01, -0.02, -0.15}},                     // Q, P, R: yawing left
      {17, {2.5, -20.0, 350.0, 347.0}},               // pitch, roll, true heading in degrees
  };
}

TEST(XPlaneBridge, DecodesTheTickedRowsAndKeepsTheRestFromEarlierPackets) {
  auto d = makeDecoder("xplane");
  const Decoded got = decodeWith(*d, xplane(xplaneLeftTurn()));
  ASSERT_EQ(got.outcome, Outcome::Sample);
  constexpr double deg = std::numbers::pi / 180;
  expectMotion(got.motion,
               {{"velForward", &Motion::velForward, 130 * 1852.0 / 3600.0},
                {"vertical", &Motion::vertical, 0.25 * kG},
                {"longitudinal", &Motion::longitudinal, 0.1 * kG},
                {"lateral", &Motion::lateral, -0.2 * kG},
                {"pitchRate", &Motion::pitchRate, 0.01},
                {"rollRate", &Motion::rollRate, -0.02},
                {"yawRate", &Motion::yawRate, 0.15},
                {"pitch", &Motion::pitch, 2.5 * deg},
                {"roll", &Motion::roll, -20.0 * deg},
                {"heading", &Motion::heading, 10.0 * deg}},
               1e-5, "all rows");

  // Only the angles this time, one slot without a value: the rest stays.
  const Decoded next = decodeWith(*d, xplane({{17, {5.0, -999, 10.0}}}));
  ASSERT_EQ(next.outcome, Outcome::Sample);
  expectMotion(next.motion,
               {{"pitch", &Motion::pitch, 5.0 * deg},
                {"roll", &Motion::roll, -20.0 * deg},
                {"heading", &Motion::heading, -10.0 * deg},
                {"lateral", &Motion::lateral, -0.2 * kG}},
               1e-5, "angles only");

  EXPECT_EQ(decodeWith(*d, xplane({{20, {50.8, 4.3, 1200}}})).outcome, Outcome::Ignored);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    DropReason reason;
  } cases[] = {
      {"no rows", packet(5, {}, "DATA*"), DropReason::Size},
      {"a row cut short", packet(5 + 35, {}, "DATA*"), DropReason::Size},
      {"other tag", xplane(xplaneLeftTurn(), "DREF0"), DropReason::Malformed},
      {"NaN side load", xplane({{4, {0, 0, 0, 0, 1.0, 0.0, kNaN}}}), DropReason::NonFinite},
  };
  for (const auto& c : cases) {
    const Decoded bad = decodeWith(*d, c.bytes);
    EXPECT_EQ(bad.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(bad.reason, c.reason) << c.what;
  }
  // A dropped packet leaves no trace in the kept state.
  const Decoded after = decodeWith(*d, xplane({{17, {5.0, -20.0, 10.0}}}));
  EXPECT_NEAR(after.motion.vertical, 0.25 * kG, 1e-5);
}

// ---------------------------------------------------------------------------
// Live for Speed OutSim, classic packet: world frame, heading anticlockwise.

std::vector<Put> outsim(double heading, double ax, double ay) {
  return {{0, T::u32, 98765},    {4, T::f32, 0.01},        {8, T::f32, 0.02},  {12, T::f32, 0.3},
          {16, T::f32, heading}, {20, T::f32, 0.03},       {24, T::f32, 0.04}, {28, T::f32, ax},
          {32, T::f32, ay},      {36, T::f32, 0.2},        {40, T::f32, 0.0},  {44, T::f32, 25.0},
          {48, T::f32, 0.1},     {52, T::s32, 65536 * 100}};
}

TEST(OutSimBridge, TurnsWorldFrameValuesIntoTheVehicleFrame) {
  struct Case {
    double heading, ax, ay, lateral, longitudinal;
  } cases[] = {
      // Facing +Y: the right is +X. Facing -X (a quarter turn left): the right is +Y.
      {0.0, -6.0, 1.0, -6.0, 1.0},
      {std::numbers::pi / 2, -1.0, -6.0, -6.0, 1.0},
  };
  for (std::size_t size : {64u, 68u}) {
    for (const auto& c : cases) {
      auto d = makeDecoder("outsim");
      const Decoded got = decodeWith(*d, packet(size, outsim(c.heading, c.ax, c.ay)));
      ASSERT_EQ(got.outcome, Outcome::Sample);
      expectMotion(got.motion,
                   {{"lateral", &Motion::lateral, c.lateral},
                    {"longitudinal", &Motion::longitudinal, c.longitudinal},
                    {"vertical", &Motion::vertical, 0.2},
                    {"heading", &Motion::heading, c.heading},
                    {"pitch", &Motion::pitch, 0.03},
                    {"roll", &Motion::roll, 0.04},
                    {"yawRate", &Motion::yawRate, 0.3},
                    {"velUp", &Motion::velUp, 0.1}},
                   1e-5, "heading " + std::to_string(c.heading));
      EXPECT_EQ(got.motion.timestampMs, 98765u);
    }
  }
  auto d = makeDecoder("outsim");
  for (std::size_t size : {60u, 63u, 65u, 69u, 280u})
    EXPECT_EQ(decodeWith(*d, packet(size, {})).reason, DropReason::Size) << size;
  auto nan = outsim(0, 0, 0);
  nan.push_back({32, T::f32, kNaN});
  EXPECT_EQ(decodeWith(*d, packet(64, nan)).reason, DropReason::NonFinite);
}

// ---------------------------------------------------------------------------
// Every format, one convention.

// What the station makes of a datagram: its decoder's rotation, the
// vehicle-frame ID and the roll correction of the DIRT ID.
struct StationView {
  double lateral, longitudinal, roll;
};
StationView station(const GameSample& g) {
  StationView v{};
  if (g.game_id == kGameIdVehicleFrame) {
    v.lateral = -g.accel_y;
    v.longitudinal = g.accel_x;
  } else {
    const double h = static_cast<double>(g.heading);
    v.lateral = g.accel_x * std::cos(h) + g.accel_y * std::sin(h);
    v.longitudinal = -g.accel_x * std::sin(h) + g.accel_y * std::cos(h);
  }
  v.roll = g.game_id == kGameIdDirt ? std::numbers::pi / 2 - g.roll : g.roll;
  return v;
}

TEST(Bridges, ALeftTurnGivesNegativeLateralAndPositiveYawRateInEveryFormat) {
  struct Case {
    const char* format;
    std::vector<std::vector<std::uint8_t>> packets;  // the last one is checked
  } cases[] = {
      {"forza", {packet(232, forzaLeftCorner())}},
      {"f1",
       {packet(1349, f1Car(kF1Layouts[4], 0.5, 10.0, true)),
        packet(1349, f1Car(kF1Layouts[4], 0.52, 10.05, true))}},
      {"beamng", {packet(88, beamngLeftCorner(), "BNG1")}},
      {"xplane", {xplane(xplaneLeftTurn())}},
      {"outsim", {packet(68, outsim(0.7, -6.0 * std::cos(0.7), -6.0 * std::sin(0.7)))}},
  };
  for (auto& c : cases) {
    auto d = makeDecoder(c.format);
    Decoded got;
    for (const auto& p : c.packets) got = decodeWith(*d, p);
    ASSERT_EQ(got.outcome, Outcome::Sample) << c.format;
    EXPECT_LT(got.motion.lateral, -1.0) << c.format;
    EXPECT_GT(got.motion.yawRate, 0.1) << c.format;
    // And the station reads the same sign whichever game ID carries it.
    for (std::int32_t id : {d->defaultGameId(), 0, kGameIdVehicleFrame}) {
      const GameSample g = toGameSample(got.motion, id, 0);
      EXPECT_NEAR(station(g).lateral, got.motion.lateral, 1e-4) << c.format << " id " << id;
    }
  }
}

TEST(Bridges, TheStationDecodesBackWhatTheBridgeMeantForEveryGameId) {
  Motion m;
  m.lateral = -4.5;
  m.longitudinal = 2.0;
  m.roll = 0.06;
  m.yawRate = 0.25;
  for (double heading : {0.0, 0.8, -2.5, 3.1}) {
    m.heading = heading;
    for (std::int32_t id : {0, 1, 101, kGameIdVehicleFrame, kGameIdDirt}) {
      const GameSample g = toGameSample(m, id, 42);
      const StationView v = station(g);
      const std::string what = "id " + std::to_string(id) + " heading " + std::to_string(heading);
      EXPECT_EQ(g.game_id, id) << what;
      EXPECT_EQ(g.timestamp_ms, 42u) << what;
      EXPECT_NEAR(v.lateral, -4.5, 1e-5) << what;
      EXPECT_NEAR(v.longitudinal, 2.0, 1e-5) << what;
      EXPECT_NEAR(v.roll, 0.06, 1e-6) << what;
      EXPECT_FLOAT_EQ(g.ang_vel_z, 0.25f) << what;
      EXPECT_FLOAT_EQ(g.alt_yaw_rate, 0.25f) << what;
    }
  }
}

TEST(Bridges, InversionsFlipTheNamedValuesWithTheirRates) {
  EXPECT_FALSE(parseInversions("lateral,sideways"));
  EXPECT_FALSE(parseInversions("roll,"));
  const auto mask = parseInversions("lateral,yaw");
  ASSERT_TRUE(mask);
  Motion m;
  m.lateral = -3;
  m.heading = 1;
  m.yawRate = 0.2;
  m.roll = 0.1;
  applyInversions(m, *mask);
  EXPECT_EQ(m.lateral, 3);
  EXPECT_EQ(m.heading, -1);
  EXPECT_EQ(m.yawRate, -0.2);
  EXPECT_EQ(m.roll, 0.1);
}

}  // namespace
}  // namespace rigvane::tools
