// What the plot window draws: its charts, each a list of series read from
// the flight recorder's cycle samples, and the rounding of an axis range.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <vector>

#include "record/ring.h"

namespace rv::ui {

// The error series' colour, which the right-hand axis and its labels share.
inline const QColor kErr(0xc0, 0x20, 0x20);

struct Series {
  const char* name;
  QColor colour;
  std::function<double(const CycleSample&)> value;
  bool right = false;  // on the right-hand axis
  bool dashed = false;
};

struct Chart {
  const char* title;
  const char* leftUnit;
  double leftMinSpan;
  const char* rightUnit;  // nullptr: no right axis
  double rightMinSpan;
  std::vector<Series> series;
};

// The charts in the window's order, top to bottom.
const std::vector<Chart>& Charts();

// An axis range rounded out to whole steps of 1, 2 or 5 times a power of
// ten: two to four steps, labelled on round numbers, and (what matters for
// the cost) the same range frame after frame while the data moves inside
// it, so the picture can scroll instead of being drawn anew.
struct Axis {
  double lo = 0, hi = 0, step = 0;
  bool operator==(const Axis&) const = default;
};

Axis NiceRange(double lo, double hi, double minSpan);

// A number for an axis label, with as many decimals as the step needs.
QString AxisLabel(double v, double step);

}  // namespace rv::ui
