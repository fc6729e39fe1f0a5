// The three struts in the order every three-value controller command takes
// them, and such a command's values as text.
#pragma once

#include <cstdint>
#include <string>

#include "core/vars.h"

namespace rv {

// Left, Back, Right: the order of every three-value controller command.
inline constexpr int kStrutAxis[3] = {AxLeft, AxBack, AxRight};

// "120,-40,7": one value per strut, in that order.
inline std::string Three(const int32_t v[3]) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

}  // namespace rv
