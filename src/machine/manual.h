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
  // The operator's reset of a latched stop: the controller goes back to its
  // starting configuration before anything may start again.
  void ResetStop();
  // The operator's word that the seat stands parked at the bottom, so the
  // controller's zero is where it belongs.
  void ConfirmParked();
  void DoHome();
  bool PauseMotion(float timeoutMs, const std::string& mode);
  static std::string StrutName(int32_t code);

  bool manualMode = false;
  float manualPanelTop = 5280;
  int32_t stepSize = 0;
  bool homingInProgress = false, homingAbort = false, homingEncoderError = false;
  // True exactly while a zero reset runs inside DoHome; unlike
  // homingInProgress, leaving manual mode does not clear it.
  bool homeRunning = false;
  bool pauseTestStop = false;
  // Per strut, Left, Back, Right (the controller's X, Y, Z order).
  bool topHit[3] = {}, bottomHit[3] = {};
  bool bottomArmed = false;
  // Up move: struts seen moving, and the first that stopped without its
  // top switch (-1: none), Left, Back, Right.
  bool upArmed[3] = {};
  int stoppedShort = -1;
  int32_t upTravel[3] = {173000, 173000, 173000};
  int32_t homingErrorLimit[3] = {3000, 3000, 3000};
  // "Set ref. pos." of the advanced window, Left, Back, Right.
  int32_t refPos[3] = {};

 private:
  // Why a running zero reset must end now, or "" while its premise holds.
  // `report` gets the error window's text.
  std::string HomeInterrupted(std::string* report) const;
  void FinishHome(bool savedBypass, bool complete, bool liftCut, bool shiftZero,
                  const int32_t offset[3]);
  void MoveStruts(int index);
  Station& st_;
  uint32_t pmNeutralColour_ = 0;
};

}  // namespace rv
