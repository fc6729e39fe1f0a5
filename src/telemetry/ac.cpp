// Assetto Corsa's Remote Telemetry UDP once subscribed (session.h does the
// talking): the 328-byte car-info update, laid out with natural C
// alignment. The handshake reply (408 bytes) and the lap-end update (212)
// carry nothing for the seat.
//
// The update has accelerations but no heading, pitch or roll. Heading and
// pitch are those of the car's path: the direction of its world position's
// change over at least kMinTravel metres, turned round while reversing.
// With no north to start from, the heading starts at zero where the car
// first moves and only ever carries on from there: the seat turns with its
// changes, never with a jump. The yaw rate is the path's turn per metre
// times the speed, which needs no clock (the update has none that runs
// on: the lap time starts over every lap).
//
// From a real recording (a lap and a half of Monza, 8641 updates): the
// float at 28, named accG_vertical in the layout, is the lateral g,
// positive towards the car's left (it equals speed squared times the
// path's curvature, ratio 1.00, correlation 0.98; negative through the
// right-hand Parabolica). The float at 32, named accG_horizontal, stays
// small and is taken as the vertical g (assumed: upwards, gravity taken
// out). The world is right-handed with Y up, so seen from above +Z turns
// towards +X counter-clockwise: Monza, run clockwise, comes out at minus
// one whole turn a lap. accG_frontal is positive speeding up (it follows
// the speed's change, correlation 0.97). Gear 0 is reverse (assumed).
//
// The same recording ends in one update sent over and over, byte for
// byte, in the middle of a corner: the game kept sending a frozen moment
// (a pause or the session's end). A car that moves changes its update
// every physics step, so kFrozenUpdates identical ones in a row are taken
// for a frozen game and give the neutral seat until one differs.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

constexpr std::size_t kCarInfoSize = 328, kHandshakeReplySize = 408, kLapSize = 212;
// World positions a few kilometres out are floats good to about a
// millimetre: over a metre that is a milliradian of heading.
constexpr double kMinTravel = 1.0;
// Further than any car goes between two updates: it was put somewhere else
// (back to the pits, a restarted session).
constexpr double kJump = 50.0;
// No car's path turns tighter than a two-metre radius; a course that
// swings more than this is the gear changing while the car still rolls.
constexpr double kMaxTurnPerMetre = 0.5;
// About a third of a second at the rate the recording's updates came.
constexpr int kFrozenUpdates = 20;

class Ac : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() == kHandshakeReplySize || p.size() == kLapSize) return Ignore();
    if (p.size() != kCarInfoSize) return Drop(DropReason::Size);
    PacketReader r(p);
    if (r.U8(0) != 'a' || r.S32(4) != static_cast<int32_t>(kCarInfoSize))
      return Drop(DropReason::Malformed);
    const double speed = std::fabs(r.F32(16));
    const double left = r.F32(28), vertical = r.F32(32), frontal = r.F32(36);
    const Vec3 position = r.F32Vec(316);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    if (std::equal(p.begin(), p.end(), last_.begin())) {
      if (++repeats_ >= kFrozenUpdates) return EmitPaused(heading_);
    } else {
      repeats_ = 0;
      std::copy(p.begin(), p.end(), last_.begin());
    }
    const bool reversing = r.S32(76) == 0;
    Follow(position, reversing);

    VehicleSample s;
    s.lateral = -left * kG;
    s.longitudinal = frontal * kG;
    s.vertical = vertical * kG;
    s.velForward = reversing ? -speed : speed;
    s.heading = heading_;
    s.pitch = pitch_;
    // Recomputed every update so a car slowing to a stop mid-corner stops
    // turning the seat with it.
    s.yawRate = curvature_ * speed;
    return Emit(s);
  }

 private:
  void Follow(const Vec3& at, bool reversing) {
    if (!haveAnchor_) {
      anchor_ = at;
      haveAnchor_ = true;
      return;
    }
    const Vec3 d{at.x - anchor_.x, at.y - anchor_.y, at.z - anchor_.z};
    const double flat = std::hypot(d.x, d.z);
    const double dist = std::hypot(flat, d.y);
    if (dist > kJump) {
      anchor_ = at;
      havePath_ = false;
      curvature_ = 0;
      return;
    }
    if (flat < kMinTravel) return;
    anchor_ = at;
    double course = std::atan2(d.x, d.z);
    double climb = std::atan2(d.y, flat);
    if (reversing) {
      course = WrapPi(course + std::numbers::pi);
      climb = -climb;
    }
    if (havePath_) {
      const double turn = WrapPi(course - course_);
      if (std::fabs(turn) <= kMaxTurnPerMetre * dist) {
        heading_ = WrapPi(heading_ + turn);
        curvature_ = turn / dist;
      } else {
        curvature_ = 0;
      }
    }
    course_ = course;
    pitch_ = climb;
    havePath_ = true;
  }

  std::array<uint8_t, kCarInfoSize> last_{};
  int repeats_ = 0;
  Vec3 anchor_;
  bool haveAnchor_ = false, havePath_ = false;
  double course_ = 0, heading_ = 0, pitch_ = 0, curvature_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeAc() {
  return std::make_unique<Ac>();
}

}  // namespace rv::telemetry
