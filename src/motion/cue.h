// Motion cueing as a function: one cycle's vehicle sample becomes three
// strut lengths and a rotation speed. Nothing here knows the station: the
// live cycle and the offline tools call the same function with the same
// values, so what a tool computes is what the seat would have been sent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "motion/heading_rate.h"

namespace rv {

// What the cueing computes with: the scaling sliders and the advanced
// cueing window (read when either changes), and the machine's geometry.
struct CueingParams {
  float overall = 0, sustained = 0, instant = 0, chassis = 0;
  float PFA = 0, RFA = 0, ZFA = 0, ROTFA = 0;
  float pitchCOR = 0, maxRotSpeed = 0, rotMul = 0;
  float isLFS = 0, disableRotation = 0, invertRot = 0, useAngularVelocity = 0;
  float speedFade = 0;
  float accelBoost = 0, decelBoost = 0, latScale = 0, lngScale = 0;
  Fixed4 pitchServoAccel{}, rollServoAccel{};
  float centerOffsetX = 0;  // shown by the raw preset window only
  bool lowSpeedFade = false;
  // The speed fade slider's reach: the speed at which the fade is complete.
  double speedFadeMax = 50;
  // The struts' travel and rest length, and the machine model (the axis
  // turns continuously only on model 1).
  float strutNeutral = 8.5f, strutMin = 0.5f, strutMax = 17.0f;
  int machineModel = 1;
};

// The game's latest sample as the cueing reads it, in single precision as
// the game sent it.
struct CueInput {
  float lateral = 0, longitudinal = 0, vertical = 0, pitch = 0, roll = 0, speed = 0;
  float yawRate = 0;     // the game's own yaw rate (the "Live For Speed" place)
  float altYawRate = 0;  // the same from its second place
};

// What the cueing carries from one cycle to the next.
struct CueState {
  CueState();
  // Every game sample as it arrives (heading in radians, the game's time
  // stamp, arrival on the cycle's clock): the rotation's heading rate is
  // built from the samples, not from cycle to cycle.
  void AddSample(float heading, uint32_t stampMs, double arrivedMs);

  float filtPitch = 0, filtRoll = 0, filtHeave = 0;
  HeadingRate headingRate;
  double yawSample = 0;      // the last cycle's, before the moving average
  std::vector<double> ring;  // 100001 entries, index 0 unused
  int32_t ringPos = 0;
};

// One cycle's result. A failing step (a zero filter value, an overflow)
// abandons the rest of the cycle: what was computed before it stands, what
// was not is absent, and `error` says why.
struct CueTargets {
  std::optional<std::array<float, 3>> struts;  // Left, Right, Back
  std::optional<double> rotationSpeed;         // absent too on a model without rotation
  std::string error;
};

CueTargets Cue(const CueingParams& p, const CueInput& in, CueState& state, double nowMs);

}  // namespace rv
