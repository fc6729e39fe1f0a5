// Safety under faults, judged by the simulated controller's own state: the
// machine is at rest whenever the console says so, a stop holds until a
// person resets it, and nothing but a complete zero reset moves the zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim_rig.h"

namespace rv::test {
namespace {

constexpr int kX = 0, kY = 1, kZ = 2;

TEST(Safety, StopThenRunNeverMovesTheSeat) {
  Following rig;
  ASSERT_TRUE(rig.ok) << rig.st->sm.currentState;
  Form& m = rig.Main();
  m["cmdEmergencyManualKill"].Click();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest() && !rig.BrakeReleased(4); }, 1000));
  EXPECT_FALSE(rig.ctl.Output(7));  // power output cut
  EXPECT_FALSE(rig.st->sm.servoActive);
  EXPECT_TRUE(m("lblStopLatch", 0).Visible());
  const double held = MinHeight(rig);
  EXPECT_GT(held, 80000);

  // Every way of starting is refused while the stop is latched.
  EXPECT_FALSE(m["cmdAutoReact"].Enabled());
  const std::vector<std::pair<const char*, std::function<void()>>> starts = {
      {"soft button", [&] { rig.st->Cs().SoftButtonPress = true; }},
      {"Active box", [&] { m["chkActive"].SetValue(1); }},
      {"motors button", [&] { m["cmdMotorsToggle"].Click(); }},
      {"seat button", [&] { rig.ctl.SetInput(6, false); }},
      {"override", [&] { m["cmdOverride"].Click(); }},
  };
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    rig.lines.clear();
    start();
    rig.Run(1500);
    rig.st->Cs().SoftButtonPress = false;
    rig.ctl.SetInput(6, true);
    EXPECT_TRUE(rig.StrutsAtRest());
    EXPECT_FALSE(rig.st->sm.servoActive);
    EXPECT_FALSE(rig.st->manual.manualMode);
    EXPECT_GT(MinHeight(rig), held - 200);
    EXPECT_TRUE(rig.Logged("Emergency stop latched: reset the stop before starting."));
    rig.Run(1200);  // the seat button's hold-off
  }

  // The reset restores the controller's start configuration; then RUN lifts
  // to the ready position without the seat ever dropping.
  m["cmdResetStop"].Click();
  rig.Run(150);  // the servo reset's commands follow its 100 ms pause
  EXPECT_FALSE(rig.st->interlocks.stopLatched);
  EXPECT_FALSE(m("lblStopLatch", 0).Visible());
  EXPECT_TRUE(rig.ctl.Output(7));
  EXPECT_NEAR(rig.ctl.Axis(kX).tl, 9.9, 0.01);
  rig.Run(1500);  // the soft button's release
  m["cmdAutoReact"].OperatorClick();
  double lowest = held;
  EXPECT_TRUE(rig.RunUntil(
      [&] {
        lowest = std::min(lowest, MinHeight(rig));
        return rig.st->sm.currentState == MS_REACT;
      },
      30000));
  EXPECT_GT(lowest, held - 2000);
}

// A zero reset from a lifted seat, cut off in one of several ways.
struct ResetCase {
  const char* name;
  bool duringDown;
  std::function<void(SimRig&)> act;
  const char* report;  // the error window's text
  bool restored;       // the old frame comes back (else the link was gone)
};

TEST(Safety, ZeroResetCutOffNeverMovesTheZero) {
  const std::vector<ResetCase> cases = {
      {"operator abort, up", false, [](SimRig& r) { r.Main()["cmdZero"].Click(); },
       "Motion stop error; homing sequence aborted.", true},
      {"operator abort, down", true, [](SimRig& r) { r.Main()["cmdZero"].Click(); },
       "Motion stop error; homing sequence aborted.", true},
      {"software stop, up", false, [](SimRig& r) { r.Main()["cmdEmergencyManualKill"].Click(); },
       "Emergency stop activated; homing sequence aborted.", true},
      {"e-stop input, down", true, [](SimRig& r) { r.ctl.SetInput(5, true); },
       "Emergency stop activated; homing sequence aborted.", true},
      {"door opened, up", false, [](SimRig& r) { r.ctl.SetInput(8, true); },
       "Safety lock on; homing sequence aborted.", true},
      {"override left, down", true, [](SimRig& r) { r.Main()["cmdOverride"].Click(); },
       "Manual mode ended; homing sequence aborted.", true},
      {"link lost, up", false, [](SimRig& r) { r.ctl.SetLink(false); },
       "Controller link lost; homing sequence aborted.", false},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Following rig;
    ASSERT_TRUE(rig.ok);
    rig.Main()["chkActive"].SetValue(0);  // switched off where it stands, lifted
    ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 3000));
    double zero[3];
    for (int a = 0; a < 3; ++a) zero[a] = rig.ZeroOffset(a);
    rig.Main()["cmdOverride"].Click();
    ASSERT_TRUE(rig.st->manual.manualMode);
    rig.Main()["cmdZero"].Click();
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.Logged(c.duringDown ? "Starting down move." : "Starting up move."); },
        60000));
    // Two seconds into the move.
    rig.Run(2000);
    const double actedAt = rig.clock.NowMs();
    c.act(rig);
    ASSERT_TRUE(rig.RunUntilResetEnds());
    // Ended at once (a lost link takes two seconds to tell), not at a
    // time-out.
    EXPECT_LT(rig.clock.NowMs() - actedAt, 3500);
    EXPECT_FALSE(rig.st->zero.homeRunning);
    EXPECT_FALSE(rig.Logged("Resetting servo system..."));
    EXPECT_TRUE(rig.Logged(std::string(c.report) + " - Fatal: False"));
    EXPECT_EQ(rig.Logged("Zero reset not completed; previous zero restored."), c.restored);
    // Give the controller back its link, inputs and a moment to settle.
    rig.ctl.SetLink(true);
    rig.ctl.SetInput(5, false);
    rig.ctl.SetInput(8, false);
    rig.Run(5000);
    EXPECT_TRUE(rig.StrutsAtRest());
    EXPECT_FALSE(rig.st->manual.manualMode);
    if (c.restored) {
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(rig.ZeroOffset(a), zero[a], 150) << a;
    }
    // Restored or not, no zero is trusted across a cut-off run, and the
    // operator's word cannot stand in for a complete one.
    EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
    EXPECT_TRUE(rig.dir.Exists("zero-unknown.txt"));
    EXPECT_TRUE(rig.Main()["lblZeroUnknown"].Visible());
    EXPECT_EQ(rig.ctl.Variable("ZC"), 0);
    rig.Main()["cmdZeroParked"].Click();
    EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
    EXPECT_TRUE(
        rig.Logged("Seat Is Parked refused: a zero reset was cut off: the seat may stand "
                   "anywhere in its travel. Run Reset Zero Position."));
  }
}

// An exit under a running zero reset ends it at once: the exit's stop holds
// the struts where they stand, nothing after it reaches the controller, and
// the next station finds the zero unknown and the seat possibly anywhere.
TEST(Safety, AnExitDuringAZeroResetStopsTheStrutsAndLeavesTheZeroUnknown) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  rig.Main()["chkActive"].SetValue(0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 3000));
  rig.Main()["cmdOverride"].Click();
  size_t sentAtExit = 0;
  rig.st->life.onExit = [&](int) { sentAtExit = rig.net.sent.size(); };
  rig.Main()["cmdZero"].Click();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Starting down move."); }, 60000));
  rig.Run(1500);
  const double exitAt = rig.clock.NowMs();
  rig.st->life.DoExit();
  EXPECT_TRUE(rig.st->life.exited);
  EXPECT_LT(rig.clock.NowMs() - exitAt, 1000);
  EXPECT_FALSE(rig.st->zero.homeRunning);
  EXPECT_TRUE(rig.Logged("Zero reset cut off by the station's exit: strut zero unknown."));
  EXPECT_FALSE(rig.Logged("Zero reset not completed; previous zero restored."));
  EXPECT_EQ(rig.net.sent.size(), sentAtExit);
  const double h = MaxHeight(rig);
  rig.Run(1000);
  EXPECT_TRUE(rig.StrutsAtRest());
  EXPECT_NEAR(MaxHeight(rig), h, 100);
  EXPECT_TRUE(rig.dir.Exists("zero-unknown.txt"));
  EXPECT_EQ(rig.dir.Read("seat-heights.txt").rfind("moved\n", 0), 0u);
  EXPECT_EQ(rig.ctl.Variable("ZC"), 0);
}

TEST(Safety, OneResetAtATime) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  rig.Main()["chkActive"].SetValue(0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 3000));
  rig.Main()["cmdOverride"].Click();
  rig.Main()["cmdZero"].Click();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Starting up move."); }, 60000));
  // Manual mode ended under the running reset (a lock would do this), and
  // the zero button is pressed again before the reset noticed.
  rig.st->zero.homingInProgress = false;
  rig.st->zero.DoHome();
  ASSERT_TRUE(rig.RunUntilResetEnds());
  EXPECT_EQ(rig.CountLogged("Starting up move."), 1);
  EXPECT_FALSE(rig.st->zero.homeRunning);
}

TEST(Safety, ResetWithAJammedStrutEndsAtOnceAndKeepsTheZero) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  rig.Main()["chkActive"].SetValue(0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 3000));
  double zero[3];
  for (int a = 0; a < 3; ++a) zero[a] = rig.ZeroOffset(a);
  rig.ctl.SetJam(kY, true);
  rig.Main()["cmdOverride"].Click();
  const double start = rig.clock.NowMs();
  rig.Main()["cmdZero"].Click();
  ASSERT_TRUE(rig.RunUntilResetEnds());
  // The controller stops the jammed strut on its position error; the reset
  // sees it stand short of its switch and ends there, not at its time-out.
  EXPECT_TRUE(rig.Logged(
      "Back strut stopped before its top limit; homing sequence aborted. - Fatal: False"));
  EXPECT_LT(rig.clock.NowMs() - start, 20000);
  rig.ctl.SetJam(kY, false);
  rig.Run(2000);
  EXPECT_TRUE(rig.StrutsAtRest());
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(rig.ZeroOffset(a), zero[a], 150) << a;
}

TEST(Safety, LinkLostWhileFollowingEndsAtRestWhenItReturns) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  rig.ctl.SetLink(false);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_LOCK; }, 5000));
  rig.Run(5000);  // the switch-off dies on the dead link
  rig.ctl.SetLink(true);
  // The rest goes out when the link returns: at rest within a second of
  // the first records, and the console agrees.
  ASSERT_TRUE(rig.RunUntil([&] { return rig.st->supervisor.RecordAge < 100; }, 2000));
  EXPECT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 300));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_IDLE; }, 5000));
  EXPECT_FALSE(rig.st->sm.servoActive);
  rig.Run(3000);
  EXPECT_TRUE(rig.StrutsAtRest());
}

TEST(Safety, PowerAtRestIsPutRightAndLocks) {
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  // Someone else switches the struts on behind the station's back.
  rig.ctl.CommandLine(7, "SH");
  rig.ctl.CommandLine(7, "SB1");
  rig.Run(300);
  EXPECT_NE(rig.st->sm.currentState, MS_LOCK);  // within the grace
  ASSERT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_LOCK; }, 1000));
  EXPECT_TRUE(
      rig.Logged("Safety: controller reports motor power or brakes released at rest; locking."));
  EXPECT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 500));
  EXPECT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_IDLE; }, 1000));
  EXPECT_TRUE(rig.Logged("Safety: controller reports the machine at rest again."));
}

// The free-rotate box releases the rotation brake: like every control that
// powers or releases an axis it obeys the stop, and ends with the brake on
// and every motor off, so the machine is at rest on all four axes.
TEST(Safety, FreeRotateObeysTheStopAndEndsAtRestOnAllFourAxes) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  Form& m = rig.Main();
  Control& box = m["chkRAxisTest"];
  m["cmdEmergencyManualKill"].Click();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest() && !rig.BrakeReleased(4); }, 1000));
  EXPECT_FALSE(box.Enabled());
  EXPECT_FALSE(box.OperatorSetValue(1));
  // Even set past its enabled state, the box does nothing while stopped.
  box.SetValue(1);
  box.SetValue(0);
  rig.Run(500);
  EXPECT_FALSE(rig.BrakeReleased(4));
  EXPECT_FALSE(rig.MotorOn(3));
  m["cmdResetStop"].Click();
  rig.Run(1500);
  EXPECT_FALSE(rig.BrakeReleased(4));
  EXPECT_FALSE(rig.MotorOn(3));

  // At rest and allowed: the platform turns free by hand, then is held
  // again with its motor off; the rest check finds nothing to lock for.
  ASSERT_TRUE(box.Enabled());
  ASSERT_TRUE(box.OperatorSetValue(1));
  rig.Run(1500);
  EXPECT_TRUE(rig.BrakeReleased(4));
  EXPECT_FALSE(rig.MotorOn(3));
  EXPECT_NE(rig.st->sm.currentState, MS_LOCK);
  ASSERT_TRUE(box.OperatorSetValue(0));
  rig.Run(1500);
  EXPECT_FALSE(rig.BrakeReleased(4));
  EXPECT_FALSE(rig.MotorOn(3));
  EXPECT_NE(rig.st->sm.currentState, MS_LOCK);

  // Powered behind the station's back, the rotation motor locks the machine
  // as a strut would.
  rig.ctl.CommandLine(7, "SHD");
  EXPECT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_LOCK; }, 1500));
  EXPECT_TRUE(rig.RunUntil([&] { return !rig.MotorOn(3); }, 1000));
}

// Releasing the e-stop never re-enables anything: its input latches the
// stop, which only the operator's reset clears, and only once released.
TEST(Safety, HardwareEstopLatchesUntilTheOperatorResetsIt) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  Form& m = rig.Main();
  rig.ctl.SetInput(5, true);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 1000));
  EXPECT_TRUE(rig.st->interlocks.stopLatched);
  EXPECT_FALSE(rig.ctl.Output(7));
  EXPECT_FALSE(m["cmdResetStop"].Enabled());
  m["cmdResetStop"].Click();
  EXPECT_TRUE(rig.st->interlocks.stopLatched);
  EXPECT_TRUE(
      rig.Logged("Emergency stop input still pressed: release it before resetting the stop."));
  rig.Run(1000);
  rig.ctl.SetInput(5, false);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_IDLE; }, 2000));
  const double held = MinHeight(rig);

  const std::vector<std::pair<const char*, std::function<void()>>> starts = {
      {"RUN", [&] { m["cmdAutoReact"].Click(); }},
      {"Active box", [&] { m["chkActive"].SetValue(1); }},
      {"motors button", [&] { m["cmdMotorsToggle"].Click(); }},
      {"override", [&] { m["cmdOverride"].Click(); }},
      {"zero reset", [&] { rig.st->zero.DoHome(); }},
  };
  for (const auto& [name, start] : starts) {
    SCOPED_TRACE(name);
    start();
    rig.Run(1500);
    EXPECT_TRUE(rig.StrutsAtRest());
    EXPECT_FALSE(rig.MotorOn(3));
    EXPECT_FALSE(rig.st->sm.servoActive);
    EXPECT_FALSE(rig.st->manual.manualMode);
    EXPECT_GT(MinHeight(rig), held - 200);
  }
  EXPECT_TRUE(rig.Logged("Emergency stop latched: reset the stop before starting."));

  ASSERT_TRUE(m["cmdResetStop"].Enabled());
  m["cmdResetStop"].Click();
  EXPECT_FALSE(rig.st->interlocks.stopLatched);
  rig.Run(1500);
  EXPECT_TRUE(rig.ctl.Output(7));
  m["cmdAutoReact"].OperatorClick();
  EXPECT_TRUE(rig.RunUntil([&] { return rig.st->sm.currentState == MS_REACT; }, 30000));

  // The next press latches again, as the first did.
  rig.ctl.SetInput(5, true);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 1000));
  EXPECT_TRUE(rig.st->interlocks.stopLatched);
  rig.ctl.SetInput(5, false);
  rig.Run(1500);
  EXPECT_TRUE(rig.st->interlocks.stopLatched);
  m["chkActive"].SetValue(1);
  rig.Run(1000);
  EXPECT_TRUE(rig.StrutsAtRest());
}

// A stop during the switch-off that the seat's button began: the switch-off
// ends without announcing a start it would refuse.
TEST(Safety, StopDuringAButtonSwitchOffDoesNotReactivate) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  rig.ctl.SetInput(6, false);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Button Pressed, Deactivating."); }, 500));
  rig.ctl.SetInput(6, true);
  rig.Cycles(3);
  rig.Main()["cmdEmergencyManualKill"].Click();
  rig.Run(2000);
  EXPECT_FALSE(rig.Logged("Auto ReActivate"));
  EXPECT_FALSE(rig.st->sm.servoActive);
  EXPECT_TRUE(rig.StrutsAtRest());
}

// A power cycle in the middle of "Write" brings back the old program, with
// the same version: the write number tells it apart, and the write fails.
TEST(Safety, AnInterruptedWriteIsReportedAsFailed) {
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  ASSERT_EQ(rig.ctl.Variable("WN"), 1);
  rig.Main()["cmdBurn"].OperatorClick();
  // Two seconds in, in the middle of the download.
  rig.Run(2000);
  ASSERT_TRUE(rig.st->servoCode.Running());
  rig.ctl.PowerCycle(200);
  const WriteProgress& p = rig.st->servoCode.Progress();
  ASSERT_TRUE(rig.RunUntil(
      [&] { return !rig.st->servoCode.Running() && p.phase != WriteProgress::Verify; }, 15000));
  EXPECT_EQ(p.phase, WriteProgress::Failed);
  EXPECT_EQ(p.outcome,
            "Servo code not confirmed: the controller runs an earlier program (write 1, not 2).");
  EXPECT_FALSE(rig.Logged("Servo code written."));
}

// A write or an erase holds back every other command while it runs, so it
// may not begin while the struts are driven by hand: refused, nothing sent.
TEST(Safety, NoWriteOrEraseInManualMode) {
  SimRig rig;
  ASSERT_TRUE(rig.Start());
  rig.Main()["cmdOverride"].Click();
  ASSERT_TRUE(rig.st->manual.manualMode);
  rig.Run(500);
  for (const char* button : {"cmdBurn", "cmdErase"}) {
    SCOPED_TRACE(button);
    const size_t before = rig.net.sent.size();
    rig.st->supervisor.BurnHoldoff = 0;
    rig.Run(100);
    rig.Main()[button].OperatorClick();
    EXPECT_FALSE(rig.st->servoCode.Running());
    rig.Run(100);
    for (size_t i = before; i < rig.net.sent.size(); ++i) {
      EXPECT_NE(rig.net.sent[i].bytes, "HX\r");
    }
  }
  EXPECT_TRUE(
      rig.Logged("Write refused: the machine is active or in manual mode; leave it first."));
  EXPECT_TRUE(
      rig.Logged("Erase refused: the machine is active or in manual mode; leave it first."));
  EXPECT_GT(rig.ctl.Variable("WN"), 0);
}

// The link lost in a zero reset: the controller's watchdog stops the
// struts themselves, not only the rotation.
TEST(Safety, LinkLostInAZeroResetStopsTheStrutsAtTheController) {
  Following rig;
  ASSERT_TRUE(rig.ok);
  rig.Main()["chkActive"].SetValue(0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 3000));
  rig.Main()["cmdOverride"].Click();
  ASSERT_TRUE(rig.st->manual.manualMode);
  double heightAt[2][3] = {};
  rig.Main()["cmdZero"].Click();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Logged("Starting up move."); }, 60000));
  rig.Run(1000);
  rig.ctl.SetLink(false);
  // Past the watchdog's window, and four seconds after that.
  rig.Run(800);
  for (int a = 0; a < 3; ++a) heightAt[0][a] = rig.Height(a);
  rig.Run(4000);
  for (int a = 0; a < 3; ++a) heightAt[1][a] = rig.Height(a);
  ASSERT_TRUE(rig.RunUntilResetEnds());
  rig.Run(5000);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NE(heightAt[1][a], 0) << a;
    EXPECT_NEAR(heightAt[1][a], heightAt[0][a], 300) << "strut " << a << " kept moving";
  }
  rig.ctl.SetLink(true);
  rig.Run(3000);
  EXPECT_TRUE(rig.StrutsAtRest());
}

// Whether the strut zero survives is the controller's word (its zero mark,
// which only a boot clears), never a guess from a gap in its records.
TEST(Safety, OnlyAControllerBootLosesTheZeroNoRecordGapDoes) {
  struct Case {
    const char* name;
    bool parkFirst;
    std::function<void(SimRig&)> act;
    bool lost;
  };
  const auto gap = [](double ms) {
    return [ms](SimRig& r) {
      r.ctl.SetLink(false);
      r.Run(ms);
      r.ctl.SetLink(true);
    };
  };
  const std::vector<Case> cases = {
      {"reboot, seat lifted", false, [](SimRig& r) { r.ctl.PowerCycle(3000); }, true},
      {"reboot, seat parked", true, [](SimRig& r) { r.ctl.PowerCycle(3000); }, true},
      {"boot in 50 ms while following", false, [](SimRig& r) { r.ctl.PowerCycle(50); }, true},
      {"boot at once while following", false, [](SimRig& r) { r.ctl.PowerCycle(0); }, true},
      {"gap 0.3 s while following", false, gap(300), false},
      {"gap 1 s while following", false, gap(1000), false},
      {"gap 2 s while following", false, gap(2000), false},
      {"gap 0.4 s after lowering", true, gap(400), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Following rig;
    ASSERT_TRUE(rig.ok);
    if (c.parkFirst) {
      // Down to the load position and switched off.
      rig.Main()["chkHome"].SetValue(1);
      rig.Main()["chkReact"].SetValue(0);
      ASSERT_TRUE(rig.RunUntil([&] { return MaxHeight(rig) < 500; }, 30000)) << MaxHeight(rig);
      rig.Main()["chkActive"].SetValue(0);
      ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 3000));
    }
    const double watchdogStops = rig.ctl.Variable("WDN");
    c.act(rig);
    rig.Run(12000);
    EXPECT_EQ(rig.st->interlocks.zeroUnknown, c.lost);
    EXPECT_EQ(rig.Main()["lblZeroUnknown"].Visible(), c.lost);
    EXPECT_EQ(rig.dir.Exists("zero-unknown.txt"), c.lost);
    if (!c.lost) {
      EXPECT_FALSE(rig.Logged("Zero unknown: run Reset Zero Position"));
      // A gap short of the link's time-out leaves a following seat
      // following, unless the controller's watchdog stopped it meanwhile:
      // then it rests until the operator starts it again.
      if (!c.parkFirst) {
        const bool stopped = rig.ctl.Variable("WDN") > watchdogStops;
        EXPECT_EQ(rig.st->sm.currentState, stopped ? MS_IDLE : MS_REACT);
        EXPECT_EQ(stopped, rig.Logged("Controller watchdog stopped the machine: no heartbeat from "
                                      "this station reached it; active control ended, start "
                                      "again when ready."));
      }
      continue;
    }
    EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
    EXPECT_TRUE(rig.StrutsAtRest());
    EXPECT_TRUE(rig.Logged(
        "No zero mark in the controller (restarted, or never confirmed): strut zero unknown."));
    {
      // The station restarted on the same folder has not forgotten.
      Rig again;
      again.dir.Write("zero-unknown.txt", rig.dir.Read("zero-unknown.txt"));
      again.LoadReady();
      EXPECT_TRUE(again.st->interlocks.zeroUnknown);
      EXPECT_FALSE(again.st->interlocks.Now().mayStart);
      EXPECT_TRUE(again.st->Main()["lblZeroUnknown"].Visible());
    }
    // A start is refused until the operator answers; the answer goes into
    // the controller as its zero mark.
    const double before = MaxHeight(rig);
    rig.Main()["chkActive"].SetValue(1);
    rig.Run(500);
    EXPECT_FALSE(rig.st->sm.servoActive);
    EXPECT_FALSE(rig.MotorOn(kX));
    EXPECT_EQ(rig.ctl.Variable("ZC"), 0);
    rig.lines.clear();
    rig.Main()["cmdZeroParked"].Click();
    if (!c.parkFirst) {
      // The station last saw the seat lifted: the operator's word that it
      // is parked is refused, and no start comes of it.
      EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
      ASSERT_EQ(rig.lines.size(), 1u);
      EXPECT_EQ(
          rig.lines[0].rfind("Seat Is Parked refused: the seat was last seen lifted (Left ", 0), 0u)
          << rig.lines[0];
      EXPECT_NE(rig.lines[0].find("Run Reset Zero Position."), std::string::npos);
      rig.Main()["cmdAutoReact"].OperatorClick();
      rig.Run(3000);
      EXPECT_FALSE(rig.MotorOn(kX));
      EXPECT_FALSE(rig.BrakeReleased(1));
      EXPECT_NEAR(MaxHeight(rig), before, 300);
      EXPECT_EQ(rig.ctl.Variable("ZC"), 0);
      continue;
    }
    EXPECT_FALSE(rig.st->interlocks.zeroUnknown);
    EXPECT_FALSE(rig.dir.Exists("zero-unknown.txt"));
    rig.Run(200);
    EXPECT_EQ(rig.ctl.Variable("ZC"), 1);
    rig.Main()["chkActive"].SetValue(1);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.MotorOn(kX); }, 1000));
  }
}

}  // namespace
}  // namespace rv::test
