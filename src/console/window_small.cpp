// The small windows, each declared and laid out in one place: the fault
// and error messages, the zero set, about, the advanced manual panel, the
// big stop and the preset display.
#include "console/forms.h"
#include "console/window_kit.h"

namespace rv {

using namespace window_kit;

namespace {

// Message windows: wrapped texts down the left, buttons bottom right.

void ErrorWindow(Form& f) {
  // The window is borderless and shows its own header in red.
  f.SetCaption("Error");
  f.SetBorderless(true);
  Lbl(f, "lblHeader", "_Error__________________________");
  Txt(f, "txtErrorDesc", "").SetMultiLine(true);
  f["txtErrorDesc"].SetLocked(true);
  Btn(f, "cmdErrorDismiss", "OK");

  // The description box ends at 510 + 1560 = 2070, and the button row starts at 2190. In every
  // Buttons call in this file, the last number equals the window's width.
  f.SetSize(5400, 2760);
  f.SetBackColor(0xF4F4F4);
  Heading(At(f, "lblHeader", "", 120, 90, 5160, 360), 16).SetForeColor(0xB00000);
  At(f, "txtErrorDesc", "", 120, 510, 5160, 1560);
  Buttons(f, {"cmdErrorDismiss"}, 2190, 5400);
}

void AboutWindow(Form& f) {
  f.SetCaption("Rigvane");
  Lbl(f, "lblTitle", "Rigvane");
  Lbl(f, "lblVersion", "");
  Frm(f, "fraExtensions", "Extension Info");
  Lbl(f, "lblExtensions", "");
  Btn(f, "cmdOK", "OK");
  Btn(f, "cmdSysInfo", "&System Info...").SetVisible(false);

  f.SetSize(5400, 4260);
  Heading(At(f, "lblTitle", "", 240, 120, 4920, 660), 30);
  At(f, "lblVersion", "", 240, 780, 4920, 300);
  Heading(At(f, "fraExtensions", "", 240, 1200, 4920, 2280), 12);
  At(f, "lblExtensions", "fraExtensions", 120, 300, 4680, 1860);
  // System Info is hidden yet still passed to Buttons ahead of OK, so it takes part in the button
  // row's placement.
  Buttons(f, {"cmdSysInfo", "cmdOK"}, 3660, 5400);
}

// The time a fault window says it was raised at, in grey under its text.
void When(Form& f) {
  // Each window that calls this gets its own lblWhen; each of those windows places the label
  // itself.
  Lbl(f, "lblWhen", "").SetForeColor(0x606060);
}

void BrakeFaultWindow(Form& f) {
  f.SetCaption("Brake Fault");
  Lbl(f, "lblMsg1",
      "Rigvane has detected that the servo system was deactivated at the same time the brakes "
      "were disengaged.");
  Lbl(f, "lblMsg2",
      "This is probably due to a network fault, but could also indicate a hardware problem. If "
      "this problem happens often, please contact Vantorel.");
  Btn(f, "cmdOK", "OK");
  When(f);

  f.SetSize(6000, 2940);
  At(f, "lblMsg1", "", 240, 240, 5520, 660);
  At(f, "lblMsg2", "", 240, 1020, 5520, 900);
  Buttons(f, {"cmdOK"}, 2280, 6000);
  // The time label at 2340 shares the bottom band with the OK row, which starts at 2280.
  At(f, "lblWhen", "", 240, 2340, 3960, 300);
}

// A strut's servo or encoder fault: the message, the strut, continue or exit.
void StrutFaultWindow(Form& f, const char* caption, const char* message) {
  // The time comes first in these two windows' search order.
  When(f);
  // Caption and message come from the caller, so the servo and encoder fault windows share this
  // one layout; lblStrut starts empty.
  f.SetCaption(caption);
  Lbl(f, "lblMsg1", message);
  Lbl(f, "lblStrut", "");
  Btn(f, "cmdContinue", "Continue");
  Btn(f, "cmdExit", "Exit");

  f.SetSize(6000, 2400);
  At(f, "lblMsg1", "", 240, 240, 5520, 660);
  Value(At(f, "lblStrut", "", 240, 1020, 5520, 330), 9, true);
  Buttons(f, {"cmdContinue", "cmdExit"}, 1740, 6000);
  At(f, "lblWhen", "", 240, 1800, 3000, 300);
}

void ActivateWindow(Form& f) {
  f.SetCaption("Rigvane");
  Lbl(f, "lblMsg1",
      "The simulator needs to be deactivated before you can continue. To do this, uncheck the "
      "Active box, then ensure that the belt is latched and the door is shut.");
  Btn(f, "cmdActiveOK", "OK");

  f.SetSize(6000, 2160);
  At(f, "lblMsg1", "", 240, 240, 5520, 900);
  Buttons(f, {"cmdActiveOK"}, 1500, 6000);
}

void AxisFaultWindow(Form& f) {
  f.SetCaption("Axis Fault");
  Lbl(f, "lblMsg1", "Rigvane has detected an Axis Fault.  The application must be restarted.");
  Lbl(f, "lblX", "X Strut Fault");
  Lbl(f, "lblY", "Y Strut Fault");
  Lbl(f, "lblZ", "Z Strut Fault");
  Btn(f, "cmdExit", "Exit");

  f.SetSize(6000, 2700);
  At(f, "lblMsg1", "", 240, 240, 5520, 480);
  At(f, "lblX", "", 240, 840, 5520, 300);
  At(f, "lblY", "", 240, 1140, 5520, 300);
  At(f, "lblZ", "", 240, 1440, 5520, 300);
  Buttons(f, {"cmdExit"}, 2040, 6000);
}

void AdvancedManualWindow(Form& f) {
  f.SetCaption("Advanced Manual Control");
  f.SetToolWindow(true);
  Lbl(f, "lblAdvManTopBar",
      "Do not use anything here unless  you know what it is! You can damage your machine, your "
      "reputation, and yourself!");
  const char* axes[4] = {"All", "L", "B", "R"};
  for (int i = 0; i < 4; ++i) Lbl(f, "lblManAxis", axes[i], i);
  // 0 and 1 move all three struts; 2..4 raise Left, Back, Right alone, 5..7 lower them.
  for (int i = 0; i < 8; ++i) Lbl(f, "lblManAllUD", (i == 0 || (i >= 2 && i <= 4)) ? "^" : "v", i);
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

  f.SetSize(7200, 4500);
  Colours(At(f, "lblAdvManTopBar", "", 120, 120, 6960, 540), 0xB00000, 0xFFFFFF);
  f["lblAdvManTopBar"].SetAlignment(2);
  // Columns All, L, B, R: the upper arrow raises, the lower lowers.
  const int colL[4] = {240, 960, 1560, 2160};
  // up[i] and down[i] pick the arrow labels for column i. For L (i = 1), label 2, a ^, sits at
  // 1080 above label 5, a v, at 1560.
  const int up[4] = {0, 2, 3, 4}, down[4] = {1, 5, 6, 7};
  for (int i = 0; i < 4; ++i) {
    Centre(Heading(At(f, "lblManAxis", i, "", colL[i], 780, 480, 270), 12));
    Centre(Value(Colours(At(f, "lblManAllUD", up[i], "", colL[i], 1080, 480, 420), 0xD0D0D0), 12,
                 true));
    Centre(Value(Colours(At(f, "lblManAllUD", down[i], "", colL[i], 1560, 480, 420), 0xD0D0D0), 12,
                 true));
  }
  At(f, "sldStepSize", "", 3000, 780, 3960, 420);
  At(f, "lblStepSize", "", 3000, 1230, 3960, 270);
  At(f, "scrSpeedAdj", "", 3000, 1620, 3960, 300);
  At(f, "lblCurPMSpeed", "", 3000, 1950, 3960, 270);
  At(f, "chkPauseMotionTest", "", 240, 2400, 2640, 300);
  At(f, "shpPMStatus", "", 3000, 2400, 1200, 300);
  At(f, "lblAdvManLimits", "", 240, 2790, 6720, 300);
  At(f, "lblStrutPos", "", 240, 3120, 6720, 300);
  const char* btn[6] = {"cmdSetRefPos", "cmdRetRefPos", "cmdDP", "cmdPT", "cmdMax", "cmdMin"};
  // Button positions are set by hand along one row at 3660, with a 120 gap after every button; the
  // last ends at 6960, inside the 7200 width.
  const int bl[6] = {240, 1740, 3240, 4380, 5520, 6300};
  const int bw[6] = {1380, 1380, 1020, 1020, 660, 660};
  for (int i = 0; i < 6; ++i) At(f, btn[i], "", bl[i], 3660, bw[i], 420);
}

void BigStopWindow(Form& f) {
  f.SetCaption("An emergency may occur");
  Btn(f, "cmdBAES", "BIG-ASS E-STOP BUTTON");
  Lbl(f, "lblItsNotFunny", "sometimes you just can't get to the red thing");

  // A 1920 x 1080 screen at 100 %; maximised, it scales to the screen it is on.
  f.SetSize(28800, 16200);
  f.SetSizable(true);
  f.SetMaximized(true);
  // The button takes the top 14400 and the caption the remaining 1800, together filling the
  // window's 16200 height.
  Heading(Colours(At(f, "cmdBAES", "", 0, 0, 28800, 14400), 0xC00000, 0xFFFFFF), 150, true);
  Centre(Value(At(f, "lblItsNotFunny", "", 0, 14400, 28800, 1800), 20));
}

void ZeroSetWindow(Form& f) {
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
  // Continue starts disabled while Cancel is enabled.
  Btn(f, "cmdZeroContinue", "Continue").SetEnabled(false);
  Btn(f, "cmdZeroExit", "Cancel");
  Tmr(f, "tmrZeroHack", 10, true);

  f.SetSize(6600, 3300);
  At(f, "lblMsg1", "", 240, 240, 6120, 600);
  At(f, "lblMsg2", "", 240, 900, 6120, 660);
  At(f, "lblMsg3", "", 240, 1620, 6120, 600);
  Buttons(f, {"cmdZeroContinue", "cmdZeroExit"}, 2640, 6600);
}

void PresetDisplayWindow(Form& f) {
  f.SetCaption(" React OK?");
  Lbl(f, "lblCurrent", "Current");
  // Index 1 is declared before index 0, so the Current list comes before the Default list in the
  // search order; layout puts index 1 on the left.
  Txt(f, "txtPresetList", "", 1).SetMultiLine(true);
  Lbl(f, "lblDefault", "Default");
  Txt(f, "txtPresetList", "", 0).SetMultiLine(true);
  Lbl(f, "lblNote", "This will NOT update the GUI!");
  Btn(f, "cmdUpdate", "Update");
  Btn(f, "cmdForceDefaults", "Force Defaults to Current");
  Btn(f, "cmdOK", "OK");

  f.SetSize(6000, 4080);
  Heading(At(f, "lblCurrent", "", 240, 120, 2640, 300), 12);
  At(f, "txtPresetList", 1, "", 240, 420, 2640, 2400);
  Heading(At(f, "lblDefault", "", 3120, 120, 2640, 300), 12);
  At(f, "txtPresetList", 0, "", 3120, 420, 2640, 2400);
  At(f, "lblNote", "", 240, 2940, 5520, 300).SetForeColor(0xB00000);
  At(f, "cmdUpdate", "", 240, 3420, 1200, 420);
  At(f, "cmdForceDefaults", "", 1560, 3420, 2760, 420);
  At(f, "cmdOK", "", 4560, 3420, 1200, 420);
}

}  // namespace

// Fills each small window of the Forms set in turn. Each builder declares and lays out its own
// window, so no separate layout pass follows. The servo and encoder fault windows share
// StrutFaultWindow and differ only in caption and message.
void DeclareSmallWindows(Forms& w) {
  ErrorWindow(w.frmErrorDisp);
  AboutWindow(w.frmAbout);
  BrakeFaultWindow(w.frmBrakeFault);
  StrutFaultWindow(w.frmAmpFault, "Servo Fault",
                   "Rigvane has detected that the position error on the following strut was too "
                   "great to continue.");
  StrutFaultWindow(w.frmEncoderFault, "Encoder Fault",
                   "Rigvane has detected that the encoder has faulted.");
  ActivateWindow(w.frmActivate);
  AxisFaultWindow(w.frmAxisFault);
  AdvancedManualWindow(w.frmAdvMan);
  BigStopWindow(w.frmBAES);
  ZeroSetWindow(w.frmZeroSet);
  PresetDisplayWindow(w.frmPresetDisplay);
}

}  // namespace rv
