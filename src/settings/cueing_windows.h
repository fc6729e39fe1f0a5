// Handlers of the cueing settings: the scaling sliders, the advanced cueing
// window, the preset row and the recent presets.
#pragma once

namespace rv {

class Station;

class CueingWindows {
 public:
  explicit CueingWindows(Station& st) : st_(st) {}
  // Wires the handlers of frmMain's scaling controls and frmACuing.
  void Wire();

 private:
  Station& st_;
};

}  // namespace rv
