// Manual (override) mode, the emergency stop and the strut zero reset.
// The zero reset runs inside one call on the user-interface thread for up
// to a minute and a half; its waits keep pumping events, so the control
// cycle, the supervisor and the operator's clicks all run inside it.
#include "machine/manual.h"

#include <cmath>
#include <exception>
#include <limits>

#include "core/station.h"

namespace rv {

namespace {

constexpr uint32_t kStatusGreen = 0x00FF00;
// Left, Back, Right: the order of every three-value controller command.
constexpr int kStrutAxis[3] = {AX_LEFT, AX_BACK, AX_RIGHT};
constexpr const char* kStrutLetter[3] = {"L", "B", "R"};

std::string Three(const int32_t v[3]) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

}  // namespace

Manual::Manual(Station& st) : st_(st) {
  Form& baes = st_.forms.frmBAES;
  baes["cmdBAES"].onClick = [this] {
    st_.forms.frmBAES["lblItsNotFunny"].SetCaption("Oh, that can't be good.");
    EmergencyStop();
  };

  Form& adv = st_.forms.frmAdvMan;
  // Whatever colour the window was designed with is the "not running" look.
  pmNeutralColour_ = adv["shpPMStatus"].backColor();
  for (int i = 0; i < 8; ++i) adv("lblManAllUD", i).onClick = [this, i] { MoveStruts(i); };
  adv["sldStepSize"].onChange = [this] {
    Form& a = st_.forms.frmAdvMan;
    stepSize = 11000 - a["sldStepSize"].value();
    a["lblStepSize"].SetCaption(std::to_string(stepSize));
  };
  adv["scrSpeedAdj"].onChange = [this] {
    const std::string v = std::to_string(st_.forms.frmAdvMan["scrSpeedAdj"].value());
    st_.forms.frmAdvMan["lblCurPMSpeed"].SetCaption(v);
    st_.SendG("SP*=" + v + "\r");
  };
  // Ticking the box does not return until the test ends: the click that
  // clears it runs inside the test's own event pumping and stops it.
  adv["chkPauseMotionTest"].onClick = [this] {
    Form& a = st_.forms.frmAdvMan;
    if (a["chkPauseMotionTest"].value() == 1) {
      a["shpPMStatus"].SetBackColor(kStatusGreen);
      PauseMotion(1, "test");
    } else {
      pauseTestStop = true;
      a["shpPMStatus"].SetBackColor(pmNeutralColour_);
      st_.SendG("PT1,1,1\r");
    }
  };
  adv["cmdSetRefPos"].onClick = [this] {
    for (int s = 0; s < 3; ++s) refPos[s] = st_.cs().Position[kStrutAxis[s]];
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
    const bool up = index == 0 || (index >= 2 && index <= 4);
    int32_t target[3];
    for (int s = 0; s < 3; ++s) {
      const double pos = st_.cs().Position[kStrutAxis[s]];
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
    Form& m = st_.main();
    if (st_.sm.servoActive) {
      st_.forms.frmActivate.Show(true, &m);
      st_.UpdateStatus("Denied manual; active.");
      return;
    }
    if (st_.sm.currentState == MS_LOCK) return;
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
    m["cmdAutoReact"].SetEnabled(false);
    st_.DoState(false, MS_MANUAL);
    // Torque 5.0 keeps a hand on the struts gentle; ZM marks the override
    // for the controller program.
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
    st_.SendG("TL*=" + ShortestDecimal(st_.vars.torqueLimit) + "\r");
    st_.SendG("I7=0\r");
    st_.SendG("ZM=0\r");
    manualMode = false;
    homingInProgress = false;
    Form& m = st_.main();
    m["cmdZero"].SetCaption("Reset Zero Position");
    m["cmdZero"].SetEnabled(false);
    m("lblOverride", 0).SetVisible(false);
    m["cmdOverride"].SetCaption("Enable Override Mode");
    m["cmdAutoReact"].SetEnabled(true);
    st_.DoState(false, MS_IDLE);
    manualPanelTop = 5280;
    m["lblZeroStatus"].SetCaption("Enable Override to reset zero position.");
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in LeaveManual");
  }
}

void Manual::EmergencyStop() {
  // The three commands go out whatever else fails: they are the point.
  st_.SendG("CB7\r");
  SkipOnError([&] { st_.core.WaitMs(0.25f); });
  st_.SendG("TL*=0\r");
  st_.SendG("MO\r");
  try {
    Form& m = st_.main();
    m("lblOverride", 0).SetVisible(true);
    m["cmdOverride"].SetEnabled(false);
    // Still active in MS_IDLE (the motors button, or an activation not yet
    // past its start), a plain inactive request for MS_IDLE is ignored as a
    // repeat and the next cycles would switch the motors on again.
    st_.sm.ForceInactive(MS_IDLE);
    m["cmdApply"].SetEnabled(false);
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in EmergencyStop");
  }
}

bool Manual::PauseMotion(float timeoutMs, const std::string& mode) {
  const bool up = mode == "up", down = mode == "down", test = mode == "test";
  const uint32_t start = st_.clock.TickCount();
  // The tick count at which the time-out has passed (more than timeoutMs).
  const double timeoutTicks = std::floor(static_cast<double>(timeoutMs)) + 1;
  for (;;) {
    const ControllerStatus& cs = st_.cs();
    const double now = st_.clock.NowMs();
    // Unsigned subtraction carries the wrap of the tick count.
    const uint32_t elapsed = st_.clock.TickCountAt(now) - start;
    if (!test && static_cast<double>(elapsed) > static_cast<double>(timeoutMs)) {
      st_.UpdateStatus("Exiting PauseMotion timeout.");
      return true;
    }
    if (cs.EstopActive || homingAbort) return false;
    if (up) {
      for (int s = 0; s < 3; ++s) {
        if (!cs.ReverseLimitClear[kStrutAxis[s]] && !topHit[s]) {
          st_.UpdateStatus(std::string("Hit ") + kStrutLetter[s] + " limit top.");
          topHit[s] = true;
        }
      }
    }
    if (down && bottomArmed) {
      for (int s = 0; s < 3; ++s) {
        if (cs.strutInMotion[kStrutAxis[s]] == 0 && !bottomHit[s]) {
          st_.UpdateStatus(std::string("Hit ") + kStrutLetter[s] + " limit bottom.");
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
      SkipOnError([&] { st_.forms.frmAdvMan["shpPMStatus"].SetBackColor(pmNeutralColour_); });
      st_.UpdateStatus("Exiting PauseMotion test.");
      return false;
    }
    SkipOnError([&] {
      Form& a = st_.forms.frmAdvMan;
      if (a["chkPauseMotionTest"].value() != 1 || !a.visible()) return;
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
    st_.core.Pump(test ? std::numeric_limits<double>::infinity()
                       : std::floor(now) + timeoutTicks - static_cast<double>(elapsed));
  }
}

void Manual::DoHome() {
  for (int s = 0; s < 3; ++s) {
    upTravel[s] = 173000;
    homingErrorLimit[s] = 3000;
  }
  if (!manualMode) return;
  homingEncoderError = false;
  homingAbort = false;
  homingInProgress = true;
  // The struts are driven into their stops on purpose: the position-error
  // faults that causes are expected, not news.
  const bool savedBypass = st_.vars.AmpFaultBypass;
  st_.vars.AmpFaultBypass = true;
  try {
    Form& m = st_.main();
    m["cmdZero"].SetCaption("Abort Zero Motion");
    m["cmdOverride"].SetEnabled(false);
    st_.core.WaitMs(500);
    for (const char* c : {"SP10000,7000,10000", "AC500000,500000,500000",
                          "DC3800000,3800000,3800000", "AB1", "SH", "DP0,0,0", "PT1,1,1"}) {
      st_.SendG(std::string(c) + "\r");
    }
    st_.core.WaitMs(500);
    st_.SendG("PAX=-" + std::to_string(upTravel[0]) + ";PAY=-" + std::to_string(upTravel[1]) +
              ";PAZ=-" + std::to_string(upTravel[2]) + "\r");
    m["lblZeroStatus"].SetCaption("Homing in progress (up)...");
    st_.UpdateStatus("Starting up move.");
    for (bool& t : topHit) t = false;
    // A time-out goes on as if the struts had arrived.
    PauseMotion(40000, "up");

    bool aborted = false;
    if (st_.cs().EstopActive) {
      st_.UpdateStatus("E-Stop during home; exiting.");
      st_.ReportError("Emergency stop activated; homing sequence aborted.");
      FinishHome(savedBypass);
      return;
    }
    if (homingAbort) {
      st_.UpdateStatus("Aborted Zero Motion.");
      aborted = true;
    }
    if (!aborted) {
      st_.UpdateStatus("Exited up move.");
      // The top becomes position 0.
      for (const char* c : {"SP7000,9000,7000", "AC80000,80000,80000", "DC3800000,3800000,3800000",
                            "AB1", "DP0,0,0", "PT1,1,1"}) {
        st_.SendG(std::string(c) + "\r");
      }
      st_.core.WaitMs(1000);
      st_.SendG("ER" + Three(homingErrorLimit) + "\r");
      st_.SendG("PAX=" + std::to_string(upTravel[0]) + ";PAY=" + std::to_string(upTravel[1]) +
                ";PAZ=" + std::to_string(upTravel[2]) + "\r");
      m["lblZeroStatus"].SetCaption("Homing in progress (down)...");
      st_.UpdateStatus("Starting down move.");
      for (bool& b : bottomHit) b = false;
      bottomArmed = false;
      PauseMotion(50000, "down");
      if (st_.cs().EstopActive) {
        st_.UpdateStatus("E-Stop during home; exiting.");
        st_.ReportError("Emergency stop activated; homing sequence aborted.");
        FinishHome(savedBypass);
        return;
      }
      aborted = homingAbort;
    }
    if (!aborted) {
      st_.UpdateStatus("Resetting servo system...");
      m["lblZeroStatus"].SetCaption("Resetting servo system...");
      const std::string er = ShortestDecimal(st_.vars.errorLimit);
      st_.SendG("AB1\r");
      st_.SendG("ER" + er + "," + er + "," + er + "\r");
      // The bottom becomes position 0; then lift off it.
      st_.SendG("DP0,0,0\r");
      st_.SendG("PT1,1,1\r");
      st_.SendG("PA-330,-330,-330\r");
      st_.core.WaitMs(1000);
    } else if (homingEncoderError) {
      st_.ReportError(StrutName(st_.cs().EncoderFaultId) +
                      " encoder error; homing sequence aborted.");
    } else {
      st_.ReportError("Motion stop error; homing sequence aborted.");
    }
  } catch (const std::exception& e) {
    // Whatever broke, the struts must not be left with released brakes.
    st_.ReportError(std::string(e.what()) + " in DoHome");
  }
  FinishHome(savedBypass);
}

void Manual::FinishHome(bool savedBypass) {
  // The current place becomes position 0: after a complete run that is
  // 330 counts above the bottom.
  for (const char* c : {"AB1", "DP0,0,0", "CB 1", "CB 2", "CB 3"}) st_.SendG(std::string(c) + "\r");
  if (st_.vars.MachineModel == 1) st_.SendG("CB 4\r");
  LeaveManual();
  SkipOnError([&] { st_.main()["cmdOverride"].SetEnabled(true); });
  st_.vars.AmpFaultBypass = savedBypass;
}

std::string Manual::StrutName(int32_t code) {
  switch (code) {
    case 4:
      return "Left";
    case 5:
      return "Back";
    case 6:
      return "Right";
    default:
      return "";
  }
}

}  // namespace rv
