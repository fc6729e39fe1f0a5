/*
 * Places a gauge bar inside its frame in one of three layouts. Position and size are computed from
 * the frame's dimensions, and the bar is moved once at the end.
 */
#include "console/bar_gauge.h"

#include <cmath>

#include "console/form.h"
#include "core/numeric.h"

namespace rv {

void MoveBarGauge(Control& frame, Control& bar, double value, int mode, double stroke) {
  const double W = frame.Width();
  const double H = frame.Height();
  double left = 0, top = 0, width = 0, height = 0;
  if (mode == 1) {
    width = value * W / 50.0;
    height = H;
  } else if (mode == 2) {
    top = H - value * (H / stroke - 0.001);
    width = W;
    height = value * H / (stroke + 15000.0);
  } else if (value < 25) {
    left = RoundHalfEven(value * W / 50.0);
    width = RoundHalfEven((25.0 - value) * W / 50.0);
    height = H;
  } else {
    left = W / 2.0;
    width = RoundHalfEven((value - 25.0) * W / 50.0);
    height = H;
  }
  // A move the window system would reject leaves the bar where it was.
  if (!std::isfinite(top) || width < 0 || height < 0) return;
  // Exceptions from Move are swallowed, leaving the bar where it was.
  try {
    bar.Move(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
             static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
  } catch (...) {
  }
}

}  // namespace rv
