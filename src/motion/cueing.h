// The live cycle's cueing: this cycle's game sample through `Cue` into the
// stream's targets.
#pragma once

#include <cstdint>

#include "motion/cue.h"
#include "motion/streaming.h"

namespace rv {

class Station;

class Cueing {
 public:
  explicit Cueing(Station& st);
  // One cycle in MS_REACT: the targets it reached go into `out`; a failing
  // step leaves the rest out and is then reported as the cycle step's
  // error.
  void DoCuing(TargetUpdate& out);
  // Every game sample the decoder accepts, as it arrives (heading in
  // radians, the datagram's time stamp, arrival on the station's clock).
  void HeadingSample(float heading, uint32_t stampMs, double arrivedMs);
  // The parameters with the machine's geometry as the station's variables
  // and the speed fade slider hold them now.
  CueingParams Params() const;

  CueingParams params;
  // Set at start so the first cycle reads the windows: the cueing never
  // runs on parameters that were never read (a zero filter value).
  bool scalingChanged = true;
  bool advancedChanged = true;
  CueState state;

 private:
  Station& st_;
};

}  // namespace rv
