// DoStart: the servo reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "manual_rig.h"

namespace rv::test {
namespace {

const std::vector<std::string> kResetCommands = {"SB7",
                                                 "TL*=9.9",
                                                 "BL-214783648,-214783648,-214783648;",
                                                 "FL214783647,214783647,214783647;",
                                                 "ER20000,20000,20000",
                                                 "ZM=0",
                                                 "CFI"};

TEST(DoStart, SendsTheResetSequenceEachCall) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  st.Main()["cmdAutoReact"].SetEnabled(false);
  st.Main()["cmdOverride"].SetEnabled(false);
  // The controller settles 100 ms before the commands; the call itself
  // takes no time. Stepped here as the reset's own timer would step it.
  const double before = rig.clock.NowMs();
  EXPECT_TRUE(st.start.DoStart());
  EXPECT_EQ(rig.clock.NowMs(), before);
  rig.clock.Advance(99);
  st.start.Step();
  EXPECT_TRUE(rig.Commands().empty());
  EXPECT_TRUE(st.start.doStartBusy);
  rig.clock.Advance(1);
  st.start.Step();
  EXPECT_EQ(rig.Commands(), kResetCommands);
  st.start.DoStart();
  rig.FinishServoReset();
  std::vector<std::string> twice = kResetCommands;
  twice.insert(twice.end(), kResetCommands.begin(), kResetCommands.end());
  EXPECT_EQ(rig.Commands(), twice);
  // Everything on TCP but "CFI", which routes the records to the UDP channel.
  for (const auto& m : rig.net.sent) {
    EXPECT_EQ(m.sock, m.bytes == "CFI\r" ? Sock::ControllerUdp : Sock::ControllerTcp);
  }
  EXPECT_EQ(rig.CountLogged("Mutex OK; into doStart."), 2);
  EXPECT_EQ(rig.CountLogged("Servo reset."), 2);
  EXPECT_EQ(rig.CountLogged("Dostart out."), 2);
  EXPECT_TRUE(st.Main()["cmdAutoReact"].Enabled());
  EXPECT_TRUE(st.Main()["cmdOverride"].Enabled());
  EXPECT_TRUE(st.start.linkRecheck);
  EXPECT_FALSE(st.start.doStartBusy);
}

TEST(DoStart, BusyGuardBlocksReentry) {
  LinkRig rig;
  rig.Boot();
  rig.st->start.doStartBusy = true;
  rig.st->start.DoStart();
  EXPECT_TRUE(rig.Commands().empty());
  EXPECT_EQ(rig.lines, std::vector<std::string>{"doStart blocked by mutex."});
}

TEST(DoStart, TrappedFailureIsReportedAndReleasesTheGuard) {
  LinkRig rig;
  rig.Boot();
  Form& m = rig.st->Main();
  m["cmdAutoReact"].SetEnabled(false);
  const int id = m.AddObserver([](Form&, Control* c, Prop p) {
    if (c != nullptr && c->Name() == "cmdAutoReact" && p == Prop::Enabled) {
      throw RuntimeError("Overflow");
    }
  });
  rig.st->start.DoStart();
  rig.FinishServoReset();
  m.RemoveObserver(id);
  EXPECT_TRUE(rig.Logged("Overflow in DoStart - Fatal: False"));
  EXPECT_FALSE(rig.Logged("Dostart out."));
  EXPECT_FALSE(rig.st->start.doStartBusy);
  EXPECT_EQ(rig.Commands(), kResetCommands);
}

// Until its commands are out, a start would be undone by them (the idle
// request, the torque limit): every start path is refused meanwhile. A
// cause of the verdict is the operator's to clear and is what the refusal
// names; the reset's own refusal only when nothing else holds.
TEST(DoStart, NothingStartsBeforeItsCommandsAreOut) {
  constexpr const char* kResetting = "Start refused: the servo reset is still running.";
  constexpr const char* kZeroUnknown =
      "Zero unknown: run Reset Zero Position or confirm the seat is parked before starting.";
  struct Case {
    const char* name;
    bool zeroKnown;
    const char* startRefusal;
  };
  for (const Case& c :
       {Case{"zero confirmed", true, kResetting}, Case{"zero unknown", false, kZeroUnknown}}) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Boot();
    Station& st = *rig.st;
    st.vars.NetFaultBypass = true;
    if (c.zeroKnown) {
      st.interlocks.ConfirmZero("test");
    } else {
      st.interlocks.MarkZeroUnknown("test");
    }
    st.start.DoStart();
    // Its buttons wait for it rather than answer a press with a refusal.
    EXPECT_FALSE(st.Main()["cmdAutoReact"].Enabled());
    EXPECT_FALSE(st.Main()["cmdOverride"].Enabled());
    rig.lines.clear();
    st.DoState(true, MS_HOME);
    EXPECT_FALSE(st.sm.servoActive);
    EXPECT_EQ(rig.lines, std::vector<std::string>{c.startRefusal});
    // Manual mode is no start: an unknown zero does not hold it, the reset does.
    rig.lines.clear();
    st.Main()["cmdOverride"].Click();
    EXPECT_FALSE(st.manual.manualMode);
    EXPECT_EQ(rig.lines.size(), 1u);
    EXPECT_TRUE(rig.Logged(kResetting));  // "(x2)" after the same refusal
    rig.FinishServoReset();
    EXPECT_FALSE(st.start.doStartBusy);
    EXPECT_EQ(st.Main()["cmdAutoReact"].Enabled(), c.zeroKnown);
    EXPECT_TRUE(st.Main()["cmdOverride"].Enabled());
    st.DoState(true, MS_HOME);
    EXPECT_EQ(st.sm.servoActive, c.zeroKnown);
  }
}

// A stop that comes while the controller settles keeps the power output
// off and the torque at zero: the reset reads the latch as its commands go
// out, and sends the rest of them.
TEST(DoStart, AStopDuringThePauseKeepsPowerOutputAndTorqueOut) {
  struct Case {
    const char* name;
    std::function<void(ManualRig&)> stop;
  };
  for (const Case& c :
       {Case{"stop button", [](ManualRig& r) { r.Main()["cmdEmergencyManualKill"].Click(); }},
        Case{"e-stop input", [](ManualRig& r) { r.ctl.inputs = kInputsIdle | kInputEstop; }}}) {
    SCOPED_TRACE(c.name);
    ManualRig rig;
    Form& m = rig.Main();
    m["cmdEmergencyManualKill"].Click();
    rig.Run(100);
    m["cmdResetStop"].Click();
    ASSERT_FALSE(rig.st->interlocks.stopLatched);
    ASSERT_TRUE(rig.st->start.doStartBusy);
    rig.net.ClearSent();
    rig.Run(40);
    c.stop(rig);
    rig.Run(200);
    EXPECT_TRUE(rig.st->interlocks.stopLatched);
    EXPECT_FALSE(rig.st->start.doStartBusy);
    EXPECT_EQ(rig.CountLogged("Dostart out."), 1);
    const auto sent = rig.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SB7"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "TL*=9.9"), 0);
    EXPECT_TRUE(
        InOrder(sent, {"CB7", "TL*=0", "MO", "BL-214783648,-214783648,-214783648;",
                       "FL214783647,214783647,214783647;", "ER20000,20000,20000", "ZM=0", "CFI"}));
  }
}

// The operator resets that stop again while the reset still settles: the
// stop reset joins the pending reset instead of being turned away with the
// stop left latched, and the controller gets its full settling time after
// the second reset before the power output and the torque come back.
TEST(DoStart, AStopResetWhileTheResetSettlesJoinsIt) {
  ManualRig rig;
  Form& m = rig.Main();
  m["cmdEmergencyManualKill"].Click();
  rig.Run(100);
  m["cmdResetStop"].Click();
  rig.Run(40);
  m["cmdEmergencyManualKill"].Click();
  rig.Run(20);
  ASSERT_TRUE(rig.st->start.doStartBusy);
  rig.net.ClearSent();
  rig.lines.clear();
  m["cmdResetStop"].Click();
  EXPECT_FALSE(rig.st->interlocks.stopLatched);
  EXPECT_FALSE(rig.Logged("doStart blocked by mutex."));
  EXPECT_FALSE(rig.Logged("Emergency stop reset failed; the stop stays latched."));
  rig.Run(80);  // the first reset would be due by now
  EXPECT_TRUE(rig.st->start.doStartBusy);
  EXPECT_FALSE(rig.Logged("Dostart out."));
  rig.Run(200);
  EXPECT_FALSE(rig.st->start.doStartBusy);
  EXPECT_FALSE(rig.st->interlocks.stopLatched);
  EXPECT_EQ(rig.CountLogged("Dostart out."), 1);
  const auto sent = rig.Commands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SB7"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "TL*=9.9"), 1);
  // Other callers are still blocked by a reset that settles.
  rig.st->start.DoStart();
  rig.lines.clear();
  EXPECT_FALSE(rig.st->start.DoStart());
  EXPECT_TRUE(rig.Logged("doStart blocked by mutex."));
}

// The reset ends in idle, but never by lifting a lock that holds then: the
// start-up reset outlived by the first passes' lock for the links not yet
// seen, or a door opened while a reset settled.
TEST(DoStart, ALockHoldingWhenTheResetEndsStays) {
  {
    SCOPED_TRACE("start-up, no controller answers");
    Rig rig;
    rig.st->life.Load();  // the reset's pause left to the cycles that follow
    rig.Run(50);
    ASSERT_EQ(rig.st->sm.currentState, MS_LOCK);
    ASSERT_TRUE(rig.st->start.doStartBusy);
    rig.lines.clear();
    rig.Run(500);
    EXPECT_TRUE(rig.Logged("Dostart out."));
    EXPECT_EQ(rig.st->sm.currentState, MS_LOCK);
    EXPECT_EQ(rig.st->sm.locksCounted, 1u);
    EXPECT_EQ(rig.CountLogged("Changing state MS_IDLE"), 0);
  }
  {
    SCOPED_TRACE("door opened while the reset settles");
    ManualRig rig;
    ASSERT_EQ(rig.st->sm.currentState, MS_IDLE);
    const uint64_t locks = rig.st->sm.locksCounted;
    rig.st->start.DoStart();
    rig.ctl.inputs = kInputsIdle | kInputDoorBelt;
    rig.Run(300);
    EXPECT_EQ(rig.CountLogged("Dostart out."), 1);
    EXPECT_EQ(rig.st->sm.currentState, MS_LOCK);
    EXPECT_EQ(rig.st->sm.locksCounted, locks + 1);
    EXPECT_EQ(rig.CountLogged("Changing state MS_IDLE"), 0);
  }
}

// A write of the controller program owns the port and holds back whatever
// else is sent: a reset whose pause ends meanwhile waits for the write's
// end, then sends all of its commands.
TEST(DoStart, AResetDueDuringAWriteGoesOutWhenTheWriteEnds) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  st.start.DoStart();
  st.servoCode.DoCode();
  ASSERT_TRUE(st.servoCode.Running());
  rig.Run(500);
  EXPECT_TRUE(st.start.doStartBusy);
  while (st.servoCode.Running()) rig.Run(10);
  const size_t writeEnd = rig.Commands().size();
  rig.Run(20);
  EXPECT_FALSE(st.start.doStartBusy);
  EXPECT_EQ(st.sockets.heldBack, 0u);
  const auto sent = rig.Commands();
  EXPECT_NE(std::search(sent.begin() + static_cast<std::ptrdiff_t>(writeEnd), sent.end(),
                        kResetCommands.begin(), kResetCommands.end()),
            sent.end());
}

// The exit switched the power output off: a reset still settling sends
// nothing after it.
TEST(DoStart, TheExitEndsAPendingResetUnsent) {
  LinkRig rig;
  rig.Boot();
  rig.st->start.DoStart();
  rig.st->life.DoExit();
  rig.Run(500);
  const auto sent = rig.Commands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "CB7");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SB7"), 0);
  EXPECT_FALSE(rig.st->start.doStartBusy);
  EXPECT_FALSE(rig.Logged("Dostart out."));
}

}  // namespace
}  // namespace rv::test
