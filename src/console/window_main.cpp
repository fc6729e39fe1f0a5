// The console: title band, four pages behind a tab strip (connection,
// scaling, debug, run), the status column beside them, and the controls the
// remote protocol reaches beyond the window's edge. The order of the
// declarations is the remote protocol's search order: new controls go last.
#include <string>
#include <tuple>

#include "console/forms.h"
#include "console/window_kit.h"
#include "link/transport.h"
#include "telemetry/formats.h"

namespace rv {

using namespace window_kit;

namespace {

// The scaling page: three panels of one slider row each, then the filters' rows.
struct ScalingPanel {
  const char* frame;
  const char* caption;
  SliderRowSpec row;
};
// Declaration and layout both walk this array in the same order, but LayoutMainWindow's loop runs
// for exactly three entries and places fraFilters below the third. A new entry here therefore also
// needs the layout loop and the filters frame's position changed.
constexpr ScalingPanel kForcePanels[] = {
    {"fraSustained",
     "Sustained Forces",
     {"lblSustainedCap", "Sustained:", "scrSustained", K::HScrollBar, 0, 20, 1, 1, 1, 10,
      "lblSustained"}},
    {"fraInstant",
     "Instant Forces",
     {"lblInstantCap", "Vertical:", "scrInstant", K::HScrollBar, 0, 20, 1, 1, 1, 10, "lblInstant"}},
    {"fraOrientation",
     "Orientation",
     {"lblChassisCap", "Static pitch and roll:", "scrChassis", K::HScrollBar, 0, 20, 1, 1, 1, 10,
      "lblChassis"}},
};
// Layout puts row i at 300 + i * 480 inside fraFilters, so the last row (i = 3) spans 1740 to 2160
// of the frame's 2280. The layout loop is fixed at four rows, so a fifth row also needs that loop
// and a taller frame.
constexpr SliderRowSpec kFilterRows[] = {
    {"lblPFACap", "Pitch:", "scrPFA", K::HScrollBar, 1, 20, 10, 1, 1, 200, "lblPFA"},
    {"lblRFACap", "Roll:", "scrRFA", K::HScrollBar, 1, 20, 10, 1, 1, 200, "lblRFA"},
    {"lblZFACap", "Vertical:", "scrZFA", K::HScrollBar, 1, 20, 10, 1, 1, 200, "lblZFA"},
    {"lblROTFACap", "Yaw:", "scrROTFA", K::HScrollBar, 1, 20, 1, 1, 1, 200, "lblROTFA"},
};

// Declared ahead so that DeclareMainWindow can call it as its last step, once every control it
// places by name has been added.
void LayoutMainWindow(Form& f);

}  // namespace

// Every control is added first, in the remote protocol's search order, and LayoutMainWindow then
// gives them positions, fonts and colours. Controls that sit together on screen can therefore be
// declared far apart, such as the lamps at the end that sit in the status column.
void DeclareMainWindow(Form& f) {
  f.SetCaption("RigvaneZK7");
  // Menus.
  Menu(f, "mnuFile", "&File", "");
  // Hidden, but still declared, so it keeps its place in the search order.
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
  // Each tab is a picture box and a label sharing index i; layout later puts label i inside
  // picture box i.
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
  // Each telemetry source gets a combo box, port box, address box and check box, all four sharing
  // index i so that layout can put them on one row.
  for (int i = 0; i < kTelemetrySources; ++i) {
    // Item 0 is no source; then every format, in the table's order.
    Control& cmb = f.Add(K::ComboBox, "cmbTelFormat", i);
    cmb.AddItem("");
    for (const telemetry::FormatInfo& fi : telemetry::Formats()) {
      cmb.AddItem(std::string(fi.displayName));
    }
    // Each row starts on the empty entry added first.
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
  Slide(f, K::HScrollBar, "scrOverall", 0, 100, 25, 5, 25, 12);
  // The value's box: the slider's handler places the number inside it by digit count.
  f.Add(K::PictureBox, "pbOverall");
  Lbl(f, "lblOverall", "25");
  Lbl(f, "lblOverallPct", "%");
  // Each panel's frame is added just before its slider row, so the frame and its row stay together
  // in the search order.
  for (const ScalingPanel& p : kForcePanels) {
    Frm(f, p.frame, p.caption);
    DeclareSliderRow(f, p.row);
  }
  Frm(f, "fraFilters", "Filters");
  for (const SliderRowSpec& r : kFilterRows) DeclareSliderRow(f, r);
  Lbl(f, "lblPresetCap", "Preset:");
  Control& cmb = f.Add(K::ComboBox, "cmbPresets");
  cmb.SetText("Default");
  // The tooltip is the only place that tells the operator how a new preset is named and saved.
  cmb.SetToolTip("To save a preset type a name here and press save or enter");
  Btn(f, "cmdSave", "Save");
  Btn(f, "cmdDelete", "Delete");
  Btn(f, "cmdTuneLap", "Tune...").SetToolTip("Tune from a lap: the preset on a recording");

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
  // Three indexed labels, 0 to 2, that layout stacks 600 apart in the quick-run frame.
  for (int i = 0; i < 3; ++i) Lbl(f, "lblRPresets", "[preset]", i);
  f.Add(K::PictureBox, "UIpbFrameManual");
  Frm(f, "fraOverride", "Override Mode");
  Btn(f, "cmdOverride", "Enable Override Mode");
  Frm(f, "fraZero", "Strut Zero Reset");
  // Zero reset starts disabled; the status note beside it tells the operator to enable override
  // first.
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
  f("lblOverride", 0).SetToolTip("Set Zero to resume");
  Lbl(f, "lblGNameCap", "Currently Running");
  Lbl(f, "lblGName", "[ No simulation input ]");
  Frm(f, "fraRun", "Run");
  Chk(f, "chkActive", "");
  Lbl(f, "lblActive", "Active ");
  // Home starts checked and disabled, and the Motion box starts disabled too, so neither can be
  // changed from the start.
  Chk(f, "chkHome", "").SetValue(1);
  f["chkHome"].SetEnabled(false);
  Lbl(f, "lblHome", "Home ");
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
  // Three lights with grey borders; layout puts each one beside the toggle button on its row.
  f.Add(K::Shape, "shpActiveLight").SetBorderColor(0x808080);
  f.Add(K::Shape, "shpLiftLight").SetBorderColor(0x808080);
  f.Add(K::Shape, "shpMotionLight").SetBorderColor(0x808080);
  Btn(f, "cmdEmergencyManualKill", "stop motion and cut power");
  // The stop's latch and the strut zero's trust, with what clears each.
  Indicator(f, "lblStopLatch", "STOP LATCHED");
  f("lblStopLatch", 0).SetToolTip("Reset the stop before starting");
  Btn(f, "cmdResetStop", "Reset Stop").SetEnabled(false);
  // The warning starts hidden and both buttons start disabled.
  Lbl(f, "lblZeroUnknown", "Zero unknown: run Reset Zero Position").SetVisible(false);
  Btn(f, "cmdZeroParked", "Seat Is Parked").SetEnabled(false);

  // Hidden and disabled, yet declared, so the name can still be found; layout parks it below the
  // Go group.
  Chk(f, "chkZK2DebugActive", "Debug info on (invisible)").SetVisible(false);
  f["chkZK2DebugActive"].SetEnabled(false);

  // Lamps of the two faults that otherwise show only in their windows.
  // What the two numbers of the rotation readout are (its text stays as
  // remote clients read it).
  Lbl(f, "lblTCLegend", "measured position  |  commanded speed");
  // Last in the search order, yet laid out as the middle and right lamps of the status column's
  // second row.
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

  Tmr(f, "tmrGame", 20, true);
  Tmr(f, "tmrZK2Debug", 40, false);
  Tmr(f, "tmrAutoReact", 1000, false);
  Tmr(f, "tmrExit", 1, false);
  Tmr(f, "tmrGUIUpdate", 10, false);
  // Declared after the timers, yet laid out on the debug page under the status log.
  Btn(f, "cmdSaveRecording", "Save recording");
  Lbl(f, "lblRecording", "");
  LayoutMainWindow(f);
}

namespace {

// Places each control by name inside the container named by the text argument before the
// coordinates; an empty name means the window itself. All four pages share one rectangle. The
// status column starts at 6420, 120 right of the pages' right edge at 6300, and the Go group
// starts at 10200, past the column's right edge at 9765.
void LayoutMainWindow(Form& f) {
  // Title line; under it the state banner and the stop (drawn by the view).
  Heading(At(f, "lblTitle", "", 120, 30, 2400, 390), 20).SetForeColor(0x202020);
  At(f, "lblSubtitle", "", 2580, 105, 3720, 300).SetForeColor(0x606060);
  Colours(At(f, "pbTitleRule", "", 60, 1620, 6240, 30), 0xC04000);

  // Page switch: tabs overlap the page by 40 twips; the selected one stands
  // 40 higher and meets the page's edge.
  for (int i = 0; i < 4; ++i) {
    // Tab i's left edge is 60 + i * 1575 and its width is 1515, leaving 60 between tabs. Tab 3
    // runs from 4785 to 6300, the page's right edge, so the strip spans the page exactly. Each
    // tab's bottom, 1720 + 300 = 2020, gives the 40 of overlap with the page top at 1980.
    Colours(At(f, "swPB", i, "", 60 + i * 1575, 1720, 1515, 300), 0xD0D0D0);
    // The container is named swPB(i), the form used for an indexed control, so label i sits at the
    // origin of picture box i.
    Centre(Heading(At(f, "sw", i, "swPB(" + std::to_string(i) + ")", 0, 0, 1515, 260), 13));
  }
  const int pageW = 6240, pageH = 6900;
  // The same rectangle for every page, so each page overlays the others.
  for (const char* pg : {"frm0", "frm1", "frm2", "frm3"}) {
    Heading(Colours(At(f, pg, "", 60, 1980, pageW, pageH), kPage), 12);
  }

  // Page 0: connection.
  Heading(At(f, "fraLinkStatus", "frm0", 120, 240, 6000, 1020), 12);
  const char* links[3] = {"lblGActiveT", "lblGActiveU", "lblGCActive"};
  for (int i = 0; i < 3; ++i) {
    // Three labels across the frame at 120 + i * 1920, each 1840 wide; the third runs from 3960 to
    // 5800, inside the 6000-wide frame. All three start with red text.
    Centre(Value(At(f, links[i], "fraLinkStatus", 120 + i * 1920, 420, 1840, 420), 8.5, true))
        .SetForeColor(0xFF0000);
  }
  Heading(At(f, "fraNetwork", "frm0", 120, 1380, 6000, 3180), 12);
  // Column edges shared by every network row: captions at 180, addresses at 2580 and ports at
  // 4440.
  const int capL = 180, capW = 2340, ipL = 2580, ipW = 1800, portL = 4440, portW = 900;
  At(f, "lblAddressHead", "fraNetwork", ipL, 330, ipW, 240).SetForeColor(0x606060);
  At(f, "lblPortHead", "fraNetwork", portL, 330, portW, 240).SetForeColor(0x606060);
  // Row r's top is 560 + r * 420, so row 4 is at 2240. Apply goes on row 5 (2660), nudged 30 lower
  // to 2690, so it ends at 3110, inside the frame's 3180.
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
  // This row has no address box, so its caption stretches to 60 short of the port box: 4440 - 180
  // - 60 = 4200 wide.
  At(f, "lblListenPort", "fraNetwork", capL, row(4), portL - capL - 60, 330);
  At(f, "txtlPort", "fraNetwork", portL, row(4), portW, 330);
  At(f, "cmdApply", "fraNetwork", portL, row(5) + 30, 1380, 420);
  // Games' own telemetry, read by the station: one row per source.
  Heading(At(f, "fraTelemetry", "frm0", 120, 4620, 6000, 1590), 12);
  const int tFmtL = 180, tFmtW = 2100, tPortL = 2340, tPortW = 900, tGameL = 3300, tGameW = 1800,
            tOnL = 5220;
  // The first element's std::tuple{...} fixes the list's type as a tuple of a string and two ints.
  // The other braces convert to that type, and the binding splits each tuple into name, left edge
  // and width.
  for (const auto& [n, l, w] : {std::tuple{"lblTelFormatHead", tFmtL, tFmtW},
                                {"lblTelPortHead", tPortL, tPortW},
                                {"lblTelGameHead", tGameL, tGameW},
                                {"lblTelOnHead", tOnL, 600}}) {
    At(f, n, "fraTelemetry", l, 230, w, 240).SetForeColor(0x606060);
  }
  for (int i = 0; i < kTelemetrySources; ++i) {
    // Rows are 270 high, start at 480 just under the headings that end at 470, and abut one
    // another. A 1590-high frame leaves room for four such rows: 480 + 4 * 270 = 1560.
    const int y = 480 + i * 270;
    At(f, "cmbTelFormat", i, "fraTelemetry", tFmtL, y, tFmtW, 270);
    At(f, "txtTelPort", i, "fraTelemetry", tPortL, y, tPortW, 270);
    At(f, "txtTelGame", i, "fraTelemetry", tGameL, y, tGameW, 270);
    At(f, "chkTelOn", i, "fraTelemetry", tOnL, y, 600, 270);
  }
  // The code frame ends at 6870, 30 above the page's bottom at 6900.
  Heading(At(f, "fraCode", "frm0", 120, 6240, 6000, 630), 12);
  // Each note on one line: the frame has no room for a second.
  At(f, "cmdErase", "fraCode", 180, 240, 720, 330);
  At(f, "lblEraseNote", "fraCode", 960, 270, 2160, 300);
  At(f, "cmdBurn", "fraCode", 3180, 240, 720, 330);
  At(f, "lblBurnNote", "fraCode", 3960, 270, 1920, 300);

  // Page 1: motion scaling.
  const int panelW = 6000;
  Heading(At(f, "fraOverall", "frm1", 120, 300, panelW, 900), 12);
  At(f, "scrOverall", "fraOverall", 180, 330, 4860, 420);
  At(f, "pbOverall", "fraOverall", 5100, 300, 780, 480);
  Value(At(f, "lblOverall", "pbOverall", 220, 90, 470, 300), 12, true);
  Value(At(f, "lblOverallPct", "pbOverall", 540, 90, 240, 300), 12, true);
  for (int i = 0; i < 3; ++i) {
    const ScalingPanel& p = kForcePanels[i];
    // Panels are 780 high and stack 870 apart, leaving 90 between them. Panel 0 starts at 1290, 90
    // below the overall frame's bottom at 1200, and panel 2 ends at 3810, 90 above fraFilters.
    Heading(At(f, p.frame, "frm1", 120, 1290 + i * 870, panelW, 780), 12);
    PlaceSliderRow(f, p.frame, p.row, 270, 2280, 2880, 420);
  }
  Heading(At(f, "fraFilters", "frm1", 120, 3900, panelW, 2280), 12);
  for (int i = 0; i < 4; ++i) {
    PlaceSliderRow(f, "fraFilters", kFilterRows[i], 300 + i * 480, 2280, 2880, 420);
  }
  // The preset controls sit under the filters frame, which ends at 3900 + 2280 = 6180.
  At(f, "lblPresetCap", "frm1", 180, 6330, 780, 330);
  At(f, "cmbPresets", "frm1", 960, 6300, 2160, 390);
  At(f, "cmdSave", "frm1", 3240, 6285, 900, 420);
  At(f, "cmdDelete", "frm1", 4200, 6285, 900, 420);
  At(f, "cmdTuneLap", "frm1", 5160, 6285, 960, 420);

  // Page 2: debug info.
  Value(At(f, "txtStatus", "frm2", 120, 300, 6000, 3570), 8).SetFont("DejaVu Sans Mono", 8);
  // Placed 60 under the status log, which ends at 300 + 3570 = 3870.
  At(f, "cmdSaveRecording", "frm2", 120, 3930, 1800, 390)
      .SetToolTip("Write the last five minutes of control cycles to recordings/");
  Value(At(f, "lblRecording", "frm2", 2040, 3960, 4080, 330), 8);
  Heading(At(f, "fraMotorBrake", "frm2", 120, 4410, 6000, 870), 12);
  const char* lamps[6] = {"lblLStrutOn", "lblRStrutOn", "lblBStrutOn",
                          "lblTWheelOn", "lblBrakesOn", "lblTBrakeOn"};
  // Lamp positions are set by hand. The four strut lamps are 600 wide and 60 apart. A 240 gap
  // follows, then the two 1260-wide brake lamps, again 60 apart.
  const int lampL[6] = {180, 840, 1500, 2160, 3000, 4320};
  const int lampW[6] = {600, 600, 600, 600, 1260, 1260};
  for (int i = 0; i < 6; ++i) {
    Centre(Heading(Colours(At(f, lamps[i], "fraMotorBrake", lampL[i], 360, lampW[i], 390), kLampOff,
                           kLampFore),
                   13));
  }
  // Counters and tooltips pair by index. Cells start at 120 + i * 1200 and are 1140 wide, so the
  // last one ends at 6060.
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
  const char* cmd[4] = {"lblLC", "lblRC", "lblBC", "lblAccel"};
  for (int i = 0; i < 4; ++i) {
    // Four right-aligned cells, 750 wide and 810 apart from 2880, just after the caption that ends
    // at 2820.
    Right(Colours(At(f, cmd[i], "frm2", 2880 + i * 810, 6240, 750, 330), 0xFAFAFA));
  }

  // Page 3: run, with the manual panel sliding up over it.
  Heading(At(f, "fraQuickRun", "frm3", 120, 300, 6000, 4800), 12);
  Heading(Colours(At(f, "cmdAutoReact", "fraQuickRun", 600, 480, 4800, 1800), 0x2E7D32, 0xFFFFFF),
          34);
  Heading(At(f, "lblRecentCap", "fraQuickRun", 600, 2460, 4800, 300), 12).SetForeColor(0x606060);
  for (int i = 0; i < 3; ++i) {
    Value(Colours(At(f, "lblRPresets", i, "fraQuickRun", 600, 2820 + i * 600, 4800, 480), 0xE0E0E0),
          10);
    f("lblRPresets", i).SetAlignment(2);
  }
  // The manual backdrop starts at 6000 on a page 6900 high and is 6720 tall, so only its top 900
  // lies within the page. That strip covers the top of the override panel and nothing else.
  Colours(At(f, "UIpbFrameManual", "frm3", 60, 6000, 6120, 6720), 0xE4E4E4);
  // At rest only the override panel shows at the page's foot.
  Heading(At(f, "fraOverride", "UIpbFrameManual", 60, 60, 6000, 1380), 12);
  At(f, "cmdOverride", "fraOverride", 180, 420, 2700, 540);
  // These two buttons are declared with the Go group but placed here, stacked on the right of the
  // override panel at 240 and 780.
  At(f, "cmdResetStop", "fraOverride", 3060, 240, 2760, 480);
  At(f, "cmdZeroParked", "fraOverride", 3060, 780, 2760, 480);
  // Also declared late; it shows in the quick-run frame at 4530, just under the last recent-preset
  // label, which ends at 4500.
  At(f, "lblZeroUnknown", "fraQuickRun", 600, 4530, 4800, 240).SetForeColor(kFaultBack);
  f["lblZeroUnknown"].SetFont("DejaVu Sans", 8, true);
  Heading(At(f, "fraZero", "UIpbFrameManual", 60, 1620, 6000, 2160), 12);
  At(f, "cmdZero", "fraZero", 180, 360, 2700, 480);
  At(f, "lblZeroStatus", "fraZero", 3000, 360, 2880, 480);
  At(f, "lblLimitsCap", "fraZero", 180, 1020, 5700, 300).SetForeColor(0x606060);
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
  Heading(At(f, "lblGNameCap", "", sL, 1860, sW, 300), 12).SetForeColor(0x404040);
  Centre(Value(Colours(At(f, "lblGName", "", sL, 2160, sW, 390), 0xFAFAFA), 9, true));
  Heading(At(f, "fraRun", "", sL, 2640, sW, 1500), 12);
  const char* runChk[3] = {"chkActive", "chkHome", "chkReact"};
  const char* runLbl[3] = {"lblActive", "lblHome", "lblReaction"};
  for (int i = 0; i < 3; ++i) {
    // The three run rows are 360 apart from 330, each with its check box at 240 and its label at
    // 600.
    At(f, runChk[i], "fraRun", 240, 330 + i * 360, 300, 300);
    Value(At(f, runLbl[i], "fraRun", 600, 330 + i * 360, 2000, 300), 9, true);
  }
  Heading(At(f, "fraDataIn", "", sL, 4260, sW, 1320), 12);
  const char* dataCap[3] = {"lblPXCap", "lblPYCap", "lblPZCap"};
  const char* dataBar[3] = {"PX", "PY", "PZ"};
  for (int i = 0; i < 3; ++i) {
    At(f, dataCap[i], "fraDataIn", 180, 330 + i * 330, 1140, 270);
    // Each input bar sits on its caption's 330-pitch row, 15 lower than the caption so that the
    // 240-high bar centres on the 270-high text.
    PlaceBar(f, dataBar[i], "fraDataIn", 1380, 345 + i * 330, 1800, 240, true);
  }
  Heading(At(f, "fraPlatform", "", sL, 5700, sW, 3180), 12);
  // Each strut: its full-travel bar, and beside it (drawn by the view) a
  // zoom on the ready position with the commanded mark.
  const char* strut[3] = {"SL", "SB", "SR"};
  const char* strutCap[3] = {"lblSLCap", "lblSBCap", "lblSRCap"};
  for (int i = 0; i < 3; ++i) {
    // Strut bars stand upright, 240 wide, 1800 tall and 1050 apart. Their captions sit at 2190, 30
    // below the bars' bottom at 2160.
    PlaceBar(f, strut[i], "fraPlatform", 180 + i * 1050, 360, 240, 1800, false);
    Centre(Heading(At(f, strutCap[i], "fraPlatform", 180 + i * 1050, 2190, 840, 270), 12));
  }
  Heading(At(f, "lblTAxis", "fraPlatform", 180, 2475, 240, 270), 12);
  PlaceBar(f, "PW", "fraPlatform", 480, 2490, 2100, 240, true);
  At(f, "lblRotationZeroCrossing", "fraPlatform", 2640, 2475, 600, 270);
  // The readout and its legend share one 3000-wide column under the rotation bar; the legend is
  // smaller and grey.
  Centre(Value(At(f, "lblTC", "fraPlatform", 180, 2745, 3000, 240), 8));
  Centre(Value(At(f, "lblTCLegend", "fraPlatform", 180, 2955, 3000, 195), 6.5))
      .SetForeColor(0x707070);

  // Beyond the window's edge: for the remote protocol only.
  const int out = 10200;
  At(f, "fraGo", "", out, 120, 3000, 2400);
  At(f, "cmdMotorsToggle", "fraGo", 120, 300, 2160, 420);
  At(f, "cmdHomeToggle", "fraGo", 120, 900, 2160, 420);
  At(f, "cmdEnableMotionToggle", "fraGo", 120, 1500, 2160, 420);
  At(f, "shpActiveLight", "fraGo", 2400, 300, 420, 420);
  At(f, "shpLiftLight", "fraGo", 2400, 900, 420, 420);
  At(f, "shpMotionLight", "fraGo", 2400, 1500, 420, 420);
  At(f, "cmdEmergencyManualKill", "", out, 2700, 3000, 480);
  // The hidden debug check box is parked here, below the kill button, which ends at 3180.
  At(f, "chkZK2DebugActive", "", out, 3360, 3000, 330);
}

}  // namespace

}  // namespace rv
