// The lowering and lifting motion sources.
#pragma once

#include <cstdint>

namespace rv {

class Station;

class Sources {
 public:
  explicit Sources(Station& st) : st_(st) {}
  void DoLower();
  void DoLift();

  int32_t lowerCounter = 0, liftCounter = 0;
  bool plainLift = false;
  bool lowerThenDeactivate = false;

 private:
  Station& st_;
};

}  // namespace rv
