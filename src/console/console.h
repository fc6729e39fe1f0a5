// The operator console: handlers of the main window, the fault and
// information windows.
#pragma once

namespace rv {

class Station;

class Console {
 public:
  explicit Console(Station& st) : st_(st) {}
  // Wires every handler of frmMain and of the small windows.
  void Wire();
  void DoSwitch(int index);

 private:
  void WireRunPanel();
  void WireManualPanel();
  void WireConnectionPage();
  void WirePresetRow();
  void WireMenus();
  void WireSmallWindows();
  Station& st_;
};

}  // namespace rv
