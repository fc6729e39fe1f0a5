// Manual (override) mode, the emergency stop and the strut zero reset.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

class Manual {
 public:
  explicit Manual(Station& st) : st_(st) {}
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

 private:
  Station& st_;
};

}  // namespace rv
