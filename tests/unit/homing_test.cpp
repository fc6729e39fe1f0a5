// The strut zero reset, against a scripted controller that answers the
// reset's moves with the record lines a real one would print.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "manual_rig.h"

namespace rv::test {
namespace {

// A ManualRig with the override switched on, which the zero reset needs (after a run the status
// caption asks for it again). The constructor then clears the log, the sent commands and the
// controller's `seen` count, so each test reads only what its own reset produced.
struct HomingRig : ManualRig {
  HomingRig() {
    Main()["cmdOverride"].OperatorClick();
    lines.clear();
    net.ClearSent();
    ctl.seen = 0;
  }
};

// The closing commands of a whole run, checked in order by InOrder. They include the "DP0,0,0"
// that sets the new zero, which kFinishAborted lacks.
const std::vector<std::string> kFinish = {"AB1",  "DP0,0,0", "CB 1",    "CB 2", "CB 3",
                                          "CB 4", "AB1",     "CB1",     "CB2",  "CB3",
                                          "CB4",  "MO",      "TL*=9.9", "I7=0", "ZM=0"};
// A run that did not complete: no "DP0,0,0"; the old zero comes back.
const std::vector<std::string> kFinishAborted = {"AB1", "CB 1", "CB 2", "CB 3", "CB 4"};

// Shared end checks for every run. Manual mode is left, the homing flags are cleared and the
// bypass is off (though the controller saw it on), the servos are off, and the zero button is back
// to its idle caption and disabled. After that come the trust of the new zero and, for a cut-off
// run, the restored old zero and the refused Seat Is Parked.
void ExpectFinished(HomingRig& rig, bool complete = true) {
  rig.Run(100);  // the controller takes the last commands
  Form& m = rig.Main();
  EXPECT_FALSE(rig.Man().manualMode);
  EXPECT_FALSE(rig.st->zero.homingInProgress);
  EXPECT_FALSE(rig.st->vars.AmpFaultBypass);
  EXPECT_TRUE(rig.ctl.bypassSeenOn);
  EXPECT_FALSE(rig.st->sm.servoActive);
  EXPECT_EQ(m["cmdZero"].Caption(), "Reset Zero Position");
  EXPECT_FALSE(m["cmdZero"].Enabled());
  // A lock (a held e-stop) keeps the override off until it is released.
  EXPECT_EQ(m["cmdOverride"].Enabled(), rig.st->sm.currentState != MS_LOCK);
  EXPECT_FALSE(rig.st->zero.homeRunning);
  const auto sent = rig.Commands();
  // Only a whole run leaves a trusted zero, on the disk and in the
  // controller's mark alike.
  EXPECT_EQ(rig.st->interlocks.zeroUnknown, !complete);
  EXPECT_EQ(rig.dir.Exists("zero-unknown.txt"), !complete);
  // The controller's zero mark is 1 only when the run completed; an aborted run leaves it at 0.
  EXPECT_EQ(rig.ctl.zeroMark, complete ? 1 : 0);
  if (complete) {
    EXPECT_TRUE(InOrder(sent, kFinish));
    return;
  }
  EXPECT_TRUE(InOrder(sent, kFinishAborted));
  // An aborted run puts each of the three struts' zero back at 0.
  for (int s = 0; s < 3; ++s) EXPECT_EQ(rig.ctl.zero[s], 0) << "strut " << s;
  // Nothing after the run's end moves the zero to where the struts stand.
  auto upCmd = std::find(sent.begin(), sent.end(), "PAX=-173000;PAY=-173000;PAZ=-173000");
  auto lastZero = std::find(sent.rbegin(), sent.rend(), "DP0,0,0");
  if (upCmd != sent.end() && lastZero != sent.rend()) {
    auto downCmd = std::find(sent.begin(), sent.end(), "PAX=173000;PAY=173000;PAZ=173000");
    // lastZero.base() - 1 turns the reverse iterator into the forward position of the same
    // element. The last "DP" must therefore come before the down move, or before the up move when
    // no down move went out.
    EXPECT_LT(lastZero.base() - 1, downCmd == sent.end() ? upCmd : downCmd);
  }
  // "PA-330,-330,-330" is the whole run's final move, to 330 counts above the bottom; a cut-off
  // run never sends it.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "PA-330,-330,-330"), 0);
  EXPECT_TRUE(rig.Logged("Zero reset not completed; previous zero restored."));
  // Nor may the operator's word stand in for it: the seat was moved.
  rig.lines.clear();
  rig.Main()["cmdZeroParked"].Click();
  EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
  EXPECT_TRUE(
      rig.Logged("Seat Is Parked refused: a zero reset was cut off: the seat may stand "
                 "anywhere in its travel. Run Reset Zero Position."));
}

TEST(Homing, CompleteRunFindsTopThenBottomAndResetsTheServos) {
  HomingRig rig;
  std::string captionDuringRun;
  bool overrideEnabledDuringRun = true;
  // The script runs on the controller's records. The first record with the up move under way
  // (UpMs() >= 0) captures the zero button caption and the override state mid-run.
  rig.ctl.script = [&](FakeController& c) {
    if (c.UpMs() >= 0 && captionDuringRun.empty()) {
      captionDuringRun = rig.Main()["cmdZero"].Caption();
      overrideEnabledDuringRun = rig.Main()["cmdOverride"].Enabled();
    }
  };
  // The cycle count, missed timer count and time are taken before the click, so the click's own
  // effect can be measured against them.
  const uint64_t cyclesBefore = rig.st->cycle.cycles;
  const uint64_t missedBefore = rig.sched.StatsOf("HRTimerDoLoop").missed;
  const double clickedAt = rig.clock.NowMs();
  rig.Main()["cmdZero"].OperatorClick();
  // The click only starts the run: no control cycle and no time inside it.
  EXPECT_EQ(rig.st->cycle.cycles, cyclesBefore);
  EXPECT_EQ(rig.clock.NowMs(), clickedAt);
  EXPECT_TRUE(rig.st->zero.homeRunning);
  // RunUntilResetEnds steps 1 ms at a time, up to 120000 ms by default. It returns false if
  // homeRunning is still set at the end.
  ASSERT_TRUE(rig.RunUntilResetEnds());
  // The cycle kept its 9 ms beat through the whole run.
  EXPECT_EQ(rig.sched.StatsOf("HRTimerDoLoop").missed, missedBefore);
  // More than 2000 cycles on the 9 ms beat means the run lasted over 18000 ms of virtual time.
  EXPECT_GT(rig.st->cycle.cycles - cyclesBefore, 2000u);

  // Left starts its down move late: standing still at the start must not
  // count as having reached the bottom.
  EXPECT_EQ(
      rig.HomingLines(),
      (std::vector<std::string>{"Starting up move.", "Hit B limit top.", "Hit R limit top.",
                                "Hit L limit top.", "All reverse limits trig.", "Exited up move.",
                                "Starting down move.", "Hit R limit bottom.", "Hit L limit bottom.",
                                "Hit B limit bottom.", "All forward limits trig.",
                                "Resetting servo system...", "Brake On from Manual Exit"}));
  EXPECT_EQ(captionDuringRun, "Abort Zero Motion");
  EXPECT_FALSE(overrideEnabledDuringRun);
  // The full sequence, in order: the up move's speeds and ramps, abort and SH, a zero, the drive
  // to -173000; then the down move with ER error limits, another zero, and the park at -330; then
  // kFinish.
  std::vector<std::string> want = {"SP10000,7000,10000",
                                   "AC500000,500000,500000",
                                   "DC3800000,3800000,3800000",
                                   "AB1",
                                   "SH",
                                   "DP0,0,0",
                                   "PT1,1,1",
                                   "PAX=-173000;PAY=-173000;PAZ=-173000",
                                   "SP7000,9000,7000",
                                   "AC80000,80000,80000",
                                   "DC3800000,3800000,3800000",
                                   "AB1",
                                   "DP0,0,0",
                                   "PT1,1,1",
                                   "ER3000,3000,3000",
                                   "PAX=173000;PAY=173000;PAZ=173000",
                                   "AB1",
                                   "ER20000,20000,20000",
                                   "DP0,0,0",
                                   "PT1,1,1",
                                   "PA-330,-330,-330"};
  want.insert(want.end(), kFinish.begin(), kFinish.end());
  EXPECT_TRUE(InOrder(rig.Commands(), want));
  EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
  EXPECT_EQ(rig.Main()["lblZeroStatus"].Caption(), "Enable Override to reset zero position.");
  EXPECT_FALSE(rig.st->forms.frmErrorDisp.Visible())
      << rig.st->forms.frmErrorDisp["txtErrorDesc"].Text();
  ExpectFinished(rig);
}

// Each case is a script that triggers one abort while the reset runs, together with the exact
// homing lines it must leave.
TEST(Homing, AbortsEndInTheirReportAndTheFinish) {
  struct Case {
    const char* name;
    std::function<void(FakeController&, ManualRig&)> act;
    std::vector<std::string> lines;
  };
  // A second click on cmdZero during a run acts as "Abort Zero Motion", the caption the button
  // shows then.
  auto clickZero = [](ManualRig& rig) { rig.Main()["cmdZero"].OperatorClick(); };
  const std::vector<Case> cases = {
      {"operator abort during the up move",
       [&](FakeController& c, ManualRig& rig) {
         // The homingAbort check makes the script click only once, not again on each later record.
         if (c.UpMs() >= 1000 && rig.st->zero.homingAbort == false) clickZero(rig);
       },
       {"Starting up move.", "Aborted Zero Motion.",
        "Motion stop error; homing sequence aborted. - Fatal: False", "Brake On from Manual Exit"}},
      {"operator abort during the down move",
       [&](FakeController& c, ManualRig& rig) {
         if (c.DownMs() >= 1000 && rig.st->zero.homingAbort == false) clickZero(rig);
       },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Hit L limit top.",
        "All reverse limits trig.", "Exited up move.", "Starting down move.",
        "Motion stop error; homing sequence aborted. - Fatal: False", "Brake On from Manual Exit"}},
      {"Back encoder fault during the up move",
       [](FakeController& c, ManualRig&) {
         // Encoder code 5 is set within the 1000 to 1020 ms window of the up move; the station
         // reports it as a Back encoder error.
         if (c.UpMs() >= 1000 && c.UpMs() < 1020) c.encoderId = 5;
       },
       {"Starting up move.", "Aborted Zero Motion.",
        "Back encoder error; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"}},
      {"E-stop during the up move",
       [](FakeController& c, ManualRig&) {
         // The idle inputs plus the e-stop bit, held from 1000 ms into the up move onward.
         if (c.UpMs() >= 1000) c.inputs = kInputsIdle | kInputEstop;
       },
       {"Starting up move.", "E-Stop during home; exiting.",
        "Emergency stop activated; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"}},
      {"E-stop during the down move",
       [](FakeController& c, ManualRig&) {
         if (c.DownMs() >= 1000) c.inputs = kInputsIdle | kInputEstop;
       },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Hit L limit top.",
        "All reverse limits trig.", "Exited up move.", "Starting down move.",
        "E-Stop during home; exiting.",
        "Emergency stop activated; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomingRig rig;
    // The script captures this case's rig by reference, so the action works on the same station
    // the test runs.
    rig.ctl.script = [&](FakeController& f) { c.act(f, rig); };
    const double start = rig.clock.NowMs();
    rig.Main()["cmdZero"].OperatorClick();
    ASSERT_TRUE(rig.RunUntilResetEnds());
    EXPECT_EQ(rig.HomingLines(), c.lines);
    EXPECT_FALSE(rig.Logged("Resetting servo system..."));
    const auto sent = rig.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PA-330,-330,-330"), 0);
    // Every abort leaves the error window shown.
    EXPECT_TRUE(rig.st->forms.frmErrorDisp.Visible());
    // The running wait ended at once, long before its time-out.
    EXPECT_LT(rig.clock.NowMs() - start, 20000.0);
    ExpectFinished(rig, false);
  }
}

// Each case jams one move. limitMs is the time-out that move must reach: 40000 ms for the up move,
// 50000 ms for the down move.
TEST(Homing, AMoveThatTimesOutFailsAndKeepsTheOldZero) {
  struct Case {
    const char* name;
    std::function<void(FakeController&)> jam;
    std::vector<std::string> lines;
    double limitMs;
  };
  const std::vector<Case> cases = {
      {"Left never opens its top switch",
       [](FakeController& c) { c.topAfter[0] = -1; },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Exiting PauseMotion timeout.",
        "Left strut did not reach its top limit; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"},
       40000},
      {"Back and Right never stop at the bottom",
       [](FakeController& c) { c.downStopsAt[1] = c.downStopsAt[2] = 1e9; },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Hit L limit top.",
        "All reverse limits trig.", "Exited up move.", "Starting down move.", "Hit L limit bottom.",
        "Exiting PauseMotion timeout.",
        "Back and Right struts did not reach their bottom limits; homing sequence aborted. - "
        "Fatal: False",
        "Brake On from Manual Exit"},
       50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomingRig rig;
    c.jam(rig.ctl);
    // The elapsed ms of the move under way when the time-out line is first seen; it stays -1 if
    // that line never appears.
    double gaveUpAfter = -1;
    size_t seenLines = 0;
    rig.ctl.script = [&](FakeController& f) {
      // seenLines makes each record scan only the log lines added since the previous record.
      for (; seenLines < rig.lines.size(); ++seenLines) {
        if (rig.lines[seenLines] == "Exiting PauseMotion timeout.") {
          // DownMs is used once the down move has begun, otherwise UpMs.
          gaveUpAfter = f.DownMs() >= 0 ? f.DownMs() : f.UpMs();
        }
      }
    };
    rig.Main()["cmdZero"].OperatorClick();
    ASSERT_TRUE(rig.RunUntilResetEnds());
    EXPECT_EQ(rig.HomingLines(), c.lines);
    EXPECT_FALSE(rig.Logged("Resetting servo system..."));
    EXPECT_TRUE(rig.st->forms.frmErrorDisp.Visible());
    // The time-out, seen by the next record.
    EXPECT_GE(gaveUpAfter, c.limitMs);
    // The line is seen at the next record, so up to 20 ms late is accepted. For the up move that
    // is 40000 to 40020 ms.
    EXPECT_LE(gaveUpAfter, c.limitMs + 20);
    ExpectFinished(rig, false);
  }
}

// The zero is given up on both sides before the first "DP" moves it, and
// taken back only when a record shows the new one.
TEST(Homing, ZeroIsForgottenBeforeItMovesAndTrustedOnlyWhenShown) {
  // fault is the controller's misbehaviour (null for a clean run). moved says whether the struts
  // are driven at all, and decides which disk and mark state is expected at the first "DP".
  struct Case {
    const char* name;
    std::function<void(FakeController&, ManualRig&)> fault;
    const char* line;  // what the station says instead of trusting a zero
    bool moved;        // the struts were driven at all
  };
  const std::vector<Case> cases = {
      {"a run the controller takes whole", nullptr, nullptr, true},
      {"a controller that keeps its zero mark",
       [](FakeController& c, ManualRig&) { c.dropZeroMark = true; },
       "The controller does not show the zero-unknown mark; homing sequence aborted. - Fatal: "
       "False",
       false},
      {"a controller that drops the last zero",
       [](FakeController& c, ManualRig& rig) {
         // The fault acts once, on the first record after "Resetting servo system..." is logged;
         // dropDp guards every later record.
         if (!rig.Logged("Resetting servo system...") || c.dropDp) return;
         // From here on it reads 330 counts off the bottom but drops any
         // "DP".
         c.dropDp = true;
         // Each strut's zero drops by 330 counts, so the struts read 330 counts off the bottom.
         for (long& z : c.zero) z -= 330;
       },
       "Zero reset completed, but no record showed the new zero: strut zero unknown.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomingRig rig;
    // What the disk and the controller held when the first "DP" arrived.
    bool checked = false, fileThen = false, markThen = true;
    std::string heightsThen;
    rig.ctl.script = [&](FakeController& f) {
      if (c.fault) c.fault(f, rig);
    };
    // The fault is also applied once before the click, so a controller that keeps its zero mark
    // behaves that way from the first command.
    if (c.fault) c.fault(rig.ctl, rig);
    size_t seen = 0;
    // Looked at every millisecond of the run, as the first "DP" goes out.
    rig.sched.Add("first-dp", 1, true, [&] {
      for (; !checked && seen < rig.net.sent.size(); ++seen) {
        if (rig.net.sent[seen].bytes != "DP0,0,0\r") continue;
        checked = true;
        fileThen = rig.dir.Exists("zero-unknown.txt");
        // seat-heights.txt is expected to start with "moved\n" by the time the zero moves.
        heightsThen = rig.dir.Exists("seat-heights.txt") ? rig.dir.Read("seat-heights.txt") : "";
        markThen = rig.ctl.zeroMark == 1;
      }
    });
    rig.Main()["cmdZero"].OperatorClick();
    ASSERT_TRUE(rig.RunUntilResetEnds());
    // The probe is switched off so it stays idle during the Run(500) that follows.
    rig.sched.Enable("first-dp", false);
    const auto sent = rig.Commands();
    EXPECT_EQ(checked, c.moved);
    // SH goes out only in the runs that drive the struts, matching moved.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SH") > 0, c.moved);
    if (c.moved) {
      EXPECT_TRUE(fileThen);
      EXPECT_FALSE(markThen);
      EXPECT_EQ(heightsThen.rfind("moved\n", 0), 0u) << heightsThen;
    }
    if (c.line == nullptr) {
      EXPECT_FALSE(rig.st->forms.frmErrorDisp.Visible());
      ExpectFinished(rig);
      // The seat stands 330 counts above its bottom: parked, kept so.
      rig.Run(500);
      // Flush writes the seat heights to disk now, so the file can be read as "known ".
      rig.st->interlocks.seatHeights.Flush();
      EXPECT_EQ(rig.dir.Read("seat-heights.txt").rfind("known ", 0), 0u);
      continue;
    }
    EXPECT_TRUE(rig.Logged(c.line));
    EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
    EXPECT_TRUE(rig.dir.Exists("zero-unknown.txt"));
  }
}

// Encoder code 7 lies outside the three struts. Logged matches whole lines, so the line must begin
// with the space, with no strut name before " encoder error".
TEST(Homing, EncoderCodeOutsideTheStrutsNamesNoStrut) {
  HomingRig rig;
  rig.ctl.script = [](FakeController& c) {
    if (c.UpMs() >= 1000 && c.UpMs() < 1020) c.encoderId = 7;
  };
  rig.Main()["cmdZero"].OperatorClick();
  ASSERT_TRUE(rig.RunUntilResetEnds());
  EXPECT_TRUE(rig.Logged(" encoder error; homing sequence aborted. - Fatal: False"));
  ExpectFinished(rig, false);
}

}  // namespace
}  // namespace rv::test
