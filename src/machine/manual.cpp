// Manual (override) mode, the emergency stop and the strut zero reset.
// The zero reset runs inside one call on the user-interface thread for up
// to a minute and a half; its waits keep pumping events, so the control
// cycle, the supervisor and the operator's clicks all run inside it.
#include "machine/manual.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "core/station.h"

namespace rv {

namespace {

constexpr uint32_t kStatusGreen = 0x00FF00;
// Left, Back, Right: the order of every three-value controller command.
constexpr int kStrutAxis[3] = {AX_LEFT, AX_BACK, AX_RIGHT};
constexpr const char* kStrutLetter[3] = {"L", "B", "R"};
constexpr const char* kStrutWord[3] = {"Left", "Back", "Right"};
// A strut at its bottom has come down at least this share of the up travel.
constexpr double kBottomShare = 0.9;
// Records come every 20 ms; two seconds without one means the link is gone
// (a loaded computer can hold them up for a second).
constexpr int64_t kHomeLinkAge = 2000;

// "Left strut did not reach its top limit" / "Left and Back struts did not
// reach their top limits".
std::string MissedLimits(const bool hit[3], const char* which) {
  std::vector<std::string> missed;
  for (int s = 0; s < 3; ++s) {
    if (!hit[s]) missed.push_back(kStrutWord[s]);
  }
  std::string names;
  for (size_t i = 0; i < missed.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == missed.size() ? " and " : ", ") + missed[i];
  }
  if (missed.size() == 1) return names + " strut did not reach its " + which + " limit";
  return names + " struts did not reach their " + which + " limits";
}

std::string Three(const int32_t v[3]) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

}  // namespace

namespace {
// Thrown inside DoHome to leave the run for its finish.
struct HomeEnded {};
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
    // The window is only open in manual mode, but a stop or a lock that
    // came since must hold its arrows too.
    if (!st_.interlocks.PermitHandDrive()) return;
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
    // Manual mode switches the struts on: not while a stop is latched or
    // anything else holds the machine.
    if (!st_.interlocks.PermitHandDrive()) return;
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
    // The same rest on the other channel: a TCP link being restored must
    // not leave the struts powered with their brakes released.
    st_.sockets.SendGFast("AB1;CB1;CB2;CB3;CB4\r", false);
    st_.sockets.SendGFast("MO\r", false);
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
  // Latched first, so nothing that runs inside the wait below (a cycle, a
  // click, a running zero reset) can start the machine again.
  st_.interlocks.LatchStop(false);
  // The power output goes first; the rest of the stop follows its relay.
  Sockets& net = st_.sockets;
  SkipOnError([&] { net.SendG("CB7\r", false); });
  SkipOnError([&] { net.SendGFast("CB7\r", false); });
  SkipOnError([&] { st_.core.WaitMs(0.25f); });
  st_.interlocks.SendStop();
  SkipOnError([&] { st_.recorder.AutoSave("stop"); });
  try {
    Form& m = st_.main();
    // The override lamp says manual mode is on; after a stop outside it the
    // advanced window must not be reachable.
    m("lblOverride", 0).SetVisible(manualMode);
    m["cmdOverride"].SetEnabled(false);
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
  if (homeRunning) return;  // the stop is still ending a zero reset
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
    if (!st_.start.DoStart()) {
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
  st_.interlocks.ConfirmZero("Seat confirmed parked by the operator; strut zero kept.");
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
    if (cs.EstopActive || homingAbort || !HomeInterrupted(nullptr).empty()) return false;
    if (up) {
      for (int s = 0; s < 3; ++s) {
        if (!cs.ReverseLimitClear[kStrutAxis[s]] && !topHit[s]) {
          st_.UpdateStatus(std::string("Hit ") + kStrutLetter[s] + " limit top.");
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

std::string Manual::HomeInterrupted(std::string* report) const {
  // In order of what the operator most needs to hear.
  std::string cause, text;
  const Verdict v = st_.interlocks.Now();
  if (v.Has(Cause::EStop) || v.Has(Cause::StopLatched)) {
    cause = "E-Stop during home; exiting.";
    text = "Emergency stop activated; homing sequence aborted.";
  } else if (v.Has(Cause::NetFault) || st_.supervisor.RecordAge > kHomeLinkAge) {
    cause = "Controller link lost during home; exiting.";
    text = "Controller link lost; homing sequence aborted.";
  } else if (st_.sm.currentState == MS_LOCK || !v.mayHandDrive) {
    cause = "Safety lock during home; exiting.";
    text = "Safety lock on; homing sequence aborted.";
  } else if (!manualMode) {
    cause = "Manual mode ended during home; exiting.";
    text = "Manual mode ended; homing sequence aborted.";
  }
  if (report != nullptr) *report = text;
  return cause;
}

void Manual::DoHome() {
  for (int s = 0; s < 3; ++s) {
    upTravel[s] = 173000;
    homingErrorLimit[s] = 3000;
  }
  if (!manualMode) return;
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
    for (int s = 0; s < 3; ++s) offset[s] += st_.cs().Position[kStrutAxis[s]];
    zeroMoved = true;
  };
  // The premise of the run checked after every wait; true = it is over.
  auto interrupted = [&] {
    std::string report;
    const std::string cause = HomeInterrupted(&report);
    if (cause.empty()) return false;
    st_.UpdateStatus(cause);
    st_.ReportError(report);
    return true;
  };
  // A move that timed out or had a strut stop on its way ends the run.
  auto endMove = [&](bool timedOut, const bool hit[3], const char* limit, const char* shortOf) {
    if (timedOut) {
      st_.ReportError(MissedLimits(hit, limit) + "; homing sequence aborted.");
    } else if (stoppedShort >= 0) {
      st_.ReportError(std::string(kStrutWord[stoppedShort]) + " strut stopped " + shortOf +
                      "; homing sequence aborted.");
    } else {
      return;
    }
    throw HomeEnded{};
  };
  try {
    Form& m = st_.main();
    m["cmdZero"].SetCaption("Abort Zero Motion");
    m["cmdOverride"].SetEnabled(false);
    st_.core.WaitMs(500);
    if (interrupted() || homingAbort) throw HomeEnded{};
    for (const char* c : {"SP10000,7000,10000", "AC500000,500000,500000",
                          "DC3800000,3800000,3800000", "AB1", "SH"}) {
      st_.SendG(std::string(c) + "\r");
    }
    rezero();
    st_.SendG("DP0,0,0\r");
    st_.SendG("PT1,1,1\r");
    st_.core.WaitMs(500);
    if (interrupted() || homingAbort) throw HomeEnded{};
    st_.SendG("PAX=-" + std::to_string(upTravel[0]) + ";PAY=-" + std::to_string(upTravel[1]) +
              ";PAZ=-" + std::to_string(upTravel[2]) + "\r");
    m["lblZeroStatus"].SetCaption("Homing in progress (up)...");
    st_.UpdateStatus("Starting up move.");
    for (bool& t : topHit) t = false;
    for (bool& a : upArmed) a = false;
    stoppedShort = -1;
    const bool upTimedOut = PauseMotion(40000, "up");
    if (interrupted()) throw HomeEnded{};
    if (homingAbort) {
      st_.UpdateStatus("Aborted Zero Motion.");
      throw HomeEnded{};
    }
    // Without all three tops there is no known place to count from.
    endMove(upTimedOut, topHit, "top", "before its top limit");
    st_.UpdateStatus("Exited up move.");
    // The top becomes position 0.
    for (const char* c :
         {"SP7000,9000,7000", "AC80000,80000,80000", "DC3800000,3800000,3800000", "AB1"}) {
      st_.SendG(std::string(c) + "\r");
    }
    rezero();
    st_.SendG("DP0,0,0\r");
    st_.SendG("PT1,1,1\r");
    st_.core.WaitMs(1000);
    if (interrupted() || homingAbort) throw HomeEnded{};
    st_.SendG("ER" + Three(homingErrorLimit) + "\r");
    st_.SendG("PAX=" + std::to_string(upTravel[0]) + ";PAY=" + std::to_string(upTravel[1]) +
              ";PAZ=" + std::to_string(upTravel[2]) + "\r");
    m["lblZeroStatus"].SetCaption("Homing in progress (down)...");
    st_.UpdateStatus("Starting down move.");
    for (bool& b : bottomHit) b = false;
    bottomArmed = false;
    stoppedShort = -1;
    const bool downTimedOut = PauseMotion(50000, "down");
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
    st_.core.WaitMs(1000);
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
        st_.ReportError(StrutName(st_.cs().EncoderFaultId) +
                        " encoder error; homing sequence aborted.");
      } else {
        st_.ReportError("Motion stop error; homing sequence aborted.");
      }
    }
  } catch (const std::exception& e) {
    // Whatever broke, the struts must not be left with released brakes.
    st_.ReportError(std::string(e.what()) + " in DoHome");
  }
  FinishHome(savedBypass, complete, liftCut, (zeroMoved && !complete) || liftCut, offset);
}

void Manual::FinishHome(bool savedBypass, bool complete, bool liftCut, bool shiftZero,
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
  if (shiftZero) {
    // Let the struts settle on their brakes and a fresh record arrive, then
    // give every strut the position it has in the frame it is to keep.
    SkipOnError([&] { st_.core.WaitMs(300); });
    if (st_.supervisor.RecordAge <= 100 && !st_.supervisor.NetFault) {
      int32_t back[3];
      for (int s = 0; s < 3; ++s) back[s] = st_.cs().Position[kStrutAxis[s]] + offset[s];
      st_.SendG("DP" + Three(back) + "\r");
      st_.UpdateStatus(complete ? "Zero set 330 counts above the bottom."
                                : "Zero reset not completed; previous zero restored.");
    } else {
      complete = false;
      st_.interlocks.MarkZeroUnknown("Zero reset cut off with the controller unreachable.");
    }
  }
  if (manualMode) {
    LeaveManual();
  } else {
    // Manual mode already ended (a lock, say) with commands that may have
    // died on a lost link: say the rest again, and tidy what it left.
    SkipOnError([&] {
      st_.SendG("MO\r");
      net.SendGFast("MO\r", false);
      homingInProgress = false;
      st_.main()["cmdZero"].SetCaption("Reset Zero Position");
      st_.main()["cmdZero"].SetEnabled(false);
    });
  }
  st_.vars.AmpFaultBypass = savedBypass;
  homeRunning = false;
  if (complete) st_.interlocks.ConfirmZero("Strut zero set by a complete zero reset.");
  st_.interlocks.ShowStartControls();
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
