// Start and servo reset: brings the controller into the station's known
// configuration and the machine into inactive idle.
#include "machine/start_reset.h"

#include <exception>

#include "station/station.h"

namespace rv {

bool StartReset::DoStart() {
  if (doStartBusy) {
    st_.UpdateStatus("doStart blocked by mutex.");
    return false;
  }
  try {
    st_.UpdateStatus("Mutex OK; into doStart.");
    doStartBusy = true;
    // A plain sleep: nothing may run in between while the controller settles.
    st_.clock.Sleep(100);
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
    st_.DoState(false, MS_IDLE);
    st_.interlocks.ApplyStartControls();
    st_.UpdateStatus("Dostart out.");
    doStartBusy = false;
    linkRecheck = true;
    return true;
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in DoStart");
    doStartBusy = false;
    return false;
  }
}

}  // namespace rv
