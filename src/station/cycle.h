// The control cycle: its timers and the ten steps run every 9 ms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/cycle_stats.h"
#include "core/error_policy.h"
#include "core/stopwatch.h"

namespace rv {

class Station;

class Cycle {
 public:
  explicit Cycle(Station& st);

  // Registers the cycle's, the screen refresh's and the windows' timers.
  void RegisterTimers();
  // Tick of the high-resolution timer component.
  void OnTimerTick(const std::string& key);
  void EnableTmr();
  void DisableTmr();
  void DisableAllTmr();
  void DoLoop();

  cHiResStop& Stopwatch() { return stopwatch_; }
  // Counts the control cycles run (diagnostics and tests).
  uint64_t cycles = 0;
  // Ordered hooks of the cycle, for tests: name of each step as it runs.
  std::function<void(const char* step)> onStep;
  // Period, work time and game-sample age of the cycles of the last minute.
  CycleStats cycleStats;
  // The places that skipped a failing step since this station started.
  ErrorWatch errorWatch;

 private:
  void RunCycleTick();
  Station& st_;
  uint64_t missedSeen_ = 0;
  int64_t shownSecond_ = -1;
  cHiResStop stopwatch_;
  bool timersRegistered_ = false;
};

}  // namespace rv
