/*
 * Models outside 0 to 2 get an empty label.
 */
#include "core/vars.h"

namespace rv {

std::string Vars::ModelLabel() const {
  switch (MachineModel) {
    case 0:
      return "ZK2";
    case 1:
      return "ZK7";
    case 2:
      return "ZK2 Orbis";
    default:
      return "";
  }
}

}  // namespace rv
