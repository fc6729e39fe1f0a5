// The debug window: the controller's replies and raw inputs, strut
// positions and torques, the run's log and errors, and the cycle's own
// figures, with service tools below its edge.
#include <iterator>
#include <string>

#include "console/forms.h"
#include "console/window_kit.h"

namespace rv {

using namespace window_kit;

namespace {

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

// Declared ahead of its definition so DeclareDebugWindow can call it after all declarations.
void LayoutDebugWindow(Form& f);

}  // namespace

// Declaration order is the remote search order. The "Cap" labels and the cycle figures are
// declared after the controls whose captions or names they use.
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
  // Each input name i gets a hidden "*" lamp with the same index, and layout places lamp i to the
  // left of name i.
  const char* inputs[8] = {"In 1",   "In 2",        "In 3",      "In 4",
                           "E-Stop", "Seat button", "Rot. home", "Door/Belt"};
  for (int i = 0; i < 8; ++i) {
    Lbl(f, "lblBitName", inputs[i], i);
    Lbl(f, "lblBitOn", "*", i).SetVisible(false);
  }
  Frm(f, "fraTorques", "Strut Torques");
  // The zero line and the three torque markers; layout places the markers so their bottoms rest on
  // the line.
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
  // Four outline boxes, hidden here and shown by StatusWindows::MarkDataLogRepeat.
  for (int i = 0; i < 4; ++i) f.Add(K::PictureBox, "pbDebugHighlight", i).SetVisible(false);
  Frm(f, "fraErrors", "Errors");
  Lbl(f, "lblGalilDebug", "Nothing yet.");
  Btn(f, "cmdClear", "Clear Errors");
  Frm(f, "fraStrutPos", "Strut Positions");
  // Each strut bar has two elements: frame 0 and bar 1.
  Bar(f, "SL");
  Bar(f, "SB");
  Bar(f, "SR");
  for (int i = 0; i < 3; ++i) Lbl(f, "lblStrutPos", "0", i);
  Frm(f, "fraStrutAccel", "Strut Accel");
  Txt(f, "txtSpeedAccel", "Last sent ac/dc/sp.").SetMultiLine(true);
  Frm(f, "fraVehicle", "Random Vehicle Info");
  Lbl(f, "lblVehVel", "");
  Frm(f, "fraReactOK", "React OK");
  // Per axis, lblNo, lblReactOK and lblReactNotWaiting share one rectangle in the layout, so they
  // lie on top of one another.
  for (int i = 0; i < 3; ++i) {
    Lbl(f, "lblReactAxis", i == 0 ? "L" : i == 1 ? "B" : "R", i);
    Lbl(f, "lblNo", "NO", i);
    Lbl(f, "lblReactOK", "YES", i);
    Lbl(f, "lblReactNotWaiting", "nothing", i);
    Lbl(f, "lblReactReadyError", "0", i);
  }
  Chk(f, "chkTorqueFake", "Torque Faker");
  // Three torque sliders, each running 0 to 100 and starting at 0.
  for (int i = 0; i < 3; ++i) Slide(f, K::Slider, "sldFakeTorque", 0, 100, 0, 1, 5, 10, i);
  Btn(f, "cmdTorqueZero", "Torque zero");
  Btn(f, "cmdTorqueMax", "Torque max");
  Lbl(f, "lblLHomeStatus", "idle");
  Lbl(f, "lblBHomeStatus", "idle");
  Lbl(f, "lblRHomeStatus", "idle");
  Frm(f, "fraCycle", "Cycle, last minute");
  // Each figure gets a caption label, its name plus "Cap", and a value label that reads "-" until
  // it is written.
  for (const auto& fig : kCycleFigures) {
    Lbl(f, std::string(fig[0]) + "Cap", fig[1]);
    Lbl(f, fig[0], "-");
  }
  // Which activity may drive the machine through the controller port now.
  Frm(f, "fraPort", "Controller port");
  Lbl(f, "lblPortHolderCap", "Held by:");
  Lbl(f, "lblPortHolder", "none");
  Frm(f, "fraErrorSites", "Skipped on error");
  Control& sites = Txt(f, "txtErrorSites", "None.");
  sites.SetMultiLine(true);
  sites.SetLocked(true);
  // The refresh writes bare numbers into the "Net" labels: their captions
  // stand beside them.
  for (const char* n : {"lblCodeReply", "lblCodeBytes", "lblUDPReply", "lblTCPReply",
                        "lblInputFaults", "lblTimerRate", "lblErrorCount"}) {
    // Copies the caption just given to the value label, e.g. "UDP Reply:" to lblUDPReplyCap. This
    // must come after those labels are declared.
    Lbl(f, std::string(n) + "Cap", f[n].Caption());
  }
  LayoutDebugWindow(f);
}

namespace {

void LayoutDebugWindow(Form& f) {
  // The fourth column spans 9600 to 12720, inside the 12840 width.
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
    // Rows are 270 apart from 300, so the fifth starts at 1380 and ends at 1620, inside the
    // 1680-high frame.
    At(f, std::string(net[i]) + "Cap", "fraNet", 120, 300 + i * 270, 1260, 240);
    Value(At(f, net[i], "fraNet", 1440, 300 + i * 270, 1440, 240), 8, true);
  }
  Heading(At(f, "fraTicks", "", 120, 3120, 3000, 1200), 12);
  At(f, "lblLimits", "fraTicks", 120, 300, 2760, 510);
  At(f, "lblGetTickCount", "fraTicks", 120, 840, 2760, 240);
  Heading(At(f, "fraRawIO", "", 120, 4380, 3000, 2700), 12);
  for (int i = 0; i < 8; ++i) {
    // Eight rows 285 apart; the last ends at 300 + 7 × 285 + 255 = 2550, inside the 2700-high
    // frame.
    Centre(Value(At(f, "lblBitOn", i, "fraRawIO", 120, 300 + i * 285, 300, 255), 9, true))
        .SetForeColor(0xC04000);
    At(f, "lblBitName", i, "fraRawIO", 480, 300 + i * 285, 2400, 255);
  }
  // Middle column.
  Heading(At(f, "fraStrutPos", "", 3240, 420, 3000, 2700), 12);
  const char* strut[3] = {"SL", "SB", "SR"};
  for (int i = 0; i < 3; ++i) {
    // Bars are 900 apart and drawn uncentred, so each starts empty at its bottom.
    PlaceBar(f, strut[i], "fraStrutPos", 360 + i * 900, 300, 420, 1800, false);
    Centre(At(f, "lblStrutPos", i, "fraStrutPos", 120 + i * 900, 2190, 900, 270));
  }
  Heading(At(f, "fraTorques", "", 3240, 3180, 3000, 2820), 12);
  // A line one pixel (15 twips) thick at 1090; each marker spans 1000 to 1090 and so ends on it.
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
  // Left, top, width and height in order: two vertical strokes at x 90 and 3000, and two
  // horizontal ones at y 1860 and 2280. Together they outline the log's lower part, from 1860 to
  // 2310.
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
    // Each axis row is 420 below the previous one: 300, 720, 1140.
    const int t = 300 + i * 420;
    Heading(At(f, "lblReactAxis", i, "fraReactOK", 120, t, 300, 330), 12);
    Centre(Colours(At(f, "lblNo", i, "fraReactOK", 480, t, 900, 330), 0xC00000, 0xFFFFFF));
    Centre(Colours(At(f, "lblReactOK", i, "fraReactOK", 480, t, 900, 330), 0x2E7D32, 0xFFFFFF));
    Centre(Colours(At(f, "lblReactNotWaiting", i, "fraReactOK", 480, t, 900, 330), 0xD8D8D8));
    Right(At(f, "lblReactReadyError", i, "fraReactOK", 1440, t, 1560, 330));
  }
  // Below the window's edge: service tools.
  At(f, "chkTorqueFake", "", 120, 7620, 1800, 300);
  for (int i = 0; i < 3; ++i) At(f, "sldFakeTorque", i, "", 2040 + i * 1500, 7560, 1440, 420);
  At(f, "cmdTorqueZero", "", 120, 8100, 1440, 360);
  At(f, "cmdTorqueMax", "", 1680, 8100, 1440, 360);
  At(f, "lblLHomeStatus", "", 3240, 8100, 900, 300);
  At(f, "lblBHomeStatus", "", 4200, 8100, 900, 300);
  At(f, "lblRHomeStatus", "", 5160, 8100, 900, 300);
  // Fourth column: the cycle's own figures.
  const int rows = static_cast<int>(std::size(kCycleFigures));
  // The frame is 420 + 12 × 270 = 3660 high; the last row ends at 300 + 11 × 270 + 240 = 3510.
  Heading(At(f, "fraCycle", "", 9600, 420, 3120, 420 + rows * 270), 12);
  for (int i = 0; i < rows; ++i) {
    const std::string name = kCycleFigures[i][0];
    At(f, name + "Cap", "fraCycle", 120, 300 + i * 270, 2160, 240);
    Right(At(f, name, "fraCycle", 2280, 300 + i * 270, 720, 240));
  }
  // Under them, clear of their frame's foot: the port's holder, then the
  // places that skipped a failing step, most recent first.
  const int portTop = 420 + (420 + rows * 270) + 120;
  Heading(At(f, "fraPort", "", 9600, portTop, 3120, 600), 12);
  At(f, "lblPortHolderCap", "fraPort", 120, 300, 1260, 240);
  Value(At(f, "lblPortHolder", "fraPort", 1380, 300, 1620, 240), 8, true);
  // sitesTop is 4200 + 600 + 120 = 4920 and sitesH is 7380 − 4920 = 2460, which leaves a text box
  // 2040 high.
  const int sitesTop = portTop + 600 + 120, sitesH = 7380 - sitesTop;
  Heading(At(f, "fraErrorSites", "", 9600, sitesTop, 3120, sitesH), 12);
  Value(At(f, "txtErrorSites", "fraErrorSites", 120, 300, 2880, sitesH - 420), 7)
      .SetFont("DejaVu Sans Mono", 7);
}

}  // namespace

}  // namespace rv
