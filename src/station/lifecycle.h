// Start-up and shutdown of the station: the main window's load, the
// settings applied to the sockets, the exit, and the single-instance lock.
#pragma once

#include <functional>
#include <string>

namespace rv {

class Station;

class Lifecycle {
 public:
  explicit Lifecycle(Station& st) : st_(st) {}

  // The start-up sequence of the main window's load.
  void Load();
  void VarsInit();
  void FormInit();
  void DoApply();
  void DoExit();
  // Closing the main window (operator's close box, a fault window's "Exit").
  // `confirm` answers the quit question while the servo system is active.
  void CloseMainWindow();
  std::function<bool(const std::string& question, const std::string& title)> confirm;

  // Single-instance lock on the data folder; false when another station holds it.
  bool AcquireInstanceLock();
  void ReleaseInstanceLock();
  bool anotherInstance = false;

  // Set once DoExit has run; `onExit` ends the process (the event loop).
  bool exited = false;
  std::function<void(int code)> onExit;
  // From the first step of DoExit on: an activity stepped after it (a zero
  // reset, a servo reset) is to end, not to go on.
  bool Exiting() const { return exiting_ || exited; }

 private:
  Station& st_;
  int lockFd_ = -1;
  bool exiting_ = false;
};

}  // namespace rv
