// The game families the station reads natively: one row each, for the
// settings, the bridge's --from and the station's game input alike.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rv::telemetry {

enum class Format { Forza, F1, BeamNG, XPlane, Lfs, Codemasters, Wrc, PCars2, Ac, Gt7 };

struct FormatInfo {
  Format format;
  std::string_view name;         // --from and the settings file
  std::string_view displayName;  // what the operator sees
  std::string_view games;        // every game that sends this layout
  // Where to listen: the game's own default where it has one, else the
  // port this station suggests to type into the game (portIsGames false).
  uint16_t defaultPort;
  bool portIsGames;
  // The game sends only after a subscription or while it hears a
  // heartbeat, so the receiver has to talk first.
  bool handshake;
  // Game ID the station's 68-byte datagram carries by default.
  int32_t gameId;
};

std::span<const FormatInfo> Formats();
const FormatInfo& InfoOf(Format f);
// By name; also the bridge's older name "outsim" for Live for Speed.
// nullptr for anything else.
const FormatInfo* FindFormat(std::string_view name);

}  // namespace rv::telemetry
