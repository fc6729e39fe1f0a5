// The control cycle, run every 9 ms, is an ordered pipeline:
//   1 stopwatch          measure the period between cycle starts
//   2 debug readout      keep the debug refresh timer in step with its box
//   3 settings read      re-read changed scaling / advanced cueing settings
//   4 run switches       the Run check boxes become state requests
//   5 receive poll       game samples, controller records, remote requests
//   6 heartbeat          keep the controller's watchdog and routing fed
//   7 supervisor         links, faults, safety lock, automatic requests
//   8 rotation check     start-up window hold, free-rotate box
//   9 activities         the next step of a servo reset, a zero reset or a
//                        limit test
//  10 motion             servo update; then the source of the state and the
//                        stream while active, or the deactivation while not
// While "Write" or "Erase" runs, its next step takes the place of 6 to 10.
// A long activity (the servo reset, the zero reset, the limit test) is
// stepped, never waited for: no step of the cycle pauses for one.
// Each step is skipped on a failure; a failure never stops the cycle.
#include "station/cycle.h"

#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

namespace {
// Runs one step; a failure abandons that step only.
template <typename F>
void Step(Cycle& cycle, const char* name, F&& f) {
  try {
    if (cycle.onStep) cycle.onStep(name);
    f();
  } catch (const std::exception& e) {
    ErrorSites::Instance().Record(std::string("cycle step ") + name, e.what());
  } catch (...) {
    ErrorSites::Instance().Record(std::string("cycle step ") + name, "unknown error");
  }
}

}  // namespace

Cycle::Cycle(Station& st) : st_(st), stopwatch_(st.clock) {}

void Cycle::RegisterTimers() {
  if (timersRegistered_) return;
  timersRegistered_ = true;
  const Vars& v = st_.vars;
  auto reg = [this](const std::string& key, int16_t interval, bool enabled) {
    st_.sched.Add(key, interval, enabled, [this, key] { OnTimerTick(key); });
  };
  reg(v.keyDoLoop, v.intervalDoLoop, false);
  reg(v.keyPVT, v.intervalPVT, true);
  reg(v.keyGUI, v.intervalGUI, true);
  st_.sched.Add(ServoCode::kJobTimer, 20, false, [this] { st_.servoCode.Step(); });
  st_.sched.Add(ZeroReset::kJobTimer, 20, false, [this] { st_.zero.Step(); });
  st_.sched.Add(StartReset::kJobTimer, 20, false, [this] { st_.start.Step(); });
  // Only the control cycle needs its exact deadline. Every other timer may
  // run up to one cycle late, which lets it ride on a cycle's wake-up
  // instead of waking the computer on its own (the 5 ms timer that does
  // nothing would otherwise double the wake-ups).
  const double ride = v.intervalDoLoop;
  st_.sched.SetSlack(v.keyPVT, ride);
  st_.sched.SetSlack(v.keyGUI, ride);

  // Window timers are controls: their Enabled and Interval drive the scheduler.
  for (Form* f : st_.forms.All()) {
    for (auto& c : f->Controls()) {
      if (c->Kind() != ControlKind::Timer) continue;
      Control* ctl = c.get();
      const std::string key = f->Name() + "." + ctl->Name();
      // A window timer's tick does not re-enter its own handler, should
      // a handler ever run the scheduler again.
      auto busy = std::make_shared<bool>(false);
      st_.sched.Add(key, ctl->Interval(), ctl->Enabled(), [ctl, busy] {
        if (*busy || !ctl->onTimer) return;
        *busy = true;
        SkipOnError([&] { ctl->onTimer(); });
        *busy = false;
      });
      st_.sched.SetSlack(key, ride);
    }
    f->AddObserver([this](Form& form, Control* c, Prop p) {
      if (c == nullptr || c->Kind() != ControlKind::Timer) return;
      const std::string key = form.Name() + "." + c->Name();
      if (p == Prop::Enabled) st_.sched.Enable(key, c->Enabled());
      if (p == Prop::Interval) st_.sched.SetInterval(key, c->Interval());
    });
  }
}

void Cycle::OnTimerTick(const std::string& key) {
  const Vars& v = st_.vars;
  if (key == v.keyDoLoop) {
    RunCycleTick();
  } else if (key == v.keyPVT) {
    // Nothing is done on this tick.
  } else if (key == v.keyGUI) {
    if (st_.Main().Visible()) st_.console.DoGUIUpdate();
  }
}

void Cycle::RunCycleTick() {
  const Scheduler::Stats& ticks = st_.sched.StatsOf(st_.vars.keyDoLoop);
  const double start = ticks.lastStart, period = ticks.lastPeriod;
  const uint64_t skipped = ticks.missed - missedSeen_;
  missedSeen_ = ticks.missed;
  const int64_t t0 = st_.clock.PerfCounter();
  DoLoop();
  const double workMs = static_cast<double>(st_.clock.PerfCounter() - t0) * 1000.0 /
                        static_cast<double>(st_.clock.PerfFrequency());
  cycleStats.AddSkipped(start, skipped);
  cycleStats.AddCycle(start, period, workMs);
  // Once a second is plenty for figures over a minute, and keeps them
  // current for remote readers whether or not the window is open.
  const auto second = static_cast<int64_t>(start / 1000.0);
  if (second != shownSecond_) {
    shownSecond_ = second;
    SkipOnError([&] { st_.diag.ShowCycleFigures(); });
    SkipOnError([&] {
      for (const std::string& line : errorWatch.Poll(st_.clock.NowMs())) {
        st_.journal.Append(line, true);
      }
      st_.diag.ShowErrorSites();
    });
  }
}

void Cycle::EnableTmr() {
  st_.sched.Enable(st_.vars.keyDoLoop, true);
}
void Cycle::DisableTmr() {
  st_.sched.Enable(st_.vars.keyDoLoop, false);
}
void Cycle::DisableAllTmr() {
  st_.sched.Enable(st_.vars.keyDoLoop, false);
  st_.sched.Enable(st_.vars.keyGUI, false);
  st_.sched.Enable(st_.vars.keyPVT, false);
}

void Cycle::DoLoop() {
  ++cycles;
  Station& st = st_;
  // The flight recorder keeps every cycle as it ends, also one that manual
  // mode ends early.
  struct RecordAtEnd {
    FlightRecorder& r;
    ~RecordAtEnd() { r.RecordCycle(); }
  } recordAtEnd{st.recorder};
  Step(*this, "stopwatch", [&] {
    stopwatch_.StopTimer();
    st.forms.frmDebug["lblTimerRate"].SetCaption(FormatWhole(stopwatch_.ElapsedTime() * 1000.0));
    stopwatch_.StartTimer();
  });
  // An open debug window stays live: only a hidden one is left to the
  // stored switch, or the window the engineer opened would freeze.
  Step(*this, "debug", [&] {
    st.Main()["tmrZK2Debug"].SetEnabled(st.Main()["chkZK2DebugActive"].Value() == 1 ||
                                        st.forms.frmDebug.Visible());
  });
  Step(*this, "settings", [&] {
    if (st.cueing.scalingChanged) st.cueWin.ScalingRead();
    if (st.cueing.advancedChanged) st.cueWin.AdvancedRead();
  });
  Step(*this, "runswitches", [&] { st.sm.PollRunSwitches(); });
  Step(*this, "receive", [&] { st.game.ProcessComm(); });
  // A write or erase of the controller program owns the controller port
  // until its last command. The cycle goes on draining the sockets, so a
  // stop is read and carried out now (it ends the job first), but sends
  // nothing of its own between the program lines; the supervisor waits
  // too, or it would take the controller's silence during the download
  // for a lost link.
  if (st.servoCode.Running()) {
    Step(*this, "write", [&] {
      // The e-stop input latches the stop here as on the supervisor's pass.
      if (st.Cs().EstopActive && !st.interlocks.stopByInput) st.interlocks.LatchStop(true);
      st.servoCode.Step();
    });
    return;
  }
  Step(*this, "heartbeat", [&] { st.streaming.Heartbeat(); });
  Step(*this, "supervisor", [&] { st.supervisor.Supervise(); });
  Step(*this, "rotation", [&] { st.streaming.RotationSupervision(); });
  // After the supervisor, so a reset that a stop or a lost link ends in
  // this cycle ends in it; before the manual-mode return, since a reset
  // that ended manual mode still has its finish to step.
  Step(*this, "activities", [&] {
    st.start.Step();
    st.zero.Step();
  });
  if (st.manual.manualMode) return;
  Step(*this, "servoupdate", [&] { st.streaming.ServoUpdate(); });
  if (st.sm.servoActive) {
    // Whatever drives the axes this cycle proposes its targets; the stream
    // takes them as it sends.
    TargetUpdate targets;
    Step(*this, "source", [&] {
      switch (st.sm.currentState) {
        case MS_HOME:
          targets = st.sources.DoLower();
          break;
        case MS_UNHOME:
          targets = st.sources.DoLift();
          break;
        case MS_REACT: {
          const GameSample& v = st.game.sample;
          if (v.lastSampleTime != 0 && v.arrivedMs >= 0) {
            const double now = st.clock.NowMs();
            cycleStats.AddSampleAge(now, now - v.arrivedMs);
          }
          st.cueing.DoCuing(targets);
          break;
        }
        default:
          break;
      }
    });
    Step(*this, "activate", [&] { st.streaming.Activate(targets); });
  } else {
    Step(*this, "deactivate", [&] { st.streaming.Deactivate(); });
  }
}

}  // namespace rv
