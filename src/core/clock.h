// Time is injected: logic asks a Clock, periodic work hangs on a Scheduler,
// and long activities are stepped by it, never waited for. Production: the
// monotonic clock and the Qt event loop, or a bare loop without windows;
// tests: a virtual clock that fires due timers in order, so long sequences
// take ms and repeat exactly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace rv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds with fractions; the base of every timer.
  virtual double NowMs() = 0;
  // The 32-bit millisecond tick count (wraps after 49.7 days).
  uint32_t TickCount() { return TickCountAt(NowMs()); }
  // The tick count at a given NowMs() reading.
  uint32_t TickCountAt(double nowMs) const {
    return static_cast<uint32_t>(static_cast<uint64_t>(nowMs) + tickBase_);
  }
  // High-resolution counter and its frequency.
  virtual int64_t PerfCounter() = 0;
  virtual int64_t PerfFrequency() = 0;
  // Wall clock, seconds since local midnight, for status time stamps.
  virtual double SecondsSinceMidnight() = 0;
  // A plain sleep of the thread: no window messages are processed.
  virtual void Sleep(double ms) = 0;
  // A plain sleep until the tick count next advances (under a millisecond).
  void SleepToNextTick();
  // Lets tests start the tick count near its wrap.
  void SetTickBase(uint64_t base) { tickBase_ = base; }

 private:
  uint64_t tickBase_ = 0;
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  double NowMs() override;
  int64_t PerfCounter() override;
  int64_t PerfFrequency() override { return 1000000000; }
  double SecondsSinceMidnight() override;
  void Sleep(double ms) override;
  // CLOCK_MONOTONIC nanoseconds of a NowMs() value, for absolute timers.
  int64_t MonotonicNs(double ms) const;

 private:
  int64_t origin_;
};

class VirtualClock final : public Clock {
 public:
  double NowMs() override { return now_; }
  int64_t PerfCounter() override { return static_cast<int64_t>(now_ * 1000.0); }
  int64_t PerfFrequency() override { return 1000000; }
  double SecondsSinceMidnight() override { return wallBase_ + now_ / 1000.0; }
  void Sleep(double ms) override { now_ += ms; }
  void Advance(double ms) { now_ += ms; }
  void SetNow(double ms) { now_ = ms; }
  void SetWallBase(double secondsSinceMidnight) { wallBase_ = secondsSinceMidnight; }

 private:
  double now_ = 0;
  double wallBase_ = 12 * 3600.0;
};

// Keyed periodic timers with absolute deadlines: a timer that falls behind
// fires once and skips to its next future deadline (counting the misses)
// instead of queueing a burst, and its period never drifts.
class Scheduler {
 public:
  explicit Scheduler(Clock& clock) : clock_(clock) {}

  struct Stats {
    uint64_t fired = 0;
    uint64_t missed = 0;  // deadlines skipped after an overrun
    double minPeriod = 0, maxPeriod = 0, sumPeriod = 0;
    uint64_t periods = 0;
    // Of the tick running now (or the last one): its start on the clock and
    // the time since the tick before, or -1 for the first tick after enabling.
    double lastStart = 0, lastPeriod = -1;
    double MeanPeriod() const { return periods ? sumPeriod / static_cast<double>(periods) : 0; }
  };

  // Registers a timer; the key must be unique.
  void Add(const std::string& key, double intervalMs, bool enabled, std::function<void()> fn);
  bool Has(const std::string& key) const;
  // Enabling a disabled timer starts its period afresh from now.
  void Enable(const std::string& key, bool on);
  bool IsEnabled(const std::string& key) const;
  void SetInterval(const std::string& key, double intervalMs);
  // Lets a timer fire up to `ms` after its deadline, so a real-time driver
  // can wake for it together with another timer instead of on its own. Its
  // deadlines stay on its grid; a tick later than a whole period still
  // fires once and counts the deadlines it skipped.
  void SetSlack(const std::string& key, double ms);
  const Stats& StatsOf(const std::string& key) const;

  // Runs every timer that is due at the clock's current time, in
  // registration order. Re-entrant: a handler that waits (and so pumps)
  // may see other timers, and its own, fire inside it.
  void RunDue();
  // Earliest deadline of an enabled timer, or +inf.
  double NextDue() const;
  // The latest time a driver may wake and still run every timer within
  // its slack, or +inf.
  double NextWake() const;

  Clock& SchedulerClock() { return clock_; }
  // Called when a deadline may have moved earlier (a timer added, enabled
  // or re-timed), so a driver sleeping until the old deadline can re-arm.
  std::function<void()> onDeadlineChange;

 private:
  struct Entry {
    std::string key;
    double interval;
    double slack = 0;
    bool enabled;
    double next;
    double lastFire = -1;
    std::function<void()> fn;
    Stats stats;
  };
  Entry* Find(const std::string& key) const;
  Clock& clock_;
  std::deque<std::unique_ptr<Entry>> entries_;
};

}  // namespace rv
