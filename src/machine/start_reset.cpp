// Start and servo reset: brings the controller into the station's known
// configuration and the machine into inactive idle.
#include "machine/start_reset.h"

#include <exception>

#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

namespace {
// The controller's moment to settle before the reset's commands.
constexpr double kSettleMs = 100;
}  // namespace

bool StartReset::DoStart(bool forStopReset) {
  if (doStartBusy && forStopReset) {
    // A stop reset while a reset still settles rides on that reset: none of
    // its commands is out yet, and it asks the verdict for the power output
    // as they go. Turned away, the operator would find the stop latched
    // again for a reset that was about to run anyway. The settling starts
    // over, so the controller has its full moment after the stop too.
    forStopReset_ = true;
    Settle();
    linkRecheck = true;  // as a reset of its own re-announces the links
    return true;
  }
  if (doStartBusy) {
    st_.UpdateStatus("doStart blocked by mutex.");
    return false;
  }
  try {
    st_.UpdateStatus("Mutex OK; into doStart.");
    doStartBusy = true;
    forStopReset_ = forStopReset;
    st_.interlocks.ShowStartControls();
    // Nothing is sent while the controller settles, and nothing may start
    // (the interlocks refuse while the reset is busy); the cycle, its
    // supervision and its stops go on meanwhile.
    Settle();
    // Asked for now, as when the reset was one call: the next pass
    // re-announces the links after a start-up or a stop reset, while the
    // supervisor's own reset at a link's return ends it in the same pass
    // (a re-announcement later would say "Got TCP connection." for a link
    // that may be gone again).
    linkRecheck = true;
    return true;
  } catch (const std::exception& e) {
    doStartBusy = false;
    st_.ReportError(std::string(e.what()) + " in DoStart");
    return false;
  }
}

void StartReset::Settle() {
  dueMs_ = st_.clock.NowMs() + kSettleMs;
  st_.sched.SetInterval(kJobTimer, kSettleMs);
  st_.sched.Enable(kJobTimer, true);
}

void StartReset::EndForExit() {
  if (!doStartBusy) return;
  doStartBusy = false;
  st_.sched.Enable(kJobTimer, false);
}

void StartReset::Step() {
  if (!doStartBusy) return;
  if (st_.life.Exiting()) {
    EndForExit();
    return;
  }
  if (st_.clock.NowMs() < dueMs_) return;
  // A write of the controller program owns the port and would hold the
  // commands back: they go out once it is over.
  if (st_.servoCode.Running()) return;
  st_.sched.Enable(kJobTimer, false);
  try {
    SendReset();
  } catch (const std::exception& e) {
    doStartBusy = false;
    // Power output and torque may be back while the rest is not: a stop
    // being reset stays latched.
    if (forStopReset_) st_.interlocks.stopLatched = true;
    st_.ReportError(std::string(e.what()) + " in DoStart");
    if (forStopReset_) {
      SkipOnError([&] {
        st_.UpdateStatus("Emergency stop reset failed; the stop stays latched.");
        st_.interlocks.ShowStartControls();
      });
    }
  }
}

void StartReset::SendReset() {
  const Vars& v = st_.vars;
  // Asked as the commands go: a stop latched while the controller settled
  // keeps the power output off and the torque at zero until the operator
  // resets it; the reset runs this again.
  const bool mayPower = st_.interlocks.Now().mayPowerOutput;
  if (v.powerOutputEnabled && mayPower) st_.SendG("SB7\r");
  if (mayPower) st_.SendG("TL*=" + ShortestDecimal(v.torqueLimit) + "\r");
  // Nine-digit soft limits, as the machine has always run with.
  st_.SendG("BL-214783648,-214783648,-214783648;\r");
  st_.SendG("FL214783647,214783647,214783647;\r");
  const std::string er = ShortestDecimal(v.errorLimit);
  st_.SendG("ER" + er + "," + er + "," + er + "\r");
  st_.SendG("ZM=0\r");
  st_.SendGFast("CFI\r");
  st_.UpdateStatus("Servo reset.");
  // Idle, also out of a lock that waited for the reset to end; but a lock
  // whose cause holds now (one that came while the controller settled, or
  // the links not yet seen after start-up) stays, the supervisor's to lift.
  if (st_.sm.currentState != MS_LOCK || !st_.interlocks.Now().lock) {
    st_.DoState(false, MS_IDLE);
  }
  doStartBusy = false;
  st_.interlocks.ApplyStartControls();
  st_.UpdateStatus("Dostart out.");
}

}  // namespace rv
