// Game telemetry in: the receive poll of every socket, the 68-byte decoder
// and the game watchdog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/transport.h"
#include "motion/cue.h"
#include "telemetry/vehicle_sample.h"

namespace rv {

class Station;

// The game's latest sample, whichever way it came: the vehicle as every
// decoder gives it, and what the station's own datagram carries besides.
struct GameSample {
  telemetry::VehicleSample vehicle;
  int32_t gameId = 0;  // the datagram's game ID, or the native format's
  // The speed fade's figure: the magnitudes of the velocity's components
  // summed, in single precision, in the frame the game sent them.
  float speed = 0;
  float altYawRate = 0;  // the yaw rate's second place in the datagram
  uint32_t stampMs = 0;  // the game's clock, or the arrival's where it has none
  uint32_t lastSampleTime = 0;
  // When the datagram reached this computer, on the station's clock (ms);
  // -1 before the first sample.
  double arrivedMs = -1;
};

// The sample as the cueing reads it: in single precision, as the game's
// datagram carries it.
CueInput CueInputOf(const GameSample& s);

class GameInput {
 public:
  // Wires the main window's game watchdog timer.
  explicit GameInput(Station& st);
  void ProcessComm();
  // Decodes one of the station's own game datagrams (already received
  // whole) that reached the station at `arrivedMs` on its clock (now,
  // without it). Returns false when the datagram is not used: shorter than
  // a record, or carrying a value that is not a finite number.
  bool Decode(const std::string& data, double arrivedMs);
  bool Decode(const std::string& data);
  // A sample a game's native telemetry gave, straight from its decoder.
  void Accept(const telemetry::VehicleSample& v, int32_t gameId, uint32_t stampMs,
              double arrivedMs);
  void GameWatchdogTick();  // tmrGame, 20 ms
  static std::string GameName(int32_t id);

  // What one receive poll takes at most (see ProcessComm).
  static constexpr int kGameReadsPerCycle = 64;
  static constexpr int kControllerReadsPerCycle = 64;  // per socket
  static constexpr int kRemoteRequestsPerCycle = 64;
  static constexpr double kRemoteMsPerCycle = 2.0;
  // More than the remote socket's receive buffer can hold, so every cycle
  // empties it and a stop never waits behind a full one.
  static constexpr int kRemoteReadsPerCycle = 1024;

  GameSample sample;
  NetAddr sender{};
  // The game named by the native telemetry the last sample came from; ""
  // when it came as the station's own datagram (named by its game ID).
  std::string sourceName;

 private:
  void Take(const telemetry::VehicleSample& v, int32_t gameId, float speed, float altYawRate,
            uint32_t stampMs, double arrivedMs);

  Station& st_;
};

}  // namespace rv
