// The console's level gauges: a frame (element 0 of a control array) with a
// bar (element 1) sized inside it.
#pragma once

namespace rv {

class Control;

// Sizes `bar` inside `frame` for `value`. Mode 0: a bar from the middle, for
// 0..50 with 25 at rest; mode 1: a bar from the left, 0..50; mode 2: a bar
// from the bottom, 0..`stroke` counts.
void MoveBarGauge(Control& frame, Control& bar, double value, int mode, double stroke);

}  // namespace rv
