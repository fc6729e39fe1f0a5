// The rotation speed from the heading: built from the game's samples as
// they come, never from a cycle that reused one. The station runs on the
// simulated controller in virtual time; the game sends at its own rate and
// the rotation speed is read from the streamed commands.
#include "motion/heading_rate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "motion_test_util.h"
#include "sim_rig.h"
#include "telemetry_fixtures.h"

namespace rv::test {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTurn = 0.4;  // rad/s

// Heading in [-pi, pi), as games send it.
double Wrap(double a) {
  return a - 2 * kPi * std::floor((a + kPi) / (2 * kPi));
}

// One streamed command's jog speed and Back strut target.
struct Streamed {
  double speed;
  long back;
};

// The station following on the simulated controller, with the operator's
// pitch filter open and the chassis at full scale, so the Back strut shows
// each pitch sample as it comes. A datagram arrives when the game sends it
// and the station learns that time as it does from the kernel's stamp.
struct Seat : SimRig {
  Seat() {
    net.now = [this] { return clock.NowMs(); };
    ok = Start();
    if (!ok) return;
    Main()["scrPFA"].SetValue(1);
    Main()["scrChassis"].SetValue(20);
    Main()["scrOverall"].SetValue(100);
    Main()["cmdAutoReact"].OperatorClick();
    ok = RunUntil([&] { return st->sm.currentState == MS_REACT; }, 30000);
    Run(7000);  // the lift to the ready position and the servo ramp
    scanned = net.sent.size();
  }

  // A game turning at kTurn and pitching up at 0.02 rad/s, sending at `hz`
  // for `ms`, passing ±180° at `wrapAtMs`; stamped like rigvane-game (whole
  // ms since its first datagram) or, without `stamped`, with a stamp that
  // never moves. Returns every streaming command sent meanwhile.
  std::vector<Streamed> Play(double hz, double ms, double wrapAtMs, bool stamped = true) {
    std::vector<Streamed> out;
    const double start = clock.NowMs();
    for (long k = 0;; ++k) {
      const double t = static_cast<double>(k) * 1000.0 / hz;  // game time, ms
      if (t >= ms) break;
      RunTo(start + t, out);
      GameFields g;
      g.heading = static_cast<float>(Wrap(kPi + kTurn * (t - wrapAtMs) / 1000.0));
      g.pitch = static_cast<float>(0.02 * t / 1000.0);
      g.stamp = stamped ? static_cast<uint32_t>(t) : 0;
      net.Queue(Sock::Game, Datagram(g));
    }
    RunTo(start + ms, out);
    return out;
  }
  void RunTo(double when, std::vector<Streamed>& out) {
    if (when > clock.NowMs()) Run(when - clock.NowMs());
    for (; scanned < net.sent.size(); ++scanned) {
      const std::string& c = net.sent[scanned].bytes;
      if (c.rfind("I9=0;JG,,,", 0) != 0) continue;
      long speed = 0, left = 0, back = 0;
      if (std::sscanf(c.c_str(), "I9=0;JG,,,%ld;BGW;PA%ld,%ld", &speed, &left, &back) == 3)
        out.push_back({static_cast<double>(speed), -back});
    }
  }

  bool ok = false;
  size_t scanned = 0;
};

// The commanded rotation speed a turn of kTurn asks for with the default
// rotation scaling (10165) and no moving average.
double IdealSpeed() {
  return kTurn * 180.0 / kPi * HeadingRate::kCycleMs / 1000.0 * 10165 * 10;
}

TEST(SmoothRotation, ConstantTurnCommandsASteadySpeedAtEveryGameRate) {
  for (bool stamped : {true, false}) {
    for (double hz : {20.0, 30.0, 60.0, 100.0, 120.0}) {
      const std::string what =
          std::to_string(static_cast<int>(hz)) + " Hz" + (stamped ? "" : ", no time stamp");
      SCOPED_TRACE(what);
      Seat seat;
      ASSERT_TRUE(seat.ok) << seat.st->sm.currentState;
      // One second to settle, then four (444 cycles) passing ±180° midway.
      const std::vector<Streamed> all = seat.Play(hz, 5000, 3000, stamped);
      ASSERT_GE(all.size(), 444u + 100u);
      const std::vector<Streamed> v(all.end() - 444, all.end());

      double sum = 0, change = 0;
      int zeros = 0;
      for (size_t i = 0; i < v.size(); ++i) {
        sum += v[i].speed;
        zeros += v[i].speed == 0 ? 1 : 0;
        if (i > 0) change += std::fabs(v[i].speed - v[i - 1].speed);
      }
      const double mean = sum / static_cast<double>(v.size());
      const double changePct = change / static_cast<double>(v.size() - 1) / mean * 100.0;
      ::testing::Test::RecordProperty(
          what, "zeros " + std::to_string(zeros) + "/" + std::to_string(v.size()) + ", change " +
                    std::to_string(changePct) + " %, mean " + std::to_string(mean));
      EXPECT_EQ(zeros, 0);
      EXPECT_LE(changePct, 5.0) << "mean " << mean;
      EXPECT_NEAR(mean, IdealSpeed(), IdealSpeed() * 0.005) << "change " << changePct << " %";

      // The struts hold the last sample between samples: the Back strut
      // sinks with the nose-up ramp and never rises on the way.
      int rises = 0;
      for (size_t i = 1; i < v.size(); ++i) rises += v[i].back > v[i - 1].back ? 1 : 0;
      EXPECT_EQ(rises, 0);
      EXPECT_LT(v.back().back, v.front().back - 20000);
    }
  }
}

TEST(SmoothRotation, ASilentGameStopsTheTurnAndItsReturnIsNoSpike) {
  Seat seat;
  ASSERT_TRUE(seat.ok) << seat.st->sm.currentState;
  std::vector<Streamed> turning = seat.Play(60, 1000, 100000);
  ASSERT_FALSE(turning.empty());
  EXPECT_NEAR(turning.back().speed, IdealSpeed(), IdealSpeed() * 0.05);

  // Silence past the game watchdog: the turn stops within the hold time
  // and stays stopped.
  std::vector<Streamed> silent;
  seat.RunTo(seat.clock.NowMs() + HeadingRate::kStaleMs + 20, silent);
  silent.clear();
  seat.RunTo(seat.clock.NowMs() + 6000, silent);
  ASSERT_GT(silent.size(), 600u);
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](auto& s) { return s.speed == 0; }));
  EXPECT_EQ(seat.Main()["lblGName"].Caption(), "[ No simulation input ]");

  // The game comes back facing elsewhere (its heading some 110° from where
  // it went silent): that jump is no rotation.
  const std::vector<Streamed> back = seat.Play(60, 1000, 0);
  ASSERT_FALSE(back.empty());
  const double highest = std::max_element(back.begin(), back.end(), [](auto& a, auto& b) {
                           return std::fabs(a.speed) < std::fabs(b.speed);
                         })->speed;
  EXPECT_LE(std::fabs(highest), IdealSpeed() * 1.05);
  EXPECT_NEAR(back.back().speed, IdealSpeed(), IdealSpeed() * 0.05);
}

// A game's native telemetry without a clock of its own (BeamNG.drive) is
// stamped with each datagram's arrival, not with the cycle that read it.
TEST(SmoothRotation, NativeTelemetryWithoutAClockIsTimedByItsArrival) {
  LinkRig rig;
  rig.net.now = [&] { return rig.clock.NowMs(); };
  rig.dir.Write("ZK2Control.ini", "[Main]\r\nRPort=25010\r\n[Telemetry]\r\nSource1=beamng,,,1\r\n");
  rig.Boot();
  const double perCycle = kTurn * 180.0 / kPi * HeadingRate::kCycleMs / 1000.0;
  const HeadingRate& rate = rig.st->cueing.state.headingRate;
  const double start = rig.clock.NowMs();
  double lo = 1e9, hi = -1e9;
  for (int k = 0; k < 120; ++k) {
    const double t = k * 1000.0 / 60;
    rig.Run(start + t - rig.clock.NowMs());
    if (k > 60) {
      lo = std::min(lo, std::fabs(rate.PerCycle(rig.clock.NowMs())));
      hi = std::max(hi, std::fabs(rate.PerCycle(rig.clock.NowMs())));
    }
    const auto packet = telemetry::test::Packet(
        88, telemetry::test::BeamNGCorner(Wrap(kTurn * t / 1000.0), 0), "BNG1");
    rig.net.Queue(Sock::Telemetry0, std::string(packet.begin(), packet.end()),
                  {0x7F000001u, 50000});
  }
  EXPECT_EQ(rig.Main()["lblGName"].Caption(), "BeamNG.drive");
  EXPECT_NEAR(lo, perCycle, perCycle * 0.035);
  EXPECT_NEAR(hi, perCycle, perCycle * 0.035);
}

// The tracker alone: which clock times the samples.
TEST(HeadingRate, TimesSamplesByTheGamesStampOnlyWhileItKeepsPace) {
  enum Stamp { Millis, Zero, Frame, Micros };
  struct Case {
    const char* what;
    Stamp stamp;
    bool cycleArrivals;  // arrivals seen only at the cycle, as without kernel stamps
    bool onGameTime;
  } cases[] = {
      {"ms stamps, arrivals at the cycle", Millis, true, true},
      {"ms stamps, arrivals as sent", Millis, false, true},
      {"no stamp", Zero, false, false},
      {"a frame number", Frame, false, false},
      {"microseconds", Micros, false, false},
  };
  const double hz = 60;
  const double perCycle = kTurn * 180.0 / kPi * HeadingRate::kCycleMs / 1000.0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HeadingRate r;
    double lo = 1e9, hi = -1e9;
    for (int n = 0; n < 60; ++n) {
      const double t = n * 1000.0 / hz + 1000.0;
      const uint32_t stamp = k.stamp == Millis ? static_cast<uint32_t>(t)
                             : k.stamp == Zero ? 0u
                             : k.stamp == Frame
                                 ? static_cast<uint32_t>(n)
                                 : static_cast<uint32_t>(static_cast<uint64_t>(t * 1000.0));
      const double arrived = k.cycleArrivals ? std::ceil(t / 9.0) * 9.0 : t;
      r.Add(kTurn * t / 1000.0 * 180.0 / kPi, stamp, arrived);
      if (n >= 30) {
        lo = std::min(lo, r.PerCycle(arrived));
        hi = std::max(hi, r.PerCycle(arrived));
      }
    }
    EXPECT_EQ(r.OnGameTime(), k.onGameTime);
    EXPECT_NEAR(lo, perCycle, perCycle * 0.035);
    EXPECT_NEAR(hi, perCycle, perCycle * 0.035);
  }
}

TEST(HeadingRate, FirstSampleHoldAndSilence) {
  HeadingRate r;
  EXPECT_EQ(r.PerCycle(0), 0);
  r.Add(10, 0, 1000);
  EXPECT_EQ(r.PerCycle(1000), 0);  // one sample tells no rate
  r.Add(11, 0, 1025);
  const double rate = 1.0 / 25.0 * HeadingRate::kCycleMs;
  EXPECT_DOUBLE_EQ(r.PerCycle(1025), rate);
  EXPECT_DOUBLE_EQ(r.PerCycle(1025 + HeadingRate::kStaleMs), rate);  // held
  EXPECT_EQ(r.PerCycle(1026 + HeadingRate::kStaleMs), 0);            // silent
  // After the silence the heading's jump is no turn, nor is the step to a
  // datagram that arrived together with it; the step over 25 ms is.
  r.Add(100, 0, 3000);
  EXPECT_EQ(r.PerCycle(3000), 0);
  r.Add(99.9, 0, 3000.1);
  EXPECT_EQ(r.PerCycle(3001), 0);
  r.Add(99, 0, 3025);
  EXPECT_NEAR(r.PerCycle(3025), (99 - 99.9) / 24.9 * HeadingRate::kCycleMs, 1e-12);
}

}  // namespace
}  // namespace rv::test
