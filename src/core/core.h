// Start-up, shutdown, the keyed timers, the message-pumping wait, the
// control cycle and the screen refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/cycle_stats.h"

namespace rv {

class Station;

// High-resolution stopwatch of the control cycle.
class cHiResStop {
 public:
  explicit cHiResStop(class Clock& clock);
  void StartTimer();
  void StopTimer();
  double ElapsedTime() const;  // seconds
  int64_t Frequency() const { return frequency_; }
  bool HasHiResCounter = false;

 private:
  class Clock& clock_;
  int64_t start_ = 0, elapsed_ = 0, frequency_ = 0;
};

class Core {
 public:
  explicit Core(Station& st);

  // The start-up sequence of the main window's load.
  void Load();
  void VarsInit();
  void FormInit();
  void DoApply();
  void DoExit();
  // Waits at least `ms` milliseconds while pumping events.
  void WaitMs(float ms);
  // One pass of a wait's event pump (sleeping until an event, a timer or
  // `wakeByMs`); the time it takes is kept out of the cycle's work time.
  void Pump(double wakeByMs);
  // Tick of the high-resolution timer component.
  void OnTimerTick(const std::string& key);
  void enableTmr();
  void disableTmr();
  void disableAllTmr();
  void DoTimer() { DoLoop(); }
  void DoLoop();
  void DoGUIUpdate();
  void ScalingRead();
  void AdvancedRead();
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

  cHiResStop& stopwatch() { return stopwatch_; }
  double manualPanelCurrentTop = 6000;
  int32_t refreshCounter = 0;
  bool funcMutex = false;
  bool hookInstalled = false;
  // Counts the control cycles run (diagnostics and tests).
  uint64_t cycles = 0;
  // Ordered hooks of the cycle, for tests: name of each step as it runs.
  std::function<void(const char* step)> onStep;
  // Period, work time and game-sample age of the cycles of the last minute.
  CycleStats cycleStats;

 private:
  void RegisterTimers();
  void RunCycleTick();
  Station& st_;
  double waitedMs_ = 0;
  uint64_t missedSeen_ = 0;
  int64_t shownSecond_ = -1;
  cHiResStop stopwatch_;
  int lockFd_ = -1;
  bool exiting_ = false;
  bool timersRegistered_ = false;
};

}  // namespace rv
