// What the controller did, as its own program counts and reports it: a stop
// press however short, a watchdog stop the station never saw coming, motors
// switched off behind the station's back, a lock that acts in the cycle
// that decides it. Judged by the simulated controller's own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim_rig.h"

namespace rv::test {
namespace {

constexpr int kEstopInput = 5;
const char* const kWatchdogEnded =
    "Controller watchdog stopped the machine: no heartbeat from this station reached it; active "
    "control ended, start again when ready.";

// A press of `ms` milliseconds of the e-stop input, as a hand on the button.
void Press(SimRig& rig, double ms) {
  rig.ctl.SetInput(kEstopInput, true);
  rig.Run(ms);
  rig.ctl.SetInput(kEstopInput, false);
}

TEST(ControllerWord, EveryStopPressLatchesHoweverShort) {
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  Form& m = rig.Main();
  // The record samples the input every 20 ms; presses shorter than that
  // fell between two records. A hundred of each length, each at another
  // phase of the record period.
  for (const double ms : {2.0, 5.0, 10.0}) {
    int missed = 0;
    for (int i = 0; i < 100; ++i) {
      rig.Run(1 + i % 7);
      Press(rig, ms);
      rig.Run(100);
      if (!rig.st->interlocks.stopLatched) {
        ++missed;
        continue;
      }
      m["cmdResetStop"].Click();
      rig.Run(30);
      ASSERT_FALSE(rig.st->interlocks.stopLatched) << ms << " ms, press " << i;
    }
    EXPECT_EQ(missed, 0) << ms << " ms presses";
  }
}

TEST(ControllerWord, AShortPressWhileFollowingStopsTheSeat) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  const double held = MinHeight(rig);
  Press(rig, 3);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest() && !rig.BrakeReleased(4); }, 1000));
  EXPECT_TRUE(rig.st->interlocks.stopLatched);
  EXPECT_FALSE(rig.st->sm.servoActive);
  EXPECT_TRUE(rig.Logged("Emergency stop latched: motors off, brakes on."));
  rig.Run(2000);
  EXPECT_TRUE(rig.StrutsAtRest());
  EXPECT_GT(MinHeight(rig), held - 500);
}

// A link loss while following: the controller's watchdog stops the axes
// once no heartbeat reached it for 400 ms at the earliest; the station
// must then end active control and never move the seat on its own again.
// A loss the watchdog did not act on changes nothing.
TEST(ControllerWord, LinkLossesEndActiveControlExactlyWhenTheControllerActed) {
  for (const double lossMs : {150.0, 300.0, 600.0, 1000.0, 2500.0}) {
    SCOPED_TRACE(std::to_string(lossMs) + " ms without a link");
    Following rig;
    ASSERT_TRUE(rig.ok);
    const double stopsBefore = rig.ctl.Variable("WDN");
    rig.ctl.SetLink(false);
    rig.Run(lossMs);
    const bool acted = rig.ctl.Variable("WDN") > stopsBefore;
    double heights[3];
    for (int a = 0; a < 3; ++a) heights[a] = rig.Height(a);
    rig.ctl.SetLink(true);
    rig.Run(3000);
    if (acted) {
      EXPECT_TRUE(rig.Logged(kWatchdogEnded));
      EXPECT_FALSE(rig.st->sm.servoActive);
      EXPECT_TRUE(rig.StrutsAtRest());
      // Not a count moved since the link returned: the stream held its
      // lines until the record said what the controller did.
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(rig.Height(a), heights[a], 50) << a;
    } else {
      EXPECT_EQ(rig.st->sm.currentState, MS_REACT);
      EXPECT_TRUE(rig.st->sm.servoActive);
      EXPECT_FALSE(rig.Logged(kWatchdogEnded));
      for (int a = 0; a < 3; ++a) EXPECT_TRUE(rig.MotorOn(a)) << a;
    }
  }
}

TEST(ControllerWord, MotorsSwitchedOffBehindTheStationsBackEndActiveControl) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  // Someone else (a terminal on the controller, say) switches the motors off.
  rig.ctl.CommandLine(7, "MO");
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.st->sm.servoActive; }, 500));
  EXPECT_TRUE(rig.Logged(
      "Safety: the controller reports motors off while active (Left, Back, Right, rotation); "
      "active control ended."));
  rig.Run(2000);
  EXPECT_TRUE(rig.StrutsAtRest());
  EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
}

TEST(ControllerWord, ALockActsInTheCycleThatDecidesIt) {
  // Cycle by cycle, the controller's texts fed as the receive poll finds them.
  LinkRig rig;
  rig.Boot();
  InpFields inp;
  auto cycle = [&] {
    rig.net.Queue(Sock::ControllerUdp, Inp(inp), kController);
    rig.net.Queue(Sock::ControllerUdp, Syn(), kController);
    rig.net.Queue(Sock::ControllerUdp, ":", kController);
    rig.net.Queue(Sock::ControllerTcp, ":", kController);
    const size_t before = rig.net.sent.size();
    rig.Cycles(1);
    bool streamed = false;
    for (size_t i = before; i < rig.net.sent.size(); ++i) {
      streamed = streamed || rig.net.sent[i].bytes.find(";PA") != std::string::npos;
    }
    return streamed;
  };
  for (int i = 0; i < 150; ++i) cycle();
  ASSERT_FALSE(rig.st->supervisor.NetFault);
  rig.st->DoState(true, MS_REACT);
  bool streaming = false;
  for (int i = 0; i < 120; ++i) streaming = cycle();
  ASSERT_TRUE(streaming);
  // The record that reports the open door arrives: that very cycle locks,
  // and no stream line follows it.
  inp.inputs = kInputsIdle | kInputDoorBelt;
  EXPECT_FALSE(cycle());
  EXPECT_EQ(rig.st->sm.currentState, MS_LOCK);
  EXPECT_FALSE(rig.st->sm.servoActive);
}

}  // namespace
}  // namespace rv::test
