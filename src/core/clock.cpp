#include "core/clock.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <thread>

namespace rv {

namespace {
int64_t MonoNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

SystemClock::SystemClock() : origin_(MonoNs()) {}

double SystemClock::NowMs() {
  return static_cast<double>(MonoNs() - origin_) / 1e6;
}

int64_t SystemClock::PerfCounter() {
  return MonoNs();
}

double SystemClock::SecondsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(ts.tv_nsec) / 1e9;
}

int64_t SystemClock::MonotonicNs(double ms) const {
  // Rounded up: a timer armed for a deadline must never fire before it.
  return origin_ + static_cast<int64_t>(std::ceil(ms * 1e6));
}

void SystemClock::Sleep(double ms) {
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0)));
}

void Clock::SleepToNextTick() {
  const uint32_t start = TickCount();
  for (;;) {
    const double now = NowMs();
    // Compared for change, not order, so the wrap of the count ends it too.
    if (TickCountAt(now) != start) return;
    // The count steps at each whole millisecond of the clock; at least a
    // microsecond, so a sleep that rounds to nothing does not spin.
    Sleep(std::fmax(std::floor(now) + 1.0 - now, 0.001));
  }
}

void Scheduler::Add(const std::string& key, double intervalMs, bool enabled,
                    std::function<void()> fn) {
  if (Find(key) != nullptr) throw std::logic_error("timer registered twice: " + key);
  auto e = std::make_unique<Entry>();
  e->key = key;
  e->interval = intervalMs > 0 ? intervalMs : 1;
  e->enabled = enabled;
  e->next = clock_.NowMs() + e->interval;
  e->fn = std::move(fn);
  entries_.push_back(std::move(e));
  if (enabled && onDeadlineChange) onDeadlineChange();
}

Scheduler::Entry* Scheduler::Find(const std::string& key) const {
  for (auto& e : entries_) {
    if (e->key == key) return e.get();
  }
  return nullptr;
}

bool Scheduler::Has(const std::string& key) const {
  return Find(key) != nullptr;
}

void Scheduler::Enable(const std::string& key, bool on) {
  Entry* e = Find(key);
  if (e == nullptr) return;
  const bool started = on && !e->enabled;
  if (started) {
    e->next = clock_.NowMs() + e->interval;
    e->lastFire = -1;
  }
  e->enabled = on;
  if (started && onDeadlineChange) onDeadlineChange();
}

bool Scheduler::IsEnabled(const std::string& key) const {
  Entry* e = Find(key);
  return e != nullptr && e->enabled;
}

void Scheduler::SetInterval(const std::string& key, double intervalMs) {
  Entry* e = Find(key);
  if (e == nullptr) return;
  e->interval = intervalMs > 0 ? intervalMs : 1;
  e->next = clock_.NowMs() + e->interval;
  if (e->enabled && onDeadlineChange) onDeadlineChange();
}

void Scheduler::SetSlack(const std::string& key, double ms) {
  Entry* e = Find(key);
  if (e == nullptr) return;
  e->slack = ms > 0 ? ms : 0;
  if (e->enabled && onDeadlineChange) onDeadlineChange();
}

const Scheduler::Stats& Scheduler::StatsOf(const std::string& key) const {
  static const Stats kNone;
  Entry* e = Find(key);
  return e != nullptr ? e->stats : kNone;
}

void Scheduler::RunDue() {
  // Index loop: entries are stable (deque of pointers) and may grow while
  // a handler runs.
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry* e = entries_[i].get();
    if (!e->enabled) continue;
    const double now = clock_.NowMs();
    if (now < e->next) continue;
    // Move the deadline before running, so a handler that runs the
    // scheduler again sees this tick as taken.
    e->next += e->interval;
    if (e->next <= now) {
      const double behind = std::floor((now - e->next) / e->interval) + 1;
      e->stats.missed += static_cast<uint64_t>(behind);
      e->next += behind * e->interval;
    }
    e->stats.lastStart = now;
    e->stats.lastPeriod = e->lastFire >= 0 ? now - e->lastFire : -1;
    if (e->lastFire >= 0) {
      const double p = now - e->lastFire;
      Stats& s = e->stats;
      if (s.periods == 0 || p < s.minPeriod) s.minPeriod = p;
      if (s.periods == 0 || p > s.maxPeriod) s.maxPeriod = p;
      s.sumPeriod += p;
      ++s.periods;
    }
    e->lastFire = now;
    ++e->stats.fired;
    if (e->fn) e->fn();
  }
}

double Scheduler::NextDue() const {
  double best = std::numeric_limits<double>::infinity();
  for (auto& e : entries_) {
    if (e->enabled && e->next < best) best = e->next;
  }
  return best;
}

double Scheduler::NextWake() const {
  // The earliest deadline of the exact timers bounds the wake; a timer with
  // slack moves it earlier only when its own slack runs out first.
  double best = std::numeric_limits<double>::infinity();
  for (auto& e : entries_) {
    if (e->enabled && e->next + e->slack < best) best = e->next + e->slack;
  }
  return best;
}

}  // namespace rv
