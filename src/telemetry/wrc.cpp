// EA SPORTS WRC, the default "wrc" structure's session_update: 237 bytes,
// no header. Position, velocity, acceleration and the car's left, forward
// and up unit vectors share EA's axes, "X positive left, Y positive up, Z
// positive forward": read as world axes (they describe the position too),
// right-handed, so the heading atan2(forward X, forward Z) turns
// counter-clockwise. The structure has no angles and no rates.
//
// Pause: the default configuration sends no pause packet; the simulation
// simply stands still. An update identical in stage clock and position to
// the last ones for kFrozenUpdates updates in a row is a frozen game
// (paused, or waiting before the start); a driven car moves at every
// physics step.
//
// Where the user also sends session_pause and session_resume (and start
// and end) to the same port, those arrive as datagrams shorter than an
// update. Their channels are not published, so only their arrival is read:
// any of them puts the seat to neutral at once, and it stays there until an
// update's stage clock has moved on from where it stood at the event. A
// resume therefore lifts nothing by itself; the game running again does.

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

constexpr int kFrozenUpdates = 20;

class Wrc : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() < 237) return SessionEvent();
    if (p.size() != 237) return Drop(DropReason::Size);
    PacketReader r(p);
    const double totalTime = r.F32(8);
    const Vec3 v = r.F32Vec(61);
    const Vec3 a = r.F32Vec(73);
    const Vec3 left = r.F32Vec(85);
    const Vec3 f = r.F32Vec(97);
    const Vec3 up = r.F32Vec(109);
    r.F32(217);  // stage_current_time, only compared below
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    const auto axes = AxesFromVectors(f, Scale(left, -1));
    if (!axes) return Drop(DropReason::Malformed);

    // Position (49–60) and stage clock (217–220), byte for byte.
    std::array<uint8_t, 16> still{};
    std::memcpy(still.data(), p.data() + 49, 12);
    std::memcpy(still.data() + 12, p.data() + 217, 4);
    frozen_ = haveStill_ && still == still_ ? frozen_ + 1 : 0;
    still_ = still;
    haveStill_ = true;

    std::array<uint8_t, 4> clock{};
    std::memcpy(clock.data(), p.data() + 217, 4);
    if (held_ && clock != heldClock_) held_ = false;
    lastClock_ = clock;

    VehicleSample s;
    s.heading = axes->heading;
    s.timestampMs = MsFromSeconds(totalTime);
    lastHeading_ = s.heading;
    lastTimestampMs_ = s.timestampMs;
    if (held_ || frozen_ >= kFrozenUpdates) return EmitPaused(s.heading, s.timestampMs);
    s.pitch = axes->pitch;
    s.roll = std::atan2(left.y, up.y);
    s.lateral = -Dot(a, left);
    s.longitudinal = Dot(a, f);
    s.vertical = Dot(a, up);
    s.velForward = Dot(v, f);
    s.velRight = -Dot(v, left);
    s.velUp = Dot(v, up);
    s.yawRate = yawRate_.Update(s.heading, totalTime);
    return Emit(s);
  }

 private:
  Result SessionEvent() {
    // Before the first update there is no heading to hold the seat at, and
    // the seat is not following anything yet.
    if (!haveStill_) return Ignore();
    held_ = true;
    heldClock_ = lastClock_;
    return EmitPaused(lastHeading_, lastTimestampMs_);
  }

  Differentiator yawRate_{true};
  std::array<uint8_t, 4> lastClock_{};
  std::array<uint8_t, 4> heldClock_{};
  bool held_ = false;
  double lastHeading_ = 0;
  std::optional<uint32_t> lastTimestampMs_;
  std::array<uint8_t, 16> still_{};
  bool haveStill_ = false;
  int frozen_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeWrc() {
  return std::make_unique<Wrc>();
}

}  // namespace rv::telemetry
