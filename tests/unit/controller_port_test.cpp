// The controller port asks the verdict about every command that powers or
// moves an axis, whoever sends it: a path that forgot its own check still
// cannot power the machine. Judged by the simulated controller's motors
// and brake outputs.
#include <gtest/gtest.h>

#include "link/command_kinds.h"
#include "sim_rig.h"

namespace rv::test {
namespace {

TEST(CommandKinds, WhatATextDoesToTheMachine) {
  struct Case {
    const char* text;
    unsigned kinds;
  } cases[] = {
      {"SH\r", kPowers},
      {"SHD\r", kPowers},
      {"TLX=5.0;AB1;SH;DC*=2000000", kPowers},
      {"SB1;SB2;SB3\r", kPowers},
      {"SB 4", kPowers},
      {"I9=0;JG,,,-120;BGW;PA-85000,-84000,-86000\r", kMoves},
      {"PAX=-300;PAY=-300;PAZ=-300\r", kMoves},
      {"PR100,0,0", kMoves},
      {"SH;PA1,2,3", kPowers | kMoves},
      // The stop, the brakes, the rest, the heartbeat, the power output
      // and what only configures or reads.
      {"CB7;TL*=0;MO;CB1;CB2;CB3;CB4", 0},
      {"AB1\r", 0},
      {"ST\r", 0},
      {"SB5\r", 0},
      {"SB7\r", 0},
      {"PT1,1,1,0\r", 0},
      {"BL-214783648,-214783648,-214783648;FL214783647,214783647,214783647", 0},
      {"DP0,0,0", 0},
      {"MOD", 0},
      {"CFI;CW2", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandKinds(c.text), c.kinds) << c.text;
  EXPECT_EQ(FirstActingCommand("AB1;SH;SB1"), "SH");
}

// The controller's motors and strut brake outputs, all four axes.
bool Powered(const SimRig& r) {
  for (int a = 0; a < 4; ++a) {
    if (r.MotorOn(a) || r.BrakeReleased(a + 1)) return true;
  }
  return false;
}

TEST(ControllerPort, AForgottenCheckCannotPowerOrMoveTheMachine) {
  struct Case {
    const char* why;
    void (*cause)(SimRig&);
  } cases[] = {
      {"stop latched", [](SimRig& r) { r.st->interlocks.LatchStop(false); }},
      {"zero unknown", [](SimRig& r) { r.st->interlocks.MarkZeroUnknown("test"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SimRig rig;
    ASSERT_TRUE(rig.Start());
    c.cause(rig);
    rig.Run(100);
    const double heights[3] = {rig.Height(0), rig.Height(1), rig.Height(2)};
    // Sends that skip every check of their own, on both channels.
    rig.st->SendG("SH\r");
    rig.st->SendG("SB1;SB2;SB3;SB4\r");
    rig.st->SendGFast("SH;PA-120000,-120000,-120000\r");
    rig.Run(500);
    EXPECT_FALSE(Powered(rig));
    for (int a = 0; a < 3; ++a) EXPECT_EQ(rig.Height(a), heights[a]) << "strut " << a;
    EXPECT_EQ(rig.st->interlocks.portRefused, 3u);
    EXPECT_EQ(rig.CountLogged(
                  "Controller port refused \"SH\": " + rig.st->interlocks.Now().Names() + "."),
              1);
    // The rest always goes.
    const size_t sent = rig.net.sent.size();
    rig.st->SendG("MO\r");
    ASSERT_GT(rig.net.sent.size(), sent);
    EXPECT_EQ(rig.net.sent.back().bytes, "MO\r");
  }
}

TEST(ControllerPort, AHandDriveMayPowerWithTheZeroUnknown) {
  // The zero reset and manual mode are how an unknown zero is settled: the
  // verdict lets a hand drive power the struts, and only a hand drive.
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  rig.st->interlocks.MarkZeroUnknown("test");
  rig.Run(100);
  rig.Main()["cmdOverride"].OperatorClick();
  rig.Run(500);
  ASSERT_TRUE(rig.st->manual.manualMode);
  for (int a = 0; a < 3; ++a) EXPECT_TRUE(rig.MotorOn(a)) << "strut " << a;
  EXPECT_EQ(rig.st->interlocks.portRefused, 0u);
}

}  // namespace
}  // namespace rv::test
