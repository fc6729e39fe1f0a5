// Project CARS 2 / Automobilista 2, the "Project CARS 2" UDP protocol. A
// 12-byte base opens every packet; type 0 is the viewed car's telemetry
// (538 bytes, 559 in the later header that appends fields), type 4 the
// game state. Other types carry nothing for the seat.
//
// The car-frame axes are not documented. Read as X right, Y up, Z forward
// (a left-handed frame, as Forza's), so a positive angle or rate about an
// axis turns right (Y), lowers the nose (X) and lowers the left side (Z),
// and each is negated into the station's convention; the Euler angles are
// taken in the order X, Y, Z as pitch, heading, roll.

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

constexpr uint8_t kStatePlaying = 2;

class PCars2 : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() < 12) return Drop(DropReason::Size);
    PacketReader r(p);
    switch (r.U8(10)) {
      case 0:
        return Telemetry(p.size(), r);
      case 4:
        return GameState(p.size(), r);
      default:
        return Ignore();
    }
  }

 private:
  Result GameState(std::size_t size, PacketReader& r) {
    if (size != 24) return Drop(DropReason::Size);
    // Low three bits: the game state; 2 is driving, anything else (front
    // end, paused, menu, restarting, replay) has nobody at the wheel.
    state_ = static_cast<uint8_t>(r.U8(14) & 7);
    if (state_ != kStatePlaying) return EmitPaused(lastHeading_);
    return Ignore();
  }

  Result Telemetry(std::size_t size, PacketReader& r) {
    if (size != 538 && size != 559) return Drop(DropReason::Size);
    // Until a game-state packet says otherwise the car is driven: a
    // receiver started mid-race hears the state only every ten seconds.
    if (state_ != kStatePlaying) return EmitPaused(lastHeading_);
    VehicleSample s;
    s.pitch = -r.F32(52);
    s.heading = -r.F32(56);
    s.roll = -r.F32(60);
    s.velRight = r.F32(64);
    s.velUp = r.F32(68);
    s.velForward = r.F32(72);
    s.pitchRate = -r.F32(88);
    s.yawRate = -r.F32(92);
    s.rollRate = -r.F32(96);
    s.lateral = r.F32(100);
    s.vertical = r.F32(104);
    s.longitudinal = r.F32(108);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    const Result out = Emit(s);
    if (out.outcome == Outcome::Sample) lastHeading_ = s.heading;
    return out;
  }

  uint8_t state_ = kStatePlaying;
  double lastHeading_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakePCars2() {
  return std::make_unique<PCars2>();
}

}  // namespace rv::telemetry
