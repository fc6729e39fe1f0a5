// The strut zero reset and its limit-watching wait. The reset runs inside
// one call on the user-interface thread for up to a minute and a half; its
// waits keep pumping events, so the control cycle, the supervisor and the
// operator's clicks all run inside it.
#include "machine/zero_reset.h"

#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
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
// wait is its answer.
constexpr float kLandMs = 150;
// How long a record may take to show a mark or a zero.
constexpr int kShowWithinMs = 1000;
// A position set by "DP" shows within this (the struts settle on their
// brakes); the run's own steps differ by 330 at least.
constexpr int32_t kShownCounts = 150;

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

// Thrown inside DoHome to leave the run for its finish.
struct HomeEnded {};

}  // namespace

bool ZeroReset::PauseMotion(float timeoutMs, const std::string& mode) {
  const bool up = mode == "up", down = mode == "down", test = mode == "test";
  const uint32_t start = st_.clock.TickCount();
  // The tick count at which the time-out has passed (more than timeoutMs).
  const double timeoutTicks = std::floor(static_cast<double>(timeoutMs)) + 1;
  for (;;) {
    const ControllerStatus& cs = st_.Cs();
    const double now = st_.clock.NowMs();
    // Unsigned subtraction carries the wrap of the tick count.
    const uint32_t elapsed = st_.clock.TickCountAt(now) - start;
    if (!test && static_cast<double>(elapsed) > static_cast<double>(timeoutMs)) {
      st_.UpdateStatus("Exiting PauseMotion timeout.");
      return true;
    }
    if (cs.EstopActive || homingAbort || !HomeInterrupted(nullptr).empty()) return false;
    if (up) {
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
          return false;
        }
      }
    }
    if (down && bottomArmed) {
      for (int s = 0; s < 3; ++s) {
        if (cs.strutInMotion[kStrutAxis[s]] == 0 && !bottomHit[s]) {
          // Standing still is the bottom only near the far end of the
          // stroke: a strut stopped on its way (jammed, say) is not there.
          if (cs.Position[kStrutAxis[s]] < kBottomShare * upTravel[s]) {
            stoppedShort = s;
            return false;
          }
          st_.UpdateStatus(std::string("Hit ") + StrutWord(s)[0] + " limit bottom.");
          bottomHit[s] = true;
        }
      }
    }
    // A strut still standing when the down move starts is not at the
    // bottom yet: only after all three were seen moving does stillness count.
    if (down && cs.strutInMotion[0] > 0 && cs.strutInMotion[1] > 0 && cs.strutInMotion[2] > 0) {
      bottomArmed = true;
    }
    if (up && topHit[0] && topHit[1] && topHit[2]) {
      st_.UpdateStatus("All reverse limits trig.");
      bottomArmed = false;
      return false;
    }
    if (down && bottomHit[0] && bottomHit[1] && bottomHit[2]) {
      st_.UpdateStatus("All forward limits trig.");
      return false;
    }
    if (pauseTestStop) {
      pauseTestStop = false;
      SkipOnError(
          [&] { st_.forms.frmAdvMan["shpPMStatus"].SetBackColor(st_.manual.PmNeutralColour()); });
      st_.UpdateStatus("Exiting PauseMotion test.");
      return false;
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
    // Everything above changes only through events and cycles: sleep
    // until the next one (or the time-out) rather than looking again.
    st_.cycle.Pump(test ? std::numeric_limits<double>::infinity()
                        : std::floor(now) + timeoutTicks - static_cast<double>(elapsed));
  }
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
  homeRunning = true;
  homingEncoderError = false;
  homingAbort = false;
  homingInProgress = true;
  // The struts are driven into their stops on purpose: the position-error
  // faults that causes are expected, not news.
  const bool savedBypass = st_.vars.AmpFaultBypass;
  st_.vars.AmpFaultBypass = true;
  // Old position minus current position per strut: every "DP0,0,0" of the
  // run shifts the frame, and a run that does not complete shifts it back.
  int32_t offset[3] = {0, 0, 0};
  bool zeroMoved = false, complete = false, liftCut = false;
  auto rezero = [&] {
    for (int s = 0; s < 3; ++s) offset[s] += st_.Cs().Position[kStrutAxis[s]];
    zeroMoved = true;
  };
  // The premise of the run checked after every wait; true = it is over.
  auto interrupted = [&] {
    std::string report;
    const std::string cause = HomeInterrupted(&report);
    if (cause.empty()) return false;
    st_.UpdateStatus(cause);
    if (!report.empty()) st_.ReportError(report);
    return true;
  };
  // A move that timed out or had a strut stop on its way ends the run.
  auto endMove = [&](bool timedOut, const bool hit[3], const char* limit, const char* shortOf) {
    if (timedOut) {
      st_.ReportError(MissedLimits(hit, limit) + "; homing sequence aborted.");
    } else if (stoppedShort >= 0) {
      st_.ReportError(std::string(StrutWord(stoppedShort)) + " strut stopped " + shortOf +
                      "; homing sequence aborted.");
    } else {
      return;
    }
    throw HomeEnded{};
  };
  // Either move: its speeds, a new frame from where the struts stand, a
  // settle, then the whole travel (up is negative) and the wait for the
  // switches. True when the wait timed out.
  auto move = [&](bool down, std::initializer_list<const char*> setup, float settleMs,
                  float timeoutMs) {
    for (const char* c : setup) st_.SendG(std::string(c) + "\r");
    rezero();
    st_.SendG("DP0,0,0\r");
    st_.SendG("PT1,1,1\r");
    st_.cycle.WaitMs(settleMs);
    if (interrupted() || homingAbort) throw HomeEnded{};
    if (down) st_.SendG("ER" + Three(homingErrorLimit) + "\r");
    const std::string sign = down ? "" : "-";
    st_.SendG("PAX=" + sign + std::to_string(upTravel[0]) + ";PAY=" + sign +
              std::to_string(upTravel[1]) + ";PAZ=" + sign + std::to_string(upTravel[2]) + "\r");
    const std::string way = down ? "down" : "up";
    st_.Main()["lblZeroStatus"].SetCaption("Homing in progress (" + way + ")...");
    st_.UpdateStatus("Starting " + way + " move.");
    if (down) {
      for (bool& b : bottomHit) b = false;
      bottomArmed = false;
    } else {
      for (bool& t : topHit) t = false;
      for (bool& a : upArmed) a = false;
    }
    stoppedShort = -1;
    return PauseMotion(timeoutMs, way);
  };
  try {
    Form& m = st_.Main();
    m["cmdZero"].SetCaption("Abort Zero Motion");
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
    st_.cycle.WaitMs(500);
    if (interrupted() || homingAbort) throw HomeEnded{};
    if (!ControllerForgotZero()) {
      if (interrupted() || homingAbort) throw HomeEnded{};
      st_.ReportError(
          "The controller does not show the zero-unknown mark; homing sequence "
          "aborted.");
      throw HomeEnded{};
    }
    const bool upTimedOut = move(
        false,
        {"SP10000,7000,10000", "AC500000,500000,500000", "DC3800000,3800000,3800000", "AB1", "SH"},
        500, 40000);
    if (interrupted()) throw HomeEnded{};
    if (homingAbort) {
      st_.UpdateStatus("Aborted Zero Motion.");
      throw HomeEnded{};
    }
    // Without all three tops there is no known place to count from.
    endMove(upTimedOut, topHit, "top", "before its top limit");
    st_.UpdateStatus("Exited up move.");
    // The top becomes position 0.
    const bool downTimedOut =
        move(true, {"SP7000,9000,7000", "AC80000,80000,80000", "DC3800000,3800000,3800000", "AB1"},
             1000, 50000);
    if (interrupted() || homingAbort) throw HomeEnded{};
    endMove(downTimedOut, bottomHit, "bottom", "short of its bottom limit");
    st_.UpdateStatus("Resetting servo system...");
    m["lblZeroStatus"].SetCaption("Resetting servo system...");
    const std::string er = ShortestDecimal(st_.vars.errorLimit);
    st_.SendG("AB1\r");
    st_.SendG("ER" + er + "," + er + "," + er + "\r");
    // The bottom becomes position 0; then lift off it.
    st_.SendG("DP0,0,0\r");
    complete = true;
    st_.SendG("PT1,1,1\r");
    st_.SendG("PA-330,-330,-330\r");
    st_.cycle.WaitMs(1000);
    // Cut off during the lift off the bottom: the place 330 counts above
    // the bottom still becomes 0, wherever the lift stopped.
    if (interrupted()) {
      liftCut = true;
      for (int32_t& o : offset) o = 330;
    }
  } catch (const HomeEnded&) {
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
    // Whatever broke, the struts must not be left with released brakes.
    st_.ReportError(std::string(e.what()) + " in DoHome");
  }
  if (st_.life.Exiting()) {
    EndForExit(savedBypass);
    return;
  }
  FinishHome(savedBypass, complete, liftCut, (zeroMoved && !complete) || liftCut, offset);
}

bool ZeroReset::Fresh() const {
  return st_.supervisor.RecordAge <= kShownRecordAge && !st_.supervisor.NetFault &&
         !st_.supervisor.ServoCodeLost;
}

bool ZeroReset::ControllerForgotZero() {
  const ControllerStatus& cs = st_.Cs();
  for (int tries = 0;; ++tries) {
    if (Fresh() && cs.ZeroMarkReported && cs.ZeroMark != kZeroMarkValue) return true;
    if (tries * 20 >= kShowWithinMs || !HomeInterrupted(nullptr).empty() || homingAbort) {
      return false;
    }
    st_.cycle.WaitMs(20);
  }
}

bool ZeroReset::RecordShows(const int32_t want[3]) {
  // A record sent before the command arrived cannot pass for one after it:
  // first a moment for the command to land, then only records that came
  // after that.
  SkipOnError([&] { st_.cycle.WaitMs(kLandMs); });
  for (int tries = 0;; ++tries) {
    if (st_.life.Exiting()) return false;
    if (Fresh()) {
      bool all = true;
      for (int s = 0; s < 3; ++s) {
        const int32_t d = st_.Cs().Position[kStrutAxis[s]] - want[s];
        all = all && d <= kShownCounts && d >= -kShownCounts;
      }
      if (all) return true;
    }
    if (tries * 20 >= kShowWithinMs) return false;
    SkipOnError([&] { st_.cycle.WaitMs(20); });
  }
}

void ZeroReset::EndForExit(bool savedBypass) {
  // The exit already sent its stop (motion aborted, brakes on, motors
  // off) and closed the links; the zero was marked unknown before it
  // moved, so there is nothing left to restore and nothing to wait for.
  st_.UpdateStatus("Zero reset cut off by the station's exit: strut zero unknown.");
  st_.vars.AmpFaultBypass = savedBypass;
  st_.manual.manualMode = false;
  homingInProgress = false;
  homeRunning = false;
}

void ZeroReset::FinishHome(bool savedBypass, bool complete, bool liftCut, bool shiftZero,
                           const int32_t offset[3]) {
  Sockets& net = st_.sockets;
  st_.SendG("AB1\r");
  net.SendGFast("AB1\r", false);
  // After a complete run the current place, 330 counts above the bottom,
  // becomes position 0. Nothing else may move the zero.
  if (complete && !liftCut) st_.SendG("DP0,0,0\r");
  for (const char* c : {"CB 1", "CB 2", "CB 3"}) st_.SendG(std::string(c) + "\r");
  if (st_.vars.MachineModel == 1) st_.SendG("CB 4\r");
  net.SendGFast("CB1;CB2;CB3;CB4\r", false);
  // The positions the controller must show once the zero it is left with
  // is set; only a record showing them proves it.
  int32_t want[3] = {0, 0, 0};
  bool sent = complete && !liftCut;
  if (shiftZero) {
    // Let the struts settle on their brakes and a fresh record arrive, then
    // give every strut the position it has in the frame it is to keep.
    SkipOnError([&] { st_.cycle.WaitMs(300); });
    if (st_.life.Exiting()) {
      EndForExit(savedBypass);
      return;
    }
    if (st_.supervisor.RecordAge <= 100 && !st_.supervisor.NetFault) {
      for (int s = 0; s < 3; ++s) want[s] = st_.Cs().Position[kStrutAxis[s]] + offset[s];
      st_.SendG("DP" + Three(want) + "\r");
      sent = true;
    } else {
      complete = false;
      st_.interlocks.MarkZeroUnknown("Zero reset cut off with the controller unreachable.");
    }
  }
  const bool shown = sent && RecordShows(want);
  if (st_.life.Exiting()) {
    EndForExit(savedBypass);
    return;
  }
  if (complete && !shown) {
    complete = false;
    st_.UpdateStatus(
        "Zero reset completed, but no record showed the new zero: strut zero "
        "unknown.");
  } else if (complete && liftCut) {
    st_.UpdateStatus("Zero set 330 counts above the bottom.");
  } else if (!complete && sent) {
    st_.UpdateStatus(shown ? "Zero reset not completed; previous zero restored."
                           : "Zero reset not completed; no record showed the previous zero "
                             "restored.");
  }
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
  st_.vars.AmpFaultBypass = savedBypass;
  homeRunning = false;
  // Only a whole run vouches for a zero; one cut off leaves it unknown even
  // where the old frame came back.
  if (complete) st_.interlocks.ConfirmZero("Strut zero set by a complete zero reset.");
  st_.interlocks.ShowStartControls();
}

}  // namespace rv
