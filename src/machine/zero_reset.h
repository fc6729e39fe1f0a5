// The strut zero reset: up into the top switches, down onto the bottom
// stops, the zero set 330 counts above the bottom. It ends the moment its
// premise goes, and only a complete run moves the zero.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

class ZeroReset {
 public:
  explicit ZeroReset(Station& st) : st_(st) {}
  void DoHome();
  // Waits for the moves of the reset (mode "up" or "down"), or watches the
  // top switches for the advanced window ("test"); true on its time-out.
  bool PauseMotion(float timeoutMs, const std::string& mode);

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

 private:
  // Why a running zero reset must end now, or "" while its premise holds.
  // `report` gets the error window's text.
  std::string HomeInterrupted(std::string* report) const;
  void FinishHome(bool savedBypass, bool complete, bool liftCut, bool shiftZero,
                  const int32_t offset[3]);
  // The station exits under a running reset: leave at once.
  void EndForExit(bool savedBypass);
  // A fresh record of the servo code is in.
  bool Fresh() const;
  // A fresh record shows the controller's zero mark cleared.
  bool ControllerForgotZero();
  // A record after this call shows the struts at `want` (Left, Back,
  // Right); false when none did within a second.
  bool RecordShows(const int32_t want[3]);
  Station& st_;
};

}  // namespace rv
