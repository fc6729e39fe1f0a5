// Forza "Data Out": the Sled block opens every variant. Car-local axes are
// X right, Y up, Z forward (a left-handed frame), so a positive angle or
// rate about an axis turns the way a left hand's fingers curl round it:
// positive yaw turns right, positive pitch lowers the nose, positive roll
// lowers the left side. Each is negated into the station's convention.

#include <algorithm>
#include <iterator>

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

class Forza : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    // Sled (FM7, FM 2023), Dash FM7, Dash Horizon, Dash FM 2023.
    static constexpr std::size_t kSizes[] = {232, 311, 324, 331};
    if (std::find(std::begin(kSizes), std::end(kSizes), p.size()) == std::end(kSizes))
      return Drop(DropReason::Size);
    PacketReader r(p);
    // IsRaceOn 0: menus and pause, whatever the rest holds.
    if (r.S32(0) == 0) return EmitPaused(lastHeading_, r.U32(4));
    VehicleSample s;
    s.timestampMs = r.U32(4);
    s.lateral = r.F32(20);
    s.vertical = r.F32(24);
    s.longitudinal = r.F32(28);
    s.velRight = r.F32(32);
    s.velUp = r.F32(36);
    s.velForward = r.F32(40);
    s.pitchRate = -r.F32(44);
    s.yawRate = -r.F32(48);
    s.rollRate = -r.F32(52);
    s.heading = -r.F32(56);
    s.pitch = -r.F32(60);
    s.roll = -r.F32(64);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    const Result out = Emit(s);
    if (out.outcome == Outcome::Sample) lastHeading_ = s.heading;
    return out;
  }

 private:
  double lastHeading_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeForza() {
  return std::make_unique<Forza>();
}

}  // namespace rv::telemetry
