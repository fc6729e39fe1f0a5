// The lap replayed cycle by cycle as the station would have run it: a
// cycle every 9 ms (or the station's own cycles, for its recordings); each
// cycle's receive poll takes the packets that arrived up to it, decoded by
// the station's own game input, then the cueing runs on what it decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "tune/figures.h"
#include "tune/lap.h"
#include "tune/offline.h"

namespace rv::tune {

class Replay {
 public:
  static constexpr double kCycleMs = 9.0;
  // `lap` must outlive this.
  Replay(OfflineStation& station, const Lap& lap);
  // The cueing with the offline station's parameters as they are now.
  void Run(Trace& out);
  Limits LimitsOf();
  // Cycles the cueing runs in (the station's following ones, for its
  // recordings), and for a station recording which recorded cycle each is.
  size_t Cycles() const { return cueCycles_; }
  const std::vector<long>& RecordedCycles() const { return recorded_; }

 private:
  struct Cycle {
    double nowMs = 0;
    uint32_t firstPacket = 0, endPacket = 0;
    bool cue = true;
  };
  OfflineStation& off_;
  const Lap& lap_;
  std::vector<Cycle> cycles_;
  std::vector<long> recorded_;
  size_t cueCycles_ = 0;
};

}  // namespace rv::tune
