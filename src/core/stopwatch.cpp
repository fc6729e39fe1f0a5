/*
 * Times one span on the clock's performance counter: StartTimer, then StopTimer, then ElapsedTime
 * in seconds.
 */
#include "core/stopwatch.h"

#include "core/clock.h"

namespace rv {

cHiResStop::cHiResStop(Clock& clock) : clock_(clock), frequency_(clock.PerfFrequency()) {}

void cHiResStop::StartTimer() {
  start_ = clock_.PerfCounter();
}

void cHiResStop::StopTimer() {
  elapsed_ = clock_.PerfCounter() - start_;
}

double cHiResStop::ElapsedTime() const {
  // A frequency of zero yields 0 rather than a division.
  return frequency_ > 0 ? static_cast<double>(elapsed_) / static_cast<double>(frequency_) : 0;
}

}  // namespace rv
