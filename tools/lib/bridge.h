#pragma once
// rigvane-bridge's own pieces around the station's decoders
// (src/telemetry/): the sign flips a seat owner can ask for, the run's
// counters, and the Forza packet rigvane-game sends to stand in for a game.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/datagram68.h"
#include "telemetry/decoder.h"
#include "telemetry/formats.h"
#include "telemetry/inversions.h"
#include "telemetry/vehicle_sample.h"

namespace rigvane::tools {

using rv::telemetry::VehicleSample;

// A Forza "Sled" packet (232 bytes, IsRaceOn = 1) carrying this motion, for
// rigvane-game to stand in for the game in front of a bridge.
inline constexpr std::size_t kForzaSledSize = 232;
std::array<std::uint8_t, kForzaSledSize> EncodeForzaSled(const VehicleSample& m,
                                                         std::uint32_t timestampMs);

// "forza|f1|...": the --from names for the usage text.
std::string FormatNames();

// The sign flips a seat owner can ask for (telemetry/inversions.h), shared
// with rigvane-forward.
using rv::telemetry::ApplyInversions;
using rv::telemetry::InversionNames;
using rv::telemetry::ParseInversions;

// Counters of one bridge run.
struct BridgeStats {
  rv::telemetry::DecodeStats decode;
  std::uint64_t forwarded = 0, sendErrors = 0;
  // For a game the bridge has to ask (handshakes, heartbeats): what it sent
  // the game, and whether the line names it.
  bool talksToGame = false;
  std::uint64_t toGame = 0;
  // "in 120, forwarded 118 (59.0/s), neutral 3, ignored 0, dropped 2 (size 2, ...)",
  // then ", to the game 4" for a game it asks.
  std::string Line(double seconds) const;
};

}  // namespace rigvane::tools
