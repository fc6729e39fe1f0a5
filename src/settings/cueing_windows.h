// Handlers of the cueing settings: the scaling sliders, the advanced cueing
// window, the preset row and the recent presets.
#pragma once

#include "motion/cueing.h"

namespace rv {

class Station;

class CueingWindows {
 public:
  explicit CueingWindows(Station& st) : st_(st) {}
  // Wires the handlers of frmMain's scaling controls and frmACuing.
  void Wire();
  // Fills the two boxes of frmPresetDisplay.
  void ShowPresetParams();
  // The cueing parameters from the scaling sliders / the advanced window.
  void ScalingRead();
  void AdvancedRead();

  // The record frmPresetDisplay shows as "Default" and copies over the
  // current parameters; nothing fills it, so it holds zeros.
  CueingParams defaultParams{};

 private:
  void PresetChosen();
  void RecentLabelClick(int index);
  Station& st_;
  // Set while a recent-preset label selects its entry in the list, so the
  // selection does not shift the recent list.
  bool fromRecentLabel_ = false;
};

}  // namespace rv
