// Manual (override) mode, the emergency stop and the strut zero reset.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

class Manual {
 public:
  // Wires the big stop window and the advanced manual window.
  explicit Manual(Station& st);
  void EnterManual();
  void LeaveManual();
  void EmergencyStop();
  void DoHome();
  bool PauseMotion(float timeoutMs, const std::string& mode);
  static std::string StrutName(int32_t code);

  bool manualMode = false;
  float manualPanelTop = 5280;
  int32_t stepSize = 0;
  bool homingInProgress = false, homingAbort = false, homingEncoderError = false;
  bool pauseTestStop = false;
  // Per strut, Left, Back, Right (the controller's X, Y, Z order).
  bool topHit[3] = {}, bottomHit[3] = {};
  bool bottomArmed = false;
  int32_t upTravel[3] = {173000, 173000, 173000};
  int32_t homingErrorLimit[3] = {3000, 3000, 3000};
  // "Set ref. pos." of the advanced window, Left, Back, Right.
  int32_t refPos[3] = {};

 private:
  void FinishHome(bool savedBypass);
  void MoveStruts(int index);
  Station& st_;
  uint32_t pmNeutralColour_ = 0;
};

}  // namespace rv
