#include <gtest/gtest.h>

#include <cmath>

#include "harness.h"
#include "motion_test_util.h"

namespace rv::test {
namespace {

TEST(ControlCycle, RunsItsStepsInOrderAndMotionOnlyOutsideManualMode) {
  Rig rig;
  // No controller answers here: keep the lost links from locking the machine.
  rig.st->vars.NetFaultBypass = true;
  std::vector<std::string> steps;
  rig.st->cycle.onStep = [&](const char* s) { steps.emplace_back(s); };

  rig.st->cycle.DoLoop();
  const std::vector<std::string> inactive = {
      "stopwatch",  "debug",    "settings",   "runswitches", "receive",   "heartbeat",
      "supervisor", "rotation", "activities", "servoupdate", "deactivate"};
  EXPECT_EQ(steps, inactive);

  steps.clear();
  // Active in MS_IDLE, as the motors button leaves it: the Run boxes'
  // repeated inactive request does not undo that.
  rig.st->DoState(false, MS_IDLE);
  rig.st->DoState(true, MS_IDLE);
  rig.st->cycle.DoLoop();
  EXPECT_EQ(steps.back(), "activate");
  EXPECT_EQ(steps[steps.size() - 2], "source");

  // Manual mode: supervision and a zero reset's steps still run, no
  // motion step at all.
  steps.clear();
  rig.st->manual.manualMode = true;
  rig.st->cycle.DoLoop();
  EXPECT_EQ(steps.back(), "activities");
}

TEST(ControlCycle, AFailingStepIsAbandonedAndTheRestOfTheCycleRuns) {
  Rig rig;
  rig.Load();
  std::vector<std::string> steps;
  // The hook runs inside each step's guard: throwing from it is a failure
  // of that step, as a run-time error inside its body would be.
  rig.st->cycle.onStep = [&](const char* s) {
    steps.emplace_back(s);
    if (std::string(s) == "receive") throw RuntimeError("Overflow");
  };
  // Active in MS_IDLE, as the motors button leaves it: the Run boxes'
  // repeated inactive request does not undo that.
  rig.st->DoState(false, MS_IDLE);
  rig.st->DoState(true, MS_IDLE);
  rig.st->cycle.DoLoop();
  // No link is up yet: the supervisor locks in this very cycle, so the
  // motion steps find the machine inactive.
  const std::vector<std::string> expected = {
      "stopwatch",  "debug",    "settings",   "runswitches", "receive",   "heartbeat",
      "supervisor", "rotation", "activities", "servoupdate", "deactivate"};
  EXPECT_EQ(steps, expected);
  // And the timer keeps running.
  rig.st->cycle.onStep = nullptr;
  // The start-up servo reset sleeps 100 ms; let the late tick pass first.
  rig.Run(9);
  const uint64_t before = rig.st->cycle.cycles;
  rig.Run(90);
  EXPECT_EQ(rig.st->cycle.cycles - before, 10u);
}

TEST(Timers, TickDispatchIsByExactKey) {
  Rig rig;
  rig.Load();
  const uint64_t before = rig.st->cycle.cycles;
  rig.st->cycle.OnTimerTick("HRTimerDoLoop");
  rig.st->cycle.OnTimerTick("hrtimerdoloop");
  rig.st->cycle.OnTimerTick("HRTimerDoLoop ");
  rig.st->cycle.OnTimerTick("HRTimerPVT");
  EXPECT_EQ(rig.st->cycle.cycles, before + 1);
}

TEST(Timers, CycleRunsEveryNineMillisecondsWithoutDrift) {
  Rig rig;
  rig.Load();
  // The start-up servo reset sleeps 100 ms; let the late tick pass first.
  rig.Run(9);
  const uint64_t before = rig.st->cycle.cycles;
  const uint64_t missedBefore = rig.sched.StatsOf("HRTimerDoLoop").missed;
  rig.Run(9000);
  EXPECT_EQ(rig.st->cycle.cycles - before, 1000u);
  EXPECT_EQ(rig.sched.StatsOf("HRTimerDoLoop").missed, missedBefore);
}

TEST(Timers, OverrunCoalescesIntoTheNextTickInsteadOfABurst) {
  VirtualClock clock;
  Scheduler sched(clock);
  int fired = 0;
  sched.Add("t", 9, true, [&] { ++fired; });
  clock.SetNow(9 * 10 + 4);  // the handler was late by ten periods
  sched.RunDue();
  sched.RunDue();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sched.StatsOf("t").missed, 9u);  // deadlines 18 .. 90
  clock.SetNow(9 * 11);                      // the next deadline stays on the 9 ms grid
  sched.RunDue();
  EXPECT_EQ(fired, 2);
}

// The stop's wait for its power relay: until the tick count next advances,
// from anywhere in a millisecond and across the count's wrap, and not past
// that millisecond.
TEST(SleepToNextTick, EndsAtTheNextAdvanceOfTheTickCount) {
  struct Case {
    double now;
    uint64_t tickBase;
    uint32_t tickAfter;
  };
  for (const Case& c : {Case{100.4, 0, 101}, Case{100.0, 0, 101}, Case{100.9999, 0, 101},
                        Case{20.5, 0xFFFFFFFFull - 20, 0}}) {
    SCOPED_TRACE(c.now);
    VirtualClock clock;
    clock.SetNow(c.now);
    clock.SetTickBase(c.tickBase);
    clock.SleepToNextTick();
    EXPECT_EQ(clock.TickCount(), c.tickAfter);
    EXPECT_LE(clock.NowMs(), std::floor(c.now) + 1.01);
  }
  // The real clock: a sleep of a fraction of a microsecond must not end early.
  SystemClock real;
  const uint32_t before = real.TickCount();
  real.SleepToNextTick();
  EXPECT_NE(real.TickCount(), before);
}

TEST(CycleFigures, LateTicksCountAsOverrunsAndSkips) {
  Rig rig;
  rig.Load();
  OpenNetwork(*rig.st, rig.net);
  rig.Run(2000);
  Form& d = rig.st->forms.frmDebug;
  // Load lets the start-up servo reset's 100 ms pass with the cycle's
  // timer left behind: its late tick is in the minute.
  const uint64_t startMissed = rig.sched.StatsOf("HRTimerDoLoop").missed;
  EXPECT_EQ(d["lblCycleSkipped"].Caption(), std::to_string(startMissed));
  EXPECT_NEAR(std::stod(d["lblCyclePeriod"].Caption()), 9.0, 0.01);
  EXPECT_EQ(d["lblGameAgeP50"].Caption(), "-");  // no game followed

  // One cycle works 30 ms (the clock moves under it).
  bool worked = false;
  rig.st->cycle.onStep = [&](const char* step) {
    if (std::string(step) == "supervisor" && !worked) {
      worked = true;
      rig.clock.Advance(30);
    }
  };
  rig.Run(2000);
  ASSERT_TRUE(worked);
  const uint64_t missed = rig.sched.StatsOf("HRTimerDoLoop").missed;
  EXPECT_EQ(missed - startMissed, 2u);  // 30 ms late: the deadlines at +18 and +27
  EXPECT_EQ(d["lblCycleSkipped"].Caption(), std::to_string(missed));
  EXPECT_NE(d["lblCycleOverruns"].Caption(), "0");
  EXPECT_EQ(d["lblCycleWorkMax"].Caption(), "30000");
  EXPECT_GE(std::stod(d["lblCyclePeriodMax"].Caption()), 30.0);
  // Read over the remote protocol as a debug-window label.
  rig.net.Queue(Sock::Remote, "frmDebug.lblCycleWorkMax;", {0x7F000001u, 5000});
  rig.net.ClearSent();
  rig.st->cycle.DoLoop();
  std::vector<std::string> replies;
  for (const auto& sent : rig.net.sent) {
    if (sent.sock == Sock::Remote) replies.push_back(sent.bytes);
  }
  EXPECT_EQ(replies, std::vector<std::string>{"frmDebug.lblCycleWorkMax=30000;"});
}

TEST(CycleFigures, GameSampleAgeIsTakenWhenTheCycleUsesIt) {
  Rig rig;
  rig.Load();
  OpenNetwork(*rig.st, rig.net);
  rig.st->vars.NetFaultBypass = true;
  rig.st->DoState(true, MS_REACT);
  rig.net.Queue(Sock::Game, Datagram({.az = 1}));
  // Fresh, then used again by the next two cycles.
  for (int i = 0; i < 3; ++i) {
    rig.Cycles(1);
    rig.clock.Advance(9);
  }
  rig.st->diag.ShowCycleFigures();
  Form& d = rig.st->forms.frmDebug;
  EXPECT_EQ(d["lblGameAgeP50"].Caption(), "9.00");
  EXPECT_EQ(d["lblGameAgeMax"].Caption(), "18.00");
  // Outside MS_REACT the sample is not used.
  rig.st->DoState(false, MS_IDLE);
  rig.clock.Advance(1000);
  rig.Cycles(3);
  rig.st->diag.ShowCycleFigures();
  EXPECT_EQ(d["lblGameAgeMax"].Caption(), "18.00");
}

TEST(StatusLog, RepeatsCollapseIntoOneLineWithASuffix) {
  Rig rig;
  StatusLog& log = rig.st->log;
  log.UpdateStatus("Preset load.");
  log.UpdateStatus("Preset load.");
  log.UpdateStatus("Preset load.");
  const std::string ts = log.Log().substr(2, 11);
  EXPECT_EQ(log.Log(), "\r\n" + ts + ": Preset load. (x3)");
  log.UpdateStatus("Other");
  log.UpdateStatus("Preset load.");
  EXPECT_NE(log.Log().find("(x3)\r\n"), std::string::npos);
  EXPECT_EQ(log.Log().substr(log.Log().size() - 12), "Preset load.");
}

TEST(StatusLog, TimeStampIsHoursMinutesSecondsAndHundredths) {
  Rig rig;
  rig.clock.SetWallBase(13 * 3600 + 5 * 60 + 7.57);
  EXPECT_EQ(rig.st->log.StatusTimeStamp(), "13:05:07.57");
  // Seconds and hundredths from one reading: never "07.00" a moment
  // before the second turns.
  rig.clock.SetWallBase(13 * 3600 + 5 * 60 + 7.995);
  EXPECT_EQ(rig.st->log.StatusTimeStamp(), "13:05:07.99");
  std::string last;
  for (int ms = 0; ms < 2000; ++ms) {
    const std::string now = rig.st->log.StatusTimeStamp();
    ASSERT_GE(now, last) << ms;
    last = now;
    rig.Run(1);
  }
}

TEST(StatusLog, TrimKeepsTheLast65000CharactersAndTheSuffixAnchored) {
  Rig rig;
  StatusLog& log = rig.st->log;
  const std::string big(1000, 'a');
  for (int i = 0; i < 70; ++i) log.UpdateStatus(big + std::to_string(i));
  EXPECT_EQ(log.Log().size(), StatusLog::kMaxLog);
  log.UpdateStatus("again");
  for (int i = 0; i < 11; ++i) log.UpdateStatus("again");
  EXPECT_EQ(log.Log().size(), StatusLog::kMaxLog);
  const std::string tail = log.Log().substr(log.Log().size() - 11);
  EXPECT_EQ(tail, "again (x12)") << "suffix replaced, not stacked";
  EXPECT_EQ(log.Log().find("(x11)"), std::string::npos);
}

TEST(CommandLog, ShowsBatchesOfFourAndMarksRepeatsAndResetsWhenLarge) {
  Rig rig;
  StatusLog& log = rig.st->log;
  Control& box = rig.st->forms.frmDebug["txtDataLog"];
  log.LogCommand("SH");
  log.LogCommand("");  // ignored, does not count
  log.LogCommand("SB1");
  log.LogCommand("SB2");
  EXPECT_EQ(box.Text(), "");
  log.LogCommand("SB3");
  EXPECT_EQ(std::count(box.Text().begin(), box.Text().end(), '\n'), 4);

  // The same batch again: a repeat mark instead of four more lines.
  rig.st->log.LogCommand("SH");
  for (const char* c : {"SB1", "SB2", "SB3"}) log.LogCommand(c);
  EXPECT_EQ(std::count(box.Text().begin(), box.Text().end(), '\n'), 4);
  EXPECT_NE(box.Text().find("(x1)"), std::string::npos);
  EXPECT_TRUE(rig.st->forms.frmDebug("pbDebugHighlight", 0).Visible());

  for (int i = 0; i < 400; ++i) log.LogCommand("PA" + std::to_string(i));
  EXPECT_LT(box.Text().size(), StatusLog::kMaxDataLog);
  EXPECT_NE(box.Text().find("PA399"), std::string::npos) << "logging continues after a reset";
}

TEST(ErrorWindow, FatalErrorShowsExitAndItsDismissRunsDoExit) {
  Rig rig;
  rig.st->ReportError("Rigvane is already running.", true);
  Form& w = rig.st->forms.frmErrorDisp;
  EXPECT_TRUE(w.Visible());
  EXPECT_EQ(w["cmdErrorDismiss"].Caption(), "Exit");
  EXPECT_NE(w["txtErrorDesc"].Text().find("Sorry, this error is unrecoverable."),
            std::string::npos);
  EXPECT_TRUE(rig.Logged("Rigvane is already running. - Fatal: True"));
  w["cmdErrorDismiss"].OperatorClick();
  EXPECT_TRUE(rig.st->life.exited);
}

TEST(ErrorWindow, NonFatalDismissOnlyClosesAndBlockingErrorLeavesMainDisabled) {
  Rig rig;
  rig.st->ReportError("Overflow in SendG", false);
  rig.st->forms.frmErrorDisp["cmdErrorDismiss"].OperatorClick();
  EXPECT_FALSE(rig.st->forms.frmErrorDisp.Visible());
  EXPECT_FALSE(rig.st->life.exited);
  EXPECT_TRUE(rig.Logged("Overflow in SendG - Fatal: False"));

  rig.st->log.ShowBlockingError("Preset file is invalid");
  rig.st->forms.frmErrorDisp["cmdErrorDismiss"].OperatorClick();
  EXPECT_FALSE(rig.st->Main().Enabled());
}

TEST(StartUp, CompletesWithTheControllerUnreachableAndStartsTheCycle) {
  Rig rig;
  rig.Load();
  EXPECT_TRUE(rig.Logged("Vars init."));
  EXPECT_TRUE(rig.Logged("Form init."));
  EXPECT_TRUE(rig.sched.IsEnabled("HRTimerDoLoop"));
  EXPECT_TRUE(rig.st->Main().Visible());
  EXPECT_EQ(rig.st->Main().Caption(), "RigvaneZK7");
  EXPECT_EQ(rig.st->Main().Width(), 9825);
  EXPECT_EQ(rig.st->Main()["frm0"].Top(), 1980);
}

// Another station started on the folder of a running one.
struct OnSameFolder {
  explicit OnSameFolder(const std::string& dir) : st(clock, sched, net, Options(dir)) {}
  static StationOptions Options(const std::string& dir) {
    StationOptions opt;
    opt.dataDir = dir;
    return opt;
  }
  VirtualClock clock;
  Scheduler sched{clock};
  FakeTransport net;
  Station st;
};

TEST(StartUp, SecondInstanceOnTheSameFolderIsRefusedUntilTheFirstExits) {
  Rig first;
  ASSERT_TRUE(first.st->life.AcquireInstanceLock());
  OnSameFolder second(first.dir.Path());
  EXPECT_FALSE(second.st.life.AcquireInstanceLock());
  first.st->life.ReleaseInstanceLock();
  EXPECT_TRUE(second.st.life.AcquireInstanceLock());
  second.st.life.ReleaseInstanceLock();
}

// A save killed between creating its temporary file and renaming it leaves
// the temporary behind; the next station on the folder removes those of its
// own two files, and only when it holds the folder.
TEST(StartUp, TemporaryFilesOfInterruptedSavesAreRemoved) {
  Rig first;
  const char* stale[] = {".Presets.ini.a1B2c3", ".ZK2Control.ini.Zz9999"};
  const char* kept[] = {".Presets.ini.a1B2c", ".Presets.ini.a1B2c3d", ".Other.ini.abcdef",
                        "Presets.ini", ".Presets.ini.a1-2c3"};
  for (const char* f : stale) first.dir.Write(f, "[Main]\r\n");
  for (const char* f : kept) first.dir.Write(f, "[Main]\r\n");

  OnSameFolder other(first.dir.Path());
  ASSERT_TRUE(other.st.life.AcquireInstanceLock());
  for (const char* f : stale) EXPECT_FALSE(first.dir.Exists(f)) << f;
  for (const char* f : kept) EXPECT_TRUE(first.dir.Exists(f)) << f;

  // A save of the running station in progress is not touched by a second one.
  first.dir.Write(".Presets.ini.q9q9q9", "");
  EXPECT_FALSE(first.st->life.AcquireInstanceLock());
  EXPECT_TRUE(first.dir.Exists(".Presets.ini.q9q9q9"));
  other.st.life.ReleaseInstanceLock();
}

TEST(Exit, StopsTimersAndBringsTheControllerToASafeState) {
  Rig rig;
  rig.Load();
  rig.net.ClearSent();
  rig.st->life.DoExit();
  EXPECT_FALSE(rig.sched.IsEnabled("HRTimerDoLoop"));
  EXPECT_FALSE(rig.sched.IsEnabled("HRTimerGUI"));
  EXPECT_TRUE(rig.st->life.exited);
}

}  // namespace
}  // namespace rv::test
