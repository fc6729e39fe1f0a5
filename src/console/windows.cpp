// Every window's controls with their captions and initial values. The
// order of frmMain's controls is the search order of the remote protocol.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "console/forms.h"
#include "link/transport.h"
#include "telemetry/formats.h"

namespace rv {

namespace {
using K = ControlKind;

// Adds a Label under name n and sets its caption. idx is passed straight to Form::Add, so calling
// it with the same name and indices 0, 1, 2 builds an indexed set, as Indicator and the
// lblRPresets loop do. It returns the new control so callers can chain SetVisible, SetToolTip or
// SetEnabled.
Control& Lbl(Form& f, const std::string& n, const std::string& cap, int idx = -1) {
  Control& c = f.Add(K::Label, n, idx);
  c.SetCaption(cap);
  return c;
}
// Same pattern as Lbl for a CommandButton: Form::Add with the optional index, then the caption,
// then the control is returned for chaining.
Control& Btn(Form& f, const std::string& n, const std::string& cap, int idx = -1) {
  Control& c = f.Add(K::CommandButton, n, idx);
  c.SetCaption(cap);
  return c;
}
// Same pattern as Lbl for a CheckBox. The chkTelOn row checks and the run column's checks pass an
// empty caption, because a separate label beside them carries the text.
Control& Chk(Form& f, const std::string& n, const std::string& cap, int idx = -1) {
  Control& c = f.Add(K::CheckBox, n, idx);
  c.SetCaption(cap);
  return c;
}
// Unlike Lbl, Btn and Chk, this sets the text rather than the caption. So a TextBox's initial
// value is whatever string is given here, for example "3137" for txtGalilPort.
Control& Txt(Form& f, const std::string& n, const std::string& text, int idx = -1) {
  Control& c = f.Add(K::TextBox, n, idx);
  c.SetText(text);
  return c;
}
// Has no index parameter, so every frame declared through it is unindexed and is addressed as f[n]
// by the layout functions.
Control& Frm(Form& f, const std::string& n, const std::string& cap) {
  Control& c = f.Add(K::Frame, n);
  c.SetCaption(cap);
  return c;
}
// Interval and enabled state are set together at declaration. With enabled false the timer is
// declared stopped, as tmrTune, tmrZK2Debug, tmrAutoReact, tmrExit and tmrGUIUpdate are.
Control& Tmr(Form& f, const std::string& n, int interval, bool enabled) {
  Control& c = f.Add(K::Timer, n);
  c.SetInterval(interval);
  c.SetEnabled(enabled);
  return c;
}
// kind picks the widget: callers pass HScrollBar on the main and manual windows and Slider on the
// debug and cueing windows. The range is set first, then the initial value, then the small step,
// large step and tick argument, in that order.
Control& Slide(Form& f, K kind, const std::string& n, int lo, int hi, int value, int small,
               int large, int ticks, int idx = -1) {
  Control& c = f.Add(kind, n, idx);
  c.SetRange(lo, hi);
  c.SetValue(value);
  c.SetSteps(small, large, ticks);
  return c;
}
// Callers pass an empty parent for the four top-level menus, and a top-level menu's name as parent
// for the items under it. The key is forwarded unchanged, so items declared without a shortcut
// pass the default empty string.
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
  // Element 0 is the lit copy and starts hidden, so at start only the unlit element 1 shows.
  // PlaceIndicator later gives both elements the same rectangle.
  Lbl(f, n, cap, 0).SetVisible(false);
  Lbl(f, n, cap, 1);
}
// A level bar: frame element 0, bar element 1.
void Bar(Form& f, const std::string& n) {
  // Only the two elements are created here. PlaceBar colours them, places element 0, and puts
  // element 1 inside it.
  f.Add(K::PictureBox, n, 0);
  f.Add(K::PictureBox, n, 1);
}

// ---------------------------------------------------------------------------
// Geometry and look. Twips throughout (15 to a pixel); containers by name.
// Headings use Bebas Neue, values the plain sans the view defaults to.

constexpr const char* kHeading = "Bebas Neue";
// Background of the four page frames frm0 to frm3.
constexpr uint32_t kPage = 0xEFEFEF;       // page and panel ground
// Back colour of element 1 of every indicator, set by PlaceIndicator.
constexpr uint32_t kUnlitBack = 0xD8D8D8;  // a fault indicator at rest
// Fore colour of the unlit copy, paired with kUnlitBack.
constexpr uint32_t kUnlitFore = 0x9A9A9A;
// Lit colour for every indicator except lblOverride, which passes its own amber. It is also the
// text colour of lblZeroUnknown.
constexpr uint32_t kFaultBack = 0xB00000;  // a fault indicator lit
// Back colour PlaceBar gives element 0 of each bar, so the bar's frame shows even while the bar
// inside it has zero size.
constexpr uint32_t kBarGround = 0xD4D4D4;  // an empty gauge reads as empty
// Colour of element 1 of each bar, the part that grows.
constexpr uint32_t kBar = 0x2E8BC0;
// Back colour of the six motor and brake lamps on page 2 at declaration.
constexpr uint32_t kLampOff = 0x404040;
// Text colour of those six lamps, paired with kLampOff.
constexpr uint32_t kLampFore = 0xF0F0F0;

// Picks the indexed element f(n, idx) when idx is zero or more, otherwise the plain control f[n].
// It sets the container before the move, and l and t are given relative to that container, as the
// nested placements in this file assume. It returns the control so the styling helpers can wrap
// the call.
Control& At(Form& f, const std::string& n, int idx, const std::string& in, int l, int t, int w,
            int h) {
  Control& c = idx >= 0 ? f(n, idx) : f[n];
  c.SetContainer(in);
  c.Move(l, t, w, h);
  return c;
}
// Unindexed form of At: passes -1, which selects f[n].
Control& At(Form& f, const std::string& n, const std::string& in, int l, int t, int w, int h) {
  return At(f, n, -1, in, l, t, w, h);
}
// Heading font for frame titles, big buttons and indicators. size is in points, passed as given.
Control& Heading(Control& c, double size, bool bold = false) {
  c.SetFont(kHeading, size, bold);
  return c;
}
// Every value, list and small-text control uses this font. Some callers then override it with a
// SetFont on the monospace face.
Control& Value(Control& c, double size, bool bold = false) {
  c.SetFont("DejaVu Sans", size, bold);
  return c;
}
// The fore colour is touched only when one is given. With the default kNoColour, whatever fore
// colour the control already has stays, for example the 0x606060 that some labels set after the
// call.
Control& Colours(Control& c, uint32_t back, uint32_t fore = kNoColour) {
  c.SetBackColor(back);
  if (fore != kNoColour) c.SetForeColor(fore);
  return c;
}
// 2 is the value for centred text here. ScaleMarks uses 0, 1 and 2 for its flush-left, flush-right
// and centred marks.
Control& Centre(Control& c) {
  c.SetAlignment(2);
  return c;
}
// 1 is the flush-right value, the same one ScaleMarks uses for the last mark.
Control& Right(Control& c) {
  c.SetAlignment(1);
  return c;
}

// A level bar: the frame (element 0) and the bar inside it (element 1),
// the bar empty: at the bottom for a strut bar, at the centre otherwise.
void PlaceBar(Form& f, const std::string& n, const std::string& in, int l, int t, int w, int h,
              bool centred) {
  // The frame (element 0) takes the given rectangle and the empty-gauge ground.
  Colours(At(f, n, 0, in, l, t, w, h), kBarGround);
  Control& bar = f(n, 1);
  // The bar's container is named by the element form n + "(0)". Its coordinates are therefore
  // inside the frame, so (0,0) is the frame's top left corner.
  bar.SetContainer(n + "(0)");
  // A centred bar starts with zero width at the frame's middle. For PX (w 1800, h 240) that is
  // Move(900, 0, 0, 240), so it can grow either way.
  if (centred) {
    bar.Move(w / 2, 0, 0, h);
  } else {
    // A strut bar starts with zero height at the frame's bottom. For SL on the main window (w 240,
    // h 1800) that is Move(0, 1800, 240, 0), so it grows upward.
    bar.Move(0, h, w, 0);
  }
  bar.SetBackColor(kBar);
}

// A fault indicator: both copies at one place, the lit one over the unlit one.
void PlaceIndicator(Form& f, const std::string& n, int l, int t, int w, int h, uint32_t lit) {
  // The lit copy: the given lit colour with white text, heading font at 13 pt, centred.
  Centre(Heading(Colours(At(f, n, 0, "", l, t, w, h), lit, 0xFFFFFF), 13));
  // The unlit copy gets the same rectangle, so whichever copy is visible appears at the same
  // place.
  Centre(Heading(Colours(At(f, n, 1, "", l, t, w, h), kUnlitBack, kUnlitFore), 13));
}

// One row of a settings panel: caption, slider, value.
void SliderRow(Form& f, const std::string& in, const std::string& cap, const std::string& sld,
               const std::string& val, int top, int capW, int sldW, int valW) {
  // A row may omit its caption, since an empty name skips the placement. The caption and value sit
  // 60 below the slider's top, which centres their 300 height on the slider's 420.
  if (!cap.empty()) At(f, cap, in, 180, top + 60, capW, 300);
  // The slider starts 60 after the caption column. With capW 2280 it starts at 180 + 2280 + 60 =
  // 2520.
  At(f, sld, in, 180 + capW + 60, top, sldW, 420);
  // The value starts 60 after the slider's end. With capW 2280 and sldW 2880 it starts at 180 +
  // 2280 + 2880 + 120 = 5460, and with valW 420 it ends at 5880, inside a 6000-wide panel.
  Right(Value(At(f, val, in, 180 + capW + sldW + 120, top + 60, valW, 300), 9, true));
}

// Positions controls that DeclareMainWindow has already added, since At looks every name up. That
// is why DeclareMainWindow calls it only after its last declaration.
void LayoutMainWindow(Form& f) {
  // Title line; under it the state banner and the stop (drawn by the view).
  Heading(At(f, "lblTitle", "", 120, 30, 2400, 390), 20).SetForeColor(0x202020);
  At(f, "lblSubtitle", "", 2580, 105, 3720, 300).SetForeColor(0x606060);
  Colours(At(f, "pbTitleRule", "", 60, 1620, 6240, 30), 0xC04000);

  // Page switch: tabs overlap the page by 40 twips; the selected one stands
  // 40 higher and meets the page's edge.
  for (int i = 0; i < 4; ++i) {
    // Tab boxes are 1515 wide at a 1575 pitch, leaving 60 between them. Each spans 1720 to 2020,
    // and the pages start at 1980, which gives the 40 twips of overlap.
    Colours(At(f, "swPB", i, "", 60 + i * 1575, 1720, 1515, 300), 0xD0D0D0);
    // Each tab's label is contained by its own box, named "swPB(i)". It is 260 high, so it stops
    // 40 short of the box's 300, the part hidden under the page.
    Centre(Heading(At(f, "sw", i, "swPB(" + std::to_string(i) + ")", 0, 0, 1515, 260), 13));
  }
  const int pageW = 6240, pageH = 6900;
  for (const char* pg : {"frm0", "frm1", "frm2", "frm3"}) {
    // All four pages get the same rectangle and sit on top of one another. Which one shows is not
    // decided here.
    Heading(Colours(At(f, pg, "", 60, 1980, pageW, pageH), kPage), 12);
  }

  // Page 0: connection.
  Heading(At(f, "fraLinkStatus", "frm0", 120, 240, 6000, 1020), 12);
  const char* links[3] = {"lblGActiveT", "lblGActiveU", "lblGCActive"};
  for (int i = 0; i < 3; ++i) {
    // Three status labels 1920 apart and 1840 wide, in bold red.
    Centre(Value(At(f, links[i], "fraLinkStatus", 120 + i * 1920, 420, 1840, 420), 8.5, true))
        .SetForeColor(0xFF0000);
  }
  Heading(At(f, "fraNetwork", "frm0", 120, 1380, 6000, 3180), 12);
  const int capL = 180, capW = 2340, ipL = 2580, ipW = 1800, portL = 4440, portW = 900;
  At(f, "lblAddressHead", "fraNetwork", ipL, 330, ipW, 240).SetForeColor(0x606060);
  At(f, "lblPortHead", "fraNetwork", portL, 330, portW, 240).SetForeColor(0x606060);
  // Row r's top is 560 + 420·r. Row 5 is 2660, and cmdApply adds 30, so it spans 2690 to 3110,
  // inside the frame's 3180.
  auto row = [&](int r) { return 560 + r * 420; };
  At(f, "lblMotionPlatform", "fraNetwork", capL, row(0), capW, 330);
  At(f, "txtGalilIP", "fraNetwork", ipL, row(0), ipW, 330);
  At(f, "txtGalilPort", "fraNetwork", portL, row(0), portW, 330);
  At(f, "lblGameComputer", "fraNetwork", capL, row(1), capW, 330);
  At(f, "txtRemoteIP", "fraNetwork", ipL, row(1), ipW, 330);
  At(f, "txtRemotePort", "fraNetwork", portL, row(1), portW, 330);
  At(f, "lblThisComputer", "fraNetwork", capL, row(2), capW, 330);
  At(f, "txtLocalIP", "fraNetwork", ipL, row(2), ipW, 330);
  At(f, "lblRemoteControl", "fraNetwork", capL, row(3), capW, 330);
  At(f, "txtControlIP", "fraNetwork", ipL, row(3), ipW, 330);
  At(f, "txtControlPort", "fraNetwork", portL, row(3), portW, 330);
  // This row has no address column, so the caption stretches to the port column: 4440 − 180 − 60 =
  // 4200 wide.
  At(f, "lblListenPort", "fraNetwork", capL, row(4), portL - capL - 60, 330);
  At(f, "txtlPort", "fraNetwork", portL, row(4), portW, 330);
  At(f, "cmdApply", "fraNetwork", portL, row(5) + 30, 1380, 420);
  // Games' own telemetry, read by the station: one row per source.
  Heading(At(f, "fraTelemetry", "frm0", 120, 4620, 6000, 1590), 12);
  const int tFmtL = 180, tFmtW = 2100, tPortL = 2340, tPortW = 900, tGameL = 3300, tGameW = 1800,
            tOnL = 5220;
  for (const auto& [n, l, w] : {std::tuple{"lblTelFormatHead", tFmtL, tFmtW},
                                {"lblTelPortHead", tPortL, tPortW},
                                {"lblTelGameHead", tGameL, tGameW},
                                {"lblTelOnHead", tOnL, 600}}) {
    At(f, n, "fraTelemetry", l, 230, w, 240).SetForeColor(0x606060);
  }
  // Row i's top is 480 + 270·i. The frame's fixed height of 1590 holds four such rows, the fourth
  // ending at 1560, whatever kTelemetrySources is.
  for (int i = 0; i < kTelemetrySources; ++i) {
    const int y = 480 + i * 270;
    At(f, "cmbTelFormat", i, "fraTelemetry", tFmtL, y, tFmtW, 270);
    At(f, "txtTelPort", i, "fraTelemetry", tPortL, y, tPortW, 270);
    At(f, "txtTelGame", i, "fraTelemetry", tGameL, y, tGameW, 270);
    At(f, "chkTelOn", i, "fraTelemetry", tOnL, y, 600, 270);
  }
  Heading(At(f, "fraCode", "frm0", 120, 6240, 6000, 630), 12);
  At(f, "cmdErase", "fraCode", 180, 240, 780, 330);
  At(f, "lblEraseNote", "fraCode", 1020, 270, 1920, 300);
  At(f, "cmdBurn", "fraCode", 3000, 240, 780, 330);
  At(f, "lblBurnNote", "fraCode", 3840, 270, 2100, 300);

  // Page 1: motion scaling.
  const int panelW = 6000;
  // The overall panel holds the slider and, at its right, the pbOverall box. The number and the
  // percent sign inside that box are positioned relative to it.
  Heading(At(f, "fraOverall", "frm1", 120, 300, panelW, 900), 12);
  At(f, "scrOverall", "fraOverall", 180, 330, 4860, 420);
  At(f, "pbOverall", "fraOverall", 5100, 300, 780, 480);
  Value(At(f, "lblOverall", "pbOverall", 220, 90, 470, 300), 12, true);
  Value(At(f, "lblOverallPct", "pbOverall", 540, 90, 240, 300), 12, true);
  const char* panels[3] = {"fraSustained", "fraInstant", "fraOrientation"};
  const char* caps[3] = {"lblSustainedCap", "lblInstantCap", "lblChassisCap"};
  const char* slds[3] = {"scrSustained", "scrInstant", "scrChassis"};
  const char* vals[3] = {"lblSustained", "lblInstant", "lblChassis"};
  for (int i = 0; i < 3; ++i) {
    // Three one-row panels at an 870 pitch and 780 high, each with its slider row 270 below the
    // panel's top.
    Heading(At(f, panels[i], "frm1", 120, 1290 + i * 870, panelW, 780), 12);
    SliderRow(f, panels[i], caps[i], slds[i], vals[i], 270, 2280, 2880, 420);
  }
  Heading(At(f, "fraFilters", "frm1", 120, 3900, panelW, 2280), 12);
  const char* fcaps[4] = {"lblPFACap", "lblRFACap", "lblZFACap", "lblROTFACap"};
  const char* fslds[4] = {"scrPFA", "scrRFA", "scrZFA", "scrROTFA"};
  const char* fvals[4] = {"lblPFA", "lblRFA", "lblZFA", "lblROTFA"};
  for (int i = 0; i < 4; ++i) {
    // Filter rows at a 480 pitch. The last one spans 1740 to 2160, inside the 2280-high frame.
    SliderRow(f, "fraFilters", fcaps[i], fslds[i], fvals[i], 300 + i * 480, 2280, 2880, 420);
  }
  // The preset row sits at the page's foot, 6300 down in the 6900-high page.
  At(f, "lblPresetCap", "frm1", 180, 6330, 780, 330);
  At(f, "cmbPresets", "frm1", 960, 6300, 2700, 390);
  At(f, "cmdSave", "frm1", 3780, 6285, 1080, 420);
  At(f, "cmdDelete", "frm1", 4980, 6285, 1080, 420);

  // Page 2: debug info.
  Value(At(f, "txtStatus", "frm2", 120, 300, 6000, 3570), 8).SetFont("DejaVu Sans Mono", 8);
  At(f, "cmdSaveRecording", "frm2", 120, 3930, 1800, 390)
      .SetToolTip("Write the last five minutes of control cycles to recordings/");
  Value(At(f, "lblRecording", "frm2", 2040, 3960, 4080, 330), 8);
  Heading(At(f, "fraMotorBrake", "frm2", 120, 4410, 6000, 870), 12);
  // Parallel to lampL and lampW: lamp i takes position lampL[i] and width lampW[i]. The
  // single-letter lamps are 600 wide and the two brake lamps 1260.
  const char* lamps[6] = {"lblLStrutOn", "lblRStrutOn", "lblBStrutOn",
                          "lblTWheelOn", "lblBrakesOn", "lblTBrakeOn"};
  const int lampL[6] = {180, 840, 1500, 2160, 3000, 4320};
  const int lampW[6] = {600, 600, 600, 600, 1260, 1260};
  for (int i = 0; i < 6; ++i) {
    Centre(Heading(Colours(At(f, lamps[i], "fraMotorBrake", lampL[i], 360, lampW[i], 390), kLampOff,
                           kLampFore),
                   13));
  }
  // counters[i] pairs with tips[i], so both arrays must keep the same order. Five boxes at a 1200
  // pitch and 1140 wide end at 120 + 4·1200 + 1140 = 6060, inside the 6240-wide page.
  const char* counters[5] = {"lblTimerRate", "lblUDPReply", "lblTCPReply", "lblInputFaults",
                             "lblErrorCount"};
  const char* tips[5] = {"Control cycle period (ms)", "Age of the last UDP reply",
                         "Age of the last TCP reply", "Input faults", "Controller errors"};
  for (int i = 0; i < 5; ++i) {
    Centre(Colours(At(f, counters[i], "frm2", 120 + i * 1200, 5340, 1140, 330), 0xFAFAFA))
        .SetToolTip(tips[i]);
  }
  At(f, "lblStateCap", "frm2", 180, 5790, 720, 330);
  Value(At(f, "lblState", "frm2", 900, 5790, 5220, 330), 9, true);
  At(f, "lblCommandedCap", "frm2", 180, 6240, 2640, 330);
  // The four commanded figures sit at an 810 pitch from 2880, right-aligned on a near-white
  // ground.
  const char* cmd[4] = {"lblLC", "lblRC", "lblBC", "lblAccel"};
  for (int i = 0; i < 4; ++i) {
    Right(Colours(At(f, cmd[i], "frm2", 2880 + i * 810, 6240, 750, 330), 0xFAFAFA));
  }

  // Page 3: run, with the manual panel sliding up over it.
  Heading(At(f, "fraQuickRun", "frm3", 120, 300, 6000, 4800), 12);
  // The run button takes most of the Quick Run panel, green with white heading text at 34 pt.
  Heading(Colours(At(f, "cmdAutoReact", "fraQuickRun", 600, 480, 4800, 1800), 0x2E7D32, 0xFFFFFF),
          34);
  Heading(At(f, "lblRecentCap", "fraQuickRun", 600, 2460, 4800, 300), 12).SetForeColor(0x606060);
  for (int i = 0; i < 3; ++i) {
    Value(Colours(At(f, "lblRPresets", i, "fraQuickRun", 600, 2820 + i * 600, 4800, 480), 0xE0E0E0),
          10);
    // Same alignment as Centre, set through the element directly.
    f("lblRPresets", i).SetAlignment(2);
  }
  // Placed at its resting top of 6000. Of its 6720 height, only 900 fall within the page's 6900,
  // and that part is the top of fraOverride.
  Colours(At(f, "UIpbFrameManual", "frm3", 60, 6000, 6120, 6720), 0xE4E4E4);
  // At rest only the override panel shows at the page's foot.
  Heading(At(f, "fraOverride", "UIpbFrameManual", 60, 60, 6000, 1380), 12);
  At(f, "cmdOverride", "fraOverride", 180, 420, 2700, 540);
  At(f, "cmdResetStop", "fraOverride", 3060, 240, 2760, 480);
  At(f, "cmdZeroParked", "fraOverride", 3060, 780, 2760, 480);
  At(f, "lblZeroUnknown", "fraQuickRun", 600, 4530, 4800, 240).SetForeColor(kFaultBack);
  f["lblZeroUnknown"].SetFont("DejaVu Sans", 8, true);
  Heading(At(f, "fraZero", "UIpbFrameManual", 60, 1620, 6000, 2160), 12);
  At(f, "cmdZero", "fraZero", 180, 360, 2700, 480);
  At(f, "lblZeroStatus", "fraZero", 3000, 360, 2880, 480);
  At(f, "lblLimitsCap", "fraZero", 180, 1020, 5700, 300).SetForeColor(0x606060);
  // Near-black ground with green monospace text, 14 pt bold.
  Colours(At(f, "lblLimitsDings", "fraZero", 180, 1380, 2700, 480), 0x202020, 0x40E040)
      .SetFont("DejaVu Sans Mono", 14, true);
  f["lblLimitsDings"].SetToolTip("Limit switches: lit = clear, dark = tripped");
  Heading(At(f, "frmUIrAxis", "UIpbFrameManual", 60, 3900, 6000, 1320), 12);
  At(f, "chkRAxisTest", "frmUIrAxis", 180, 360, 2700, 330);
  At(f, "cmdResetRCenter", "frmUIrAxis", 3000, 300, 2100, 420);
  At(f, "lblRAxisNote", "frmUIrAxis", 180, 840, 5640, 300).SetForeColor(0x606060);
  At(f, "chkShowAdvMan", "UIpbFrameManual", 180, 5340, 2700, 330);

  // Status column, always visible.
  const int sL = 6420, sW = 3345, half = 1635;
  // Three lamps a row, so every fault the supervisor knows has its own.
  const int third = 1065, col[3] = {sL, sL + (sW - third) / 2, sL + sW - third};
  // Rows of lamps start at 120, 540, 960 and 1380, 420 apart, each 360 high.
  PlaceIndicator(f, "lblEstop", col[0], 120, third, 360, kFaultBack);
  PlaceIndicator(f, "lblDoorBelt", col[1], 120, third, 360, kFaultBack);
  PlaceIndicator(f, "lblNetFault", col[2], 120, third, 360, kFaultBack);
  PlaceIndicator(f, "lblAmp", col[0], 540, third, 360, kFaultBack);
  PlaceIndicator(f, "lblEncoder", col[1], 540, third, 360, kFaultBack);
  PlaceIndicator(f, "lblBrakeFault", col[2], 540, third, 360, kFaultBack);
  PlaceIndicator(f, "lblAxisFault", sL, 960, half, 360, kFaultBack);
  PlaceIndicator(f, "lblRAxis", sL + sW - half, 960, half, 360, kFaultBack);
  // Amber: override is a person at the controls, not a fault.
  PlaceIndicator(f, "lblOverride", sL, 1380, half, 360, 0xE08A00);
  PlaceIndicator(f, "lblStopLatch", sL + sW - half, 1380, half, 360, kFaultBack);
  // The name of the running game: a caption over a centred near-white value box.
  Heading(At(f, "lblGNameCap", "", sL, 1860, sW, 300), 12).SetForeColor(0x404040);
  Centre(Value(Colours(At(f, "lblGName", "", sL, 2160, sW, 390), 0xFAFAFA), 9, true));
  Heading(At(f, "fraRun", "", sL, 2640, sW, 1500), 12);
  const char* runChk[3] = {"chkActive", "chkHome", "chkReact"};
  const char* runLbl[3] = {"lblActive", "lblHome", "lblReaction"};
  // chkActive, chkHome and chkReact each sit at the left of a row, with their text label beside
  // them, 360 apart.
  for (int i = 0; i < 3; ++i) {
    At(f, runChk[i], "fraRun", 240, 330 + i * 360, 300, 300);
    Value(At(f, runLbl[i], "fraRun", 600, 330 + i * 360, 2000, 300), 9, true);
  }
  Heading(At(f, "fraDataIn", "", sL, 4260, sW, 1320), 12);
  const char* dataCap[3] = {"lblPXCap", "lblPYCap", "lblPZCap"};
  const char* dataBar[3] = {"PX", "PY", "PZ"};
  for (int i = 0; i < 3; ++i) {
    At(f, dataCap[i], "fraDataIn", 180, 330 + i * 330, 1140, 270);
    // The input bars are centred, because a lateral, longitudinal or vertical value can go either
    // way from zero.
    PlaceBar(f, dataBar[i], "fraDataIn", 1380, 345 + i * 330, 1800, 240, true);
  }
  Heading(At(f, "fraPlatform", "", sL, 5700, sW, 3180), 12);
  // Each strut: its full-travel bar, and beside it (drawn by the view) a
  // zoom on the ready position with the commanded mark.
  const char* strut[3] = {"SL", "SB", "SR"};
  const char* strutCap[3] = {"lblSLCap", "lblSBCap", "lblSRCap"};
  for (int i = 0; i < 3; ++i) {
    // The strut bars are not centred: they fill upward from the bottom. They are 1050 apart, each
    // with its centred caption under it at 2190.
    PlaceBar(f, strut[i], "fraPlatform", 180 + i * 1050, 360, 240, 1800, false);
    Centre(Heading(At(f, strutCap[i], "fraPlatform", 180 + i * 1050, 2190, 840, 270), 12));
  }
  Heading(At(f, "lblTAxis", "fraPlatform", 180, 2475, 240, 270), 12);
  // The rotation bar is centred, with a narrow R caption to its left and the zero-crossing label
  // to its right.
  PlaceBar(f, "PW", "fraPlatform", 480, 2490, 2100, 240, true);
  At(f, "lblRotationZeroCrossing", "fraPlatform", 2640, 2475, 600, 270);
  Centre(Value(At(f, "lblTC", "fraPlatform", 180, 2745, 3000, 240), 8));
  // A 6.5 pt grey line under lblTC, spanning the same 3000 width.
  Centre(Value(At(f, "lblTCLegend", "fraPlatform", 180, 2955, 3000, 195), 6.5))
      .SetForeColor(0x707070);

  // Beyond the window's edge: for the remote protocol only.
  const int out = 10200;
  // 10200 lies past the status column's right edge at 6420 + 3345 = 9765.
  At(f, "fraGo", "", out, 120, 3000, 2400);
  At(f, "cmdMotorsToggle", "fraGo", 120, 300, 2160, 420);
  At(f, "cmdHomeToggle", "fraGo", 120, 900, 2160, 420);
  At(f, "cmdEnableMotionToggle", "fraGo", 120, 1500, 2160, 420);
  At(f, "shpActiveLight", "fraGo", 2400, 300, 420, 420);
  At(f, "shpLiftLight", "fraGo", 2400, 900, 420, 420);
  At(f, "shpMotionLight", "fraGo", 2400, 1500, 420, 420);
  At(f, "cmdEmergencyManualKill", "", out, 2700, 3000, 480);
  At(f, "chkZK2DebugActive", "", out, 3360, 3000, 330);
}

// The cycle figures on the debug window: value label and its caption (the
// caption label is the name with "Cap"). The values are plain numbers, so a
// remote client reads `frmDebug.lblCyclePeriod;` without parsing units.
constexpr const char* kCycleFigures[][2] = {
    {"lblCycleCount", "Periods measured:"},       {"lblCyclePeriod", "Mean period (ms):"},
    {"lblCycleJitter", "p99 |period-9| (ms):"},   {"lblCyclePeriodMax", "Longest period (ms):"},
    {"lblCycleOverruns", "Overruns (>13.5 ms):"}, {"lblCycleSkipped", "Skipped deadlines:"},
    {"lblCycleWorkP50", "Work p50 (\xC2\xB5s):"}, {"lblCycleWorkP99", "Work p99 (\xC2\xB5s):"},
    {"lblCycleWorkMax", "Work max (\xC2\xB5s):"}, {"lblGameAgeP50", "Sample age p50 (ms):"},
    {"lblGameAgeP99", "Sample age p99 (ms):"},    {"lblGameAgeMax", "Sample age max (ms):"},
};

void LayoutDebugWindow(Form& f) {
  // The fourth column ends at 9600 + 3120 = 12720, inside the 12840 width.
  f.SetSize(12840, 7500);  // the fourth column holds the cycle figures
  At(f, "chkBAES", "", 120, 60, 1200, 300);
  At(f, "cmdShowRawPresets", "", 7380, 30, 2100, 360);
  // Left column.
  Heading(At(f, "fraCode", "", 120, 420, 3000, 900), 12);
  At(f, "lblCodeReplyCap", "fraCode", 120, 300, 1260, 240);
  Value(At(f, "lblCodeReply", "fraCode", 1440, 300, 1440, 240), 8, true);
  At(f, "lblCodeBytesCap", "fraCode", 120, 570, 1260, 240);
  Value(At(f, "lblCodeBytes", "fraCode", 1440, 570, 1440, 240), 8, true);
  Heading(At(f, "fraNet", "", 120, 1380, 3000, 1680), 12);
  const char* net[5] = {"lblUDPReply", "lblTCPReply", "lblInputFaults", "lblTimerRate",
                        "lblErrorCount"};
  for (int i = 0; i < 5; ++i) {
    // Each caption label is named after its value label plus "Cap". DeclareDebugWindow creates
    // these labels in its last loop, before it calls this layout.
    At(f, std::string(net[i]) + "Cap", "fraNet", 120, 300 + i * 270, 1260, 240);
    Value(At(f, net[i], "fraNet", 1440, 300 + i * 270, 1440, 240), 8, true);
  }
  Heading(At(f, "fraTicks", "", 120, 3120, 3000, 1200), 12);
  At(f, "lblLimits", "fraTicks", 120, 300, 2760, 510);
  At(f, "lblGetTickCount", "fraTicks", 120, 840, 2760, 240);
  Heading(At(f, "fraRawIO", "", 120, 4380, 3000, 2700), 12);
  for (int i = 0; i < 8; ++i) {
    // Eight input rows at a 285 pitch. The hidden "*" marker sits at the left of each row and the
    // input's name beside it.
    Centre(Value(At(f, "lblBitOn", i, "fraRawIO", 120, 300 + i * 285, 300, 255), 9, true))
        .SetForeColor(0xC04000);
    At(f, "lblBitName", i, "fraRawIO", 480, 300 + i * 285, 2400, 255);
  }
  // Middle column.
  Heading(At(f, "fraStrutPos", "", 3240, 420, 3000, 2700), 12);
  const char* strut[3] = {"SL", "SB", "SR"};
  for (int i = 0; i < 3; ++i) {
    // Bar frame i is 420 wide at 360 + 900·i, so its centre is 570 + 900·i. That is also the
    // centre of the 900-wide count label at 120 + 900·i.
    PlaceBar(f, strut[i], "fraStrutPos", 360 + i * 900, 300, 420, 1800, false);
    Centre(At(f, "lblStrutPos", i, "fraStrutPos", 120 + i * 900, 2190, 900, 270));
  }
  Heading(At(f, "fraTorques", "", 3240, 3180, 3000, 2820), 12);
  // A 15-twip grey line at 1090 marks zero torque. The markers span 1000 to 1090, so their bottoms
  // meet the line.
  Colours(At(f, "pbTorqueZero", "fraTorques", 120, 1090, 1260, 15), 0x808080);
  const char* markers[3] = {"shpLsT", "shpBsT", "shpRsT"};
  for (int i = 0; i < 3; ++i) {
    At(f, markers[i], "fraTorques", 240 + i * 360, 1000, 240, 90).SetBorderColor(0xC04000);
    f[markers[i]].SetBackColor(0xC04000);
  }
  Value(At(f, "lblFilterOut", "fraTorques", 1500, 300, 1380, 780), 8);
  Value(At(f, "lblRTorques", "fraTorques", 120, 1740, 2760, 960), 8).SetFont("DejaVu Sans Mono", 8);
  At(f, "Command2", "fraTorques", 2280, 1260, 600, 360);
  Heading(At(f, "fraStrutAccel", "", 3240, 6060, 3000, 1020), 12);
  At(f, "txtSpeedAccel", "fraStrutAccel", 120, 270, 2760, 660);
  // Right column.
  Heading(At(f, "fraRun", "", 6360, 420, 3120, 2400), 12);
  At(f, "chkDataLog", "fraRun", 120, 300, 1500, 300);
  At(f, "Command5", "fraRun", 1860, 270, 1140, 360);
  Value(At(f, "txtDataLog", "fraRun", 120, 690, 2880, 1590), 7).SetFont("DejaVu Sans Mono", 7);
  // Four thin strips that together outline a rectangle from (90, 1860) to (3030, 2310) around the
  // lower part of the data log: left, right, bottom and top edges. They are declared hidden.
  const int hl[4][4] = {
      {90, 1860, 30, 450}, {3000, 1860, 30, 450}, {90, 2280, 2940, 30}, {90, 1860, 2940, 30}};
  for (int i = 0; i < 4; ++i) {
    Colours(At(f, "pbDebugHighlight", i, "fraRun", hl[i][0], hl[i][1], hl[i][2], hl[i][3]),
            0xC00000);
  }
  Heading(At(f, "fraErrors", "", 6360, 2880, 3120, 1680), 12);
  Value(At(f, "lblGalilDebug", "fraErrors", 120, 300, 2880, 870), 8);
  At(f, "cmdClear", "fraErrors", 1740, 1200, 1260, 360);
  Heading(At(f, "fraVehicle", "", 6360, 4620, 3120, 720), 12);
  At(f, "lblVehVel", "fraVehicle", 120, 300, 2880, 300);
  Heading(At(f, "fraReactOK", "", 6360, 5400, 3120, 1680), 12);
  for (int i = 0; i < 3; ++i) {
    const int t = 300 + i * 420;
    Heading(At(f, "lblReactAxis", i, "fraReactOK", 120, t, 300, 330), 12);
    // For each axis, lblNo, lblReactOK and lblReactNotWaiting share one rectangle. The layout does
    // not choose which one shows.
    Centre(Colours(At(f, "lblNo", i, "fraReactOK", 480, t, 900, 330), 0xC00000, 0xFFFFFF));
    Centre(Colours(At(f, "lblReactOK", i, "fraReactOK", 480, t, 900, 330), 0x2E7D32, 0xFFFFFF));
    Centre(Colours(At(f, "lblReactNotWaiting", i, "fraReactOK", 480, t, 900, 330), 0xD8D8D8));
    Right(At(f, "lblReactReadyError", i, "fraReactOK", 1440, t, 1560, 330));
  }
  // Below the window's edge: service tools.
  At(f, "chkTorqueFake", "", 120, 7620, 1800, 300);
  // The fake-torque sliders sit at 7560, past the window's 7500 height, 1500 apart.
  for (int i = 0; i < 3; ++i) At(f, "sldFakeTorque", i, "", 2040 + i * 1500, 7560, 1440, 420);
  At(f, "cmdTorqueZero", "", 120, 8100, 1440, 360);
  At(f, "cmdTorqueMax", "", 1680, 8100, 1440, 360);
  At(f, "lblLHomeStatus", "", 3240, 8100, 900, 300);
  At(f, "lblBHomeStatus", "", 4200, 8100, 900, 300);
  At(f, "lblRHomeStatus", "", 5160, 8100, 900, 300);
  // Fourth column: the cycle's own figures.
  const int rows = static_cast<int>(std::size(kCycleFigures));
  // The frame grows with the table: 420 + 12·270 = 3660 high.
  Heading(At(f, "fraCycle", "", 9600, 420, 3120, 420 + rows * 270), 12);
  for (int i = 0; i < rows; ++i) {
    const std::string name = kCycleFigures[i][0];
    At(f, name + "Cap", "fraCycle", 120, 300 + i * 270, 2160, 240);
    // Value i sits on the same row as its caption, at 300 + 270·i, right-aligned in 720.
    Right(At(f, name, "fraCycle", 2280, 300 + i * 270, 720, 240));
  }
  // Under them: the places that skipped a failing step, most recent first.
  Heading(At(f, "fraErrorSites", "", 9600, 540 + rows * 270, 3120, 6840 - rows * 270), 12);
  // Leaves 300 at the top for the frame's title and 120 at the bottom. With 12 rows the box is
  // 3180 high in a 3600 frame.
  Value(At(f, "txtErrorSites", "fraErrorSites", 120, 300, 2880, 6420 - rows * 270), 7)
      .SetFont("DejaVu Sans Mono", 7);
}

// The texts of a slider's scale, under it at the values they name: the
// outer two flush with the track's ends, the others centred on their value.
void ScaleMarks(Form& f, const std::string& in, const std::string& sld, const std::string& marks,
                std::initializer_list<int> values) {
  // Reads the slider's placed geometry, so SliderRow must already have positioned sld. The labels
  // f(marks, 0..n−1) must already exist, one per value and in the same order.
  const Control& s = f[sld];
  const int handle = 165;
  const int n = static_cast<int>(values.size());
  int i = 0;
  for (int v : values) {
    Control& c = f(marks, i);
    // Wide enough for its text at 6.5 pt, so nothing wraps.
    const int w = std::max(420, static_cast<int>(c.caption().size()) * 75);
    // Maps v linearly onto the track between the two 165-wide handle margins, multiplying before
    // the integer division. The range is floored at 1, so an empty range cannot divide by zero.
    // For sldMaxRotSpeedCR (left 2460, width 2400, range 4300 to 12900), v = 8600 gives 2460 + 165
    // + 2070·4300/8600 = 3660.
    const int x = s.left() + handle +
                  (s.width() - 2 * handle) * (v - s.min()) / std::max(1, s.max() - s.min());
    // A middle mark is centred on x. "100" at 3660 with width 420 starts at 3450.
    int l = x - w / 2;
    int align = 2;
    if (i == 0) {
      // A little left of the track, to leave its neighbour room.
      l = s.left() - 90;
      align = 0;
    } else if (i == n - 1) {
      // The last mark ends flush with the slider's right edge.
      l = s.left() + s.width() - w;
      align = 1;
    }
    // The marks sit 400 below the slider's top, under the servo band at 360 to 405. SliderRow's
    // 720 row pitch leaves room for them.
    At(f, marks, i, in, l, s.top() + 400, w, 210);
    c.SetFont("DejaVu Sans", 6.5);
    c.SetForeColor(0x606060);
    c.SetAlignment(align);
    ++i;
  }
}

// A fixed band under a servo slider: red ends, orange next, green middle.
void ServoBand(Form& f, const std::string& in, const std::string& sld, const std::string& band) {
  const Control& s = f[sld];
  // parts[i] goes with colours[i]. The band is symmetric: red, orange, green, orange, red.
  const uint32_t colours[5] = {0xD03030, 0xF0A030, 0x40A040, 0xF0A030, 0xD03030};
  const int parts[5] = {1, 2, 6, 2, 1};  // twelfths of the track
  const int handle = 165, track = s.width() - 2 * handle;
  int l = s.left() + handle;
  for (int i = 0; i < 5; ++i) {
    // Integer division truncates each width. On a 2070 track the parts are 172, 345, 1035, 345 and
    // 172, which add to 2069, so the band stops one twip short of the track's end.
    const int w = track * parts[i] / 12;
    Colours(At(f, band, i, in, l, s.top() + 360, w, 45), colours[i]);
    l += w;
  }
}

void LayoutCueingWindow(Form& f) {
  f.SetSize(11760, 7380);
  // These widths decide where ScaleMarks and the K labels land. The slider starts at 180 + 2220 +
  // 60 = 2460 in each panel, and the value at 4920.
  const int cW = 5700, capW = 2220, sldW = 2400, valW = 600;
  // Rows leave room under each slider for its scale texts.
  auto rowTop = [](int r) { return 300 + r * 720; };
  // Left column.
  Heading(At(f, "fraRotation", "", 120, 120, cW, 2940), 12);
  SliderRow(f, "fraRotation", "lblMaxRotSpeedCap", "sldMaxRotSpeedCR", "lblMaxRotSpeedCR",
            rowTop(0), capW, sldW, valW);
  // The values must match the number of lblMaxRotSpeedMarks labels declared: three here.
  ScaleMarks(f, "fraRotation", "sldMaxRotSpeedCR", "lblMaxRotSpeedMarks", {4300, 8600, 12900});
  SliderRow(f, "fraRotation", "lblRotMulCap", "sldRotMulCR", "lblRotMulCR", rowTop(1), capW, sldW,
            valW);
  ScaleMarks(f, "fraRotation", "sldRotMulCR", "lblRotMulMarks", {5000, 10000, 12500});
  At(f, "chkUseAngularVelocity", "fraRotation", 180, 1740, 2640, 300);
  At(f, "chkIsLFS", "fraRotation", 2940, 1740, 2640, 300);
  At(f, "chkInvertRot", "fraRotation", 180, 2100, 2640, 300);
  At(f, "chkDisableRotation", "fraRotation", 2940, 2100, 2640, 300);
  At(f, "Command2", "fraRotation", 4380, 2460, 1200, 390);
  Heading(At(f, "fraPitch", "", 120, 3180, cW, 1560), 12);
  SliderRow(f, "fraPitch", "lblPitchCap", "sldPitchCOR", "lblPitch", rowTop(0), capW, sldW, valW);
  ScaleMarks(f, "fraPitch", "sldPitchCOR", "lblPitchMarks", {1, 25, 50});
  At(f, "cmdResetRotationCenter", "fraPitch", 4380, 1080, 1200, 390);
  Heading(At(f, "fraFade", "", 120, 4860, cW, 1260), 12);
  SliderRow(f, "fraFade", "lblSpeedFadeCap", "sldSpeedFade", "lblSpeedFade", rowTop(0), capW, sldW,
            valW);
  At(f, "chkLowSpeedFade", "fraFade", 180, 840, 3600, 300);
  // Right column.
  const int r = 5940;
  Heading(At(f, "fraAccelScale", "", r, 120, cW, 2220), 12);
  SliderRow(f, "fraAccelScale", "lblLngCap", "sldLngAccel", "lblLngScale", rowTop(0), capW, sldW,
            valW);
  ScaleMarks(f, "fraAccelScale", "sldLngAccel", "lblLngAccelMarks", {0, 100, 200});
  SliderRow(f, "fraAccelScale", "lblLatCap", "sldLatAccel", "lblLatScale", rowTop(1), capW, sldW,
            valW);
  ScaleMarks(f, "fraAccelScale", "sldLatAccel", "lblLatAccelMarks", {0, 100, 200});
  At(f, "cmdScaleDefault", "fraAccelScale", 4380, 1740, 1200, 390);
  Heading(At(f, "fraBoost", "", r, 2460, cW, 1740), 12);
  SliderRow(f, "fraBoost", "lblAccelBoostCap", "sldAccelBoost", "lblAccelBoost", rowTop(0), capW,
            sldW, valW);
  ScaleMarks(f, "fraBoost", "sldAccelBoost", "lblAccelBoostMarks", {0, 100, 200});
  SliderRow(f, "fraBoost", "lblDecelBoostCap", "sldDecelBoost", "lblDecelBoost", rowTop(1), capW,
            sldW, valW);
  ScaleMarks(f, "fraBoost", "sldDecelBoost", "lblDecelBoostMarks", {0, 100, 200});
  Heading(At(f, "fraServo", "", r, 4320, cW, 2280), 12);
  SliderRow(f, "fraServo", "lblRollServoCap", "sldRollServoAcceleration", "lblRollServo", rowTop(0),
            capW, sldW, valW);
  ServoBand(f, "fraServo", "sldRollServoAcceleration", "pbRollServoBand");
  // Four values for four texts. The servo mark sets are the only ones with a fourth entry.
  ScaleMarks(f, "fraServo", "sldRollServoAcceleration", "lblRollServoMarks",
             {200, 500, 1500, 2000});
  SliderRow(f, "fraServo", "lblPitchServoCap", "sldPitchServoAcceleration", "lblPitchServo",
            rowTop(1), capW, sldW, valW);
  ServoBand(f, "fraServo", "sldPitchServoAcceleration", "pbPitchServoBand");
  ScaleMarks(f, "fraServo", "sldPitchServoAcceleration", "lblPitchServoMarks",
             {200, 500, 1500, 2000});
  for (const char* k : {"lblRollServoK", "lblPitchServoK"}) {
    // Drops the trailing "K" to find the value label: "lblRollServoK" gives "lblRollServo".
    const Control& v = f[std::string(k).substr(0, std::string(k).size() - 1)];
    // Places the K just right of its value label: 4920 + 600 = 5520, 180 wide, so it ends at 5700,
    // the panel's width.
    Value(At(f, k, "fraServo", v.left() + v.width(), v.top(), 180, v.height()), 9, true);
  }
  At(f, "cmdResetServoAccel", "fraServo", 4380, 1800, 1200, 390);
  // Right-aligned to the right column's edge: 5940 + 5700 − 1200 = 10440, ending at 11640 inside
  // the 11760 window.
  At(f, "cmdOK", "", r + cW - 1200, 6780, 1200, 420);
}

// A message window: wrapped texts down the left, buttons bottom right.
void Buttons(Form& f, std::initializer_list<const char*> names, int top, int formW) {
  // Buttons are 1200 wide at a 1320 pitch, working leftward from 240 inside the form's right edge.
  int right = formW - 240;
  std::vector<const char*> v(names);
  // Walks the names in reverse, so the last one listed lands rightmost. For {"cmdSysInfo",
  // "cmdOK"} on a 5400 form, cmdOK goes at 3960 and cmdSysInfo at 2640.
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    At(f, *it, "", right - 1200, top, 1200, 420);
    right -= 1320;
  }
}

void LayoutSmallWindows(Forms& w) {
  {
    Form& f = w.frmErrorDisp;
    f.SetSize(5400, 2760);
    f.SetBackColor(0xF4F4F4);
    Heading(At(f, "lblHeader", "", 120, 90, 5160, 360), 16).SetForeColor(0xB00000);
    At(f, "txtErrorDesc", "", 120, 510, 5160, 1560);
    // A single button ends 240 from the right: 3960 to 5160.
    Buttons(f, {"cmdErrorDismiss"}, 2190, 5400);
  }
  {
    Form& f = w.frmAbout;
    f.SetSize(5400, 4260);
    Heading(At(f, "lblTitle", "", 240, 120, 4920, 660), 30);
    At(f, "lblVersion", "", 240, 780, 4920, 300);
    Heading(At(f, "fraExtensions", "", 240, 1200, 4920, 2280), 12);
    At(f, "lblExtensions", "fraExtensions", 120, 300, 4680, 1860);
    Buttons(f, {"cmdSysInfo", "cmdOK"}, 3660, 5400);
  }
  {
    Form& f = w.frmBrakeFault;
    f.SetSize(6000, 2940);
    At(f, "lblMsg1", "", 240, 240, 5520, 660);
    At(f, "lblMsg2", "", 240, 1020, 5520, 900);
    Buttons(f, {"cmdOK"}, 2280, 6000);
    // lblWhen shares the buttons' band but stays left of them: it ends at 4200, and cmdOK starts
    // at 4560.
    At(f, "lblWhen", "", 240, 2340, 3960, 300);
  }
  // The amp and encoder fault windows declare the same control names, so one layout serves both.
  for (Form* f : {&w.frmAmpFault, &w.frmEncoderFault}) {
    f->SetSize(6000, 2400);
    At(*f, "lblMsg1", "", 240, 240, 5520, 660);
    Value(At(*f, "lblStrut", "", 240, 1020, 5520, 330), 9, true);
    Buttons(*f, {"cmdContinue", "cmdExit"}, 1740, 6000);
    At(*f, "lblWhen", "", 240, 1800, 3000, 300);
  }
  {
    Form& f = w.frmActivate;
    f.SetSize(6000, 2160);
    At(f, "lblMsg1", "", 240, 240, 5520, 900);
    Buttons(f, {"cmdActiveOK"}, 1500, 6000);
  }
  {
    Form& f = w.frmAxisFault;
    f.SetSize(6000, 2700);
    At(f, "lblMsg1", "", 240, 240, 5520, 480);
    At(f, "lblX", "", 240, 840, 5520, 300);
    At(f, "lblY", "", 240, 1140, 5520, 300);
    At(f, "lblZ", "", 240, 1440, 5520, 300);
    Buttons(f, {"cmdExit"}, 2040, 6000);
  }
  {
    Form& f = w.frmAdvMan;
    f.SetSize(7200, 4500);
    Colours(At(f, "lblAdvManTopBar", "", 120, 120, 6960, 540), 0xB00000, 0xFFFFFF);
    f["lblAdvManTopBar"].SetAlignment(2);
    // Columns All, L, B, R: the upper arrow raises, the lower lowers.
    const int colL[4] = {240, 960, 1560, 2160};
    // up[i] and down[i] are the lblManAllUD elements for column i: 0 and 1 for All, then 2/5, 3/6
    // and 4/7 for L, B and R. These match the captions given in DeclareSmallWindows.
    const int up[4] = {0, 2, 3, 4}, down[4] = {1, 5, 6, 7};
    for (int i = 0; i < 4; ++i) {
      Centre(Heading(At(f, "lblManAxis", i, "", colL[i], 780, 480, 270), 12));
      // The raise arrow takes the upper row, at 1080.
      Centre(Value(Colours(At(f, "lblManAllUD", up[i], "", colL[i], 1080, 480, 420), 0xD0D0D0), 12,
                   true));
      Centre(Value(Colours(At(f, "lblManAllUD", down[i], "", colL[i], 1560, 480, 420), 0xD0D0D0),
                   12, true));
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
    const int bl[6] = {240, 1740, 3240, 4380, 5520, 6300};
    const int bw[6] = {1380, 1380, 1020, 1020, 660, 660};
    for (int i = 0; i < 6; ++i) At(f, btn[i], "", bl[i], 3660, bw[i], 420);
  }
  {
    Form& f = w.frmBAES;
    // A 1920 x 1080 screen at 100 %; maximised, it scales to the screen it is on.
    f.SetSize(28800, 16200);
    f.SetSizable(true);
    f.SetMaximized(true);
    // The button fills the top 14400 twips, and the label takes the remaining 1800 at the bottom.
    Heading(Colours(At(f, "cmdBAES", "", 0, 0, 28800, 14400), 0xC00000, 0xFFFFFF), 150, true);
    Centre(Value(At(f, "lblItsNotFunny", "", 0, 14400, 28800, 1800), 20));
  }
  {
    Form& f = w.frmZeroSet;
    f.SetSize(6600, 3300);
    At(f, "lblMsg1", "", 240, 240, 6120, 600);
    At(f, "lblMsg2", "", 240, 900, 6120, 660);
    At(f, "lblMsg3", "", 240, 1620, 6120, 600);
    Buttons(f, {"cmdZeroContinue", "cmdZeroExit"}, 2640, 6600);
  }
  {
    Form& f = w.frmPresetDisplay;
    f.SetSize(6000, 4080);
    Heading(At(f, "lblCurrent", "", 240, 120, 2640, 300), 12);
    // Element 1 is the left list, under "Current".
    At(f, "txtPresetList", 1, "", 240, 420, 2640, 2400);
    Heading(At(f, "lblDefault", "", 3120, 120, 2640, 300), 12);
    // Element 0 is the right list, under "Default".
    At(f, "txtPresetList", 0, "", 3120, 420, 2640, 2400);
    At(f, "lblNote", "", 240, 2940, 5520, 300).SetForeColor(0xB00000);
    At(f, "cmdUpdate", "", 240, 3420, 1200, 420);
    At(f, "cmdForceDefaults", "", 1560, 3420, 2760, 420);
    At(f, "cmdOK", "", 4560, 3420, 1200, 420);
  }
}

}  // namespace

// Declares the controls in a fixed sequence. Adding a control earlier in it shifts the position of
// every control declared after it. LayoutMainWindow runs only at the end, because At needs every
// name to exist.
void DeclareMainWindow(Form& f) {
  f.SetCaption("RigvaneZK7");
  // Menus.
  Menu(f, "mnuFile", "&File", "");
  // Declared hidden; the File menu shows only Exit.
  Menu(f, "mnuFile1", "&New", "mnuFile").SetVisible(false);
  Menu(f, "mnuFile6", "&Exit", "mnuFile", "Ctrl+Q");
  Menu(f, "mnuAutoReactTop", "Auto React", "");
  Menu(f, "mnuAutoReact", "Auto &React", "mnuAutoReactTop", "F5");
  Menu(f, "mnuAdvanced", "Advanced", "");
  Menu(f, "mnuADebug", "Advanced &Debug", "mnuAdvanced", "F6");
  Menu(f, "mnuACuing", "Advanced &Cuing", "mnuAdvanced", "F7");
  Menu(f, "mnuAPlot", "Live &Plot", "mnuAdvanced", "F8");
  Menu(f, "mnuASaveRecording", "&Save Recording", "mnuAdvanced");
  Menu(f, "mnuHelp", "Help", "");
  Menu(f, "mnuHelp1", "&About", "mnuHelp");

  // Title band.
  Lbl(f, "lblTitle", "RIGVANE ZK7");
  Lbl(f, "lblSubtitle", "Motion platform operator station");
  f.Add(K::PictureBox, "pbTitleRule");

  // Page switch.
  const char* pages[4] = {"Connection", "Scaling", "Debug", "Run"};
  // Tab i is a box element swPB(i) with the label element sw(i), which the layout puts inside it.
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
  Lbl(f, "lblAddressHead", "Address");
  Lbl(f, "lblPortHead", "Port");
  Lbl(f, "lblMotionPlatform", "Motion Platform:");
  // Initial field values; the settings may replace them elsewhere.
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
  Frm(f, "fraTelemetry", "Telemetry");
  Lbl(f, "lblTelFormatHead", "Game format");
  Lbl(f, "lblTelPortHead", "Listen port");
  Lbl(f, "lblTelGameHead", "Game address");
  Lbl(f, "lblTelOnHead", "On");
  // One row per telemetry source, all sharing four indexed names, with index i as the row.
  for (int i = 0; i < kTelemetrySources; ++i) {
    // Item 0 is no source; then every format, in the table's order.
    Control& cmb = f.Add(K::ComboBox, "cmbTelFormat", i);
    // The blank first item offsets the list. List index k (k ≥ 1) names Formats()[k − 1], and
    // index 0 means the row has no source.
    cmb.AddItem("");
    for (const telemetry::FormatInfo& fi : telemetry::Formats()) {
      cmb.AddItem(std::string(fi.displayName));
    }
    cmb.SetListIndex(0);
    Txt(f, "txtTelPort", "", i);
    Txt(f, "txtTelGame", "", i);
    Chk(f, "chkTelOn", "", i);
  }
  Frm(f, "fraCode", "Code");
  Btn(f, "cmdErase", "Erase");
  Lbl(f, "lblEraseNote", "code from servo system");
  Btn(f, "cmdBurn", "Write");
  Lbl(f, "lblBurnNote", "code to servo system");

  // Page 1: motion scaling.
  Frm(f, "frm1", "Motion Scaling");
  Frm(f, "fraOverall", "Overall Forces");
  // Range 0 to 100, starting at 25. lblOverall's initial "25" matches this starting value.
  Slide(f, K::HScrollBar, "scrOverall", 0, 100, 25, 5, 25, 12);
  // The value's box: the slider's handler places the number inside it by digit count.
  f.Add(K::PictureBox, "pbOverall");
  Lbl(f, "lblOverall", "25");
  Lbl(f, "lblOverallPct", "%");
  Frm(f, "fraSustained", "Sustained Forces");
  Lbl(f, "lblSustainedCap", "Sustained:");
  // Each scaling slider's label starts with the slider's initial value ("1" for 1), so the two
  // agree before any handler runs.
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
  // The filter sliders run 1 to 20. Pitch, roll and vertical start at 10 and yaw at 1, matching
  // their labels.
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
  // Its text starts as "Default". The tooltip tells the operator that typing a new name and saving
  // creates a preset.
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
  // The caption starts with a space, and the debug window's copy keeps it.
  Lbl(f, "lblTCPReply", " TCP Reply:");
  Lbl(f, "lblCommandedCap", "Commanded L / R / B, accel:");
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
  Lbl(f, "lblRecentCap", "Recent presets");
  // Three recent-preset slots, each with "[preset]" as its initial text.
  for (int i = 0; i < 3; ++i) Lbl(f, "lblRPresets", "[preset]", i);
  f.Add(K::PictureBox, "UIpbFrameManual");
  Frm(f, "fraOverride", "Override Mode");
  Btn(f, "cmdOverride", "Enable Override Mode");
  Frm(f, "fraZero", "Strut Zero Reset");
  // Starts disabled; lblZeroStatus says that Override must be enabled first.
  Btn(f, "cmdZero", "Reset Zero Position").SetEnabled(false);
  Lbl(f, "lblZeroStatus", "Enable Override to reset zero position.");
  Lbl(f, "lblLimitsCap", "Limit switches  (reverse L R B T  |  forward L R B T)");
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
  // The tooltip goes on the lit copy, element 0, and not on the unlit one.
  f("lblOverride", 0).SetToolTip("Set Zero to resume");
  Lbl(f, "lblGNameCap", "Currently Running");
  Lbl(f, "lblGName", "[ No simulation input ]");
  Frm(f, "fraRun", "Run");
  Chk(f, "chkActive", "");
  Lbl(f, "lblActive", "Active ");
  Chk(f, "chkHome", "").SetValue(1);
  f["chkHome"].SetEnabled(false);
  Lbl(f, "lblHome", "Home ");
  // SetValue isn't called here, unlike chkHome, and the box starts disabled.
  Chk(f, "chkReact", "").SetEnabled(false);
  Lbl(f, "lblReaction", "Motion");
  Frm(f, "fraDataIn", "Data In");
  Lbl(f, "lblPXCap", "Lateral");
  Bar(f, "PX");
  Lbl(f, "lblPYCap", "Longitudinal");
  Bar(f, "PY");
  Lbl(f, "lblPZCap", "Vertical");
  Bar(f, "PZ");
  Frm(f, "fraPlatform", "Platform Position");
  Bar(f, "SL");
  Bar(f, "SB");
  Bar(f, "SR");
  Lbl(f, "lblSLCap", "L");
  Lbl(f, "lblSBCap", "B");
  Lbl(f, "lblSRCap", "R");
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
  // Three grey-bordered shapes, one beside each of the Go group's buttons.
  f.Add(K::Shape, "shpActiveLight").SetBorderColor(0x808080);
  f.Add(K::Shape, "shpLiftLight").SetBorderColor(0x808080);
  f.Add(K::Shape, "shpMotionLight").SetBorderColor(0x808080);
  Btn(f, "cmdEmergencyManualKill", "stop motion and cut power");
  // The stop's latch and the strut zero's trust, with what clears each.
  Indicator(f, "lblStopLatch", "STOP LATCHED");
  f("lblStopLatch", 0).SetToolTip("Reset the stop before starting");
  // Reset Stop and Seat Is Parked start disabled, and the zero warning starts hidden.
  Btn(f, "cmdResetStop", "Reset Stop").SetEnabled(false);
  Lbl(f, "lblZeroUnknown", "Zero unknown: run Reset Zero Position").SetVisible(false);
  Btn(f, "cmdZeroParked", "Seat Is Parked").SetEnabled(false);

  // Hidden and disabled; it lives beyond the window's edge with the Go group.
  Chk(f, "chkZK2DebugActive", "Debug info on (invisible)").SetVisible(false);
  f["chkZK2DebugActive"].SetEnabled(false);

  // Lamps of the two faults that otherwise show only in their windows.
  // What the two numbers of the rotation readout are (its text stays as
  // remote clients read it).
  Lbl(f, "lblTCLegend", "measured position  |  commanded speed");
  // Two indicators added after the others: encoder and brake fault lamps, each with a tooltip on
  // its lit copy.
  Indicator(f, "lblEncoder", "Encoder");
  f("lblEncoder", 0).SetToolTip("Encoder fault: see its window");
  Indicator(f, "lblBrakeFault", "Brake");
  f("lblBrakeFault", 0).SetToolTip("Servo system off with the brakes released: see its window");
  f.SetSizable(true);
  // The operator's click asks first; one slip of the keyboard must not
  // leave the machine without its program.
  f["cmdErase"].SetConfirmText(
      "Erase the servo code from the controller?\n\nThe machine cannot run until \"Write\" puts "
      "it back.");

  // tmrGame is the only one of these five timers declared running, at an interval of 20. The other
  // four start stopped.
  Tmr(f, "tmrGame", 20, true);
  Tmr(f, "tmrZK2Debug", 40, false);
  Tmr(f, "tmrAutoReact", 1000, false);
  Tmr(f, "tmrExit", 1, false);
  Tmr(f, "tmrGUIUpdate", 10, false);
  Btn(f, "cmdSaveRecording", "Save recording");
  Lbl(f, "lblRecording", "");
  // Must stay last: it places every name declared above.
  LayoutMainWindow(f);
}

// Declared as a tool window. Every control it places must be declared before the LayoutDebugWindow
// call at the end.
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
  // inputs[i] becomes lblBitName(i). Each row also gets a hidden "*" marker, lblBitOn(i).
  const char* inputs[8] = {"In 1",   "In 2",        "In 3",      "In 4",
                           "E-Stop", "Seat button", "Rot. home", "Door/Belt"};
  for (int i = 0; i < 8; ++i) {
    Lbl(f, "lblBitName", inputs[i], i);
    Lbl(f, "lblBitOn", "*", i).SetVisible(false);
  }
  Frm(f, "fraTorques", "Strut Torques");
  f.Add(K::PictureBox, "pbTorqueZero");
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
  // The four highlight strips start hidden, and the layout positions them as a rectangle outline.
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
    // Axis letters L, B and R for elements 0, 1 and 2.
    Lbl(f, "lblReactAxis", i == 0 ? "L" : i == 1 ? "B" : "R", i);
    Lbl(f, "lblNo", "NO", i);
    Lbl(f, "lblReactOK", "YES", i);
    Lbl(f, "lblReactNotWaiting", "nothing", i);
    Lbl(f, "lblReactReadyError", "0", i);
  }
  Chk(f, "chkTorqueFake", "Torque Faker");
  // Three fake-torque sliders, indices 0 to 2, each 0 to 100 and starting at 0.
  for (int i = 0; i < 3; ++i) Slide(f, K::Slider, "sldFakeTorque", 0, 100, 0, 1, 5, 10, i);
  Btn(f, "cmdTorqueZero", "Torque zero");
  Btn(f, "cmdTorqueMax", "Torque max");
  Lbl(f, "lblLHomeStatus", "idle");
  Lbl(f, "lblBHomeStatus", "idle");
  Lbl(f, "lblRHomeStatus", "idle");
  Frm(f, "fraCycle", "Cycle, last minute");
  // For each figure: a caption label named with "Cap" added, carrying the table's text, and a
  // value label showing "-" until filled.
  for (const auto& fig : kCycleFigures) {
    Lbl(f, std::string(fig[0]) + "Cap", fig[1]);
    Lbl(f, fig[0], "-");
  }
  Frm(f, "fraErrorSites", "Skipped on error");
  Control& sites = Txt(f, "txtErrorSites", "None.");
  sites.SetMultiLine(true);
  sites.SetLocked(true);
  // The refresh writes bare numbers into the "Net" labels: their captions
  // stand beside them.
  for (const char* n : {"lblCodeReply", "lblCodeBytes", "lblUDPReply", "lblTCPReply",
                        "lblInputFaults", "lblTimerRate", "lblErrorCount"}) {
    // Each caption label copies its value label's current caption. This must run after those
    // labels are declared and before the refresh overwrites their captions with numbers.
    Lbl(f, std::string(n) + "Cap", f[n].caption());
  }
  // Runs last, once the Cap labels from the loop above exist.
  LayoutDebugWindow(f);
}

// A tool window. Mark labels and band elements must be declared before LayoutCueingWindow reads
// their captions and geometry.
void DeclareCueingWindow(Form& f) {
  f.SetCaption("Advanced Cuing Setup");
  f.SetToolWindow(true);
  Frm(f, "fraRotation", "Platform Rotation");
  Lbl(f, "lblMaxRotSpeedCap", "Max Rotation Speed:");
  // Range 4300 to 12900, starting at the midpoint, 8600. The scale marks at 4300, 8600 and 12900
  // read "50%", "100" and "150", since 4300 is half of 8600.
  Slide(f, K::Slider, "sldMaxRotSpeedCR", 4300, 12900, 8600, 1, 5, 2150);
  Lbl(f, "lblMaxRotSpeedCR", "8600");
  Lbl(f, "lblRotMulCap", "Rotation Scaling:");
  // Starts at 10165, which lies between the marks at 10000 and 12500. Its label starts with the
  // same figure.
  Slide(f, K::Slider, "sldRotMulCR", 5000, 12500, 10165, 1, 5, 1030);
  Lbl(f, "lblRotMulCR", "10165");
  Chk(f, "chkUseAngularVelocity", "Use Angular Velocity");
  Chk(f, "chkIsLFS", "Live For Speed Fix");
  Chk(f, "chkInvertRot", "Invert Rotation");
  Chk(f, "chkDisableRotation", "Disable Rotation");
  Btn(f, "Command2", "Default");
  Frm(f, "fraPitch", "Platform Pitch");
  Lbl(f, "lblPitchCap", "Pitch rotation center:");
  // Range 1 to 75, starting at 50.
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
  // Scale texts under the sliders, the servo values' unit and their fixed bands.
  // Plain arrays: an initializer list held in an aggregate would not outlive its line.
  struct Marks {
    // The label name shared by all of one slider's marks.
    const char* name;
    // Up to four texts; nullptr ends a shorter set.
    const char* texts[4];
  };
  // The number of texts per entry must equal the number of values passed to ScaleMarks for that
  // slider: three for most, four for the two servo sliders.
  const Marks marks[] = {
      {"lblMaxRotSpeedMarks", {"50%", "100", "150", nullptr}},
      {"lblRotMulMarks", {"50%", "100", "125", nullptr}},
      {"lblPitchMarks", {"Nose", "Front Struts", "Middle", nullptr}},
      {"lblLngAccelMarks", {"0%", "100", "200", nullptr}},
      {"lblLatAccelMarks", {"0%", "100", "200", nullptr}},
      {"lblAccelBoostMarks", {"0%", "100", "200", nullptr}},
      {"lblDecelBoostMarks", {"0%", "100", "200", nullptr}},
      {"lblRollServoMarks", {"200k", "500k", "1.5m", "2m"}},
      {"lblPitchServoMarks", {"200k", "500k", "1.5m", "2m"}},
  };
  for (const Marks& m : marks) {
    // Stops at the first nullptr or after four, so a three-mark entry creates elements 0 to 2.
    for (int i = 0; i < 4 && m.texts[i] != nullptr; ++i) Lbl(f, m.name, m.texts[i], i);
  }
  Lbl(f, "lblRollServoK", "K");
  Lbl(f, "lblPitchServoK", "K");
  // Five elements per band, one for each of ServoBand's five parts.
  for (int i = 0; i < 5; ++i) {
    f.Add(K::PictureBox, "pbRollServoBand", i);
    f.Add(K::PictureBox, "pbPitchServoBand", i);
  }
  // Runs after the marks, K labels and bands above exist.
  LayoutCueingWindow(f);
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
  // lblWhen is added to all three fault windows. The brake window already has its controls at this
  // point, while the amp and encoder windows get lblWhen as their first control.
  for (Form* f : {&w.frmBrakeFault, &w.frmAmpFault, &w.frmEncoderFault}) {
    Lbl(*f, "lblWhen", "").SetForeColor(0x606060);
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
    const char* axes[4] = {"All", "L", "B", "R"};
    for (int i = 0; i < 4; ++i) Lbl(f, "lblManAxis", axes[i], i);
    // 0 and 1 move all three struts; 2..4 raise Left, Back, Right alone, 5..7 lower them.
    for (int i = 0; i < 8; ++i)
      Lbl(f, "lblManAllUD", (i == 0 || (i >= 2 && i <= 4)) ? "^" : "v", i);
    // Range 1000 to 10000, with 1000 for every step argument.
    Slide(f, K::Slider, "sldStepSize", 1000, 10000, 1000, 1000, 1000, 1000);
    Lbl(f, "lblStepSize", "0");
    // Range 500 to 10000, starting at 500 to match lblCurPMSpeed's initial text.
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
    // Continue starts disabled, and a timer is declared running on this window.
    Btn(f, "cmdZeroContinue", "Continue").SetEnabled(false);
    Btn(f, "cmdZeroExit", "Cancel");
    Tmr(f, "tmrZeroHack", 10, true);
  }
  {
    Form& f = w.frmPresetDisplay;
    f.SetCaption(" React OK?");
    Lbl(f, "lblCurrent", "Current");
    // Element 1 is declared before element 0. The layout puts 1 under "Current" and 0 under
    // "Default".
    Txt(f, "txtPresetList", "", 1).SetMultiLine(true);
    Lbl(f, "lblDefault", "Default");
    Txt(f, "txtPresetList", "", 0).SetMultiLine(true);
    Lbl(f, "lblNote", "This will NOT update the GUI!");
    Btn(f, "cmdUpdate", "Update");
    Btn(f, "cmdForceDefaults", "Force Defaults to Current");
    Btn(f, "cmdOK", "OK");
  }
  // Lays out every small window after all of them are declared.
  LayoutSmallWindows(w);
}

// Declares each window in turn. Each Declare function ends by calling its own layout, so every
// window has its final geometry when the constructor returns.
Forms::Forms() {
  DeclareMainWindow(frmMain);
  DeclareDebugWindow(frmDebug);
  DeclareCueingWindow(frmACuing);
  DeclareSmallWindows(*this);
}

// Returns pointers to this object's own fourteen window members, main first. The pointers are
// valid only while this Forms lives.
std::vector<Form*> Forms::All() {
  return {&frmMain,       &frmDebug,    &frmACuing,       &frmErrorDisp,    &frmAbout,
          &frmBrakeFault, &frmAmpFault, &frmEncoderFault, &frmActivate,     &frmAxisFault,
          &frmAdvMan,     &frmBAES,     &frmZeroSet,      &frmPresetDisplay};
}

}  // namespace rv
