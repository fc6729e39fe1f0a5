// The decoder of Assetto Corsa's car-info update: accelerations read from
// the update, heading, pitch and yaw rate from the path of the car's world
// position, since the update has no attitude.

#include <gtest/gtest.h>

#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

using S = VehicleSample;

constexpr double kRadius = kSpeed / kYawRate;  // 75 m: 30 m/s turning at 0.4 rad/s

// Updates every 10 ms along a left-hand circle from `from` to `to` rad
// turned (backwards when to < from), each through the decoder; the last
// sample.
VehicleSample DriveArc(Decoder& d, double from, double to, double climb = 0, int gear = 4,
                       double speed = kSpeed) {
  const double step = (to > from ? 1 : -1) * speed * 0.01 / kRadius;
  const int n = static_cast<int>(std::round((to - from) / step));
  VehicleSample last;
  for (int i = 0; i <= n; ++i) {
    AcMoment m = AcOnCircle(from + i * step, kRadius, climb);
    m.gear = gear;
    m.speed = speed;
    const Got got = DecodeOne(d, AcPacket(m));
    EXPECT_EQ(got.outcome, Outcome::Sample) << "update " << i;
    if (got.sample) last = *got.sample;
  }
  return last;
}

TEST(TelemetryAc, AccelerationsAndSpeedComeFromTheUpdate) {
  Decoder d(Format::Ac);
  AcMoment m;
  m.leftG = 0.6;  // towards the car's left: the station's lateral is -0.6 g
  m.frontalG = 0.25;
  m.verticalG = 0.1;
  m.speed = 41.5;
  const Got got = DecodeOne(d, AcPacket(m));
  ASSERT_EQ(got.outcome, Outcome::Sample);
  EXPECT_FALSE(got.sample->paused);
  // A single update: no path yet, so no attitude and no turning.
  ExpectSample(*got.sample,
               {{"lateral", &S::lateral, -0.6 * kGravity},
                {"longitudinal", &S::longitudinal, 0.25 * kGravity},
                {"vertical", &S::vertical, 0.1 * kGravity},
                {"velForward", &S::velForward, 41.5},
                {"velRight", &S::velRight, 0},
                {"heading", &S::heading, 0},
                {"pitch", &S::pitch, 0},
                {"roll", &S::roll, 0},
                {"yawRate", &S::yawRate, 0}},
               1e-5, "first update");
  // The lap time runs on within a lap only: no time stamp of the game's.
  EXPECT_FALSE(got.sample->timestampMs);
}

TEST(TelemetryAc, ALeftHandCornerTurnsTheHeadingCounterClockwiseAtSpeedOverRadius) {
  for (double start : {0.0, 2.0, -2.8}) {
    const std::string what = "start " + std::to_string(start);
    Decoder d(Format::Ac);
    // Half a radian of arc, climbing 5 %: the heading starts where the
    // car first moves and follows the turn from there, a metre or two of
    // path behind (each heading is a chord's).
    const S s = DriveArc(d, start, start + 0.5, 0.05);
    EXPECT_NEAR(s.heading, 0.5, 0.03) << what;
    EXPECT_LT(s.heading, 0.5) << what;
    ExpectSample(s,
                 {{"yawRate", &S::yawRate, kYawRate},
                  {"pitch", &S::pitch, std::atan(0.05)},
                  {"lateral", &S::lateral, kLateral},
                  {"velForward", &S::velForward, kSpeed}},
                 0.02, what);
    // Slowing to a stop mid-corner: the seat stops turning, the heading
    // stays.
    AcMoment stopped = AcOnCircle(start + 0.5, kRadius, 0.05);
    stopped.speed = 0;
    const Got still = DecodeOne(d, AcPacket(stopped));
    EXPECT_EQ(still.sample->yawRate, 0) << what;
    EXPECT_NEAR(still.sample->heading, s.heading, 1e-9) << what;
  }
}

TEST(TelemetryAc, ReversingKeepsTheHeadingTheWayTheCarFaces) {
  Decoder d(Format::Ac);
  const S ahead = DriveArc(d, 0.0, 0.3, 0.05);
  // The same arc backwards in reverse (gear 0): the car still faces along
  // the arc, so it turns back clockwise, its nose still up the slope.
  const S back = DriveArc(d, 0.3, 0.1, 0.05, 0, 5.0);
  // Both ways round the car faces as far round the circle as it is (the
  // heading's start being where it first moved).
  EXPECT_NEAR(ahead.heading, 0.3, 0.03);
  EXPECT_NEAR(back.heading, 0.1, 0.03);
  EXPECT_NEAR(back.yawRate, -5.0 / kRadius, 0.005);
  EXPECT_NEAR(back.pitch, std::atan(0.05), 0.01);
  EXPECT_NEAR(back.velForward, -5.0, 1e-6);
  // Reverse chosen while still rolling forward: the course swings half a
  // turn at once, which no car does; the heading does not follow it.
  Decoder r(Format::Ac);
  const S rolling = DriveArc(r, 0.0, 0.1);
  AcMoment m = AcOnCircle(0.1 + 3.0 / kRadius, kRadius);
  m.gear = 0;
  const Got swung = DecodeOne(r, AcPacket(m));
  EXPECT_NEAR(Wrap(swung.sample->heading - rolling.heading), 0, 0.05);
  EXPECT_EQ(swung.sample->yawRate, 0);
}

TEST(TelemetryAc, ACarPutElsewhereCarriesOnFromItsHeading) {
  Decoder d(Format::Ac);
  const S before = DriveArc(d, 0.0, 0.4);
  // Back to the pits, 600 m away and facing anywhere: no jump, no turning.
  AcMoment pits;
  pits.x = -900;
  pits.z = 40;
  const Got moved = DecodeOne(d, AcPacket(pits));
  EXPECT_NEAR(moved.sample->heading, before.heading, 1e-9);
  EXPECT_EQ(moved.sample->yawRate, 0);
  // Driving off from there continues from the same heading.
  pits.z = 42;
  EXPECT_NEAR(DecodeOne(d, AcPacket(pits)).sample->heading, before.heading, 1e-9);
  pits.x = -898;
  pits.z = 44;
  const double turned = DecodeOne(d, AcPacket(pits)).sample->heading;
  // From +Z towards +X is a left turn in this (right-handed) world.
  EXPECT_NEAR(Wrap(turned - before.heading), std::numbers::pi / 4, 1e-3);
}

TEST(TelemetryAc, OtherDatagramsAreIgnoredAndBadOnesDropped) {
  const auto update = AcUpdate(AcMoment{});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Outcome outcome;
    DropReason reason;
  } cases[] = {
      {"handshake reply", AcHandshakeReply(), Outcome::Ignored, DropReason::Size},
      {"lap update", Packet(212, {{0, T::S32, 7}}), Outcome::Ignored, DropReason::Size},
      {"one byte short", Packet(327, {{0, T::U8, 'a'}, {4, T::S32, 328}}), Outcome::Dropped,
       DropReason::Size},
      {"one byte long", Packet(329, update), Outcome::Dropped, DropReason::Size},
      {"our own handshake", Packet(12, {{0, T::S32, 1}, {4, T::S32, 1}}), Outcome::Dropped,
       DropReason::Size},
      {"other tag", Packet(328, With(update, {{0, T::U8, 'b'}})), Outcome::Dropped,
       DropReason::Malformed},
      {"size field wrong", Packet(328, With(update, {{4, T::S32, 408}})), Outcome::Dropped,
       DropReason::Malformed},
      {"NaN lateral", Packet(328, With(update, {{28, T::F32, kNaN}})), Outcome::Dropped,
       DropReason::NonFinite},
      {"NaN vertical", Packet(328, With(update, {{32, T::F32, kNaN}})), Outcome::Dropped,
       DropReason::NonFinite},
      {"infinite speed", Packet(328, With(update, {{16, T::F32, kInf}})), Outcome::Dropped,
       DropReason::NonFinite},
      {"NaN position", Packet(328, With(update, {{324, T::F32, kNaN}})), Outcome::Dropped,
       DropReason::NonFinite},
  };
  for (const auto& c : cases) {
    Decoder d(Format::Ac);
    const Got got = DecodeOne(d, c.bytes);
    EXPECT_FALSE(got.sample) << c.what;
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    if (c.outcome == Outcome::Dropped) {
      EXPECT_EQ(got.reason, c.reason) << c.what;
    }
  }
  // A field the decoder does not read (the RPM) does not matter.
  Decoder d(Format::Ac);
  EXPECT_EQ(DecodeOne(d, Packet(328, With(update, {{68, T::F32, kNaN}}))).outcome, Outcome::Sample);
}

}  // namespace
}  // namespace rv::telemetry::test
