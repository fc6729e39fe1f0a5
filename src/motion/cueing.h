// Motion cueing: the vehicle sample becomes three strut lengths and a
// rotation speed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/numeric.h"
#include "motion/heading_rate.h"

namespace rv {

class Station;

// Inputs of the cueing, filled by the scaling read and the advanced read.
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
};

class Cueing {
 public:
  explicit Cueing(Station& st);
  void DoCuing();
  // Every game sample the decoder accepts, as it arrives (heading in
  // radians, the datagram's time stamp, arrival on the station's clock).
  void HeadingSample(float heading, uint32_t stampMs, double arrivedMs);

  CueingParams params;
  // Set at start so the first cycle reads the windows: the cueing never
  // runs on parameters that were never read (a zero filter value).
  bool scalingChanged = true;
  bool advancedChanged = true;

  // Filter and rotation state.
  float filtPitch = 0, filtRoll = 0, filtHeave = 0;
  HeadingRate headingRate;
  double yawSample = 0;      // this cycle's, before the moving average
  std::vector<double> ring;  // 100001 entries, index 0 unused
  int32_t ringPos = 0;

 private:
  Station& st_;
};

}  // namespace rv
