// Start and servo reset.
#pragma once

namespace rv {

class Station;

class StartReset {
 public:
  // Wakes the reset when the controller has had its moment to settle.
  static constexpr const char* kJobTimer = "StartResetJob";

  explicit StartReset(Station& st) : st_(st) {}
  // Starts the servo reset; its commands follow once the controller has
  // settled (the control cycle and the job timer step it). False when it
  // was blocked. `forStopReset`: a failure part-way keeps the stop latched;
  // such a call joins a reset that is still settling instead of being
  // blocked by it.
  bool DoStart(bool forStopReset = false);
  // The reset's commands once its pause is over.
  void Step();
  // The exit switched the power output off: a pending reset ends unsent.
  void EndForExit();

  // True from the call until the reset's last command: nothing may start
  // meanwhile, and a second call is blocked (a stop reset joins it).
  bool doStartBusy = false;
  bool linkRecheck = false;

 private:
  void SendReset();
  void Settle();
  Station& st_;
  double dueMs_ = 0;
  bool forStopReset_ = false;
};

}  // namespace rv
