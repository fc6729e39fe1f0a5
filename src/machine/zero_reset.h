// The strut zero reset: up into the top switches, down onto the bottom
// stops, the zero set 330 counts above the bottom. It ends the moment its
// premise goes, and only a complete run moves the zero.
//
// The reset and the advanced window's limit test are activities the
// control cycle steps: the click starts them and returns at once, and
// every pause of theirs is a deadline on the station's clock, never a wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rv {

class Station;

class ZeroReset {
 public:
  // Wakes the running reset at its next deadline, so a pause is not
  // stretched to the next cycle.
  static constexpr const char* kJobTimer = "ZeroResetJob";

  explicit ZeroReset(Station& st) : st_(st) {}
  // Starts a zero reset (or, with one running, asks it to stop).
  void DoHome();
  // One step of the running reset and of the limit test; the control cycle
  // calls it every cycle, the job timer at each deadline.
  void Step();
  // The station exits under a running reset: it ends at once, sending
  // nothing more (the exit's own stop holds the struts).
  void EndForExit();

  // The limit-watching wait. `timeoutMs` counts from the call; mode "up"
  // or "down" watches a move of the reset, "test" the top switches for the
  // advanced window.
  struct Watch {
    bool up = false, down = false, test = false;
    uint32_t startTick = 0;
    float timeoutMs = 0;
  };
  Watch StartPauseMotion(float timeoutMs, const std::string& mode) const;
  // One look of the watch: still running, ended, or given up on its
  // time-out.
  enum class Look { Running, Ended, TimedOut };
  Look PauseMotion(const Watch& w);

  // The limit test of the advanced window; it runs until `pauseTestStop`,
  // a stop or the end of manual mode.
  void StartLimitTest();
  bool LimitTestRunning() const { return limitTest_; }
  // Whether a reset is between its click and its finish.
  bool Running() const { return phase_ != Phase::Idle; }

  bool homingInProgress = false, homingAbort = false, homingEncoderError = false;
  // True exactly while a zero reset runs; unlike homingInProgress, leaving
  // manual mode does not clear it.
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
  enum class Phase {
    Idle,
    MarkPause,     // 500 ms for the controller to take the zero-unknown mark
    MarkCheck,     // a record to show the mark, looked for every 20 ms
    Settle,        // a move's settle before its travel
    Move,          // the watched move
    Lift,          // the second after the lift off the bottom
    FinishSettle,  // the struts settle on their brakes before the old zero returns
    FinishLand,    // the last "DP" lands
    FinishShow,    // a record to show the zero, looked for every 20 ms
  };

  // Why a running zero reset must end now, or "" while its premise holds.
  // `report` gets the error window's text.
  std::string HomeInterrupted(std::string* report) const;
  // The premise checked after every pause: logged and reported when gone.
  bool Interrupted();
  // Runs a part of the reset; a failure or an end of the run goes on to
  // the finish.
  void Guarded(const std::function<void()>& part);
  void StepRun();
  void StepFinish();
  void Pause(Phase next, double ms);
  bool Due() const;
  void CheckMark();
  void StartMove(bool down);
  void AfterSettle();
  void AfterMove(bool timedOut);
  void EndMove(bool timedOut, const bool hit[3], const char* limit, const char* shortOf);
  void Rezero();
  // The run is over (ended or complete): the finish follows.
  void EndRun();
  // A failure inside the finish: reported, and the run is over.
  void Abandon(const char* what);
  void BeginFinish();
  void AfterFinishSettle();
  void LookForShownZero();
  void EndFinish(bool shown);
  void StepLimitTest();
  // A fresh record of the servo code is in.
  bool Fresh() const;
  Station& st_;

  Phase phase_ = Phase::Idle;
  double dueMs_ = 0;
  bool down_ = false;
  int tries_ = 0;
  Watch watch_;
  // Old position minus current position per strut: every "DP0,0,0" of the
  // run shifts the frame, and a run that does not complete shifts it back.
  int32_t offset_[3] = {};
  bool savedBypass_ = false, zeroMoved_ = false, complete_ = false, liftCut_ = false;
  // The finish: the positions a record must show, and whether any "DP"
  // went out for them.
  int32_t want_[3] = {};
  bool sent_ = false;
  bool limitTest_ = false;
  Watch testWatch_;
};

}  // namespace rv
