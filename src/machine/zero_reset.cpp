// The strut zero reset and its limit-watching wait, stepped by the control
// cycle. Each pause of the run is a phase with a deadline on the station's
// clock; the job timer wakes the run at that deadline and every cycle looks
// at it too, so the commands go out at the same times as the pauses would
// have let them, and a stop, a lost link or an exit that comes meanwhile
// ends the run in the cycle that reads it.
#include "machine/zero_reset.h"

#include <cmath>
#include <exception>
#include <vector>

#include "core/error_policy.h"
#include "core/strut_order.h"
#include "machine/interlocks.h"
#include "station/station.h"

namespace rv {

namespace {

// A strut at its bottom has come down at least this share of the up travel.
constexpr double kBottomShare = 0.9;
// Records come every 20 ms; two seconds without one means the link is gone
// (a loaded computer can hold them up for a second).
constexpr int64_t kHomeLinkAge = 2000;
// A record this fresh (the supervisor's age, counted in steps per pass)
// tells what the controller holds now.
constexpr int64_t kShownRecordAge = 100;
// A command lands in well under this; a record this much younger than the
// pause is its answer.
constexpr double kLandMs = 150;
// How long a record may take to show a mark or a zero, looked for every
// kLookMs.
constexpr int kShowWithinMs = 1000;
constexpr double kLookMs = 20;
// A position set by "DP" shows within this (the struts settle on their
// brakes); the run's own steps differ by 330 at least.
constexpr int32_t kShownCounts = 150;
// The pauses of the run: before the first move, each move's settle, the
// lift off the bottom, and the struts settling on their brakes.
constexpr double kMarkPauseMs = 500, kUpSettleMs = 500, kDownSettleMs = 1000, kLiftMs = 1000,
                 kBrakeSettleMs = 300;
constexpr float kUpTimeoutMs = 40000, kDownTimeoutMs = 50000;

// "Left strut did not reach its top limit" / "Left and Back struts did not
// reach their top limits".
std::string MissedLimits(const bool hit[3], const char* which) {
  std::vector<std::string> missed;
  for (int s = 0; s < 3; ++s) {
    if (!hit[s]) missed.emplace_back(StrutWord(s));
  }
  std::string names;
  for (size_t i = 0; i < missed.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == missed.size() ? " and " : ", ") + missed[i];
  }
  if (missed.size() == 1) return names + " strut did not reach its " + which + " limit";
  return names + " struts did not reach their " + which + " limits";
}

// Thrown inside a step of the run to leave it for its finish.
struct HomeEnded {};

}  // namespace

ZeroReset::Watch ZeroReset::StartPauseMotion(float timeoutMs, const std::string& mode) const {
  Watch w;
  w.up = mode == "up";
  w.down = mode == "down";
  w.test = mode == "test";
  w.startTick = st_.clock.TickCount();
  w.timeoutMs = timeoutMs;
  return w;
}

ZeroReset::Look ZeroReset::PauseMotion(const Watch& w) {
  const ControllerStatus& cs = st_.Cs();
  // Unsigned subtraction carries the wrap of the tick count.
  const uint32_t elapsed = st_.clock.TickCount() - w.startTick;
  if (!w.test && static_cast<double>(elapsed) > static_cast<double>(w.timeoutMs)) {
    st_.UpdateStatus("Exiting PauseMotion timeout.");
    return Look::TimedOut;
  }
  if (cs.EstopActive || homingAbort || !HomeInterrupted(nullptr).empty()) return Look::Ended;
  if (w.up) {
    for (int s = 0; s < 3; ++s) {
      if (!cs.ReverseLimitClear[kStrutAxis[s]] && !topHit[s]) {
        st_.UpdateStatus(std::string("Hit ") + StrutWord(s)[0] + " limit top.");
        topHit[s] = true;
      }
    }
    // A strut that moved and stopped short of its switch was stopped by
    // something else (a jam, a position-error stop): it will not arrive.
    for (int s = 0; s < 3; ++s) {
      const bool moving = cs.strutInMotion[kStrutAxis[s]] > 0;
      if (moving) upArmed[s] = true;
      if (upArmed[s] && !moving && !topHit[s]) {
        stoppedShort = s;
        return Look::Ended;
      }
    }
  }
  if (w.down && bottomArmed) {
    for (int s = 0; s < 3; ++s) {
      if (cs.strutInMotion[kStrutAxis[s]] == 0 && !bottomHit[s]) {
        // Standing still is the bottom only near the far end of the
        // stroke: a strut stopped on its way (jammed, say) is not there.
        if (cs.Position[kStrutAxis[s]] < kBottomShare * upTravel[s]) {
          stoppedShort = s;
          return Look::Ended;
        }
        st_.UpdateStatus(std::string("Hit ") + StrutWord(s)[0] + " limit bottom.");
        bottomHit[s] = true;
      }
    }
  }
  // A strut still standing when the down move starts is not at the
  // bottom yet: only after all three were seen moving does stillness count.
  if (w.down && cs.strutInMotion[0] > 0 && cs.strutInMotion[1] > 0 && cs.strutInMotion[2] > 0) {
    bottomArmed = true;
  }
  if (w.up && topHit[0] && topHit[1] && topHit[2]) {
    st_.UpdateStatus("All reverse limits trig.");
    bottomArmed = false;
    return Look::Ended;
  }
  if (w.down && bottomHit[0] && bottomHit[1] && bottomHit[2]) {
    st_.UpdateStatus("All forward limits trig.");
    return Look::Ended;
  }
  if (pauseTestStop) {
    pauseTestStop = false;
    SkipOnError(
        [&] { st_.forms.frmAdvMan["shpPMStatus"].SetBackColor(st_.manual.PmNeutralColour()); });
    st_.UpdateStatus("Exiting PauseMotion test.");
    return Look::Ended;
  }
  SkipOnError([&] {
    Form& a = st_.forms.frmAdvMan;
    if (a["chkPauseMotionTest"].Value() != 1 || !a.Visible()) return;
    // Symbol-font cells: a lit switch shape per strut whose top is clear.
    static const char* kLit[3] = {"\xC2\xB3", "\xC2\xB1", "\xC2\xB3"};
    std::string cells;
    for (int s = 0; s < 3; ++s) {
      cells += cs.ReverseLimitClear[kStrutAxis[s]] ? std::string(kLit[s]) + " " : "  ";
    }
    a["lblAdvManLimits"].SetCaption(cells);
  });
  return Look::Running;
}

void ZeroReset::StartLimitTest() {
  testWatch_ = StartPauseMotion(1, "test");
  limitTest_ = true;
  // The first look at once, as the click's own.
  StepLimitTest();
}

void ZeroReset::StepLimitTest() {
  if (!limitTest_) return;
  // The limit test is manual mode's own, not the reset's.
  PortClaim::ActingAs sender(st_.port, PortHolder::Manual);
  Look look = Look::Ended;
  SkipOnError([&] { look = PauseMotion(testWatch_); });
  if (look != Look::Running) limitTest_ = false;
}

std::string ZeroReset::HomeInterrupted(std::string* report) const {
  // In order of what the operator most needs to hear.
  std::string cause, text;
  const Verdict v = st_.interlocks.Now();
  if (st_.life.Exiting()) {
    // The exit has stopped the struts and is closing the links: nothing
    // more can reach the controller, and nobody is left to read a window.
    cause = "Station exiting during home; struts stopped where they are.";
  } else if (v.Has(Cause::EStop) || v.Has(Cause::StopLatched)) {
    cause = "E-Stop during home; exiting.";
    text = "Emergency stop activated; homing sequence aborted.";
  } else if (v.Has(Cause::NetFault) || st_.supervisor.RecordAge > kHomeLinkAge) {
    cause = "Controller link lost during home; exiting.";
    text = "Controller link lost; homing sequence aborted.";
  } else if (st_.sm.currentState == MS_LOCK || !v.mayHandDrive) {
    cause = "Safety lock during home; exiting.";
    text = "Safety lock on; homing sequence aborted.";
  } else if (!st_.manual.manualMode) {
    cause = "Manual mode ended during home; exiting.";
    text = "Manual mode ended; homing sequence aborted.";
  }
  if (report != nullptr) *report = text;
  return cause;
}

bool ZeroReset::Interrupted() {
  std::string report;
  const std::string cause = HomeInterrupted(&report);
  if (cause.empty()) return false;
  st_.UpdateStatus(cause);
  if (!report.empty()) st_.ReportError(report);
  return true;
}

void ZeroReset::Pause(Phase next, double ms) {
  phase_ = next;
  dueMs_ = st_.clock.NowMs() + ms;
  st_.sched.SetInterval(kJobTimer, ms);
  st_.sched.Enable(kJobTimer, true);
}

bool ZeroReset::Due() const {
  return st_.clock.NowMs() >= dueMs_;
}

void ZeroReset::DoHome() {
  for (int s = 0; s < 3; ++s) {
    upTravel[s] = 173000;
    homingErrorLimit[s] = 3000;
  }
  if (!st_.manual.manualMode) return;
  // One reset at a time, whatever happened to manual mode meanwhile.
  if (homeRunning) {
    homingAbort = true;
    return;
  }
  if (!st_.interlocks.PermitHandDrive()) return;
  // Inside manual mode: the port is taken from it, and given back at the end.
  if (!st_.port.Claim(PortHolder::ZeroReset, PortHolder::Manual)) return;
  PortClaim::ActingAs sender(st_.port, PortHolder::ZeroReset);
  homeRunning = true;
  homingEncoderError = false;
  homingAbort = false;
  homingInProgress = true;
  // The struts are driven into their stops on purpose: the position-error
  // faults that causes are expected, not news.
  savedBypass_ = st_.vars.AmpFaultBypass;
  st_.vars.AmpFaultBypass = true;
  for (int32_t& o : offset_) o = 0;
  zeroMoved_ = complete_ = liftCut_ = false;
  Guarded([&] {
    st_.Main()["cmdZero"].SetCaption("Abort Zero Motion");
    st_.interlocks.ShowStartControls();
    // From here on no zero is trusted until the run completes: a station
    // killed mid-run must find it unknown on its disk and in the
    // controller, and the seat possibly anywhere.
    std::string why;
    if (!st_.interlocks.ForgetZero("Zero reset started: strut zero unknown until it completes.",
                                   &why)) {
      st_.ReportError("Cannot record the zero reset on disk (" + why +
                      "); homing sequence aborted.");
      throw HomeEnded{};
    }
    Pause(Phase::MarkPause, kMarkPauseMs);
  });
}

void ZeroReset::Step() {
  if (phase_ != Phase::Idle) {
    PortClaim::ActingAs sender(st_.port, PortHolder::ZeroReset);
    if (phase_ >= Phase::FinishSettle) {
      StepFinish();
    } else {
      Guarded([&] { StepRun(); });
    }
  }
  StepLimitTest();
}

void ZeroReset::Guarded(const std::function<void()>& part) {
  bool ended = false;
  try {
    part();
  } catch (const HomeEnded&) {
    ended = true;
    // The operator's abort and the encoder fault say why in their own words.
    if (homingAbort && HomeInterrupted(nullptr).empty()) {
      if (homingEncoderError) {
        st_.ReportError(std::string(StrutWord(st_.Cs().EncoderFaultId - kFirstEncoderFaultId)) +
                        " encoder error; homing sequence aborted.");
      } else {
        st_.ReportError("Motion stop error; homing sequence aborted.");
      }
    }
  } catch (const std::exception& e) {
    ended = true;
    // Whatever broke, the struts must not be left with released brakes.
    st_.ReportError(std::string(e.what()) + " in DoHome");
  }
  if (ended) EndRun();
}

void ZeroReset::StepRun() {
  // A pause ends at its deadline, or at once when what is checked after
  // it already says the run is over.
  const bool premiseGone = !HomeInterrupted(nullptr).empty();
  switch (phase_) {
    case Phase::MarkPause:
      if (!Due() && !premiseGone && !homingAbort) return;
      if (Interrupted() || homingAbort) throw HomeEnded{};
      tries_ = 0;
      CheckMark();
      return;
    case Phase::MarkCheck:
      if (!Due() && !premiseGone && !homingAbort) return;
      ++tries_;
      CheckMark();
      return;
    case Phase::Settle:
      if (!Due() && !premiseGone && !homingAbort) return;
      AfterSettle();
      return;
    case Phase::Move: {
      const Look look = PauseMotion(watch_);
      if (look != Look::Running) AfterMove(look == Look::TimedOut);
      return;
    }
    case Phase::Lift:
      // An abort no longer counts here: the zero is already set.
      if (!Due() && !premiseGone) return;
      // Cut off during the lift off the bottom: the place 330 counts above
      // the bottom still becomes 0, wherever the lift stopped.
      if (Interrupted()) {
        liftCut_ = true;
        for (int32_t& o : offset_) o = 330;
      }
      EndRun();
      return;
    default:
      return;
  }
}

void ZeroReset::CheckMark() {
  const ControllerStatus& cs = st_.Cs();
  if (Fresh() && cs.ZeroMarkReported && cs.ZeroMark != kZeroMarkValue) {
    StartMove(false);
    return;
  }
  if (tries_ * kLookMs >= kShowWithinMs || !HomeInterrupted(nullptr).empty() || homingAbort) {
    if (Interrupted() || homingAbort) throw HomeEnded{};
    st_.ReportError(
        "The controller does not show the zero-unknown mark; homing sequence "
        "aborted.");
    throw HomeEnded{};
  }
  Pause(Phase::MarkCheck, kLookMs);
}

void ZeroReset::Rezero() {
  for (int s = 0; s < 3; ++s) offset_[s] += st_.Cs().Position[kStrutAxis[s]];
  zeroMoved_ = true;
}

// Either move: its speeds, a new frame from where the struts stand, a
// settle, then the whole travel (up is negative) and the watch for the
// switches.
void ZeroReset::StartMove(bool down) {
  static const std::vector<const char*> kUp = {"SP10000,7000,10000", "AC500000,500000,500000",
                                               "DC3800000,3800000,3800000", "AB1", "SH"};
  static const std::vector<const char*> kDown = {"SP7000,9000,7000", "AC80000,80000,80000",
                                                 "DC3800000,3800000,3800000", "AB1"};
  down_ = down;
  for (const char* c : down ? kDown : kUp) st_.SendG(std::string(c) + "\r");
  Rezero();
  st_.SendG("DP0,0,0\r");
  st_.SendG("PT1,1,1\r");
  Pause(Phase::Settle, down ? kDownSettleMs : kUpSettleMs);
}

void ZeroReset::AfterSettle() {
  if (Interrupted() || homingAbort) throw HomeEnded{};
  if (down_) st_.SendG("ER" + Three(homingErrorLimit) + "\r");
  const std::string sign = down_ ? "" : "-";
  st_.SendG("PAX=" + sign + std::to_string(upTravel[0]) + ";PAY=" + sign +
            std::to_string(upTravel[1]) + ";PAZ=" + sign + std::to_string(upTravel[2]) + "\r");
  const std::string way = down_ ? "down" : "up";
  st_.Main()["lblZeroStatus"].SetCaption("Homing in progress (" + way + ")...");
  st_.UpdateStatus("Starting " + way + " move.");
  if (down_) {
    for (bool& b : bottomHit) b = false;
    bottomArmed = false;
  } else {
    for (bool& t : topHit) t = false;
    for (bool& a : upArmed) a = false;
  }
  stoppedShort = -1;
  watch_ = StartPauseMotion(down_ ? kDownTimeoutMs : kUpTimeoutMs, way);
  // The job timer wakes the watch at the tick its time-out has passed;
  // every cycle looks at the records in between.
  const double now = st_.clock.NowMs();
  Pause(Phase::Move, std::floor(now) + std::floor(static_cast<double>(watch_.timeoutMs)) + 1 - now);
  const Look look = PauseMotion(watch_);
  if (look != Look::Running) AfterMove(look == Look::TimedOut);
}

// A move that timed out or had a strut stop on its way ends the run.
void ZeroReset::EndMove(bool timedOut, const bool hit[3], const char* limit, const char* shortOf) {
  if (timedOut) {
    st_.ReportError(MissedLimits(hit, limit) + "; homing sequence aborted.");
  } else if (stoppedShort >= 0) {
    st_.ReportError(std::string(StrutWord(stoppedShort)) + " strut stopped " + shortOf +
                    "; homing sequence aborted.");
  } else {
    return;
  }
  throw HomeEnded{};
}

void ZeroReset::AfterMove(bool timedOut) {
  if (!down_) {
    if (Interrupted()) throw HomeEnded{};
    if (homingAbort) {
      st_.UpdateStatus("Aborted Zero Motion.");
      throw HomeEnded{};
    }
    // Without all three tops there is no known place to count from.
    EndMove(timedOut, topHit, "top", "before its top limit");
    st_.UpdateStatus("Exited up move.");
    // The top becomes position 0.
    StartMove(true);
    return;
  }
  if (Interrupted() || homingAbort) throw HomeEnded{};
  EndMove(timedOut, bottomHit, "bottom", "short of its bottom limit");
  st_.UpdateStatus("Resetting servo system...");
  st_.Main()["lblZeroStatus"].SetCaption("Resetting servo system...");
  const std::string er = ShortestDecimal(st_.vars.errorLimit);
  st_.SendG("AB1\r");
  st_.SendG("ER" + er + "," + er + "," + er + "\r");
  // The bottom becomes position 0; then lift off it.
  st_.SendG("DP0,0,0\r");
  complete_ = true;
  st_.SendG("PT1,1,1\r");
  st_.SendG("PA-330,-330,-330\r");
  Pause(Phase::Lift, kLiftMs);
}

bool ZeroReset::Fresh() const {
  return st_.supervisor.RecordAge <= kShownRecordAge && !st_.supervisor.NetFault &&
         !st_.supervisor.ServoCodeLost;
}

void ZeroReset::EndRun() {
  if (st_.life.Exiting()) {
    EndForExit();
    return;
  }
  try {
    BeginFinish();
  } catch (const std::exception& e) {
    Abandon(e.what());
  }
}

void ZeroReset::Abandon(const char* what) {
  // The finish is the run's way out: whatever broke in it, the run is over.
  SkipOnError([&] { st_.ReportError(std::string(what) + " in DoHome"); });
  phase_ = Phase::Idle;
  st_.sched.Enable(kJobTimer, false);
  st_.vars.AmpFaultBypass = savedBypass_;
  homeRunning = false;
  st_.port.Release(PortHolder::ZeroReset);
}

void ZeroReset::EndForExit() {
  if (!homeRunning) return;
  // What the run checks after each pause says why it ends, as it would at
  // its next step; the finish's own pauses say nothing.
  if (phase_ < Phase::FinishSettle) SkipOnError([&] { Interrupted(); });
  // The exit already sent its stop (motion aborted, brakes on, motors
  // off) and closes the links; the zero was marked unknown before it
  // moved, so there is nothing left to restore and nothing to wait for.
  st_.UpdateStatus("Zero reset cut off by the station's exit: strut zero unknown.");
  phase_ = Phase::Idle;
  limitTest_ = false;
  st_.sched.Enable(kJobTimer, false);
  st_.vars.AmpFaultBypass = savedBypass_;
  st_.manual.manualMode = false;
  homingInProgress = false;
  homeRunning = false;
  st_.port.Release(PortHolder::ZeroReset);
  st_.port.Release(PortHolder::Manual);
}

void ZeroReset::BeginFinish() {
  phase_ = Phase::FinishSettle;  // out of the run: its steps are over
  Sockets& net = st_.sockets;
  const bool shiftZero = (zeroMoved_ && !complete_) || liftCut_;
  st_.SendG("AB1\r");
  net.SendGFast("AB1\r", false);
  // After a complete run the current place, 330 counts above the bottom,
  // becomes position 0. Nothing else may move the zero.
  if (complete_ && !liftCut_) st_.SendG("DP0,0,0\r");
  for (const char* c : {"CB 1", "CB 2", "CB 3"}) st_.SendG(std::string(c) + "\r");
  if (st_.vars.MachineModel == 1) st_.SendG("CB 4\r");
  net.SendGFast("CB1;CB2;CB3;CB4\r", false);
  // The positions the controller must show once the zero it is left with
  // is set; only a record showing them proves it.
  for (int32_t& w : want_) w = 0;
  sent_ = complete_ && !liftCut_;
  if (shiftZero) {
    // Let the struts settle on their brakes and a fresh record arrive, then
    // give every strut the position it has in the frame it is to keep.
    Pause(Phase::FinishSettle, kBrakeSettleMs);
    return;
  }
  LookForShownZero();
}

void ZeroReset::AfterFinishSettle() {
  if (st_.supervisor.RecordAge <= 100 && !st_.supervisor.NetFault) {
    for (int s = 0; s < 3; ++s) want_[s] = st_.Cs().Position[kStrutAxis[s]] + offset_[s];
    st_.SendG("DP" + Three(want_) + "\r");
    sent_ = true;
  } else {
    complete_ = false;
    st_.interlocks.MarkZeroUnknown("Zero reset cut off with the controller unreachable.");
  }
  LookForShownZero();
}

void ZeroReset::LookForShownZero() {
  if (!sent_) {
    EndFinish(false);
    return;
  }
  // A record sent before the command arrived cannot pass for one after it:
  // first a moment for the command to land, then only records that came
  // after that.
  Pause(Phase::FinishLand, kLandMs);
}

void ZeroReset::StepFinish() {
  // The finish is itself the way out of the run: only the exit cuts its
  // pauses short, and the exit ends the run on its own.
  if (!Due()) return;
  try {
    switch (phase_) {
      case Phase::FinishSettle:
        AfterFinishSettle();
        return;
      case Phase::FinishLand:
      case Phase::FinishShow: {
        tries_ = phase_ == Phase::FinishLand ? 0 : tries_ + 1;
        bool all = Fresh();
        for (int s = 0; all && s < 3; ++s) {
          const int32_t d = st_.Cs().Position[kStrutAxis[s]] - want_[s];
          all = d <= kShownCounts && d >= -kShownCounts;
        }
        if (all || tries_ * kLookMs >= kShowWithinMs) {
          EndFinish(all);
        } else {
          Pause(Phase::FinishShow, kLookMs);
        }
        return;
      }
      default:
        return;
    }
  } catch (const std::exception& e) {
    Abandon(e.what());
  }
}

void ZeroReset::EndFinish(bool shown) {
  phase_ = Phase::Idle;
  st_.sched.Enable(kJobTimer, false);
  Sockets& net = st_.sockets;
  if (complete_ && !shown) {
    complete_ = false;
    st_.UpdateStatus(
        "Zero reset completed, but no record showed the new zero: strut zero "
        "unknown.");
  } else if (complete_ && liftCut_) {
    st_.UpdateStatus("Zero set 330 counts above the bottom.");
  } else if (!complete_ && sent_) {
    st_.UpdateStatus(shown ? "Zero reset not completed; previous zero restored."
                           : "Zero reset not completed; no record showed the previous zero "
                             "restored.");
  }
  // Manual mode gets the port back, and then ends.
  st_.port.Release(PortHolder::ZeroReset);
  if (st_.manual.manualMode) {
    st_.manual.LeaveManual();
  } else {
    // Manual mode already ended (a lock, say) with commands that may have
    // died on a lost link: say the rest again, and tidy what it left.
    SkipOnError([&] {
      st_.SendG("MO\r");
      net.SendGFast("MO\r", false);
      homingInProgress = false;
      st_.Main()["cmdZero"].SetCaption("Reset Zero Position");
      st_.Main()["cmdZero"].SetEnabled(false);
    });
  }
  st_.vars.AmpFaultBypass = savedBypass_;
  homeRunning = false;
  // Only a whole run vouches for a zero; one cut off leaves it unknown even
  // where the old frame came back.
  if (complete_) st_.interlocks.ConfirmZero("Strut zero set by a complete zero reset.");
  st_.interlocks.ShowStartControls();
}

}  // namespace rv
