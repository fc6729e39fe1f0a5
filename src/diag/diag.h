// The debug window's refresh and the torque averagers.
#pragma once

namespace rv {

class Station;

class Diag {
 public:
  explicit Diag(Station& st) : st_(st) {}
  void Wire();
  void DebugRefresh();  // tmrZK2Debug, 40 ms
  void UpdateTorqueAverages();

  float ring[3][8] = {};
  int pos[3] = {};
  float mean[3] = {};

 private:
  Station& st_;
};

}  // namespace rv
