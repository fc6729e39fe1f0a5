// The machine state and the servo-active flag, changed only through DoState.
#pragma once

#include <string>

#include "core/vars.h"

namespace rv {

class Station;

class StateMachine {
 public:
  explicit StateMachine(Station& st) : st_(st) {}
  void DoState(bool active, int32_t newState);
  static std::string StateName(int32_t state, bool asStatusText = false);
  void ShowState();
  void PollRunSwitches();

  int32_t currentState = MS_NONE;
  int32_t lastRequestedState = MS_NONE;
  bool servoActive = false;
  bool stateChanged = false;

 private:
  Station& st_;
};

}  // namespace rv
