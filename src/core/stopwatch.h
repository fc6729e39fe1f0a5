// High-resolution stopwatch of the control cycle.
#pragma once

#include <cstdint>

namespace rv {

class Clock;

class cHiResStop {
 public:
  explicit cHiResStop(Clock& clock);
  void StartTimer();
  void StopTimer();
  double ElapsedTime() const;  // seconds

 private:
  Clock& clock_;
  int64_t start_ = 0, elapsed_ = 0, frequency_ = 0;
};

}  // namespace rv
