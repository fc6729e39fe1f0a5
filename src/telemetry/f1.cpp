// Codemasters/EA F1: the motion packet (id 0) of the player's car.
//
// The attitude is the game's own: the packet's yaw, pitch and roll. The
// forward and right unit vectors only tell which way the yaw turns (Y is
// up, and (forward x right)·Y shows whether the world's axes are left- or
// right-handed) and give the car's axes for the velocity. The packet's
// pitch is positive nose down: on real 2022 and 2023 motion packets it is
// minus asin(forward Y) to within the vector's rounding.

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

class F1 : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() < 2) return Drop(DropReason::Size);
    PacketReader r(p);
    struct Layout {
      std::size_t header, packetId, player, sessionTime, cars, size;
    };
    Layout l{};
    const uint16_t format = r.U16(0);
    if (format == 2019) {
      l = {23, 5, 22, 14, 20, 1343};
    } else if (format >= 2020 && format <= 2022) {
      l = {24, 5, 22, 14, 22, 1464};
    } else if (format >= 2023 && format <= 2025) {
      l = {29, 6, 27, 15, 22, 1349};
    } else {
      return Drop(DropReason::Malformed);
    }
    if (p.size() < l.header) return Drop(DropReason::Size);
    if (r.U8(l.packetId) != 0) return Ignore();
    if (p.size() != l.size) return Drop(DropReason::Size);
    const std::size_t player = r.U8(l.player);
    if (player >= l.cars) return Drop(DropReason::Player);
    const std::size_t c = l.header + 60 * player;

    const double sessionTime = r.F32(l.sessionTime);
    const Vec3 v = r.F32Vec(c + 12);
    auto unit = [&](std::size_t at) {
      return Vec3{r.S16(at) / 32767.0, r.S16(at + 2) / 32767.0, r.S16(at + 4) / 32767.0};
    };
    const Vec3 f = unit(c + 24), rt = unit(c + 30);
    const double gLat = r.F32(c + 36), gLong = r.F32(c + 40), gVert = r.F32(c + 44);
    const double yaw = r.F32(c + 48), pitch = r.F32(c + 52), roll = r.F32(c + 56);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    const auto axes = AxesFromVectors(f, rt);
    if (!axes) return Drop(DropReason::Malformed);  // no orientation at all

    VehicleSample s;
    // The game's yaw is atan2(forward X, forward Z) (checked on captures of
    // 2019–2022), so it turns the way the world's handedness says.
    s.heading = WrapPi(-axes->hand * yaw);
    s.pitch = -pitch;
    // Matches -asin(right Y) on captures: right side down positive.
    s.roll = roll;
    // The g-forces: lateral positive in a left-hand corner, longitudinal
    // positive when speeding up.
    s.lateral = -gLat * kG;
    s.longitudinal = gLong * kG;
    s.vertical = gVert * kG;
    s.velForward = Dot(v, axes->forward);
    s.velRight = Dot(v, axes->right);
    s.velUp = Dot(v, axes->up);
    // The motion packet carries no rates in every format; the yaw rate is
    // the change of the game's own yaw over its session time.
    s.yawRate = yawRate_.Update(s.heading, sessionTime);
    s.timestampMs = MsFromSeconds(sessionTime);
    return Emit(s);
  }

 private:
  Differentiator yawRate_{true};
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeF1() {
  return std::make_unique<F1>();
}

}  // namespace rv::telemetry
