/*
 * Helpers the window files are written with. Declaring helpers add a control through Form::Add,
 * set its first caption, text, range or interval, and return it. Placing helpers look up a control
 * that already exists, give it a container and a rectangle, and return it. Look helpers return the
 * same control, so calls nest, as in Centre(Value(At(...))). The composite helpers (bars,
 * indicators, slider rows, scale marks, bands) compute positions from a slider's own rectangle, so
 * that slider must be placed first.
 */
#include "console/window_kit.h"

#include <algorithm>
#include <vector>

namespace rv::window_kit {

Control& Lbl(Form& f, const std::string& n, const std::string& cap, int idx) {
  Control& c = f.Add(K::Label, n, idx);
  c.SetCaption(cap);
  return c;
}
Control& Btn(Form& f, const std::string& n, const std::string& cap, int idx) {
  Control& c = f.Add(K::CommandButton, n, idx);
  c.SetCaption(cap);
  return c;
}
Control& Chk(Form& f, const std::string& n, const std::string& cap, int idx) {
  Control& c = f.Add(K::CheckBox, n, idx);
  c.SetCaption(cap);
  return c;
}
Control& Txt(Form& f, const std::string& n, const std::string& text, int idx) {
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
               int large, int ticks, int idx) {
  Control& c = f.Add(kind, n, idx);
  c.SetRange(lo, hi);
  c.SetValue(value);
  c.SetSteps(small, large, ticks);
  return c;
}
Control& Menu(Form& f, const std::string& n, const std::string& cap, const std::string& parent,
              const std::string& key) {
  Control& c = f.Add(K::Menu, n);
  c.SetCaption(cap);
  c.SetParentMenu(parent);
  c.SetShortcut(key);
  return c;
}
void Indicator(Form& f, const std::string& n, const std::string& cap) {
  // Element 0 starts hidden and element 1 shows.
  Lbl(f, n, cap, 0).SetVisible(false);
  Lbl(f, n, cap, 1);
}
void Bar(Form& f, const std::string& n) {
  f.Add(K::PictureBox, n, 0);
  f.Add(K::PictureBox, n, 1);
}

Control& At(Form& f, const std::string& n, int idx, const std::string& in, int l, int t, int w,
            int h) {
  // An index of −1 picks the unindexed control by name; any index of 0 or more picks that element.
  Control& c = idx >= 0 ? f(n, idx) : f[n];
  c.SetContainer(in);
  c.Move(l, t, w, h);
  return c;
}
Control& At(Form& f, const std::string& n, const std::string& in, int l, int t, int w, int h) {
  return At(f, n, -1, in, l, t, w, h);
}
Control& Heading(Control& c, double size, bool bold) {
  c.SetFont(kHeading, size, bold);
  return c;
}
Control& Value(Control& c, double size, bool bold) {
  c.SetFont("DejaVu Sans", size, bold);
  return c;
}
Control& Colours(Control& c, uint32_t back, uint32_t fore) {
  c.SetBackColor(back);
  // kNoColour leaves the foreground as it is.
  if (fore != kNoColour) c.SetForeColor(fore);
  return c;
}
Control& Centre(Control& c) {
  // Alignment codes as used here: 0 left, 1 right, 2 centre.
  c.SetAlignment(2);
  return c;
}
Control& Right(Control& c) {
  c.SetAlignment(1);
  return c;
}

void PlaceBar(Form& f, const std::string& n, const std::string& in, int l, int t, int w, int h,
              bool centred) {
  Colours(At(f, n, 0, in, l, t, w, h), kBarGround);
  Control& bar = f(n, 1);
  // The bar's container is its own frame element, "n(0)", so its coordinates are relative to that
  // frame. Centred starts with zero width at mid-frame; otherwise it starts with zero height at
  // the bottom (top = h).
  bar.SetContainer(n + "(0)");
  if (centred) {
    bar.Move(w / 2, 0, 0, h);
  } else {
    bar.Move(0, h, w, 0);
  }
  bar.SetBackColor(kBar);
}

void PlaceIndicator(Form& f, const std::string& n, int l, int t, int w, int h, uint32_t lit) {
  // Both copies share one rectangle; element 0, declared hidden by Indicator, holds the lit
  // colours.
  Centre(Heading(Colours(At(f, n, 0, "", l, t, w, h), lit, 0xFFFFFF), 13));
  Centre(Heading(Colours(At(f, n, 1, "", l, t, w, h), kUnlitBack, kUnlitFore), 13));
}

void DeclareSliderRow(Form& f, const SliderRowSpec& r) {
  Lbl(f, r.caption, r.captionText);
  Slide(f, r.kind, r.slider, r.lo, r.hi, r.value, r.small, r.large, r.ticks);
  Lbl(f, r.valueLabel, std::to_string(r.value));
}

void PlaceSliderRow(Form& f, const std::string& in, const SliderRowSpec& r, int top, int capW,
                    int sldW, int valW) {
  // The caption and value are 60 lower so their 300-high text sits level with the 420-high slider.
  // The value starts at 180 + capW + sldW + 120.
  At(f, r.caption, in, 180, top + 60, capW, 300);
  At(f, r.slider, in, 180 + capW + 60, top, sldW, 420);
  Right(Value(At(f, r.valueLabel, in, 180 + capW + sldW + 120, top + 60, valW, 300), 9, true));
}

void ScaleMarks(Form& f, const std::string& in, const std::string& sld, const std::string& marks,
                std::initializer_list<int> values) {
  const Control& s = f[sld];
  // Inset of each track end from the slider's edge.
  const int handle = 165;
  const int n = static_cast<int>(values.size());
  int i = 0;
  for (int v : values) {
    Control& c = f(marks, i);
    // Wide enough for its text at 6.5 pt, so nothing wraps.
    const int w = std::max(420, static_cast<int>(c.Caption().size()) * 75);
    // Maps a value onto the track. For 4300 to 12900, width 2400 and v = 8600: 165 + 2070 × 4300 /
    // 8600 = 1200, the slider's centre. The max(1, …) keeps the divisor at least 1.
    const int x = s.Left() + handle +
                  (s.Width() - 2 * handle) * (v - s.Min()) / std::max(1, s.Max() - s.Min());
    int l = x - w / 2;
    int align = 2;
    if (i == 0) {
      // A little left of the track, to leave its neighbour room.
      l = s.Left() - 90;
      align = 0;
    } else if (i == n - 1) {
      l = s.Left() + s.Width() - w;
      align = 1;
    }
    // Marks sit 400 below the slider's top, under the band at 360.
    At(f, marks, i, in, l, s.Top() + 400, w, 210);
    c.SetFont("DejaVu Sans", 6.5);
    c.SetForeColor(0x606060);
    c.SetAlignment(align);
    ++i;
  }
}

void ServoBand(Form& f, const std::string& in, const std::string& sld, const std::string& band) {
  const Control& s = f[sld];
  const uint32_t colours[5] = {0xD03030, 0xF0A030, 0x40A040, 0xF0A030, 0xD03030};
  const int parts[5] = {1, 2, 6, 2, 1};  // twelfths of the track
  const int handle = 165, track = s.Width() - 2 * handle;
  int l = s.Left() + handle;
  for (int i = 0; i < 5; ++i) {
    // Integer division: a 2070 track gives 172, 345, 1035, 345 and 172, which total 2069.
    const int w = track * parts[i] / 12;
    Colours(At(f, band, i, in, l, s.Top() + 360, w, 45), colours[i]);
    l += w;
  }
}

void Buttons(Form& f, std::initializer_list<const char*> names, int top, int formW) {
  int right = formW - 240;
  std::vector<const char*> v(names);
  // Placed from right to left, so the last name is rightmost; buttons are 1200 wide with a 120
  // gap, and the first right edge is 240 in from the form.
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    At(f, *it, "", right - 1200, top, 1200, 420);
    right -= 1320;
  }
}

}  // namespace rv::window_kit
