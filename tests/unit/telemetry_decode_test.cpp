// The decoders of Forza, F1, BeamNG, X-Plane and Live for Speed against
// datagrams written from the games' published layouts.

#include <gtest/gtest.h>

#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

using S = VehicleSample;

// ---------------------------------------------------------------------------
// Forza Data Out, Sled block (the start of every variant).

TEST(TelemetryForza, EveryVariantDecodesTheSledBlockIntoTheStationsConventions) {
  // Each entry pairs a field, reached through a member pointer, with the value the decoder must
  // produce from ForzaCorner(1.2, …); the same table is checked against every variant size, so the
  // Sled block has to sit at the same offsets in all four.
  const std::vector<Expect> want = {
      {"lateral", &S::lateral, kLateral}, {"longitudinal", &S::longitudinal, kLongitudinal},
      {"vertical", &S::vertical, 0.4},    {"heading", &S::heading, 1.2},
      {"pitch", &S::pitch, kPitch},       {"roll", &S::roll, kRoll},
      {"yawRate", &S::yawRate, kYawRate}, {"pitchRate", &S::pitchRate, -0.02},
      {"rollRate", &S::rollRate, -0.05},  {"velForward", &S::velForward, kSpeed},
      {"velRight", &S::velRight, 0.75},   {"velUp", &S::velUp, -0.1},
  };
  // Sled, Dash FM7, Dash Horizon, Dash FM 2023.
  for (std::size_t size : {232u, 311u, 324u, 331u}) {
    // A fresh decoder per size, so nothing kept from one variant can make the next one pass.
    Decoder d(Format::Forza);
    const Got got = DecodeOne(d, Packet(size, ForzaCorner(1.2, 123.456)));
    ASSERT_EQ(got.outcome, Outcome::Sample) << size;
    ExpectSample(*got.sample, want, 1e-6, "size " + std::to_string(size));
    // The time 123.456 handed to ForzaCorner must come back as 123456 milliseconds.
    EXPECT_EQ(got.sample->timestampMs, 123456u);
    EXPECT_FALSE(got.sample->paused);
  }
  // Each accepted length's neighbours (231 and 233, 310, 323, 332) and far-off lengths are all
  // dropped for Size even though every byte is zero, so the length is judged before any field is
  // read.
  for (std::size_t size : {1u, 68u, 231u, 233u, 310u, 323u, 332u, 1500u}) {
    Decoder d(Format::Forza);
    const Got got = DecodeOne(d, Packet(size, {}));
    EXPECT_FALSE(got.sample) << size;
    EXPECT_EQ(got.outcome, Outcome::Dropped) << size;
    EXPECT_EQ(got.reason, DropReason::Size) << size;
  }
}

// The first datagram sets the heading to 1.2; the paused one is sent at 324 bytes, so pausing is
// read the same way across variants.
TEST(TelemetryForza, OutOfRaceIsAPausedLevelSeatThatKeepsTheHeading) {
  Decoder d(Format::Forza);
  ASSERT_EQ(DecodeOne(d, Packet(232, ForzaCorner(1.2, 1))).outcome, Outcome::Sample);
  auto paused = ForzaCorner(1.2, 2);
  // paused[0] is the first field ForzaCorner lists; setting its value to 0 is the only change from
  // a normal datagram.
  paused[0].value = 0;  // IsRaceOn
  const Got got = DecodeOne(d, Packet(324, paused));
  // Unlike a dropped or ignored datagram, a paused one still carries a sample, so a caller has to
  // look at the paused flag and not just at whether a sample came back.
  ASSERT_EQ(got.outcome, Outcome::Paused);
  ASSERT_TRUE(got.sample);
  EXPECT_TRUE(got.sample->paused);
  // Every motion value goes to zero while the heading stays at 1.2, so the seat levels out without
  // swinging round to some default heading.
  ExpectSample(*got.sample,
               {{"lateral", &S::lateral, 0},
                {"longitudinal", &S::longitudinal, 0},
                {"vertical", &S::vertical, 0},
                {"pitch", &S::pitch, 0},
                {"roll", &S::roll, 0},
                {"yawRate", &S::yawRate, 0},
                {"velForward", &S::velForward, 0},
                {"heading", &S::heading, 1.2}},
               1e-6, "paused");
  // Back in the race: a sample like any other.
  const Got again = DecodeOne(d, Packet(232, ForzaCorner(1.3, 3)));
  // Racing again at heading 1.3 gives an ordinary sample straight away, with no pause state left
  // over.
  ASSERT_EQ(again.outcome, Outcome::Sample);
  EXPECT_FALSE(again.sample->paused);
}

// These offsets are fields the decoder reads; each of NaN, +inf and -inf at any one of them must
// drop the whole datagram with NonFinite, on a decoder with no earlier state.
TEST(TelemetryForza, NonFiniteFieldsItReadsDropTheDatagram) {
  for (std::size_t off : {20u, 28u, 48u, 56u, 64u}) {
    for (double bad : {kNaN, kInf, -kInf}) {
      Decoder d(Format::Forza);
      const Got got = DecodeOne(d, Packet(232, With(ForzaCorner(0, 1), {{off, T::F32, bad}})));
      EXPECT_EQ(got.outcome, Outcome::Dropped) << off;
      EXPECT_EQ(got.reason, DropReason::NonFinite) << off;
    }
  }
  // A field the decoder does not use (engine rpm) does not matter.
  Decoder d(Format::Forza);
  // Offset 16 is never read, so a NaN there still yields a Sample: the finiteness check covers
  // only the fields used.
  EXPECT_EQ(DecodeOne(d, Packet(232, With(ForzaCorner(0, 1), {{16, T::F32, kNaN}}))).outcome,
            Outcome::Sample);
}

// ---------------------------------------------------------------------------
// F1: header layouts by packet format, the motion packet's car array.

TEST(TelemetryF1, TheAttitudeIsTheGamesOwnInEveryFormatAndHandedness) {
  // Every known layout is tried both left- and right-handed against one set of expected values, so
  // the decoder has to undo the handedness itself.
  for (const auto& l : kF1Layouts) {
    for (bool leftHanded : {true, false}) {
      const std::string what =
          std::to_string(l.format) + (leftHanded ? " left-handed" : " right-handed");
      Decoder d(Format::F1);
      const Got first = DecodeOne(d, Packet(l.size, F1Corner(l, 0.5, 10.0, leftHanded)));
      ASSERT_EQ(first.outcome, Outcome::Sample) << what;
      // The direction vectors say a pitch three times the packet's own
      // (as on a real capture): the packet's is the one the seat gets.
      ExpectSample(*first.sample,
                   {{"heading", &S::heading, 0.5},
                    {"pitch", &S::pitch, kPitch},
                    {"roll", &S::roll, kRoll},
                    {"lateral", &S::lateral, kLateral},
                    {"longitudinal", &S::longitudinal, kLongitudinal},
                    {"vertical", &S::vertical, 0.1 * kGravity},
                    {"velForward", &S::velForward, kSpeed}},
                   2e-3, what);
      // A session time of 10.0 s comes out as a timestamp of 10000 ms.
      EXPECT_EQ(first.sample->timestampMs, 10000u) << what;
      EXPECT_EQ(first.sample->yawRate, 0) << what;  // nothing to compare with yet
      // The yaw rate comes from the change of the game's yaw over session
      // time; the same moment sent again keeps it.
      const auto next = Packet(l.size, F1Corner(l, 0.52, 10.05, leftHanded));
      // Yaw goes from 0.5 to 0.52 over 0.05 s of session time: 0.02 / 0.05 = 0.4 rad/s.
      EXPECT_NEAR(DecodeOne(d, next).sample->yawRate, 0.4, 0.01) << what;
      // The same packet again has a time step of zero; the expected 0.4 means the decoder keeps
      // the last rate instead of dividing by that zero or resetting to 0.
      EXPECT_NEAR(DecodeOne(d, next).sample->yawRate, 0.4, 0.01) << what;
      // Across the ±pi seam the short way round.
      Decoder seam(Format::F1);
      DecodeOne(seam, Packet(l.size, F1Corner(l, 3.13, 20.0, leftHanded)));
      const Got across = DecodeOne(seam, Packet(l.size, F1Corner(l, -3.13, 20.05, leftHanded)));
      // The raw change from 3.13 to -3.13 is -6.26 rad; going the short way it is 2π − 6.26 ≈
      // 0.023 rad, and over 0.05 s that gives about +0.46 rad/s.
      EXPECT_NEAR(across.sample->yawRate, (2 * std::numbers::pi - 6.26) / 0.05, 0.02) << what;
    }
  }
}

// Ignored cases carry DropReason::Size too, but their reason is never compared; only Dropped cases
// have their reason checked.
TEST(TelemetryF1, OtherPacketsAreIgnoredAndBadMotionPacketsDropped) {
  const F1Layout& l23 = kF1Layouts[4];
  const F1Layout& l19 = kF1Layouts[0];
  // Offset of the player's own entry in the car array: the header, then 60 bytes for each car
  // before kF1Player. The cases below corrupt it at +16 (velocity), +36 (g-force) and +52 (pitch).
  const std::size_t player23 = l23.header + 60 * kF1Player;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Outcome outcome;
    DropReason reason;
  } cases[] = {
      {"telemetry packet (id 6)", Packet(1352, With(F1Corner(l23, 0, 1), {{6, T::U8, 6}})),
       Outcome::Ignored, DropReason::Size},
      {"2019 lap data (id 2)", Packet(843, With(F1Corner(l19, 0, 1), {{5, T::U8, 2}})),
       Outcome::Ignored, DropReason::Size},
      {"motion one byte short", Packet(1348, F1Corner(l23, 0, 1)), Outcome::Dropped,
       DropReason::Size},
      {"2019 motion at the 2020 size", Packet(1464, F1Corner(l19, 0, 1)), Outcome::Dropped,
       DropReason::Size},
      {"header cut short", Packet(20, {{0, T::U16, 2023}}), Outcome::Dropped, DropReason::Size},
      {"one byte", Packet(1, {}), Outcome::Dropped, DropReason::Size},
      {"format 2018", Packet(1341, {{0, T::U16, 2018}}), Outcome::Dropped, DropReason::Malformed},
      {"no direction vectors", Packet(1349, {{0, T::U16, 2023}}), Outcome::Dropped,
       DropReason::Malformed},
      {"player index past the cars", Packet(1349, With(F1Corner(l23, 0, 1), {{27, T::U8, 22}})),
       Outcome::Dropped, DropReason::Player},
      {"no player car (255)", Packet(1349, With(F1Corner(l23, 0, 1), {{27, T::U8, 255}})),
       Outcome::Dropped, DropReason::Player},
      {"player's g-force NaN",
       Packet(1349, With(F1Corner(l23, 0, 1), {{player23 + 36, T::F32, kNaN}})), Outcome::Dropped,
       DropReason::NonFinite},
      {"player's velocity infinite",
       Packet(1349, With(F1Corner(l23, 0, 1), {{player23 + 16, T::F32, kInf}})), Outcome::Dropped,
       DropReason::NonFinite},
      {"player's pitch NaN",
       Packet(1349, With(F1Corner(l23, 0, 1), {{player23 + 52, T::F32, kNaN}})), Outcome::Dropped,
       DropReason::NonFinite},
  };
  // Each case gets a new decoder, so a case cannot depend on an earlier one having primed it.
  for (const auto& c : cases) {
    Decoder d(Format::F1);
    const Got got = DecodeOne(d, c.bytes);
    EXPECT_FALSE(got.sample) << c.what;
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    if (c.outcome == Outcome::Dropped) {
      EXPECT_EQ(got.reason, c.reason) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// BeamNG "BNG1".

TEST(TelemetryBeamNG, DecodesTheMotionSimulatorPacket) {
  // One decoder serves the good packet and every bad case below.
  Decoder d(Format::BeamNG);
  const Got got = DecodeOne(d, Packet(88, BeamNGCorner(2.0, 0), "BNG1"));
  ASSERT_EQ(got.outcome, Outcome::Sample);
  ExpectSample(*got.sample,
               {{"lateral", &S::lateral, kLateral},
                {"longitudinal", &S::longitudinal, kLongitudinal},
                {"vertical", &S::vertical, 0.3},
                {"roll", &S::roll, kRoll},
                {"pitch", &S::pitch, kPitch},
                {"heading", &S::heading, 2.0},
                {"rollRate", &S::rollRate, 0.01},
                {"pitchRate", &S::pitchRate, 0.02},
                {"yawRate", &S::yawRate, kYawRate},
                {"velForward", &S::velForward, kSpeed},
                {"velUp", &S::velUp, 0.5}},
               1e-5, "beamng");

  // Both 87 and 92 bytes are rejected, so only exactly 88 bytes is accepted. A wrong tag at the
  // right size counts as Malformed instead.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    DropReason reason;
  } cases[] = {
      {"87 bytes", Packet(87, {}, "BNG1"), DropReason::Size},
      {"92 bytes", Packet(92, BeamNGCorner(0, 0), "BNG1"), DropReason::Size},
      {"other tag", Packet(88, BeamNGCorner(0, 0), "BNG2"), DropReason::Malformed},
      {"NaN acceleration", Packet(88, {{28, T::F32, kNaN}}, "BNG1"), DropReason::NonFinite},
      {"infinite yaw", Packet(88, {{60, T::F32, kInf}}, "BNG1"), DropReason::NonFinite},
  };
  for (const auto& c : cases) {
    const Got bad = DecodeOne(d, c.bytes);
    EXPECT_EQ(bad.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(bad.reason, c.reason) << c.what;
  }
}

// ---------------------------------------------------------------------------
// X-Plane "DATA".

TEST(TelemetryXPlane, DecodesTheTickedRowsAndKeepsTheRestFromEarlierDatagrams) {
  // This decoder keeps earlier rows between datagrams, so the order of the decodes below matters.
  // kDeg converts the rows' degrees to the sample's radians.
  Decoder d(Format::XPlane);
  constexpr double kDeg = std::numbers::pi / 180;
  const Got got = DecodeOne(d, XPlane(XPlaneCorner(10 * kDeg, 0)));
  ASSERT_EQ(got.outcome, Outcome::Sample);
  ExpectSample(*got.sample,
               {{"velForward", &S::velForward, kSpeed},
                {"vertical", &S::vertical, 0.25 * kGravity},
                {"longitudinal", &S::longitudinal, kLongitudinal},
                {"lateral", &S::lateral, kLateral},
                {"pitchRate", &S::pitchRate, 0.01},
                {"rollRate", &S::rollRate, -0.02},
                {"yawRate", &S::yawRate, kYawRate},
                {"pitch", &S::pitch, kPitch},
                {"roll", &S::roll, kRoll},
                {"heading", &S::heading, 10.0 * kDeg}},
               1e-5, "all rows");

  // Only the angles this time, one slot without a value: the rest stays.
  const Got next = DecodeOne(d, XPlane({{17, {5.0, -999, 10.0}}}));
  // Row 17 with -999 in the roll slot keeps the earlier roll. The third value of 10 comes out as a
  // heading of −10°, the opposite sign of what was sent.
  ASSERT_EQ(next.outcome, Outcome::Sample);
  ExpectSample(*next.sample,
               {{"pitch", &S::pitch, 5.0 * kDeg},
                {"roll", &S::roll, kRoll},
                {"heading", &S::heading, -10.0 * kDeg},
                {"lateral", &S::lateral, kLateral}},
               1e-5, "angles only");

  // A datagram holding only row 20 is Ignored, not Dropped: none of its rows feed the sample.
  EXPECT_EQ(DecodeOne(d, XPlane({{20, {50.8, 4.3, 1200}}})).outcome, Outcome::Ignored);

  // Five bytes is the header alone. 5 + 35 falls one byte short of a 36-byte row, so a partial row
  // drops the whole datagram for Size.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    DropReason reason;
  } cases[] = {
      {"no rows", Packet(5, {}, "DATA*"), DropReason::Size},
      {"a row cut short", Packet(5 + 35, {}, "DATA*"), DropReason::Size},
      {"other tag", XPlane(XPlaneCorner(0, 0), "DREF0"), DropReason::Malformed},
      {"NaN side load", XPlane({{4, {0, 0, 0, 0, 1.0, 0.0, kNaN}}}), DropReason::NonFinite},
  };
  for (const auto& c : cases) {
    const Got bad = DecodeOne(d, c.bytes);
    EXPECT_EQ(bad.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(bad.reason, c.reason) << c.what;
  }
  // A dropped datagram leaves no trace in the kept state.
  const Got after = DecodeOne(d, XPlane({{17, {5.0, -20.0, 10.0}}}));
  // The vertical is still the first datagram's 0.25 g. The dropped datagrams, including the one
  // whose row held finite values beside its NaN, left it unchanged.
  EXPECT_NEAR(after.sample->vertical, 0.25 * kGravity, 1e-5);
  // A new session forgets it.
  d.Reset();
  // After Reset nothing has set the vertical again, so it reads 0.
  EXPECT_EQ(DecodeOne(d, XPlane({{17, {5.0, -20.0, 10.0}}})).sample->vertical, 0);
}

// ---------------------------------------------------------------------------
// Live for Speed OutSim, classic packet: world frame, heading anticlockwise.

TEST(TelemetryLfs, TurnsWorldFrameValuesIntoTheVehicleFrame) {
  // Both 64- and 68-byte packets are accepted. The quarter turn and -2.0 rad headings check that
  // world-frame values are rotated into the car's frame.
  for (std::size_t size : {64u, 68u}) {
    for (double heading : {0.0, std::numbers::pi / 2, -2.0}) {
      Decoder d(Format::Lfs);
      const Got got = DecodeOne(d, Packet(size, LfsCorner(heading, 98.765)));
      ASSERT_EQ(got.outcome, Outcome::Sample);
      ExpectSample(*got.sample,
                   {{"lateral", &S::lateral, kLateral},
                    {"longitudinal", &S::longitudinal, kLongitudinal},
                    {"vertical", &S::vertical, 0.2},
                    {"heading", &S::heading, heading},
                    {"pitch", &S::pitch, kPitch},
                    {"roll", &S::roll, kRoll},
                    {"yawRate", &S::yawRate, kYawRate},
                    {"velForward", &S::velForward, kSpeed},
                    {"velRight", &S::velRight, 0},
                    {"velUp", &S::velUp, 0.1}},
                   1e-5, "heading " + std::to_string(heading));
      // The time 98.765 passed to LfsCorner comes back as 98765 ms.
      EXPECT_EQ(got.sample->timestampMs, 98765u);
    }
  }
  // Facing +Y the right is +X; a quarter turn left, facing -X, the right is +Y.
  Decoder d(Format::Lfs);
  // At heading 0, a world acceleration of -6 at offset 28 and 1 at offset 32 must come out
  // unrotated as lateral -6 and longitudinal 1.
  const Got facingY =
      DecodeOne(d, Packet(64, With(LfsCorner(0, 0), {{28, T::F32, -6.0}, {32, T::F32, 1.0}})));
  EXPECT_NEAR(facingY.sample->lateral, -6.0, 1e-6);
  EXPECT_NEAR(facingY.sample->longitudinal, 1.0, 1e-6);
  // Every length except 64 and 68, one byte either side included, is dropped for Size.
  for (std::size_t size : {60u, 63u, 65u, 69u, 280u})
    EXPECT_EQ(DecodeOne(d, Packet(size, {})).reason, DropReason::Size) << size;
  // NaN in the world acceleration at offset 32 drops the packet as NonFinite.
  EXPECT_EQ(DecodeOne(d, Packet(64, With(LfsCorner(0, 0), {{32, T::F32, kNaN}}))).reason,
            DropReason::NonFinite);
}

}  // namespace
}  // namespace rv::telemetry::test
