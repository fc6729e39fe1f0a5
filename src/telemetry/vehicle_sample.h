// One moment of the vehicle, decoded from any game's telemetry, in the
// station's own conventions (whatever the game uses):
//   lateral       m/s², positive towards the vehicle's right; a left-hand
//                 corner gives a negative value
//   longitudinal  m/s², positive when speeding up
//   vertical      m/s², positive upwards, gravity removed
//   heading       rad, counter-clockwise seen from above
//   pitch         rad, nose up positive
//   roll          rad, right side down positive (the body leans out of a
//                 left-hand corner: positive)
//   yawRate       rad/s, counter-clockwise seen from above (a left turn)
//   pitchRate     rad/s, nose rising
//   rollRate      rad/s, right side going down
//   velForward, velRight, velUp   m/s in the vehicle frame
#pragma once

#include <cstdint>
#include <optional>

namespace rv::telemetry {

struct VehicleSample {
  double lateral = 0, longitudinal = 0, vertical = 0;
  double heading = 0, pitch = 0, roll = 0;
  double yawRate = 0, pitchRate = 0, rollRate = 0;
  double velForward = 0, velRight = 0, velUp = 0;
  // The game's own clock, where it has one.
  std::optional<uint32_t> timestampMs;
  // The game says nobody is driving (menu, pause, replay): the motion is the
  // neutral one, a level and still seat that keeps the last heading, so the
  // rotation does not jump when the drive resumes.
  bool paused = false;
};

// Every value fits the 68-byte datagram's floats.
bool Finite(const VehicleSample& s);

}  // namespace rv::telemetry
