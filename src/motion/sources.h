// The lowering and lifting motion sources.
#pragma once

#include <cstdint>

#include "motion/streaming.h"

namespace rv {

class Station;

class Sources {
 public:
  explicit Sources(Station& st) : st_(st) {}
  // This cycle of lowering or lifting; the targets, on the cycle that sets them.
  TargetUpdate DoLower();
  TargetUpdate DoLift();

  int32_t lowerCounter = 0, liftCounter = 0;
  bool plainLift = false;
  bool lowerThenDeactivate = false;

 private:
  Station& st_;
};

}  // namespace rv
