// The operator console: handlers of the main window, the fault and
// information windows.
#pragma once

#include <cstdint>

namespace rv {

class Station;

class Console {
 public:
  explicit Console(Station& st) : st_(st) {}
  // Wires every handler of frmMain and of the small windows.
  void Wire();
  void DoSwitch(int index);
  // The main window's lamps, gauges and figures (the refresh timer's tick).
  void DoGUIUpdate();
  double manualPanelCurrentTop = 6000;
  int32_t refreshCounter = 0;

 private:
  void WireRunPanel();
  void WireManualPanel();
  void WireConnectionPage();
  void WirePresetRow();
  void WireMenus();
  void WireSmallWindows();
  Station& st_;
  bool funcMutex_ = false;
};

}  // namespace rv
