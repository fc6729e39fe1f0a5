// Manual mode, the emergency stop and homing arrive with their own work;
// until then these are the hooks the rest of the station calls.
#include "machine/manual.h"

#include "core/station.h"

namespace rv {

void Manual::EnterManual() {}
void Manual::LeaveManual() {}
void Manual::EmergencyStop() {}
void Manual::DoHome() {}
bool Manual::PauseMotion(float, const std::string&) {
  return false;
}

std::string Manual::StrutName(int32_t code) {
  switch (code) {
    case 4:
      return "Left";
    case 5:
      return "Back";
    case 6:
      return "Right";
    default:
      return "";
  }
}

}  // namespace rv
