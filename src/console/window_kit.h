// The vocabulary the window files are written in: a control of each kind
// with its caption or value, its place in twips (15 to a pixel) inside a
// named container, and the looks the console uses throughout. Headings use
// Bebas Neue, values the plain sans the view defaults to.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "console/form.h"

namespace rv::window_kit {

using K = ControlKind;

inline constexpr const char* kHeading = "Bebas Neue";
inline constexpr uint32_t kPage = 0xEFEFEF;       // page and panel ground
inline constexpr uint32_t kUnlitBack = 0xD8D8D8;  // a fault indicator at rest
inline constexpr uint32_t kUnlitFore = 0x9A9A9A;
inline constexpr uint32_t kFaultBack = 0xB00000;  // a fault indicator lit
inline constexpr uint32_t kBarGround = 0xD4D4D4;  // an empty gauge reads as empty
inline constexpr uint32_t kBar = 0x2E8BC0;
inline constexpr uint32_t kLampOff = 0x404040;
inline constexpr uint32_t kLampFore = 0xF0F0F0;

// Declaring: each adds a control at the end of the form (the order is the
// remote protocol's search order) and returns it.
Control& Lbl(Form& f, const std::string& n, const std::string& cap, int idx = -1);
Control& Btn(Form& f, const std::string& n, const std::string& cap, int idx = -1);
Control& Chk(Form& f, const std::string& n, const std::string& cap, int idx = -1);
Control& Txt(Form& f, const std::string& n, const std::string& text, int idx = -1);
Control& Frm(Form& f, const std::string& n, const std::string& cap);
Control& Tmr(Form& f, const std::string& n, int interval, bool enabled);
Control& Slide(Form& f, K kind, const std::string& n, int lo, int hi, int value, int small,
               int large, int ticks, int idx = -1);
Control& Menu(Form& f, const std::string& n, const std::string& cap, const std::string& parent,
              const std::string& key = "");
// A fault indicator: a dark lit copy (0), hidden, over a grey unlit copy (1).
void Indicator(Form& f, const std::string& n, const std::string& cap);
// A level bar: frame element 0, bar element 1.
void Bar(Form& f, const std::string& n);

// One row of a settings panel: its caption, the slider, and the value
// beside it, which reads the slider's first value until it moves.
struct SliderRowSpec {
  const char* caption;
  const char* captionText;
  const char* slider;
  K kind;
  int lo, hi, value, small, large, ticks;
  const char* valueLabel;
};
void DeclareSliderRow(Form& f, const SliderRowSpec& r);

// Placing and looks, on controls already declared.
Control& At(Form& f, const std::string& n, int idx, const std::string& in, int l, int t, int w,
            int h);
Control& At(Form& f, const std::string& n, const std::string& in, int l, int t, int w, int h);
Control& Heading(Control& c, double size, bool bold = false);
Control& Value(Control& c, double size, bool bold = false);
Control& Colours(Control& c, uint32_t back, uint32_t fore = kNoColour);
Control& Centre(Control& c);
Control& Right(Control& c);

// A level bar: the frame (element 0) and the bar inside it (element 1),
// the bar empty: at the bottom for a strut bar, at the centre otherwise.
void PlaceBar(Form& f, const std::string& n, const std::string& in, int l, int t, int w, int h,
              bool centred);
// A fault indicator: both copies at one place, the lit one over the unlit one.
void PlaceIndicator(Form& f, const std::string& n, int l, int t, int w, int h, uint32_t lit);
// A slider row in its panel at `top`: caption, slider, value, left to right.
void PlaceSliderRow(Form& f, const std::string& in, const SliderRowSpec& r, int top, int capW,
                    int sldW, int valW);
// The texts of a slider's scale, under it at the values they name: the
// outer two flush with the track's ends, the others centred on their value.
void ScaleMarks(Form& f, const std::string& in, const std::string& sld, const std::string& marks,
                std::initializer_list<int> values);
// A fixed band under a servo slider: red ends, orange next, green middle.
void ServoBand(Form& f, const std::string& in, const std::string& sld, const std::string& band);
// A message window's buttons, bottom right, in the order named.
void Buttons(Form& f, std::initializer_list<const char*> names, int top, int formW);

}  // namespace rv::window_kit
