// Activation, the per-cycle target stream, deactivation, the servo update,
// the heartbeat and the rotation supervision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/numeric.h"

namespace rv {

class Station;

// Order of the six acceleration values.
enum AccelIndex { AcRot = 0, DcRot = 1, AcBack = 2, DcBack = 3, AcLr = 4, DcLr = 5 };
// Order of the four speeds.
enum SpeedIndex { SpLeft = 0, SpBack = 1, SpRight = 2, SpRot = 3 };

// Record age (nominal ms) beyond which the stream holds its lines: records
// come every 20 ms, and the controller's watchdog gives up after 400 ms at
// the earliest.
inline constexpr int64_t kStreamHoldRecordAge = 200;

// This cycle's new targets from whatever drives the axes now: the cueing,
// lowering or lifting, the game's silence. A part left out keeps its
// target.
struct TargetUpdate {
  std::optional<std::array<float, 3>> struts;  // Left, Right, Back
  std::optional<double> rotationSpeed;
};

class Streaming {
 public:
  explicit Streaming(Station& st);
  // The cycle's stream, with this cycle's new targets taken first.
  void Activate(const TargetUpdate& update = {});
  // The one way the targets change: the stream owns them, the sources
  // only propose.
  void Take(const TargetUpdate& update);
  void Deactivate();
  void ServoUpdate();
  void Heartbeat();
  void RotationSupervision();
  void ReactionStop();
  // Abort, all four brakes on, motors off: on both channels.
  void SendRest();

  int32_t activationCounter = 0, deactivationCounter = 0;
  // Strut length targets in strut units, indexed Left, Right, Back.
  float strutLength[3] = {8.5f, 8.5f, 8.5f};
  // Commanded positions in counts, indexed Left, Right, Back.
  int32_t commanded[3] = {};
  int32_t reassertCounter = 0;
  double rotationSpeed = 0;  // commanded, counts per second
  int32_t accel[6] = {};     // start at the acceleration reset value
  Fixed4 accelTarget[6] = {};
  float speed[4] = {};
  int32_t lastAccel[6] = {};
  float lastSpeed[4] = {};
  int32_t sendCounter = 0;
  int32_t heartbeatCounter = 0;
  int32_t startupCounter = 0;
  bool AutoReactRequest = false, AutoDeactivateRequest = false, AutoReadyRequest = false;

 private:
  Station& st_;
  std::string streamLine_;
};

}  // namespace rv
