// The handlers of "Tune from a lap": the search runs on a thread of its
// own on an offline station, so the control cycle never waits for it; the
// window's timer takes the result when it is there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tune/tuning.h"

namespace rv {

class Station;

class TuneWindow {
 public:
  explicit TuneWindow(Station& st) : st_(st) {}
  ~TuneWindow();
  TuneWindow(const TuneWindow&) = delete;
  TuneWindow& operator=(const TuneWindow&) = delete;
  // Wires the Scaling page's "Tune..." and the window's controls.
  void Wire();

  // The last search's result (null before the first, while one runs, and
  // after one failed), and a count that changes with it, for the view.
  const tune::TuneResult* Result() const { return result_.get(); }
  uint64_t Generation() const { return generation_; }
  bool Running() const { return worker_.joinable(); }
  // Takes a finished search's result into the window (the window's timer).
  void Poll();

 private:
  struct Job;
  void Open();
  void Start();
  void Save();
  Station& st_;
  std::thread worker_;
  std::shared_ptr<Job> job_;
  std::unique_ptr<tune::TuneResult> result_;
  std::unique_ptr<tune::OfflineStation> offline_;  // holds the result's preset
  uint64_t generation_ = 0;
};

}  // namespace rv
