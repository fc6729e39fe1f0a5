// The operator console: what each control of the main window does when the
// operator (or the remote protocol, through the same input paths) uses it,
// plus the small information windows that belong to it.
#include "console/console.h"

#include "machine/manual.h"
#include "station/station.h"

namespace rv {

namespace {
const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}
}  // namespace

void Console::Wire() {
  Forms& w = st_.forms;
  Form& m = w.frmMain;
  w.frmErrorDisp["cmdErrorDismiss"].onClick = [this] { st_.log.DismissError(); };
  m["tmrExit"].onTimer = [this] { st_.life.DoExit(); };
  for (int i = 0; i < 4; ++i) {
    m("sw", i).onClick = [this, i] { DoSwitch(i); };
    m("swPB", i).onClick = [this, i] { DoSwitch(i); };
  }
  WireRunPanel();
  WireManualPanel();
  WireConnectionPage();
  WirePresetRow();
  WireMenus();
  WireSmallWindows();
}

void Console::DoSwitch(int index) {
  Form& m = st_.Main();
  if (index < 0 || index > 3) throw RuntimeError("Invalid property value");
  st_.config.cfg.cIndex = index;
  for (int i = 0; i < 4; ++i) {
    m("sw", i).SetEnabled(true);
    m("swPB", i).SetBackColor(0xD0D0D0);
    m("swPB", i).SetTop(1720);
  }
  m("swPB", index).SetBackColor(0xE0E0E0);
  m("swPB", index).SetTop(1680);
  const char* frames[4] = {"frm0", "frm1", "frm2", "frm3"};
  for (int i = 0; i < 4; ++i) m[frames[i]].SetVisible(i == index);
}

void Console::WireRunPanel() {
  Form& m = st_.Main();
  // The labels are the large click targets of the small Run boxes; a box
  // the state machine has disabled must not be flipped through its label.
  const char* pairs[3][2] = {
      {"lblActive", "chkActive"}, {"lblHome", "chkHome"}, {"lblReaction", "chkReact"}};
  for (auto& p : pairs) {
    Control& box = m[p[1]];
    m[p[0]].onMouseUp = [&box](int button) {
      if (button != 1 || !box.Enabled()) return;
      box.SetValue(box.Value() == 0 ? 1 : 0);
    };
  }
  // The Home box is read by the state machine each cycle; its click does nothing.
  m["chkHome"].onClick = nullptr;

  m["cmdMotorsToggle"].onClick = [this] {
    Form& f = st_.Main();
    st_.DoState(!st_.sm.servoActive, MS_IDLE);
    // The caption follows what happened: the interlocks may refuse the start.
    f["cmdMotorsToggle"].SetCaption(st_.sm.servoActive ? "Turn Off Motors" : "Turn On Motors");
    st_.interlocks.ShowStartControls();
  };
  m["cmdHomeToggle"].onClick = [this] {
    Form& f = st_.Main();
    Control& home = f["chkHome"];
    if (home.Value() == 1) {
      home.SetValue(0);
      f["cmdHomeToggle"].SetCaption("Drop to Load Pos.");
    } else {
      home.SetValue(1);
      f["cmdHomeToggle"].SetCaption("Lift to Ready Pos.");
    }
  };
  m["cmdEnableMotionToggle"].onClick = [this] {
    Form& f = st_.Main();
    Control& react = f["chkReact"];
    if (react.Value() != 0) {
      react.SetValue(0);
      f["cmdEnableMotionToggle"].SetCaption("Enable Motion");
    } else {
      react.SetValue(1);
      f["cmdEnableMotionToggle"].SetCaption("Disable Motion");
    }
  };

  // The soft press stays set for a whole second so the record parser sees it
  // in at least one pass; the button stays disabled meanwhile so a second
  // press cannot undo the first.
  auto softPress = [this] {
    Form& f = st_.Main();
    st_.Cs().SoftButtonPress = true;
    f["tmrAutoReact"].SetEnabled(true);
    st_.interlocks.ShowStartControls();
  };
  m["cmdAutoReact"].onClick = softPress;
  m["mnuAutoReact"].onClick = softPress;
  m["tmrAutoReact"].onTimer = [this] {
    Form& f = st_.Main();
    st_.Cs().SoftButtonPress = false;
    f["tmrAutoReact"].SetEnabled(false);
    st_.interlocks.ShowStartControls();
  };

  m["cmdEmergencyManualKill"].onClick = [this] { st_.manual.EmergencyStop(); };
  m["cmdResetStop"].onClick = [this] { st_.manual.ResetStop(); };
  m["cmdZeroParked"].onClick = [this] { st_.manual.ConfirmParked(); };
}

void Console::WireManualPanel() {
  Form& m = st_.Main();
  m["cmdOverride"].onClick = [this] {
    if (st_.manual.manualMode) {
      st_.manual.LeaveManual();
    } else {
      st_.manual.EnterManual();
    }
  };
  // While a zero reset runs (the cycle steps it), the same button only
  // asks that run to stop.
  m["cmdZero"].onClick = [this] {
    if (st_.zero.homingInProgress) {
      st_.zero.homingAbort = true;
    } else {
      st_.zero.DoHome();
    }
  };
  m["chkShowAdvMan"].onClick = [this] {
    Form& f = st_.Main();
    Control& box = f["chkShowAdvMan"];
    Form& adv = st_.forms.frmAdvMan;
    if (box.Value() == 1) {
      // The advanced window drives the struts directly; only offer it in
      // manual mode, and never while a stop holds the machine.
      if (f("lblOverride", 0).Visible() && st_.manual.manualMode &&
          st_.interlocks.Now().mayHandDrive) {
        adv.Show(false, &f);
      } else {
        box.SetValue(0);
      }
      return;
    }
    adv.Hide();
    if (adv["shpPMStatus"].BackColor() == kStatusGreen) st_.zero.pauseTestStop = true;
  };
  // Closed by its frame, the window ends its limit test as clearing the box does.
  st_.forms.frmAdvMan.onUnload = [this] {
    Control& box = st_.Main()["chkShowAdvMan"];
    if (box.Value() != 0) {
      box.SetValue(0);
    } else if (st_.forms.frmAdvMan["shpPMStatus"].BackColor() == kStatusGreen) {
      st_.zero.pauseTestStop = true;
    }
  };
  // Free rotation releases the rotation brake with its motor off, so a
  // person can turn the platform by hand: never while anything holds the
  // machine. The brake goes back on when it ends; the motor comes back
  // only where manual mode had it on, since at rest every motor is off.
  m["chkRAxisTest"].onClick = [this] {
    Control& box = st_.Main()["chkRAxisTest"];
    if (box.Value() == 1) {
      // In manual mode free rotation takes the port from it and gives it
      // back when the box is cleared.
      if (!st_.interlocks.PermitFreeRotate() ||
          !st_.port.Claim(PortHolder::FreeRotate, PortHolder::Manual)) {
        box.SetValue(0);
        return;
      }
      PortClaim::ActingAs sender(st_.port, PortHolder::FreeRotate);
      st_.SendG("SB4\r");
      st_.SendG("MOD\r");
    } else {
      st_.port.Release(PortHolder::FreeRotate);
      st_.SendG("CB4\r");
      // Back to manual mode's own hand on the rotation axis, when the port
      // went back to it (a box refused during a zero reset never took it).
      PortClaim::ActingAs sender(st_.port, PortHolder::Manual);
      if (st_.manual.manualMode && st_.port.Holds(PortHolder::Manual)) st_.SendG("SHD\r");
    }
  };
}

void Console::WireConnectionPage() {
  Form& m = st_.Main();
  // Only DoApply resets the mark, so typing a field back to its old value
  // still shows the edit as unapplied.
  for (const char* n : {"txtGalilIP", "txtGalilPort", "txtControlIP", "txtControlPort",
                        "txtRemotePort", "txtlPort"}) {
    m[n].onChange = [this] { st_.Main()["cmdApply"].SetCaption("Apply *"); };
  }
  for (int i = 0; i < kTelemetrySources; ++i) {
    for (const char* n : {"txtTelPort", "txtTelGame"}) {
      m(n, i).onChange = [this] { st_.Main()["cmdApply"].SetCaption("Apply *"); };
    }
    m("cmbTelFormat", i).onClick = [this] { st_.Main()["cmdApply"].SetCaption("Apply *"); };
    m("chkTelOn", i).onClick = [this] { st_.Main()["cmdApply"].SetCaption("Apply *"); };
  }
  m["cmdApply"].onClick = [this] { st_.life.DoApply(); };
  // The supervisor pass right away locks the window before the long
  // download starts, so nothing can be clicked in the middle of it.
  m["cmdBurn"].onClick = [this] {
    st_.supervisor.BurnHoldoff = 200;
    st_.supervisor.Supervise();
    st_.servoCode.DoCode();
  };
  m["cmdErase"].onClick = [this] {
    st_.supervisor.BurnHoldoff = 200;
    st_.supervisor.Supervise();
    st_.servoCode.CodeClear();
  };
}

void Console::WirePresetRow() {
  Form& m = st_.Main();
  m["cmdSave"].onClick = [this] { st_.presets.SavePreset(st_.Main()["cmbPresets"].Text()); };
  m["cmbPresets"].onKeyPress = [this](char key) {
    if (key == 13) st_.presets.SavePreset(st_.Main()["cmbPresets"].Text());
  };
  m["cmdDelete"].onClick = [this] { st_.presets.DeletePreset(st_.Main()["cmbPresets"].Text()); };
}

void Console::WireMenus() {
  Form& m = st_.Main();
  m["mnuADebug"].onClick = [this] { st_.forms.frmDebug.Show(false, &st_.Main()); };
  m["mnuACuing"].onClick = [this] { st_.forms.frmACuing.Show(false, &st_.Main()); };
  m["mnuHelp1"].onClick = [this] { st_.forms.frmAbout.Show(true, &st_.Main()); };
  m["mnuFile1"].onClick = [this] {
    Form& f = st_.Main();
    f.SetCaption(std::string(kProductName) + st_.vars.ModelLabel() + " - Default");
    st_.life.VarsInit();
    for (const char* n : {"scrOverall", "scrInstant", "scrSustained", "scrChassis"})
      f[n].SetValue(5);
  };
}

void Console::WireSmallWindows() {
  Forms& w = st_.forms;

  Form& about = w.frmAbout;
  about.onLoad = [this] {
    Form& a = st_.forms.frmAbout;
    const Vars& v = st_.vars;
    a.SetCaption(kProductName);
    a["lblVersion"].SetCaption("Version " + std::to_string(kVersionMajor) + "." +
                               std::to_string(kVersionMinor) + "." +
                               std::to_string(kVersionRevision));
    const std::string lines[8] = {
        "Machine Type: " + v.ModelLabel(),
        std::string("Constant Rotation: ") + TrueFalse(v.constantRotation),
        std::string("Series 1: ") + TrueFalse(v.series1),
        std::string("Door/Belt Fault Bypass: ") + TrueFalse(v.DoorBeltBypass),
        std::string("E-Stop Fault Bypass: ") + TrueFalse(v.EstopBypass),
        std::string("Amp Fault Bypass: ") + TrueFalse(v.AmpFaultBypass),
        std::string("Servo Fault Bypass: ") + TrueFalse(v.ServoFaultBypass),
        std::string("Net Fault Bypass: ") + TrueFalse(v.NetFaultBypass),
    };
    std::string text;
    for (int i = 0; i < 8; ++i) text += (i > 0 ? "\r\n" : "") + lines[i];
    a["lblExtensions"].SetCaption(text);
  };
  // Unloading lets the next opening read the switches afresh.
  about["cmdOK"].onClick = [this] { st_.forms.frmAbout.Unload(); };

  w.frmActivate["cmdActiveOK"].onClick = [this] { st_.forms.frmActivate.Unload(); };

  Form& zs = w.frmZeroSet;
  zs["tmrZeroHack"].onTimer = [this] {
    Vars& v = st_.vars;
    Control& cont = st_.forms.frmZeroSet["cmdZeroContinue"];
    if (!v.rotationZeroDone) {
      if (v.rotationZeroBypass) {
        v.rotationZeroDone = true;
        cont.SetEnabled(true);
      } else {
        cont.SetEnabled(false);
      }
      return;
    }
    cont.SetEnabled(true);
  };
  zs["cmdZeroContinue"].onClick = [this] {
    if (!st_.vars.rotationZeroDone) return;
    Form& z = st_.forms.frmZeroSet;
    z["tmrZeroHack"].SetEnabled(false);
    st_.Main()("lblRAxis", 0).SetVisible(false);
    st_.Main().SetEnabled(true);
    z.Unload();
  };
  zs["cmdZeroExit"].onClick = [this] {
    st_.forms.frmZeroSet.Unload();
    st_.life.CloseMainWindow();
  };
  // Nothing on this station opens it, but a window with an "Exit" that does
  // nothing would strand whoever sees it.
  w.frmAxisFault["cmdExit"].onClick = [this] {
    st_.forms.frmAxisFault.Unload();
    st_.life.CloseMainWindow();
  };
}

}  // namespace rv
