// Placeholder bodies until the state machine lands.
#include "core/station.h"

namespace rv {

void StateMachine::DoState(bool, int32_t) {}
std::string StateMachine::StateName(int32_t, bool) { return ""; }
void StateMachine::ShowState() {}
void StateMachine::PollRunSwitches() {}

}  // namespace rv
