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
  if (doStartBusy) {
    st_.UpdateStatus("doStart blocked by mutex.");
    return false;
  }
  try {
    st_.UpdateStatus("Mutex OK; into doStart.");
    doStartBusy = true;
    forStopReset_ = forStopReset;
    // Nothing is sent while the controller settles, and nothing may start
    // (the interlocks refuse while the reset is busy); the cycle, its
    // supervision and its stops go on meanwhile.
    dueMs_ = st_.clock.NowMs() + kSettleMs;
    st_.sched.SetInterval(kJobTimer, kSettleMs);
    st_.sched.Enable(kJobTimer, true);
    return true;
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in DoStart");
    doStartBusy = false;
    return false;
  }
}

void StartReset::Step() {
  if (!doStartBusy) return;
  // The exit switched the power output off: no reset may switch it on again.
  if (st_.life.Exiting()) {
    doStartBusy = false;
    st_.sched.Enable(kJobTimer, false);
    return;
  }
  if (st_.clock.NowMs() < dueMs_) return;
  st_.sched.Enable(kJobTimer, false);
  try {
    const Vars& v = st_.vars;
    // A latched stop keeps the power output off and the torque at zero
    // until the operator resets it; the reset runs this again.
    const bool latched = st_.interlocks.stopLatched;
    if (v.powerOutputEnabled && !latched) st_.SendG("SB7\r");
    if (!latched) st_.SendG("TL*=" + ShortestDecimal(v.torqueLimit) + "\r");
    // Nine-digit soft limits, as the machine has always run with.
    st_.SendG("BL-214783648,-214783648,-214783648;\r");
    st_.SendG("FL214783647,214783647,214783647;\r");
    const std::string er = ShortestDecimal(v.errorLimit);
    st_.SendG("ER" + er + "," + er + "," + er + "\r");
    st_.SendG("ZM=0\r");
    st_.SendGFast("CFI\r");
    st_.UpdateStatus("Servo reset.");
    // Not busy from here: the idle request below is no start to refuse.
    doStartBusy = false;
    st_.DoState(false, MS_IDLE);
    st_.interlocks.ApplyStartControls();
    st_.UpdateStatus("Dostart out.");
    linkRecheck = true;
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in DoStart");
    doStartBusy = false;
    if (forStopReset_) {
      SkipOnError([&] {
        st_.interlocks.stopLatched = true;
        st_.UpdateStatus("Emergency stop reset failed; the stop stays latched.");
        st_.interlocks.ShowStartControls();
      });
    }
  }
}

}  // namespace rv
