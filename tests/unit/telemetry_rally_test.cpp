// The decoders of Codemasters' extradata 3 (DiRT Rally, DiRT Rally 2.0,
// DiRT 4, GRID) and of EA SPORTS WRC, neither of which sends angles or
// rates: attitude from the car's direction vectors, rates from changes.

#include <gtest/gtest.h>

#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

using S = VehicleSample;

TEST(TelemetryCodemasters, AttitudeFromTheVectorsAccelerationsFromTheGForces) {
  for (double heading : {0.0, 1.0, -2.4}) {
    const std::string what = "heading " + std::to_string(heading);
    Decoder d(Format::Codemasters);
    const Got got = DecodeOne(d, Packet(264, CodemastersCorner(heading, 42.5)));
    ASSERT_EQ(got.outcome, Outcome::Sample) << what;
    ExpectSample(*got.sample,
                 {{"heading", &S::heading, heading},
                  {"pitch", &S::pitch, kPitch},
                  {"roll", &S::roll, kRoll},
                  {"lateral", &S::lateral, kLateral},
                  {"longitudinal", &S::longitudinal, kLongitudinal},
                  {"velForward", &S::velForward, kSpeed},
                  {"velRight", &S::velRight, 0},
                  {"velUp", &S::velUp, 0},
                  // Nothing to compare with yet.
                  {"yawRate", &S::yawRate, 0},
                  {"vertical", &S::vertical, 0}},
                 1e-5, what);
    EXPECT_EQ(got.sample->timestampMs, 42500u) << what;
  }
}

TEST(TelemetryCodemasters, YawRateAndVerticalAccelerationFromChangesOverRunTime) {
  Decoder d(Format::Codemasters);
  const double h0 = 1.0;
  ASSERT_TRUE(DecodeOne(d, Packet(264, CodemastersCorner(h0, 5.0))).sample);
  // 20 ms on: the car rising at 0.1 m/s more than before (5 m/s² upwards:
  // a crest taken).
  auto rising = [&](double heading, double time) {
    auto p = CodemastersCorner(heading, time);
    for (auto& put : p)
      if (put.offset == 36) put.value += 0.1;
    return Packet(264, p);
  };
  const Got crest = DecodeOne(d, rising(h0, 5.02));
  ASSERT_EQ(crest.outcome, Outcome::Sample);
  EXPECT_NEAR(crest.sample->vertical, 5.0 * std::cos(kPitch) * std::cos(kRoll), 0.05);
  EXPECT_NEAR(crest.sample->yawRate, 0, 1e-6);
  // Another 20 ms: turned a little further left.
  const auto turned = rising(h0 + 0.008, 5.04);
  EXPECT_NEAR(DecodeOne(d, turned).sample->yawRate, 0.4, 1e-3);
  // The same moment again (the game sends faster than it steps) keeps the
  // rates; a clock gone backwards (a restart) starts them over.
  EXPECT_NEAR(DecodeOne(d, turned).sample->yawRate, 0.4, 1e-3);
  const Got restart = DecodeOne(d, Packet(264, CodemastersCorner(h0, 0.0)));
  EXPECT_EQ(restart.sample->yawRate, 0);
  EXPECT_EQ(restart.sample->vertical, 0);
}

TEST(TelemetryCodemasters, OnlyTheFullExtradataPacketIsRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    DropReason reason;
  } cases[] = {
      {"extradata 0 length", Packet(152, CodemastersCorner(0, 1)), DropReason::Size},
      {"one float short", Packet(260, {}), DropReason::Size},
      {"one float long", Packet(268, CodemastersCorner(0, 1)), DropReason::Size},
      {"NaN lateral g", Packet(264, With(CodemastersCorner(0, 1), {{136, T::F32, kNaN}})),
       DropReason::NonFinite},
      {"infinite forward", Packet(264, With(CodemastersCorner(0, 1), {{60, T::F32, kInf}})),
       DropReason::NonFinite},
      {"no direction vectors", Packet(264, {{0, T::F32, 1.0}}), DropReason::Malformed},
  };
  for (const auto& c : cases) {
    Decoder d(Format::Codemasters);
    const Got got = DecodeOne(d, c.bytes);
    EXPECT_EQ(got.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(got.reason, c.reason) << c.what;
  }
}

// ---------------------------------------------------------------------------
// EA SPORTS WRC, session_update of the default structure.

TEST(TelemetryWrc, SessionUpdateInEAsAxes) {
  for (double heading : {0.0, 2.0, -1.2}) {
    const std::string what = "heading " + std::to_string(heading);
    Decoder d(Format::Wrc);
    const Got got = DecodeOne(d, Packet(237, WrcCorner(heading, 61.25)));
    ASSERT_EQ(got.outcome, Outcome::Sample) << what;
    ExpectSample(*got.sample,
                 {{"heading", &S::heading, heading},
                  {"pitch", &S::pitch, kPitch},
                  {"roll", &S::roll, kRoll},
                  {"lateral", &S::lateral, kLateral},
                  {"longitudinal", &S::longitudinal, kLongitudinal},
                  {"vertical", &S::vertical, 0},
                  {"velForward", &S::velForward, kSpeed},
                  {"velRight", &S::velRight, 0},
                  {"velUp", &S::velUp, 0}},
                 1e-5, what);
    EXPECT_EQ(got.sample->timestampMs, 61250u) << what;
    const Got next = DecodeOne(d, Packet(237, WrcCorner(heading + 0.004, 61.26)));
    EXPECT_NEAR(next.sample->yawRate, 0.4, 2e-3) << what;
  }
  // An upward acceleration along the car's up reads as vertical.
  Decoder d(Format::Wrc);
  const Got up = DecodeOne(
      d, Packet(237, With(WrcCorner(0, 1), {{73, T::F32, 0}, {77, T::F32, 3.0}, {81, T::F32, 0}})));
  EXPECT_NEAR(up.sample->vertical, 3.0 * std::cos(kPitch) * std::cos(kRoll), 1e-5);
}

TEST(TelemetryWrc, AFrozenSimulationIsPausedUntilItMovesAgain) {
  Decoder d(Format::Wrc);
  const auto still = Packet(237, WrcCorner(0.8, 30.0));
  Got got;
  int updates = 0;
  // The game keeps sending the same moment while paused.
  for (; updates < 40; ++updates) {
    got = DecodeOne(d, still);
    if (got.outcome != Outcome::Sample) break;
  }
  ASSERT_EQ(got.outcome, Outcome::Paused);
  EXPECT_GE(updates, 10);  // a repeated frame or two is not a pause
  EXPECT_TRUE(got.sample->paused);
  ExpectSample(*got.sample,
               {{"heading", &S::heading, 0.8},
                {"lateral", &S::lateral, 0},
                {"pitch", &S::pitch, 0},
                {"roll", &S::roll, 0}},
               1e-6, "paused");
  // The first update that moves is a sample at once.
  EXPECT_EQ(DecodeOne(d, Packet(237, WrcCorner(0.8, 30.01))).outcome, Outcome::Sample);
}

TEST(TelemetryWrc, ASessionEventHoldsTheSeatUntilTheStageClockMoves) {
  Decoder d(Format::Wrc);
  // An event before any update has no heading to hold: nothing to do yet.
  EXPECT_EQ(DecodeOne(d, Packet(16, {})).outcome, Outcome::Ignored);
  ASSERT_EQ(DecodeOne(d, Packet(237, WrcCorner(0.8, 30.0))).outcome, Outcome::Sample);

  // session_pause (its channels unread: any datagram shorter than an update).
  const Got paused = DecodeOne(d, Packet(12, {}));
  ASSERT_EQ(paused.outcome, Outcome::Paused);
  EXPECT_NEAR(paused.sample->heading, 0.8, 1e-6);
  EXPECT_NEAR(paused.sample->lateral, 0, 1e-12);
  // The game may still send the stopped moment, and a resume alone lifts
  // nothing: only a stage clock that has moved does.
  EXPECT_EQ(DecodeOne(d, Packet(237, WrcCorner(0.8, 30.0))).outcome, Outcome::Paused);
  EXPECT_EQ(DecodeOne(d, Packet(12, {})).outcome, Outcome::Paused);
  EXPECT_EQ(DecodeOne(d, Packet(236, {})).outcome, Outcome::Paused);
  EXPECT_EQ(DecodeOne(d, Packet(237, WrcCorner(0.8, 30.0))).outcome, Outcome::Paused);
  EXPECT_EQ(DecodeOne(d, Packet(237, WrcCorner(0.8, 30.01))).outcome, Outcome::Sample);
}

TEST(TelemetryWrc, OtherLengthsAndBadValuesAreDropped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    DropReason reason;
  } cases[] = {
      {"with a 4CC in front", Packet(241, WrcCorner(0, 1)), DropReason::Size},
      {"NaN acceleration", Packet(237, With(WrcCorner(0, 1), {{77, T::F32, kNaN}})),
       DropReason::NonFinite},
      {"NaN stage clock", Packet(237, With(WrcCorner(0, 1), {{217, T::F32, kNaN}})),
       DropReason::NonFinite},
      {"no direction vectors", Packet(237, {{8, T::F32, 1.0}}), DropReason::Malformed},
  };
  for (const auto& c : cases) {
    Decoder d(Format::Wrc);
    const Got got = DecodeOne(d, c.bytes);
    EXPECT_EQ(got.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(got.reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace rv::telemetry::test
