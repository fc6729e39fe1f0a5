// The cueing window: how the platform's rotation, pitch, accelerations and
// servo gains follow the game, a slider row each, with their scales.
#include <string>

#include "console/forms.h"
#include "console/window_kit.h"

namespace rv {

using namespace window_kit;

namespace {

// Field order: caption name, caption text, slider, kind, lo, hi, first value, small step, large
// step, ticks, value label. This range runs from 4300 to 12900, starting at 8600, so its ends are
// 50% and 150% of the start, as its scale marks read.
constexpr SliderRowSpec kMaxRotSpeed{"lblMaxRotSpeedCap",
                                     "Max Rotation Speed:",
                                     "sldMaxRotSpeedCR",
                                     K::Slider,
                                     4300,
                                     12900,
                                     8600,
                                     1,
                                     5,
                                     2150,
                                     "lblMaxRotSpeedCR"};
// The marks put 100% at 10000, so the first value of 10165 sits a little above it.
constexpr SliderRowSpec kRotMul{
    "lblRotMulCap", "Rotation Scaling:", "sldRotMulCR", K::Slider, 5000, 12500, 10165, 1, 5,
    1030,           "lblRotMulCR"};
// The slider reaches 75, but its marks only name 1, 25 and 50.
constexpr SliderRowSpec kPitchCentre{
    "lblPitchCap", "Pitch rotation center:", "sldPitchCOR", K::Slider, 1, 75, 50, 1, 5, 10,
    "lblPitch"};
constexpr SliderRowSpec kSpeedFade{
    "lblSpeedFadeCap", "Full Force @ Vel:", "sldSpeedFade", K::Slider, 0, 50, 0, 1, 5, 13,
    "lblSpeedFade"};
// Starting at 100 on a 0 to 200 range, this reads as 100% on the marks "0%", "100" and "200"; the
// next three rows follow the same pattern.
constexpr SliderRowSpec kLngAccel{
    "lblLngCap", "Lng. Accel Scale:", "sldLngAccel", K::Slider, 0, 200, 100, 1, 5,
    20,          "lblLngScale"};
constexpr SliderRowSpec kLatAccel{
    "lblLatCap", "Lat. Accel Scale:", "sldLatAccel", K::Slider, 0, 200, 100, 1, 5,
    20,          "lblLatScale"};
constexpr SliderRowSpec kAccelBoost{
    "lblAccelBoostCap", "Acceleration:", "sldAccelBoost", K::Slider, 0, 200, 100, 1, 5, 25,
    "lblAccelBoost"};
constexpr SliderRowSpec kDecelBoost{
    "lblDecelBoostCap", "Deceleration:", "sldDecelBoost", K::Slider, 0, 200, 100, 1, 5, 25,
    "lblDecelBoost"};
// The range is 200 to 2000, shown in thousands by the "K" label that is placed beside the value.
constexpr SliderRowSpec kRollServo{"lblRollServoCap",
                                   "Roll Servo Acceleration:",
                                   "sldRollServoAcceleration",
                                   K::Slider,
                                   200,
                                   2000,
                                   800,
                                   1,
                                   5,
                                   50,
                                   "lblRollServo"};
constexpr SliderRowSpec kPitchServo{"lblPitchServoCap",
                                    "Pitch Servo Acceleration:",
                                    "sldPitchServoAcceleration",
                                    K::Slider,
                                    200,
                                    2000,
                                    800,
                                    1,
                                    5,
                                    50,
                                    "lblPitchServo"};

// Declared ahead of its definition so DeclareCueingWindow can call it last, once every control it
// places exists.
void LayoutCueingWindow(Form& f);

}  // namespace

// Controls are declared in the order the remote protocol searches them, and each frame comes
// before the controls that layout later places inside it.
void DeclareCueingWindow(Form& f) {
  f.SetCaption("Advanced Cuing Setup");
  f.SetToolWindow(true);
  Frm(f, "fraRotation", "Platform Rotation");
  DeclareSliderRow(f, kMaxRotSpeed);
  DeclareSliderRow(f, kRotMul);
  Chk(f, "chkUseAngularVelocity", "Use Angular Velocity");
  Chk(f, "chkIsLFS", "Live For Speed Fix");
  Chk(f, "chkInvertRot", "Invert Rotation");
  Chk(f, "chkDisableRotation", "Disable Rotation");
  Btn(f, "Command2", "Default");
  Frm(f, "fraPitch", "Platform Pitch");
  DeclareSliderRow(f, kPitchCentre);
  Btn(f, "cmdResetRotationCenter", "Default");
  Frm(f, "fraFade", "Speed Fade");
  DeclareSliderRow(f, kSpeedFade);
  Chk(f, "chkLowSpeedFade", "Fade Forces At Low Speed");
  Frm(f, "fraAccelScale", "Platform Accleration Scaling");
  DeclareSliderRow(f, kLngAccel);
  DeclareSliderRow(f, kLatAccel);
  Frm(f, "fraBoost", "Boost / Cut");
  DeclareSliderRow(f, kAccelBoost);
  DeclareSliderRow(f, kDecelBoost);
  Btn(f, "cmdScaleDefault", "Default");
  Frm(f, "fraServo", "Strut Servo Settings");
  DeclareSliderRow(f, kRollServo);
  DeclareSliderRow(f, kPitchServo);
  Btn(f, "cmdResetServoAccel", "Default");
  Btn(f, "cmdOK", "OK");
  // Scale texts under the sliders, the servo values' unit and their fixed bands.
  // Plain arrays: an initializer list held in an aggregate would not outlive its line.
  struct Marks {
    // Control name that all of a row's marks share; each text becomes element i of it.
    const char* name;
    // Up to four texts; a nullptr ends a shorter list early.
    const char* texts[4];
  };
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
    // Stops at the first nullptr, so three-mark rows get elements 0 to 2 and the servo rows get 0
    // to 3. These must match the count of values that ScaleMarks is given for the same name.
    for (int i = 0; i < 4 && m.texts[i] != nullptr; ++i) Lbl(f, m.name, m.texts[i], i);
  }
  // Layout finds each value label from one of these names by dropping its final "K".
  Lbl(f, "lblRollServoK", "K");
  Lbl(f, "lblPitchServoK", "K");
  // Five band pieces per servo slider, one for each part that ServoBand draws.
  for (int i = 0; i < 5; ++i) {
    f.Add(K::PictureBox, "pbRollServoBand", i);
    f.Add(K::PictureBox, "pbPitchServoBand", i);
  }
  LayoutCueingWindow(f);
}

namespace {

// Two columns, each 5700 twips wide, at left 120 and at 5940; all figures are in twips.
void LayoutCueingWindow(Form& f) {
  f.SetSize(11760, 7380);
  const int cW = 5700, capW = 2220, sldW = 2400, valW = 600;
  // Rows leave room under each slider for its scale texts.
  auto rowTop = [](int r) { return 300 + r * 720; };
  // Left column.
  Heading(At(f, "fraRotation", "", 120, 120, cW, 2940), 12);
  // Row 0 starts at 300 and row 1 at 1020. Each slider is 420 high, and its marks sit 400 below
  // its top and are 210 tall, so row 1's marks end at 1630.
  PlaceSliderRow(f, "fraRotation", kMaxRotSpeed, rowTop(0), capW, sldW, valW);
  // Mark positions are in slider units: the range's low end, its first value and its high end.
  ScaleMarks(f, "fraRotation", "sldMaxRotSpeedCR", "lblMaxRotSpeedMarks", {4300, 8600, 12900});
  PlaceSliderRow(f, "fraRotation", kRotMul, rowTop(1), capW, sldW, valW);
  ScaleMarks(f, "fraRotation", "sldRotMulCR", "lblRotMulMarks", {5000, 10000, 12500});
  // The checkboxes start at 1740, just below row 1's marks, which end at 1630.
  At(f, "chkUseAngularVelocity", "fraRotation", 180, 1740, 2640, 300);
  At(f, "chkIsLFS", "fraRotation", 2940, 1740, 2640, 300);
  At(f, "chkInvertRot", "fraRotation", 180, 2100, 2640, 300);
  At(f, "chkDisableRotation", "fraRotation", 2940, 2100, 2640, 300);
  // The right edge is 4380 + 1200 = 5580, inside the 5700-wide frame.
  At(f, "Command2", "fraRotation", 4380, 2460, 1200, 390);
  Heading(At(f, "fraPitch", "", 120, 3180, cW, 1560), 12);
  PlaceSliderRow(f, "fraPitch", kPitchCentre, rowTop(0), capW, sldW, valW);
  ScaleMarks(f, "fraPitch", "sldPitchCOR", "lblPitchMarks", {1, 25, 50});
  At(f, "cmdResetRotationCenter", "fraPitch", 4380, 1080, 1200, 390);
  Heading(At(f, "fraFade", "", 120, 4860, cW, 1260), 12);
  PlaceSliderRow(f, "fraFade", kSpeedFade, rowTop(0), capW, sldW, valW);
  At(f, "chkLowSpeedFade", "fraFade", 180, 840, 3600, 300);
  // Right column.
  const int r = 5940;
  Heading(At(f, "fraAccelScale", "", r, 120, cW, 2220), 12);
  PlaceSliderRow(f, "fraAccelScale", kLngAccel, rowTop(0), capW, sldW, valW);
  ScaleMarks(f, "fraAccelScale", "sldLngAccel", "lblLngAccelMarks", {0, 100, 200});
  PlaceSliderRow(f, "fraAccelScale", kLatAccel, rowTop(1), capW, sldW, valW);
  ScaleMarks(f, "fraAccelScale", "sldLatAccel", "lblLatAccelMarks", {0, 100, 200});
  At(f, "cmdScaleDefault", "fraAccelScale", 4380, 1740, 1200, 390);
  Heading(At(f, "fraBoost", "", r, 2460, cW, 1740), 12);
  PlaceSliderRow(f, "fraBoost", kAccelBoost, rowTop(0), capW, sldW, valW);
  ScaleMarks(f, "fraBoost", "sldAccelBoost", "lblAccelBoostMarks", {0, 100, 200});
  PlaceSliderRow(f, "fraBoost", kDecelBoost, rowTop(1), capW, sldW, valW);
  ScaleMarks(f, "fraBoost", "sldDecelBoost", "lblDecelBoostMarks", {0, 100, 200});
  Heading(At(f, "fraServo", "", r, 4320, cW, 2280), 12);
  PlaceSliderRow(f, "fraServo", kRollServo, rowTop(0), capW, sldW, valW);
  ServoBand(f, "fraServo", "sldRollServoAcceleration", "pbRollServoBand");
  ScaleMarks(f, "fraServo", "sldRollServoAcceleration", "lblRollServoMarks",
             {200, 500, 1500, 2000});
  PlaceSliderRow(f, "fraServo", kPitchServo, rowTop(1), capW, sldW, valW);
  ServoBand(f, "fraServo", "sldPitchServoAcceleration", "pbPitchServoBand");
  ScaleMarks(f, "fraServo", "sldPitchServoAcceleration", "lblPitchServoMarks",
             {200, 500, 1500, 2000});
  for (const char* k : {"lblRollServoK", "lblPitchServoK"}) {
    // "lblRollServoK" becomes "lblRollServo", the value label. Its left is 180 + 2220 + 2400 + 120
    // = 4920, so the "K" starts at 5520 and, being 180 wide, ends at the frame's 5700 edge.
    const Control& v = f[std::string(k).substr(0, std::string(k).size() - 1)];
    Value(At(f, k, "fraServo", v.Left() + v.Width(), v.Top(), 180, v.Height()), 9, true);
  }
  At(f, "cmdResetServoAccel", "fraServo", 4380, 1800, 1200, 390);
  // Right-aligned with the right column: left 10440, right edge 11640, inside the 11760-wide form.
  At(f, "cmdOK", "", r + cW - 1200, 6780, 1200, 420);
}

}  // namespace

}  // namespace rv
