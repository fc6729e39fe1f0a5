#include "motion/heading_rate.h"

#include <algorithm>
#include <cmath>

namespace rv {

void HeadingRate::Add(double headingDeg, uint32_t stampMs, double arrivedMs) {
  // After a silence the heading may have moved in any way (a pause, a
  // restart, a car put back on the track): that change is no turn.
  if (count_ > 0 && arrivedMs - Back(0).arrivedMs > kStaleMs) count_ = 0;
  if (count_ == 0) {
    kept_[head_] = Entry{headingDeg, arrivedMs, 0};
    head_ = (head_ + 1) % kKeep;
    count_ = 1;
    stampRun_ = 1;
    lastStamp_ = stampMs;
    rate_ = 0;
    onGameTime_ = false;
    return;
  }

  const Entry last = Back(0);
  // Passing ±180° is a small step the short way round, not a half turn
  // between two samples (3600°/s at 20 Hz, which no vehicle does).
  const double step = std::remainder(headingDeg - last.heading, 360.0);
  // A stamp that stands still, runs back or leaps is no clock to time the
  // samples by; the stamps after it start a new run.
  const uint32_t ds = stampMs - lastStamp_;
  lastStamp_ = stampMs;
  const bool steady = ds >= 1 && ds <= static_cast<uint32_t>(kStaleMs);
  Entry e{last.heading + step, arrivedMs, steady ? last.gameMs + ds : 0};
  stampRun_ = steady ? stampRun_ + 1 : 1;
  kept_[head_] = e;
  head_ = (head_ + 1) % kKeep;
  count_ = std::min(count_ + 1, kKeep);
  stampRun_ = std::min(stampRun_, count_);

  // Whatever a game puts at offset 0 (nothing, a frame number, microseconds)
  // is taken for milliseconds only when it keeps the receive times' pace;
  // it then times the samples without the network's and the cycle's jitter.
  onGameTime_ = false;
  if (stampRun_ >= 2) {
    const Entry& o = Back(stampRun_ - 1);
    const double dr = e.arrivedMs - o.arrivedMs;
    const double dg = e.gameMs - o.gameMs;
    onGameTime_ = dr >= kJudgeMs && std::fabs(dg - dr) <= kPaceTolerance * dr + kPaceSlackMs;
  }

  auto time = [this](const Entry& x) { return onGameTime_ ? x.gameMs : x.arrivedMs; };
  const size_t usable = onGameTime_ ? stampRun_ : count_;
  for (size_t j = 1; j < usable; ++j) {
    const Entry& from = Back(j);
    const double span = time(e) - time(from);
    if (span >= kMinSpanMs) {
      rate_ = (e.heading - from.heading) / span * kCycleMs;
      return;
    }
  }
  // Not yet enough time between the samples kept (the start of a stream,
  // or a burst of datagrams that arrived together): the rate stands.
}

double HeadingRate::PerCycle(double nowMs) const {
  if (count_ == 0 || nowMs - Back(0).arrivedMs > kStaleMs) return 0;
  return rate_;
}

}  // namespace rv
