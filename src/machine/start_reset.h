// Start and servo reset.
#pragma once

namespace rv {

class Station;

class StartReset {
 public:
  explicit StartReset(Station& st) : st_(st) {}
  void DoStart();

  bool doStartBusy = false;
  bool linkRecheck = false;

 private:
  Station& st_;
};

}  // namespace rv
