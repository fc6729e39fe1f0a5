// One moment of the vehicle, decoded from any game's telemetry, in the
// station's own conventions (whatever the game uses). This is the one
// place they are written; every decoder turns its game's axes into these.
//
// The vehicle's axes: x forward, y to the left, z up (right-handed). The
// rates are about those axes: roll rate about x, pitch rate about y, yaw
// rate about z; each has the sense of its angle, so it is that angle's
// change per second.
//   lateral       m/s², positive towards the vehicle's right (minus the
//                 acceleration along y): a left-hand corner gives a
//                 negative value
//   longitudinal  m/s², along x: positive when speeding up
//   vertical      m/s², along z: positive upwards, gravity removed
//   heading       rad, counter-clockwise seen from above
//   pitch         rad, nose up positive
//   roll          rad, right side down positive (the body leans out of a
//                 left-hand corner: positive)
//   yawRate       rad/s, about z: counter-clockwise seen from above (a
//                 left turn) positive
//   pitchRate     rad/s, about y: nose rising positive
//   rollRate      rad/s, about x: right side going down positive
//   velForward, velRight, velUp   m/s in the vehicle frame
// In the station's 68-byte datagram (datagram68.h) the rates go about x,
// y, z in that order: roll rate at offset 4, pitch rate at 8, yaw rate at
// 12 (and 60).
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
