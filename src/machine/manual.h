// Manual (override) mode, the emergency stop and the advanced manual window.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

// The advanced window's limit-test lamp while a test runs: the console reads
// from it whether one does.
inline constexpr uint32_t kStatusGreen = 0x00FF00;

class Manual {
 public:
  // Wires the big stop window and the advanced manual window.
  explicit Manual(Station& st);
  void EnterManual();
  void LeaveManual();
  void EmergencyStop();
  // The operator's reset of a latched stop: the controller goes back to its
  // starting configuration before anything may start again.
  void ResetStop();
  // The operator's word that the seat stands parked at the bottom, so the
  // controller's zero is where it belongs.
  void ConfirmParked();
  // The look of the advanced window's limit-test lamp when no test runs.
  uint32_t PmNeutralColour() const { return pmNeutralColour_; }

  bool manualMode = false;
  float manualPanelTop = 5280;
  int32_t stepSize = 0;
  // "Set ref. pos." of the advanced window, Left, Back, Right.
  int32_t refPos[3] = {};

 private:
  void MoveStruts(int index);
  Station& st_;
  uint32_t pmNeutralColour_ = 0;
};

}  // namespace rv
