// BeamNG.drive motion-simulator output ("BNG1"): accelerations in the
// vehicle frame (x right, y forward, z up, gravity excluded), angles and
// rates in radians, velocity in the world frame (z up).

#include <cmath>
#include <cstring>

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

class BeamNG : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() != 88) return Drop(DropReason::Size);
    if (std::memcmp(p.data(), "BNG1", 4) != 0) return Drop(DropReason::Malformed);
    PacketReader r(p);
    VehicleSample s;
    const double vx = r.F32(16), vy = r.F32(20), vz = r.F32(24);
    s.lateral = r.F32(28);
    s.longitudinal = r.F32(32);
    s.vertical = r.F32(36);
    s.roll = r.F32(52);
    s.pitch = r.F32(56);
    s.heading = r.F32(60);
    s.rollRate = r.F32(64);
    s.pitchRate = r.F32(68);
    s.yawRate = r.F32(72);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    s.velForward = std::hypot(vx, vy);
    s.velUp = vz;
    return Emit(s);
  }
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeBeamNG() {
  return std::make_unique<BeamNG>();
}

}  // namespace rv::telemetry
