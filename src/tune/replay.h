// The lap replayed cycle by cycle as the station would have run it: a
// cycle every 9 ms (or the station's own cycles, for its recordings); each
// cycle's receive poll takes the packets that arrived up to it, decoded by
// the station's own game input, then the station's cueing function runs on
// what it decoded. The packets are decoded once; each candidate preset
// replays only the cueing, from a fresh cueing state.
#pragma once

#include <cstdint>
#include <vector>

#include "motion/cue.h"
#include "tune/figures.h"
#include "tune/lap.h"
#include "tune/offline.h"

namespace rv::tune {

class Replay {
 public:
  static constexpr double kCycleMs = 9.0;
  Replay(OfflineStation& station, const Lap& lap);
  // The cueing with the offline station's parameters as they are now.
  void Run(Trace& out);
  // Packets the game input refused (or the format's decoder dropped).
  size_t Refused() const { return refused_; }
  Limits LimitsOf();
  // Cycles the cueing runs in (the station's following ones, for its
  // recordings), and for a station recording which recorded cycle each is.
  size_t Cycles() const { return cueCycles_; }
  const std::vector<long>& RecordedCycles() const { return recorded_; }

 private:
  // A sample the game input took, as the cueing's state takes it.
  struct Arrival {
    float heading = 0;
    uint32_t stampMs = 0;
    double arrivedMs = 0;
  };
  struct Cycle {
    double nowMs = 0;
    uint32_t firstArrival = 0, endArrival = 0;
    bool cue = true;
    CueInput in;  // the game input's sample after this cycle's receive poll
  };
  void Decode(std::vector<std::pair<double, uint32_t>>& schedule);
  OfflineStation& off_;
  std::vector<Arrival> arrivals_;
  std::vector<Cycle> cycles_;
  std::vector<long> recorded_;
  size_t cueCycles_ = 0;
  size_t refused_ = 0;
};

}  // namespace rv::tune
