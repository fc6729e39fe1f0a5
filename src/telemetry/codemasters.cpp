// Codemasters' legacy motion output, "extradata 3": 66 little-endian floats
// (DiRT Rally, DiRT Rally 2.0, DiRT 4, GRID). No angles and no rates: the
// attitude comes from the car's forward and side unit vectors in a Y-up
// world, the yaw rate and the vertical acceleration from the change of the
// heading and of the world velocity over the game's run time.
//
// Which way the side vector points is not documented. On a DiRT Rally 2.0
// recording (forward x side)·Y was -1 on every sample and the lateral
// g-force went with -(acceleration·side), which together read as a
// right-handed world with X to the left and the side vector pointing to
// the car's right (the axes EA WRC documents), and the weak steering
// evidence favours that reading. Its mirror image (a left-handed world, the
// side vector to the left) would flip lateral, roll and yaw all together,
// which is what the bridge's --invert lateral,roll,yaw is for.

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

class Codemasters : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() != 264) return Drop(DropReason::Size);
    PacketReader r(p);
    const double runTime = r.F32(0);
    const Vec3 v = r.F32Vec(32);
    const Vec3 side = r.F32Vec(44);
    const Vec3 f = r.F32Vec(56);
    const double gLat = r.F32(136), gLong = r.F32(140);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    const auto axes = AxesFromVectors(f, side);
    if (!axes) return Drop(DropReason::Malformed);

    VehicleSample s;
    s.heading = axes->heading;
    s.pitch = axes->pitch;
    s.roll = axes->roll;
    // g_lat > 0 is an acceleration towards the car's left; both exclude
    // gravity (their in-plane size matched the recording's kinematics).
    s.lateral = -gLat * kG;
    s.longitudinal = gLong * kG;
    const Vec3 a{ax_.Update(v.x, runTime), ay_.Update(v.y, runTime), az_.Update(v.z, runTime)};
    // The world velocity's change has no gravity in it either.
    s.vertical = Dot(a, axes->up);
    s.velForward = Dot(v, axes->forward);
    s.velRight = Dot(v, axes->right);
    s.velUp = Dot(v, axes->up);
    s.yawRate = yawRate_.Update(s.heading, runTime);
    s.timestampMs = MsFromSeconds(runTime);
    return Emit(s);
  }

 private:
  Differentiator yawRate_{true}, ax_{false}, ay_{false}, az_{false};
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeCodemasters() {
  return std::make_unique<Codemasters>();
}

}  // namespace rv::telemetry
