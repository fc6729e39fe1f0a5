// rigvane-bridge's own pieces around the station's decoders (whose tests
// are in tests/unit/telemetry_*): the sign flips, the counters' line, and
// the Forza packet rigvane-game sends in place of a game.

#include "lib/bridge.h"

#include <gtest/gtest.h>

#include <string>

namespace rigvane::tools {
namespace {

namespace tm = rv::telemetry;

TEST(Bridges, InversionsFlipTheNamedValuesWithTheirRates) {
  EXPECT_FALSE(ParseInversions("lateral,sideways"));
  EXPECT_FALSE(ParseInversions("roll,"));
  EXPECT_FALSE(ParseInversions(""));
  const auto mask = ParseInversions("lateral,yaw");
  ASSERT_TRUE(mask);
  VehicleSample m;
  m.lateral = -3;
  m.velRight = 0.5;
  m.heading = 1;
  m.yawRate = 0.2;
  m.roll = 0.1;
  m.rollRate = 0.3;
  ApplyInversions(m, *mask);
  EXPECT_EQ(m.lateral, 3);
  EXPECT_EQ(m.velRight, -0.5);
  EXPECT_EQ(m.heading, -1);
  EXPECT_EQ(m.yawRate, -0.2);
  EXPECT_EQ(m.roll, 0.1);
  EXPECT_EQ(m.rollRate, 0.3);
}

// rigvane-game's stand-in packet must read back through the real decoder
// as the motion it was made from, or trying a bridge without the game
// would show the wrong seat.
TEST(Bridges, TheForzaStandInDecodesBackToItsMotion) {
  VehicleSample m;
  m.lateral = -5.5;
  m.longitudinal = 2.0;
  m.vertical = 0.3;
  m.heading = 2.5;
  m.pitch = 0.04;
  m.roll = 0.06;
  m.yawRate = 0.35;
  m.pitchRate = -0.01;
  m.rollRate = 0.02;
  m.velForward = 33;
  m.velRight = -0.4;
  m.velUp = 0.1;
  const auto packet = EncodeForzaSled(m, 4321);
  tm::Decoder d(tm::Format::Forza);
  tm::DecodeStats stats;
  const auto got = d.Decode(packet.data(), packet.size(), stats);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->paused);
  EXPECT_EQ(got->timestampMs, 4321u);
  for (auto field :
       {&VehicleSample::lateral, &VehicleSample::longitudinal, &VehicleSample::vertical,
        &VehicleSample::heading, &VehicleSample::pitch, &VehicleSample::roll,
        &VehicleSample::yawRate, &VehicleSample::pitchRate, &VehicleSample::rollRate,
        &VehicleSample::velForward, &VehicleSample::velRight, &VehicleSample::velUp})
    EXPECT_NEAR((*got).*field, m.*field, 1e-6);
}

TEST(Bridges, TheCountersLineNamesEveryDropReason) {
  BridgeStats s;
  s.decode.Count(tm::Outcome::Sample);
  s.decode.Count(tm::Outcome::Paused);
  s.decode.Count(tm::Outcome::Ignored);
  s.decode.Count(tm::Outcome::Dropped, tm::DropReason::NonFinite);
  s.decode.Count(tm::Outcome::Dropped, tm::DropReason::Player);
  s.forwarded = 2;
  s.decode.Count(tm::Outcome::Dropped, tm::DropReason::Decryption);
  EXPECT_EQ(s.Line(2.0),
            "in 6, forwarded 2 (1.0/s), neutral 1, ignored 1, send errors 0, dropped 3 (size 0, "
            "non-finite 1, malformed 0, player index 1, decryption 1)");
  // A game the bridge has to ask: what went to it, too.
  s.talksToGame = true;
  s.toGame = 7;
  EXPECT_EQ(s.Line(2.0),
            "in 6, forwarded 2 (1.0/s), neutral 1, ignored 1, send errors 0, dropped 3 (size 0, "
            "non-finite 1, malformed 0, player index 1, decryption 1), to the game 7");
}

}  // namespace
}  // namespace rigvane::tools
