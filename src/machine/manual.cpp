// Manual (override) mode, the emergency stop and the advanced manual window.
#include "machine/manual.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "core/error_policy.h"
#include "core/strut_order.h"
#include "station/station.h"

namespace rv {

Manual::Manual(Station& st) : st_(st) {
  Form& baes = st_.forms.frmBAES;
  baes["cmdBAES"].onClick = [this] {
    st_.forms.frmBAES["lblItsNotFunny"].SetCaption("Oh, that can't be good.");
    EmergencyStop();
  };

  Form& adv = st_.forms.frmAdvMan;
  // Whatever colour the window was designed with is the "not running" look.
  pmNeutralColour_ = adv["shpPMStatus"].BackColor();
  for (int i = 0; i < 8; ++i) adv("lblManAllUD", i).onClick = [this, i] { MoveStruts(i); };
  adv["sldStepSize"].onChange = [this] {
    Form& a = st_.forms.frmAdvMan;
    stepSize = 11000 - a["sldStepSize"].Value();
    a["lblStepSize"].SetCaption(std::to_string(stepSize));
  };
  adv["scrSpeedAdj"].onChange = [this] {
    const std::string v = std::to_string(st_.forms.frmAdvMan["scrSpeedAdj"].Value());
    st_.forms.frmAdvMan["lblCurPMSpeed"].SetCaption(v);
    st_.SendG("SP*=" + v + "\r");
  };
  // Ticking the box starts the test, which the control cycle steps until
  // the click that clears it (or a stop) ends it.
  adv["chkPauseMotionTest"].onClick = [this] {
    Form& a = st_.forms.frmAdvMan;
    if (a["chkPauseMotionTest"].Value() == 1) {
      a["shpPMStatus"].SetBackColor(kStatusGreen);
      st_.zero.StartLimitTest();
    } else {
      st_.zero.pauseTestStop = true;
      a["shpPMStatus"].SetBackColor(pmNeutralColour_);
      st_.SendG("PT1,1,1\r");
    }
  };
  adv["cmdSetRefPos"].onClick = [this] {
    for (int s = 0; s < 3; ++s) refPos[s] = st_.Cs().Position[kStrutAxis[s]];
  };
}

void Manual::MoveStruts(int index) {
  try {
    // Which struts each arrow moves (Left, Back, Right) and which way:
    // negative counts are up.
    static constexpr bool kMoves[8][3] = {
        {true, true, true},   {true, true, true},   {true, false, false}, {false, true, false},
        {false, false, true}, {true, false, false}, {false, true, false}, {false, false, true}};
    if (index < 0 || index > 7) throw RuntimeError("Invalid property value");
    // The window is only open in manual mode, but a stop or a lock that
    // came since must hold its arrows too.
    if (!st_.interlocks.PermitHandDrive()) return;
    PortClaim::ActingAs sender(st_.port, PortHolder::Manual);
    const bool up = index == 0 || (index >= 2 && index <= 4);
    int32_t target[3];
    for (int s = 0; s < 3; ++s) {
      const double pos = st_.Cs().Position[kStrutAxis[s]];
      const double step = kMoves[index][s] ? (up ? -stepSize : stepSize) : 0;
      target[s] = CLng(pos + step);
    }
    st_.SendG("PA" + Three(target) + "\r");
    const std::string gap(11, ' ');
    st_.forms.frmAdvMan["lblStrutPos"].SetCaption(std::to_string(target[0]) + gap +
                                                  std::to_string(target[1]) + gap +
                                                  std::to_string(target[2]));
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in lblManAllUD_Click");
  }
}

void Manual::EnterManual() {
  try {
    Form& m = st_.Main();
    if (st_.sm.servoActive) {
      st_.forms.frmActivate.Show(true, &m);
      st_.UpdateStatus("Denied manual; active.");
      return;
    }
    if (st_.sm.currentState == MS_LOCK) return;
    // Manual mode switches the struts on: not while a stop is latched or
    // anything else holds the machine.
    if (!st_.interlocks.PermitHandDrive()) return;
    // Manual mode ends free rotation (its box is unticked below, which puts
    // the rotation axis back under its servo), so it takes the port from it.
    st_.port.Release(PortHolder::FreeRotate);
    if (!st_.port.Claim(PortHolder::Manual)) return;
    st_.UpdateStatus("Entering manual.");
    manualPanelTop = 120;
    manualMode = true;
    // A free-running rotation axis gets its brake and servo back first.
    m["chkRAxisTest"].SetValue(0);
    m["cmdOverride"].SetCaption("Disable Override Mode");
    m["cmdZero"].SetEnabled(true);
    m("lblOverride", 0).SetVisible(true);
    m["lblZeroStatus"].SetCaption("Clear area around " + st_.vars.ModelLabel() +
                                  " && click Reset Zero Position");
    st_.interlocks.ShowStartControls();
    st_.DoState(false, MS_MANUAL);
    // Torque 5.0 keeps a hand on the struts gentle; ZM marks the override
    // for the controller program.
    PortClaim::ActingAs sender(st_.port, PortHolder::Manual);
    for (const char* c :
         {"TLX=5.0;", "TLY=5.0;", "TLZ=5.0;", "AB1;", "SH;", "DC*=2000000", "AC*=300000",
          "SP*=10000", "BL-214783648,-214783648,-214783648;", "FL214783647,214783647,214783647;",
          "PT1,1,1;", "SB1", "SB2", "SB3", "ZM=1"}) {
      st_.SendG(std::string(c) + "\r");
    }
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in EnterManual");
  }
}

void Manual::LeaveManual() {
  try {
    for (const char* c : {"AB1", "CB1", "CB2", "CB3", "CB4"}) st_.SendG(std::string(c) + "\r");
    st_.UpdateStatus("Brake On from Manual Exit");
    st_.SendG("MO\r");
    // The same rest on the other channel: a TCP link being restored must
    // not leave the struts powered with their brakes released.
    st_.sockets.SendGFast("AB1;CB1;CB2;CB3;CB4\r", false);
    st_.sockets.SendGFast("MO\r", false);
    st_.SendG("TL*=" + ShortestDecimal(st_.vars.torqueLimit) + "\r");
    st_.SendG("I7=0\r");
    st_.SendG("ZM=0\r");
    manualMode = false;
    st_.port.Release(PortHolder::Manual);
    st_.zero.homingInProgress = false;
    Form& m = st_.Main();
    m["cmdZero"].SetCaption("Reset Zero Position");
    m["cmdZero"].SetEnabled(false);
    m("lblOverride", 0).SetVisible(false);
    m["cmdOverride"].SetCaption("Enable Override Mode");
    // The advanced window drives the struts by hand: it goes with the mode.
    SkipOnError([&] { m["chkShowAdvMan"].SetValue(0); });
    // A lock already holds the machine; leaving manual mode must not undo it.
    if (st_.sm.currentState != MS_LOCK) st_.DoState(false, MS_IDLE);
    manualPanelTop = 5280;
    m["lblZeroStatus"].SetCaption("Enable Override to reset zero position.");
    st_.interlocks.ShowStartControls();
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in LeaveManual");
  }
}

void Manual::EmergencyStop() {
  // Latched first: whatever runs next (a cycle, a click, a running zero
  // reset, a pending servo reset) finds the stop and cannot start again.
  st_.interlocks.LatchStop(false);
  // The power output goes first; the rest of the stop follows its relay at
  // the next millisecond tick. A plain sleep: no cycle or click runs inside
  // the stop.
  Sockets& net = st_.sockets;
  SkipOnError([&] { net.SendG("CB7\r", false); });
  SkipOnError([&] { net.SendGFast("CB7\r", false); });
  SkipOnError([&] { st_.clock.SleepToNextTick(); });
  st_.interlocks.SendStop();
  SkipOnError([&] { st_.recorder.AutoSave("stop"); });
  try {
    Form& m = st_.Main();
    // The override lamp says manual mode is on; after a stop outside it the
    // advanced window must not be reachable.
    m("lblOverride", 0).SetVisible(manualMode);
    SkipOnError([&] { m["chkShowAdvMan"].SetValue(0); });
    // Still active in MS_IDLE (the motors button, or an activation not yet
    // past its start), a plain inactive request for MS_IDLE is ignored as a
    // repeat and the next cycles would switch the motors on again.
    if (st_.sm.currentState != MS_LOCK) st_.sm.ForceInactive(MS_IDLE);
    m["cmdApply"].SetEnabled(false);
    st_.UpdateStatus("Emergency stop latched: motors off, brakes on.");
    st_.interlocks.ShowStartControls();
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in EmergencyStop");
  }
}

void Manual::ResetStop() {
  Interlocks& il = st_.interlocks;
  if (!il.stopLatched) return;
  if (st_.zero.homeRunning) return;  // the stop is still ending a zero reset
  if (!il.MayResetStop()) {
    st_.UpdateStatus("Emergency stop input still pressed: release it before resetting the stop.");
    return;
  }
  try {
    // Manual mode powered the struts by hand; after a stop it starts over.
    if (manualMode) LeaveManual();
    il.ClearStop();
    st_.UpdateStatus("Emergency stop reset.");
    // Power output, torque limit and limits back before a start may come.
    if (!st_.start.DoStart(true)) {
      il.stopLatched = true;
      st_.UpdateStatus("Emergency stop reset failed; the stop stays latched.");
    }
  } catch (const std::exception& e) {
    il.stopLatched = true;
    st_.ReportError(std::string(e.what()) + " in ResetStop");
  }
  il.ShowStartControls();
}

void Manual::ConfirmParked() {
  if (!st_.interlocks.zeroUnknown) return;
  // The operator's word cannot outweigh the station's own last sight of a
  // lifted seat: counted from there, a start would drive into the stops.
  const std::string refused = st_.interlocks.ParkedRefusal();
  if (!refused.empty()) {
    st_.UpdateStatus(refused);
    return;
  }
  st_.interlocks.ConfirmZero("Seat confirmed parked by the operator; strut zero kept.");
}

}  // namespace rv
