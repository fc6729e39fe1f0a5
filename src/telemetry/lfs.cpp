// Live for Speed OutSim (classic packet): world-frame values with X and Y
// on the ground and Z up, angles anticlockwise about Z (heading), X (pitch)
// and Y (roll). The station's own datagram keeps this layout; the sample
// is in the vehicle frame like every other family's.

#include <cmath>

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

class Lfs : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    // 68 with an OutSim ID, which is appended and not needed.
    if (p.size() != 64 && p.size() != 68) return Drop(DropReason::Size);
    PacketReader r(p);
    VehicleSample s;
    s.timestampMs = r.U32(0);
    const double wx = r.F32(4), wy = r.F32(8), wz = r.F32(12);
    s.heading = r.F32(16);
    s.pitch = r.F32(20);
    s.roll = r.F32(24);
    const double ax = r.F32(28), ay = r.F32(32), az = r.F32(36);
    const double vx = r.F32(40), vy = r.F32(44), vz = r.F32(48);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    // Right = (cos h, sin h), forward = (-sin h, cos h) on the ground.
    const double c = std::cos(s.heading), sn = std::sin(s.heading);
    s.lateral = ax * c + ay * sn;
    s.longitudinal = -ax * sn + ay * c;
    s.vertical = az;
    s.pitchRate = wx * c + wy * sn;
    s.rollRate = -wx * sn + wy * c;
    s.yawRate = wz;
    s.velRight = vx * c + vy * sn;
    s.velForward = -vx * sn + vy * c;
    s.velUp = vz;
    return Emit(s);
  }
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeLfs() {
  return std::make_unique<Lfs>();
}

}  // namespace rv::telemetry
