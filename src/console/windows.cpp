// Every window's controls with their captions and initial values. The
// order of frmMain's controls is the search order of the remote protocol.
#include "console/forms.h"

namespace rv {

namespace {
using K = ControlKind;

Control& Lbl(Form& f, const std::string& n, const std::string& cap, int idx = -1) {
  Control& c = f.Add(K::Label, n, idx);
  c.SetCaption(cap);
  return c;
}
Control& Btn(Form& f, const std::string& n, const std::string& cap, int idx = -1) {
  Control& c = f.Add(K::CommandButton, n, idx);
  c.SetCaption(cap);
  return c;
}
Control& Chk(Form& f, const std::string& n, const std::string& cap, int idx = -1) {
  Control& c = f.Add(K::CheckBox, n, idx);
  c.SetCaption(cap);
  return c;
}
Control& Txt(Form& f, const std::string& n, const std::string& text, int idx = -1) {
  Control& c = f.Add(K::TextBox, n, idx);
  c.SetText(text);
  return c;
}
Control& Frm(Form& f, const std::string& n, const std::string& cap) {
  Control& c = f.Add(K::Frame, n);
  c.SetCaption(cap);
  return c;
}
Control& Tmr(Form& f, const std::string& n, int interval, bool enabled) {
  Control& c = f.Add(K::Timer, n);
  c.SetInterval(interval);
  c.SetEnabled(enabled);
  return c;
}
Control& Slide(Form& f, K kind, const std::string& n, int lo, int hi, int value, int small,
               int large, int ticks, int idx = -1) {
  Control& c = f.Add(kind, n, idx);
  c.SetRange(lo, hi);
  c.SetValue(value);
  c.SetSteps(small, large, ticks);
  return c;
}
Control& Menu(Form& f, const std::string& n, const std::string& cap, const std::string& parent,
              const std::string& key = "") {
  Control& c = f.Add(K::Menu, n);
  c.SetCaption(cap);
  c.SetParentMenu(parent);
  c.SetShortcut(key);
  return c;
}
// A fault indicator: a dark lit copy (0), hidden, over a grey unlit copy (1).
void Indicator(Form& f, const std::string& n, const std::string& cap) {
  Lbl(f, n, cap, 0).SetVisible(false);
  Lbl(f, n, cap, 1);
}
// A level bar: frame element 0, bar element 1.
void Bar(Form& f, const std::string& n) {
  f.Add(K::PictureBox, n, 0);
  f.Add(K::PictureBox, n, 1);
}
}  // namespace

void DeclareMainWindow(Form& f) {
  f.SetCaption("RigvaneZK7");
  // Menus.
  Menu(f, "mnuFile", "&File", "");
  Menu(f, "mnuFile1", "&New", "mnuFile").SetVisible(false);
  Menu(f, "mnuFile6", "&Exit", "mnuFile", "Ctrl+Q");
  Menu(f, "mnuAutoReactTop", "Auto React", "");
  Menu(f, "mnuAutoReact", "Auto &React", "mnuAutoReactTop", "F5");
  Menu(f, "mnuAdvanced", "Advanced", "");
  Menu(f, "mnuADebug", "Advanced &Debug", "mnuAdvanced", "F6");
  Menu(f, "mnuACuing", "Advanced &Cuing", "mnuAdvanced", "F7");
  Menu(f, "mnuHelp", "Help", "");
  Menu(f, "mnuHelp1", "&About", "mnuHelp");

  // Page switch.
  const char* pages[4] = {"Connection", "Scaling", "Debug", "Run"};
  for (int i = 0; i < 4; ++i) {
    f.Add(K::PictureBox, "swPB", i);
    Lbl(f, "sw", pages[i], i);
  }

  // Page 0: connection.
  Frm(f, "frm0", "");
  Frm(f, "fraLinkStatus", "Network and Servo System Status");
  Lbl(f, "lblGActiveT", "TCP Disconnected");
  Lbl(f, "lblGActiveU", "UDP Disconnected");
  Lbl(f, "lblGCActive", "Servo Code Off");
  Frm(f, "fraNetwork", "Network Settings");
  Lbl(f, "lblMotionPlatform", "Motion Platform:");
  Txt(f, "txtGalilIP", "255.255.255.255");
  Txt(f, "txtGalilPort", "3137");
  Lbl(f, "lblGameComputer", "Game Computer:");
  Txt(f, "txtRemoteIP", "Waiting...").SetLocked(true);
  Txt(f, "txtRemotePort", "25010");
  Lbl(f, "lblThisComputer", "This Computer:");
  Txt(f, "txtLocalIP", "").SetLocked(true);
  Lbl(f, "lblRemoteControl", "Remote Control:");
  Txt(f, "txtControlIP", "000.000.000.000");
  Txt(f, "txtControlPort", "0000");
  Lbl(f, "lblListenPort", "Remote Control Listen Port:");
  Txt(f, "txtlPort", "2007");
  Btn(f, "cmdApply", "Apply");
  Frm(f, "fraCode", "Code");
  Btn(f, "cmdErase", "Erase");
  Lbl(f, "lblEraseNote", "code from servo system");
  Btn(f, "cmdBurn", "Write");
  Lbl(f, "lblBurnNote", "code to servo system");

  // Page 1: motion scaling.
  Frm(f, "frm1", "Motion Scaling");
  Frm(f, "fraOverall", "Overall Forces");
  Slide(f, K::HScrollBar, "scrOverall", 0, 100, 25, 5, 25, 12);
  Lbl(f, "lblOverall", "25");
  Lbl(f, "lblOverallPct", "%");
  Frm(f, "fraSustained", "Sustained Forces");
  Lbl(f, "lblSustainedCap", "Sustained:");
  Slide(f, K::HScrollBar, "scrSustained", 0, 20, 1, 1, 1, 10);
  Lbl(f, "lblSustained", "1");
  Frm(f, "fraInstant", "Instant Forces");
  Lbl(f, "lblInstantCap", "Vertical:");
  Slide(f, K::HScrollBar, "scrInstant", 0, 20, 1, 1, 1, 10);
  Lbl(f, "lblInstant", "1");
  Frm(f, "fraOrientation", "Orientation");
  Lbl(f, "lblChassisCap", "Static pitch and roll:");
  Slide(f, K::HScrollBar, "scrChassis", 0, 20, 1, 1, 1, 10);
  Lbl(f, "lblChassis", "1");
  Frm(f, "fraFilters", "Filters");
  Lbl(f, "lblPFACap", "Pitch:");
  Slide(f, K::HScrollBar, "scrPFA", 1, 20, 10, 1, 1, 200);
  Lbl(f, "lblPFA", "10");
  Lbl(f, "lblRFACap", "Roll:");
  Slide(f, K::HScrollBar, "scrRFA", 1, 20, 10, 1, 1, 200);
  Lbl(f, "lblRFA", "10");
  Lbl(f, "lblZFACap", "Vertical:");
  Slide(f, K::HScrollBar, "scrZFA", 1, 20, 10, 1, 1, 200);
  Lbl(f, "lblZFA", "10");
  Lbl(f, "lblROTFACap", "Yaw:");
  Slide(f, K::HScrollBar, "scrROTFA", 1, 20, 1, 1, 1, 200);
  Lbl(f, "lblROTFA", "1");
  Lbl(f, "lblPresetCap", "Preset:");
  Control& cmb = f.Add(K::ComboBox, "cmbPresets");
  cmb.SetText("Default");
  cmb.SetToolTip("To save a preset type a name here and press save or enter");
  Btn(f, "cmdSave", "Save");
  Btn(f, "cmdDelete", "Delete");

  // Page 2: debug info.
  Frm(f, "frm2", "Debug Info");
  Txt(f, "txtStatus", "Rigvane status log\r\n").SetMultiLine(true);
  f["txtStatus"].SetLocked(true);
  Frm(f, "fraMotorBrake", "Motor and Brake Status");
  Lbl(f, "lblLStrutOn", "L");
  Lbl(f, "lblRStrutOn", "R");
  Lbl(f, "lblBStrutOn", "B");
  Lbl(f, "lblTWheelOn", "T");
  Lbl(f, "lblBrakesOn", "Brakes");
  Lbl(f, "lblTBrakeOn", "T Brake");
  Lbl(f, "lblInputFaults", "inFault:");
  Lbl(f, "lblTimerRate", "Timer Rate:");
  Lbl(f, "lblErrorCount", "erCount:");
  Lbl(f, "lblUDPReply", "UDP Reply:");
  Lbl(f, "lblTCPReply", " TCP Reply:");
  Lbl(f, "lblStateCap", "State:");
  Lbl(f, "lblState", "");
  Lbl(f, "lblLC", "0");
  Lbl(f, "lblRC", "0");
  Lbl(f, "lblBC", "0");
  Lbl(f, "lblAccel", "0");

  // Page 3: run and manual control.
  Frm(f, "frm3", "Manual Control");
  Frm(f, "fraQuickRun", "Quick Run");
  Btn(f, "cmdAutoReact", "RUN  |  STOP");
  for (int i = 0; i < 3; ++i) Lbl(f, "lblRPresets", "[preset]", i);
  f.Add(K::PictureBox, "UIpbFrameManual");
  Frm(f, "fraOverride", "Override Mode");
  Btn(f, "cmdOverride", "Enable Override Mode");
  Frm(f, "fraZero", "Strut Zero Reset");
  Btn(f, "cmdZero", "Reset Zero Position").SetEnabled(false);
  Lbl(f, "lblZeroStatus", "Enable Override to reset zero position.");
  Lbl(f, "lblLimitsDings", "");
  Frm(f, "frmUIrAxis", "R Axis");
  Chk(f, "chkRAxisTest", "Free rotate r-axis");
  Btn(f, "cmdResetRCenter", "Reset R Center");
  Lbl(f, "lblRAxisNote", "Applies to non-CR ZK7 systems only.");
  Chk(f, "chkShowAdvMan", "Show Advanced manual").SetVisible(false);

  // Status column.
  Indicator(f, "lblEstop", "E-STOP ");
  Indicator(f, "lblDoorBelt", "Door/Belt");
  Indicator(f, "lblNetFault", "Net Fault");
  Indicator(f, "lblAmp", "Amp Fault");
  Indicator(f, "lblAxisFault", "Axis Fault");
  Indicator(f, "lblRAxis", "R-Axis");
  Indicator(f, "lblOverride", "Override Enabled ");
  f("lblOverride", 0).SetToolTip("Set Zero to resume");
  Lbl(f, "lblGNameCap", "Currently Running");
  Lbl(f, "lblGName", "[ No simulation input ]");
  Frm(f, "fraRun", "Run");
  Chk(f, "chkActive", "");
  Lbl(f, "lblActive", "Active ");
  Chk(f, "chkHome", "").SetValue(1);
  f["chkHome"].SetEnabled(false);
  Lbl(f, "lblHome", "Home ");
  Chk(f, "chkReact", "").SetEnabled(false);
  Lbl(f, "lblReaction", "Motion");
  Frm(f, "fraDataIn", "Data In");
  Bar(f, "PX");
  Bar(f, "PY");
  Bar(f, "PZ");
  Frm(f, "fraPlatform", "Platform Position");
  Bar(f, "SL");
  Bar(f, "SB");
  Bar(f, "SR");
  Bar(f, "PW");
  Lbl(f, "lblTC", "0 | 0");
  Lbl(f, "lblTAxis", "R");
  Lbl(f, "lblRotationZeroCrossing", "");

  // The "Go!" group lies outside the visible area; the remote protocol
  // operates it by name.
  Frm(f, "fraGo", "Go!");
  Btn(f, "cmdMotorsToggle", "Activate Motors");
  Btn(f, "cmdHomeToggle", "Lift Platform");
  Btn(f, "cmdEnableMotionToggle", "Enable Motion");
  f.Add(K::Shape, "shpActiveLight").SetBorderColor(0x808080);
  f.Add(K::Shape, "shpLiftLight").SetBorderColor(0x808080);
  f.Add(K::Shape, "shpMotionLight").SetBorderColor(0x808080);
  Btn(f, "cmdEmergencyManualKill", "stop motion and cut power");

  Chk(f, "chkZK2DebugActive", "Debug info on (invisible)").SetVisible(false);
  f["chkZK2DebugActive"].SetEnabled(false);

  Tmr(f, "tmrGame", 20, true);
  Tmr(f, "tmrZK2Debug", 40, false);
  Tmr(f, "tmrAutoReact", 1000, false);
  Tmr(f, "tmrExit", 1, false);
  Tmr(f, "tmrGUIUpdate", 10, false);
}

void DeclareDebugWindow(Form& f) {
  f.SetCaption("Advanced Debug");
  f.SetToolWindow(true);
  Frm(f, "fraCode", "Code");
  Lbl(f, "lblCodeReply", "Reply:");
  Lbl(f, "lblCodeBytes", "Bytes:");
  Frm(f, "fraNet", "Net");
  Lbl(f, "lblUDPReply", "UDP Reply:");
  Lbl(f, "lblTCPReply", " TCP Reply:");
  Lbl(f, "lblInputFaults", "inFault:");
  Lbl(f, "lblTimerRate", "Timer Rate:");
  Lbl(f, "lblErrorCount", "erCount:");
  Frm(f, "fraTicks", "Ticks && Lims");
  Lbl(f, "lblLimits", "");
  Lbl(f, "lblGetTickCount", " Ticks.");
  Chk(f, "chkBAES", "BAES");
  Btn(f, "cmdShowRawPresets", "Show Raw Presets");
  Frm(f, "fraRawIO", "Raw I/O");
  const char* inputs[8] = {"In 1", "In 2", "In 3", "In 4", "E-Stop", "Seat button", "Rot. home",
                           "Door/Belt"};
  for (int i = 0; i < 8; ++i) {
    Lbl(f, "lblBitName", inputs[i], i);
    Lbl(f, "lblBitOn", "*", i).SetVisible(false);
  }
  Frm(f, "fraTorques", "Strut Torques");
  f.Add(K::Shape, "shpLsT");
  f.Add(K::Shape, "shpBsT");
  f.Add(K::Shape, "shpRsT");
  Lbl(f, "lblFilterOut", "");
  Lbl(f, "lblRTorques", "Raw / Max Torques:");
  Btn(f, "Command2", "Res").SetToolTip("Reset Max to 0");
  Frm(f, "fraRun", "Run");
  Chk(f, "chkDataLog", "Log Data");
  Txt(f, "txtDataLog", "").SetMultiLine(true);
  Btn(f, "Command5", "Clear Log");
  for (int i = 0; i < 4; ++i) f.Add(K::PictureBox, "pbDebugHighlight", i).SetVisible(false);
  Frm(f, "fraErrors", "Errors");
  Lbl(f, "lblGalilDebug", "Nothing yet.");
  Btn(f, "cmdClear", "Clear Errors");
  Frm(f, "fraStrutPos", "Strut Positions");
  Bar(f, "SL");
  Bar(f, "SB");
  Bar(f, "SR");
  for (int i = 0; i < 3; ++i) Lbl(f, "lblStrutPos", "0", i);
  Frm(f, "fraStrutAccel", "Strut Accel");
  Txt(f, "txtSpeedAccel", "Last sent ac/dc/sp.").SetMultiLine(true);
  Frm(f, "fraVehicle", "Random Vehicle Info");
  Lbl(f, "lblVehVel", "");
  Frm(f, "fraReactOK", "React OK");
  for (int i = 0; i < 3; ++i) {
    Lbl(f, "lblNo", "NO", i);
    Lbl(f, "lblReactOK", "YES", i);
    Lbl(f, "lblReactNotWaiting", "nothing", i);
    Lbl(f, "lblReactReadyError", "0", i);
  }
  Chk(f, "chkTorqueFake", "Torque Faker");
  for (int i = 0; i < 3; ++i) Slide(f, K::Slider, "sldFakeTorque", 0, 100, 0, 1, 5, 10, i);
  Btn(f, "cmdTorqueZero", "Torque zero");
  Btn(f, "cmdTorqueMax", "Torque max");
  Lbl(f, "lblLHomeStatus", "idle");
  Lbl(f, "lblBHomeStatus", "idle");
  Lbl(f, "lblRHomeStatus", "idle");
}

void DeclareCueingWindow(Form& f) {
  f.SetCaption("Advanced Cuing Setup");
  f.SetToolWindow(true);
  Frm(f, "fraRotation", "Platform Rotation");
  Lbl(f, "lblMaxRotSpeedCap", "Max Rotation Speed:");
  Slide(f, K::Slider, "sldMaxRotSpeedCR", 4300, 12900, 8600, 1, 5, 2150);
  Lbl(f, "lblMaxRotSpeedCR", "8600");
  Lbl(f, "lblRotMulCap", "Rotation Scaling:");
  Slide(f, K::Slider, "sldRotMulCR", 5000, 12500, 10165, 1, 5, 1030);
  Lbl(f, "lblRotMulCR", "10165");
  Chk(f, "chkUseAngularVelocity", "Use Angular Velocity");
  Chk(f, "chkIsLFS", "Live For Speed Fix");
  Chk(f, "chkInvertRot", "Invert Rotation");
  Chk(f, "chkDisableRotation", "Disable Rotation");
  Btn(f, "Command2", "Default");
  Frm(f, "fraPitch", "Platform Pitch");
  Lbl(f, "lblPitchCap", "Pitch rotation center:");
  Slide(f, K::Slider, "sldPitchCOR", 1, 75, 50, 1, 5, 10);
  Lbl(f, "lblPitch", "50");
  Btn(f, "cmdResetRotationCenter", "Default");
  Frm(f, "fraFade", "Speed Fade");
  Lbl(f, "lblSpeedFadeCap", "Full Force @ Vel:");
  Slide(f, K::Slider, "sldSpeedFade", 0, 50, 0, 1, 5, 13);
  Lbl(f, "lblSpeedFade", "0");
  Chk(f, "chkLowSpeedFade", "Fade Forces At Low Speed");
  Frm(f, "fraAccelScale", "Platform Accleration Scaling");
  Lbl(f, "lblLngCap", "Lng. Accel Scale:");
  Slide(f, K::Slider, "sldLngAccel", 0, 200, 100, 1, 5, 20);
  Lbl(f, "lblLngScale", "100");
  Lbl(f, "lblLatCap", "Lat. Accel Scale:");
  Slide(f, K::Slider, "sldLatAccel", 0, 200, 100, 1, 5, 20);
  Lbl(f, "lblLatScale", "100");
  Frm(f, "fraBoost", "Boost / Cut");
  Lbl(f, "lblAccelBoostCap", "Acceleration:");
  Slide(f, K::Slider, "sldAccelBoost", 0, 200, 100, 1, 5, 25);
  Lbl(f, "lblAccelBoost", "100");
  Lbl(f, "lblDecelBoostCap", "Deceleration:");
  Slide(f, K::Slider, "sldDecelBoost", 0, 200, 100, 1, 5, 25);
  Lbl(f, "lblDecelBoost", "100");
  Btn(f, "cmdScaleDefault", "Default");
  Frm(f, "fraServo", "Strut Servo Settings");
  Lbl(f, "lblRollServoCap", "Roll Servo Acceleration:");
  Slide(f, K::Slider, "sldRollServoAcceleration", 200, 2000, 800, 1, 5, 50);
  Lbl(f, "lblRollServo", "800");
  Lbl(f, "lblPitchServoCap", "Pitch Servo Acceleration:");
  Slide(f, K::Slider, "sldPitchServoAcceleration", 200, 2000, 800, 1, 5, 50);
  Lbl(f, "lblPitchServo", "800");
  Btn(f, "cmdResetServoAccel", "Default");
  Btn(f, "cmdOK", "OK");
}

void DeclareSmallWindows(Forms& w) {
  {
    Form& f = w.frmErrorDisp;
    f.SetCaption("Error");
    f.SetBorderless(true);
    Lbl(f, "lblHeader", "_Error__________________________");
    Txt(f, "txtErrorDesc", "").SetMultiLine(true);
    f["txtErrorDesc"].SetLocked(true);
    Btn(f, "cmdErrorDismiss", "OK");
  }
  {
    Form& f = w.frmAbout;
    f.SetCaption("Rigvane");
    Lbl(f, "lblTitle", "Rigvane");
    Lbl(f, "lblVersion", "");
    Frm(f, "fraExtensions", "Extension Info");
    Lbl(f, "lblExtensions", "");
    Btn(f, "cmdOK", "OK");
    Btn(f, "cmdSysInfo", "&System Info...").SetVisible(false);
  }
  {
    Form& f = w.frmBrakeFault;
    f.SetCaption("Brake Fault");
    Lbl(f, "lblMsg1",
        "Rigvane has detected that the servo system was deactivated at the same time the brakes "
        "were disengaged.");
    Lbl(f, "lblMsg2",
        "This is probably due to a network fault, but could also indicate a hardware problem. If "
        "this problem happens often, please contact Vantorel.");
    Btn(f, "cmdOK", "OK");
  }
  {
    Form& f = w.frmAmpFault;
    f.SetCaption("Servo Fault");
    Lbl(f, "lblMsg1",
        "Rigvane has detected that the position error on the following strut was too great to "
        "continue.");
    Lbl(f, "lblStrut", "");
    Btn(f, "cmdContinue", "Continue");
    Btn(f, "cmdExit", "Exit");
  }
  {
    Form& f = w.frmEncoderFault;
    f.SetCaption("Encoder Fault");
    Lbl(f, "lblMsg1", "Rigvane has detected that the encoder has faulted.");
    Lbl(f, "lblStrut", "");
    Btn(f, "cmdContinue", "Continue");
    Btn(f, "cmdExit", "Exit");
  }
  {
    Form& f = w.frmActivate;
    f.SetCaption("Rigvane");
    Lbl(f, "lblMsg1",
        "The simulator needs to be deactivated before you can continue. To do this, uncheck the "
        "Active box, then ensure that the belt is latched and the door is shut.");
    Btn(f, "cmdActiveOK", "OK");
  }
  {
    Form& f = w.frmAxisFault;
    f.SetCaption("Axis Fault");
    Lbl(f, "lblMsg1", "Rigvane has detected an Axis Fault.  The application must be restarted.");
    Lbl(f, "lblX", "X Strut Fault");
    Lbl(f, "lblY", "Y Strut Fault");
    Lbl(f, "lblZ", "Z Strut Fault");
    Btn(f, "cmdExit", "Exit");
  }
  {
    Form& f = w.frmAdvMan;
    f.SetCaption("Advanced Manual Control");
    f.SetToolWindow(true);
    Lbl(f, "lblAdvManTopBar",
        "Do not use anything here unless  you know what it is! You can damage your machine, your "
        "reputation, and yourself!");
    for (int i = 0; i < 8; ++i) Lbl(f, "lblManAllUD", i % 2 == 0 ? "^" : "v", i);
    Slide(f, K::Slider, "sldStepSize", 1000, 10000, 1000, 1000, 1000, 1000);
    Lbl(f, "lblStepSize", "0");
    Slide(f, K::HScrollBar, "scrSpeedAdj", 500, 10000, 500, 500, 500, 0);
    Lbl(f, "lblCurPMSpeed", "500");
    Chk(f, "chkPauseMotionTest", "PauseMotion test mode");
    f.Add(K::Shape, "shpPMStatus");
    Lbl(f, "lblAdvManLimits", "");
    Lbl(f, "lblStrutPos", "");
    Btn(f, "cmdSetRefPos", "Set ref. pos.");
    Btn(f, "cmdRetRefPos", "Ret ref. pos.").SetEnabled(false);
    Btn(f, "cmdDP", "DP0,0,0");
    Btn(f, "cmdPT", "PT1,1,1");
    Btn(f, "cmdMax", "Max");
    Btn(f, "cmdMin", "Min");
  }
  {
    Form& f = w.frmBAES;
    f.SetCaption("An emergency may occur");
    Btn(f, "cmdBAES", "BIG-ASS E-STOP BUTTON");
    Lbl(f, "lblItsNotFunny", "sometimes you just can't get to the red thing");
  }
  {
    Form& f = w.frmZeroSet;
    f.SetCaption("Reset Zero Position");
    Lbl(f, "lblMsg1",
        "In order to reset rotation zero position, the rotation axis motors have been disabled "
        "and the brake deactivated.");
    Lbl(f, "lblMsg2",
        "Slowly rotate the machine through its center position. The machine will automatically "
        "lock in place when the center position is detected.");
    Lbl(f, "lblMsg3",
        "The ZK7 must be centered before it is run. If you can't center it now, click Cancel to "
        "exit.");
    Btn(f, "cmdZeroContinue", "Continue").SetEnabled(false);
    Btn(f, "cmdZeroExit", "Cancel");
    Tmr(f, "tmrZeroHack", 10, true);
  }
  {
    Form& f = w.frmPresetDisplay;
    f.SetCaption(" React OK?");
    Lbl(f, "lblCurrent", "Current");
    Txt(f, "txtPresetList", "", 1).SetMultiLine(true);
    Lbl(f, "lblDefault", "Default");
    Txt(f, "txtPresetList", "", 0).SetMultiLine(true);
    Lbl(f, "lblNote", "This will NOT update the GUI!");
    Btn(f, "cmdUpdate", "Update");
    Btn(f, "cmdForceDefaults", "Force Defaults to Current");
    Btn(f, "cmdOK", "OK");
  }
}

Forms::Forms() {
  DeclareMainWindow(frmMain);
  DeclareDebugWindow(frmDebug);
  DeclareCueingWindow(frmACuing);
  DeclareSmallWindows(*this);
}

std::vector<Form*> Forms::All() {
  return {&frmMain,      &frmDebug,        &frmACuing,    &frmErrorDisp, &frmAbout,
          &frmBrakeFault, &frmAmpFault,    &frmEncoderFault, &frmActivate, &frmAxisFault,
          &frmAdvMan,    &frmBAES,         &frmZeroSet,   &frmPresetDisplay};
}

}  // namespace rv
