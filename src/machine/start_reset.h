// Start and servo reset.
#pragma once

namespace rv {

class Station;

class StartReset {
 public:
  explicit StartReset(Station& st) : st_(st) {}
  // False when it was blocked or failed part-way.
  bool DoStart();

  bool doStartBusy = false;
  bool linkRecheck = false;

 private:
  Station& st_;
};

}  // namespace rv
