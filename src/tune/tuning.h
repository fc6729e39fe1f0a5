// Tuning a preset from a lap: the lap replayed with the preset, a proposal
// searched, both measured, and the table a seat owner reads. The
// command-line program and the console window both run this.
#pragma once

#include <string>

#include "tune/figures.h"
#include "tune/lap.h"
#include "tune/offline.h"
#include "tune/propose.h"
#include "tune/replay.h"

namespace rv::tune {

struct TuneResult {
  Proposal proposal;
  Trace before, after;  // the current preset's and the proposal's cueing
  Limits limits;
  size_t cycles = 0;
  double lapSeconds = 0;
};

class Tuning {
 public:
  // The preset is the one on the offline station's sliders.
  Tuning(OfflineStation& station, const Lap& lap);
  // Replays the lap with a setting and measures it; the trace in `keep`.
  Figures Evaluate(const Setting& s, Trace* keep = nullptr);
  TuneResult Run(const Goals& goals = Goals{});
  Replay& Replayed() { return replay_; }

 private:
  OfflineStation& off_;
  Replay replay_;
  Trace scratch_;
};

// The figures of the current preset and the proposal side by side, and the
// values the proposal changes.
std::string Report(const TuneResult& r, const std::string& presetName, const Goals& goals = {});

}  // namespace rv::tune
