// Sign flips a seat owner can ask for where a game's convention is not the
// documented one: "lateral,roll" and the like. Each name flips the value and
// its rate ("yaw" flips the heading and the yaw rate). Shared by
// rigvane-bridge and rigvane-forward.
#pragma once

#include <optional>
#include <string_view>

#include "telemetry/vehicle_sample.h"

namespace rv::telemetry {

// nullopt on an unknown name.
std::optional<unsigned> ParseInversions(std::string_view list);
void ApplyInversions(VehicleSample& m, unsigned mask);
std::string_view InversionNames();

}  // namespace rv::telemetry
