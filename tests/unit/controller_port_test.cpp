// The controller port asks the verdict about every command that powers or
// moves an axis, whoever sends it: a path that forgot its own check still
// cannot power the machine. Judged by the simulated controller's motors
// and brake outputs.
#include <gtest/gtest.h>

#include <functional>

#include "link/command_kinds.h"
#include "motion_test_util.h"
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

// The controller's record of what it was sent since `mark`: the commands
// that power or move an axis.
std::vector<std::string> ActingSince(const LinkRig& r, size_t mark) {
  std::vector<std::string> out;
  for (size_t i = mark; i < r.net.sent.size(); ++i) {
    const FakeTransport::Sent& m = r.net.sent[i];
    if (m.sock != Sock::ControllerUdp && m.sock != Sock::ControllerTcp) continue;
    if (CommandKinds(m.bytes) != 0) out.push_back(m.bytes);
  }
  return out;
}

TEST(ControllerPort, ACommandPassesOnlyForAHolderTheVerdictAllows) {
  enum { kClear, kZeroUnknown, kStopLatched, kVerdicts };
  const char* verdicts[kVerdicts] = {"clear", "zero unknown", "stop latched"};
  struct Row {
    PortHolder holder;
    bool passes[kVerdicts];
    // The refusal's reason, when refused.
    const char* why[kVerdicts];
  } rows[] = {
      {PortHolder::None, {false, false, false}, {"NO CLAIM", "ZERO UNKNOWN", "STOP LATCHED"}},
      {PortHolder::Stream, {true, false, false}, {"", "ZERO UNKNOWN", "STOP LATCHED"}},
      {PortHolder::Manual, {true, true, false}, {"", "", "STOP LATCHED"}},
      {PortHolder::ZeroReset, {true, true, false}, {"", "", "STOP LATCHED"}},
      {PortHolder::FreeRotate, {true, true, false}, {"", "", "STOP LATCHED"}},
  };
  // Powering, releasing brakes, positioning, jogging; the rest last.
  const std::vector<std::string> acting = {"SH", "SB1;SB2;SB3;SB4", "PA-1000,-1000,-1000",
                                           "I9=0;JG,,,100;BGW;PA-1,-1,-1"};
  for (const Row& row : rows) {
    for (int v = 0; v < kVerdicts; ++v) {
      SCOPED_TRACE(std::string(PortHolderName(row.holder)) + ", " + verdicts[v]);
      Rig rig;
      rig.Load();
      Station& st = *rig.st;
      OpenNetwork(st, rig.net);
      if (v == kZeroUnknown) st.interlocks.MarkZeroUnknown("test");
      if (v == kStopLatched) st.interlocks.stopLatched = true;
      if (row.holder != PortHolder::None) {
        ASSERT_TRUE(st.port.Claim(row.holder));
      }
      rig.net.ClearSent();
      {
        PortClaim::ActingAs sender(st.port, row.holder);
        for (const std::string& c : acting) {
          st.SendG(c + "\r");
          st.SendGFast(c + "\r");
        }
      }
      st.SendG("MO\r");
      std::vector<std::string> want;
      if (row.passes[v]) {
        for (const std::string& c : acting) want.insert(want.end(), {c, c});
      }
      want.push_back("MO");
      EXPECT_EQ(rig.Commands(), want);
      EXPECT_EQ(st.interlocks.portRefused, row.passes[v] ? 0u : 2 * acting.size());
      if (!row.passes[v]) {
        EXPECT_EQ(
            rig.CountLogged("Controller port refused \"SH\": " + std::string(row.why[v]) + "."), 1);
      }
    }
  }
}

// The holder's claim is the holder's alone: with the verdict clear for it,
// a command that powers or moves still does not pass when another
// activity's code sends it, or code outside any activity. Judged by what
// reached the simulated controller.
TEST(ControllerPort, OnlyTheHoldersOwnCodeDrivesOnItsClaim) {
  struct Case {
    const char* name;
    bool zeroReset;  // manual mode, or the zero reset inside it, holds the port
    std::function<void(SimRig&)> send;
    const char* command;  // the refused command's start, and why
    const char* why;
  };
  const Case cases[] = {
      {"an arrow clicked while the zero reset has the struts", true,
       [](SimRig& r) {
         Form& adv = r.st->forms.frmAdvMan;
         adv.Show(false, &r.Main());
         ASSERT_TRUE(adv["sldStepSize"].OperatorSetValue(3000));
         adv("lblManAllUD", 0).OperatorClick();
       },
       "PA", "SENT BY MANUAL MODE, HELD BY ZERO RESET"},
      {"a stray stream step in manual mode", false,
       [](SimRig& r) { r.st->streaming.Activate(TargetUpdate{}); }, "SH",
       "SENT BY STREAM, HELD BY MANUAL MODE"},
      {"a send from no activity in manual mode", false,
       [](SimRig& r) { r.st->SendGFast("SB4;PA-20000,-20000,-20000\r"); }, "SB4",
       "SENT BY NO ACTIVITY, HELD BY MANUAL MODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Main()["cmdOverride"].OperatorClick();
    rig.Run(500);
    ASSERT_TRUE(rig.st->manual.manualMode);
    if (c.zeroReset) {
      rig.Main()["cmdZero"].OperatorClick();
      rig.Run(2000);
      ASSERT_EQ(rig.st->port.Holder(), PortHolder::ZeroReset);
    }
    const Verdict v = rig.st->interlocks.Now();
    ASSERT_TRUE(v.mayHandDrive);
    const uint64_t refused = rig.st->interlocks.portRefused;
    const size_t mark = rig.net.sent.size();
    c.send(rig);
    EXPECT_EQ(ActingSince(rig, mark), std::vector<std::string>{});
    EXPECT_GT(rig.st->interlocks.portRefused, refused);
    const std::string start = "Controller port refused \"" + std::string(c.command);
    const std::string end = "\": " + std::string(c.why) + ".";
    bool logged = false;
    for (const std::string& l : rig.lines) {
      logged |= l.rfind(start, 0) == 0 && l.size() >= end.size() &&
                l.compare(l.size() - end.size(), end.size(), end) == 0;
    }
    EXPECT_TRUE(logged) << start << "…" << end;
  }
}

// Another activity's start while one holds the port: refused, in one line
// that names both, and nothing it would have sent reaches the controller.
// When the holder ends, nothing starts by itself, and the next start is an
// ordinary one (to the load position, not on to the lift a seat button
// would have asked for).
TEST(ControllerPort, AStartIsRefusedWhileAnotherActivityHoldsThePort) {
  struct Holder {
    const char* name;
    PortHolder holder;
    std::function<void(SimRig&, int)> set;
  };
  const Holder holders[] = {
      {"manual mode", PortHolder::Manual,
       [](SimRig& r, int on) {
         if (r.st->manual.manualMode != (on == 1)) r.Main()["cmdOverride"].OperatorClick();
       }},
  };
  struct Start {
    const char* name;
    std::function<void(SimRig&)> press, release;
  };
  const Start starts[] = {
      {"seat button", [](SimRig& r) { r.ctl.SetInput(6, false); },
       [](SimRig& r) { r.ctl.SetInput(6, true); }},
      {"RUN", [](SimRig& r) { r.Main()["cmdAutoReact"].Click(); }, [](SimRig&) {}},
      {"Active box", [](SimRig& r) { r.Main()["chkActive"].SetValue(1); }, [](SimRig&) {}},
  };
  for (const Holder& h : holders) {
    for (const Start& s : starts) {
      // In manual mode the Run boxes are out of the operator's hands.
      if (h.holder == PortHolder::Manual && std::string(s.name) == "Active box") continue;
      SCOPED_TRACE(std::string(h.name) + ", " + s.name);
      SimRig rig;
      ASSERT_TRUE(rig.Start());
      h.set(rig, 1);
      rig.Run(500);
      ASSERT_EQ(rig.st->port.Holder(), h.holder);
      EXPECT_EQ(rig.st->forms.frmDebug["lblPortHolder"].Caption(), h.name);
      const size_t mark = rig.net.sent.size();
      s.press(rig);
      rig.Run(1500);
      s.release(rig);
      EXPECT_TRUE(
          rig.Logged("Controller port held by " + std::string(h.name) + ": stream not started."));
      EXPECT_FALSE(rig.st->sm.servoActive);
      EXPECT_EQ(rig.st->port.Holder(), h.holder);
      EXPECT_EQ(ActingSince(rig, mark), std::vector<std::string>{});

      h.set(rig, 0);
      rig.Run(2000);
      EXPECT_FALSE(rig.st->sm.servoActive);
      EXPECT_TRUE(rig.StrutsAtRest());
      EXPECT_FALSE(rig.MotorOn(3));
      EXPECT_FALSE(rig.BrakeReleased(4));
      rig.Main()["chkActive"].SetValue(1);
      rig.Run(1500);
      EXPECT_TRUE(rig.st->sm.servoActive);
      EXPECT_EQ(rig.st->sm.currentState, MS_HOME);
      EXPECT_EQ(rig.st->port.Holder(), PortHolder::Stream);
    }
  }
}

// Free rotation at rest gives way to a start: the box is cleared and its
// brake applied before the activation switches anything on.
TEST(ControllerPort, AStartTakesThePortFromFreeRotationAtRest) {
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  rig.Main()["chkRAxisTest"].OperatorSetValue(1);
  rig.Run(500);
  ASSERT_EQ(rig.st->port.Holder(), PortHolder::FreeRotate);
  ASSERT_TRUE(rig.BrakeReleased(4));
  const size_t mark = rig.net.sent.size();
  rig.Main()["cmdAutoReact"].Click();
  rig.Run(1500);
  EXPECT_TRUE(rig.st->sm.servoActive);
  EXPECT_EQ(rig.st->port.Holder(), PortHolder::Stream);
  EXPECT_EQ(rig.Main()["chkRAxisTest"].Value(), 0);
  size_t brakeOn = 0, firstPower = 0;
  for (size_t i = mark; i < rig.net.sent.size(); ++i) {
    const std::string& b = rig.net.sent[i].bytes;
    if (brakeOn == 0 && b == "CB4\r") brakeOn = i;
    if (firstPower == 0 && (CommandKinds(b) & kPowers) != 0) firstPower = i;
  }
  ASSERT_NE(brakeOn, 0u);
  ASSERT_NE(firstPower, 0u);
  EXPECT_LT(brakeOn, firstPower);
}

// Inside manual mode free rotation takes the port from it and gives it
// back: cleared, the box puts the rotation axis under its servo again. A
// zero reset holds the port itself, and the box is refused meanwhile.
TEST(ControllerPort, InsideManualModeFreeRotationBorrowsThePortAndTheZeroResetKeepsIt) {
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  Form& m = rig.Main();
  Control& box = m["chkRAxisTest"];
  m["cmdOverride"].OperatorClick();
  rig.Run(500);
  ASSERT_TRUE(rig.MotorOn(3));
  ASSERT_TRUE(box.OperatorSetValue(1));
  rig.Run(500);
  EXPECT_EQ(rig.st->port.Holder(), PortHolder::FreeRotate);
  EXPECT_TRUE(rig.BrakeReleased(4));
  EXPECT_FALSE(rig.MotorOn(3));
  ASSERT_TRUE(box.OperatorSetValue(0));
  rig.Run(500);
  EXPECT_EQ(rig.st->port.Holder(), PortHolder::Manual);
  EXPECT_FALSE(rig.BrakeReleased(4));
  EXPECT_TRUE(rig.MotorOn(3));
  EXPECT_EQ(rig.st->interlocks.portRefused, 0u);

  m["cmdZero"].OperatorClick();
  rig.Run(2000);
  ASSERT_TRUE(rig.st->zero.homeRunning);
  EXPECT_EQ(rig.st->port.Holder(), PortHolder::ZeroReset);
  box.OperatorSetValue(1);
  rig.Run(500);
  EXPECT_TRUE(rig.Logged("Controller port held by zero reset: free rotation not started."));
  EXPECT_EQ(box.Value(), 0);
  EXPECT_FALSE(rig.BrakeReleased(4));
  EXPECT_EQ(rig.st->port.Holder(), PortHolder::ZeroReset);
}

// A stop ends whatever claim is held: even with the verdict clear again
// (the latch cleared behind the activity's back, without the reset that
// ends manual mode), what the old activity sends finds no claim, and
// nothing that powers or moves reaches the controller until it starts
// again.
TEST(ControllerPort, AStopEndsTheClaimSoTheOldActivityCannotMoveTheMachine) {
  struct Case {
    const char* name;
    PortHolder holder;
    std::function<void(SimRig&)> begin;
  };
  const Case cases[] = {
      {"stream", PortHolder::Stream,
       [](SimRig& r) {
         r.Main()["cmdAutoReact"].Click();
         r.RunUntil([&] { return r.st->sm.currentState == MS_REACT; }, 30000);
       }},
      {"manual mode", PortHolder::Manual,
       [](SimRig& r) { r.Main()["cmdOverride"].OperatorClick(); }},
      {"free rotation", PortHolder::FreeRotate,
       [](SimRig& r) { r.Main()["chkRAxisTest"].OperatorSetValue(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig;
    ASSERT_TRUE(rig.Start());
    c.begin(rig);
    rig.Run(500);
    ASSERT_EQ(rig.st->port.Holder(), c.holder);
    rig.Main()["cmdEmergencyManualKill"].Click();
    EXPECT_EQ(rig.st->port.Holder(), PortHolder::None);
    EXPECT_EQ(rig.st->forms.frmDebug["lblPortHolder"].Caption(), "none");
    rig.st->interlocks.ClearStop();
    ASSERT_TRUE(rig.st->interlocks.Now().mayStart);
    const double heights[3] = {rig.Height(0), rig.Height(1), rig.Height(2)};
    const size_t mark = rig.net.sent.size();
    rig.st->SendG("SH\r");
    rig.st->SendG("SB1;SB2;SB3;SB4\r");
    rig.st->SendGFast("I9=0;JG,,,500;BGW;PA-30000,-30000,-30000\r");
    rig.Run(1000);
    EXPECT_EQ(ActingSince(rig, mark), std::vector<std::string>{});
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(rig.Height(a), heights[a], 50) << "strut " << a;
    EXPECT_TRUE(rig.Logged("Controller port refused \"SH\": NO CLAIM."));
  }
}

}  // namespace
}  // namespace rv::test
