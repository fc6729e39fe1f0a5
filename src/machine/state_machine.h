// The machine state and the servo-active flag, changed only through DoState.
#pragma once

#include <cstdint>
#include <string>

#include "core/vars.h"

namespace rv {

class Station;

class StateMachine {
 public:
  explicit StateMachine(Station& st) : st_(st) {}
  void DoState(bool active, int32_t newState);
  // An inactive request that is never ignored as a repeat: the emergency
  // stop must end active control even while the machine is active in the
  // state last requested.
  void ForceInactive(int32_t newState);
  static std::string StateName(int32_t state, bool asStatusText = false);
  void ShowState();
  void PollRunSwitches();

  // Zero before start-up, so the start-up request for MS_NONE counts as a
  // change and the first control cycle's MS_IDLE request is logged.
  int32_t currentState = MS_IDLE;
  int32_t lastRequestedState = MS_IDLE;
  bool servoActive = false;
  bool stateChanged = false;
  // Locks since start, for the venue's figures.
  uint64_t locksCounted = 0;

 private:
  Station& st_;
};

}  // namespace rv
