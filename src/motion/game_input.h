// Game telemetry in: the receive poll of every socket, the 68-byte decoder
// and the game watchdog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/transport.h"

namespace rv {

class Station;

struct VehicleSample {
  float lateral = 0, longitudinal = 0, vertical = 0, pitch = 0, roll = 0, speed = 0;
  uint32_t lastSampleTime = 0;
  // When the datagram reached this computer, on the station's clock (ms);
  // -1 before the first sample.
  double arrivedMs = -1;
};

class GameInput {
 public:
  // Wires the main window's game watchdog timer.
  explicit GameInput(Station& st);
  void ProcessComm();
  // Decodes one game datagram (already received whole) that reached the
  // station at `arrivedMs` on its clock (now, without it). Returns false
  // when the datagram is not used: shorter than a record, or carrying a
  // value that is not a finite number.
  bool Decode(const std::string& data, double arrivedMs);
  bool Decode(const std::string& data);
  void GameWatchdogTick();  // tmrGame, 20 ms
  static std::string GameName(int32_t id);

  // Raw record fields the cueing reads directly.
  uint32_t Stamp() const;    // offset 0, the game's own time stamp
  float YawRate() const;     // offset 12
  float Heading() const;     // offset 16
  float AltYawRate() const;  // offset 60
  int32_t GameId() const;    // offset 64

  // What one receive poll takes at most (see ProcessComm).
  static constexpr int kGameReadsPerCycle = 64;
  static constexpr int kControllerReadsPerCycle = 64;  // per socket
  static constexpr int kRemoteRequestsPerCycle = 64;
  static constexpr double kRemoteMsPerCycle = 2.0;
  // More than the remote socket's receive buffer can hold, so every cycle
  // empties it and a stop never waits behind a full one.
  static constexpr int kRemoteReadsPerCycle = 1024;

  VehicleSample sample;
  static constexpr size_t kRecordSize = 68;
  std::array<uint8_t, kRecordSize> record{};
  NetAddr sender{};
  // The game named by the native telemetry the last sample came from; ""
  // when it came as the station's own datagram (named by its game ID).
  std::string sourceName;

 private:
  Station& st_;
};

}  // namespace rv
