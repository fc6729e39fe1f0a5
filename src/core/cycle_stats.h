// The control cycle's own figures over the last minute: how regular its
// period is, how long one cycle works, and how old the game sample was
// when the cycle used it. Kept in one-second slots that are reused as the
// minute slides, so nothing grows while the station runs and a summary
// (once a second) is exact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rv {

class CycleStats {
 public:
  static constexpr int kWindowSeconds = 60;
  explicit CycleStats(double nominalMs = 9.0) : nominalMs_(nominalMs) {}

  // One cycle that started at `startMs`, `periodMs` after the one before
  // (negative: the first after the cycle was started), and worked `workMs`.
  void AddCycle(double startMs, double periodMs, double workMs);
  // Deadlines the scheduler skipped because a tick came too late.
  void AddSkipped(double nowMs, uint64_t n);
  // The age of the game sample a cycle turned into motion.
  void AddSampleAge(double nowMs, double ageMs);

  struct Summary {
    uint64_t cycles = 0;        // periods measured in the window
    double meanPeriodMs = 0;    // of those periods
    double p99DeviationMs = 0;  // p99 of |period - nominal|
    double maxPeriodMs = 0;
    uint64_t overruns = 0;  // periods over 1.5 x nominal: a tick at least half a cycle late
    uint64_t skipped = 0;   // deadlines skipped
    uint64_t worked = 0;    // cycles whose work was measured
    double workP50Us = 0, workP99Us = 0, workMaxUs = 0;
    uint64_t samples = 0;  // cycles that used a game sample
    double ageP50Ms = 0, ageP99Ms = 0, ageMaxMs = 0;
  };
  // Over the whole seconds of the last minute up to `nowMs`.
  Summary Summarise(double nowMs) const;
  double NominalMs() const { return nominalMs_; }

 private:
  struct Slot {
    int64_t second = -1;
    uint64_t overruns = 0, skipped = 0;
    double sumPeriod = 0, maxPeriod = 0;
    // Microseconds; cleared, not freed, when the slot comes round again.
    std::vector<float> deviation, work, age;
  };
  Slot& SlotAt(double nowMs);
  double nominalMs_;
  std::vector<Slot> slots_ = std::vector<Slot>(kWindowSeconds);
  // Summaries gather into these, so a summary allocates only while the
  // minute is still filling.
  mutable std::vector<float> scratch_;
};

// "cycle, last minute: 6666 periods, mean 9.0001 ms, ..." for a log line.
std::string FormatCycleSummary(const CycleStats::Summary& s, double nominalMs);

}  // namespace rv
