/*
 * Records each control cycle's period, work time and game-sample age into a ring of sixty
 * one-second slots, and turns the slots of the last minute into counts and percentiles. SlotAt
 * maps a time to its slot and empties the slot when its second has moved on, so AddCycle,
 * AddSkipped and AddSampleAge always write into the current second without growing memory.
 * Summarise adds up the slots inside the window, then pulls each figure through the shared scratch
 * vector and a nearest-rank quantile. FormatCycleSummary turns that summary into one log line.
 */
#include "core/cycle_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rv {

namespace {

// Nearest rank: the p99 of 100 values is the 99th smallest.
double Quantile(std::vector<float>& v, double q) {
  if (v.empty()) return 0;
  // With 3 values and q = 0.5 the rank is ceil(1.5) = 2, the middle value; the clamp lifts q = 0
  // to rank 1 and caps the rank at the size.
  auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  rank = std::clamp<size_t>(rank, 1, v.size());
  // nth_element partly reorders v, which is why v is taken by non-const reference and the callers
  // pass the scratch vector.
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank - 1), v.end());
  return static_cast<double>(v[rank - 1]);
}

}  // namespace

CycleStats::Slot& CycleStats::SlotAt(double nowMs) {
  const auto second = static_cast<int64_t>(std::floor(nowMs / 1000.0));
  // The double modulo keeps the index in 0..59 for negative seconds too: second -1 gives ((-1 %
  // 60) + 60) % 60 = 59.
  const int64_t index = ((second % kWindowSeconds) + kWindowSeconds) % kWindowSeconds;
  Slot& s = slots_[static_cast<size_t>(index)];
  // A slot still holding an older second is reset before reuse; clear keeps the vectors' capacity.
  if (s.second != second) {
    s.second = second;
    s.overruns = s.skipped = 0;
    s.sumPeriod = s.maxPeriod = 0;
    s.deviation.clear();
    s.work.clear();
    s.age.clear();
  }
  return s;
}

void CycleStats::AddCycle(double startMs, double periodMs, double workMs) {
  Slot& s = SlotAt(startMs);
  // A negative period marks the first cycle after a start: it adds no period but its work time is
  // still kept.
  if (periodMs >= 0) {
    s.sumPeriod += periodMs;
    s.maxPeriod = std::max(s.maxPeriod, periodMs);
    // With the nominal 9 ms, an overrun is any period above 13.5 ms.
    if (periodMs > 1.5 * nominalMs_) ++s.overruns;
    // Kept in microseconds: a 9.2 ms period gives |9.2 - 9| * 1000 = 200.
    s.deviation.push_back(static_cast<float>(std::fabs(periodMs - nominalMs_) * 1000.0));
  }
  if (workMs >= 0) s.work.push_back(static_cast<float>(workMs * 1000.0));
}

void CycleStats::AddSkipped(double nowMs, uint64_t n) {
  if (n > 0) SlotAt(nowMs).skipped += n;
}

void CycleStats::AddSampleAge(double nowMs, double ageMs) {
  // A negative age counts as zero.
  SlotAt(nowMs).age.push_back(static_cast<float>(std::max(ageMs, 0.0) * 1000.0));
}

CycleStats::Summary CycleStats::Summarise(double nowMs) const {
  const auto now = static_cast<int64_t>(std::floor(nowMs / 1000.0));
  auto inWindow = [&](const Slot& s) {
    // Only seconds in (now - 60, now] count; an unused slot has second -1 and is left out.
    return s.second >= 0 && s.second <= now && s.second > now - kWindowSeconds;
  };
  Summary r;
  double sum = 0;
  for (const Slot& s : slots_) {
    if (!inWindow(s)) continue;
    // Each measured period pushed exactly one deviation, so the deviation count is the period
    // count.
    r.cycles += s.deviation.size();
    r.overruns += s.overruns;
    r.skipped += s.skipped;
    sum += s.sumPeriod;
    r.maxPeriodMs = std::max(r.maxPeriodMs, s.maxPeriod);
  }
  if (r.cycles > 0) r.meanPeriodMs = sum / static_cast<double>(r.cycles);

  // One figure at a time through the same scratch vector.
  auto gather = [&](std::vector<float> Slot::*field) -> std::vector<float>& {
    scratch_.clear();
    for (const Slot& s : slots_) {
      if (inWindow(s)) scratch_.insert(scratch_.end(), (s.*field).begin(), (s.*field).end());
    }
    return scratch_;
  };
  auto maxOf = [](const std::vector<float>& v) {
    return v.empty() ? 0.0 : static_cast<double>(*std::max_element(v.begin(), v.end()));
  };
  r.p99DeviationMs = Quantile(gather(&Slot::deviation), 0.99) / 1000.0;
  std::vector<float>& work = gather(&Slot::work);
  r.worked = work.size();
  r.workMaxUs = maxOf(work);
  r.workP50Us = Quantile(work, 0.5);
  r.workP99Us = Quantile(work, 0.99);
  // work and age both refer to scratch_, so the work figures are fully read before this gather
  // overwrites them.
  std::vector<float>& age = gather(&Slot::age);
  r.samples = age.size();
  r.ageMaxMs = maxOf(age) / 1000.0;
  r.ageP50Ms = Quantile(age, 0.5) / 1000.0;
  r.ageP99Ms = Quantile(age, 0.99) / 1000.0;
  return r;
}

std::string FormatCycleSummary(const CycleStats::Summary& s, double nominalMs) {
  char buf[400];
  int n = std::snprintf(
      buf, sizeof buf,
      "cycle, last minute: %llu periods, mean %.4f ms, p99 |period - %g ms| "
      "%.3f ms, max %.3f ms, %llu overruns, %llu skipped; work p50 %.0f us, "
      "p99 %.0f us, max %.0f us",
      static_cast<unsigned long long>(s.cycles), s.meanPeriodMs, nominalMs, s.p99DeviationMs,
      s.maxPeriodMs, static_cast<unsigned long long>(s.overruns),
      static_cast<unsigned long long>(s.skipped), s.workP50Us, s.workP99Us, s.workMaxUs);
  // snprintf returns the length it wanted, which can exceed the buffer or be negative on failure;
  // the clamp keeps the copied length inside buf.
  std::string line(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
  if (s.samples > 0) {
    n = std::snprintf(buf, sizeof buf, "; game sample age p50 %.2f ms, p99 %.2f ms, max %.2f ms",
                      s.ageP50Ms, s.ageP99Ms, s.ageMaxMs);
  } else {
    n = std::snprintf(buf, sizeof buf, "; no game sample used");
  }
  line.append(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
  return line;
}

}  // namespace rv
