// The debug window's refresh and the torque averagers.
#pragma once

#include <cstdint>

namespace rv {

class Station;

class Diag {
 public:
  explicit Diag(Station& st) : st_(st) {}
  // Wires frmDebug's buttons, its load and unload, and frmMain's debug timer.
  void Wire();
  void DebugRefresh();  // tmrZK2Debug, 40 ms
  void UpdateTorqueAverages();
  // The cycle figures of the last minute onto their labels (once a second).
  void ShowCycleFigures();
  // The error sites that fired: site, count, last message, when.
  void ShowErrorSites();

  // Torque rings per strut, indexed Left, Right, Back like the strut copies.
  float ring[3][8] = {};
  int pos[3] = {};
  float mean[3] = {};

 private:
  Station& st_;
};

}  // namespace rv
