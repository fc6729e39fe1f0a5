// X-Plane "DATA": rows of an index and eight floats; only the rows ticked
// for UDP output come, so the state is kept across datagrams and each one
// updates what it carries.

#include <cstring>
#include <numbers>

#include "telemetry/family.h"

namespace rv::telemetry {
namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kKnotsToMs = 1852.0 / 3600.0;

class XPlane : public FamilyDecoder {
 public:
  Result Decode(std::span<const uint8_t> p) override {
    if (p.size() < 5 + 36 || (p.size() - 5) % 36 != 0) return Drop(DropReason::Size);
    if (std::memcmp(p.data(), "DATA", 4) != 0) return Drop(DropReason::Malformed);
    PacketReader r(p);
    VehicleSample s = state_;
    bool used = false;
    // X-Plane marks a slot without a value with -999.
    auto slot = [&](std::size_t row, int i, double& out, auto convert) {
      const double v = r.F32(row + 4 + 4 * static_cast<std::size_t>(i));
      if (v != -999.0) out = convert(v);
    };
    const auto same = [](double v) { return v; };
    for (std::size_t row = 5; row < p.size(); row += 36) {
      switch (r.S32(row)) {
        case 3:  // speeds: ground speed in knots
          slot(row, 3, s.velForward, [](double v) { return v * kKnotsToMs; });
          break;
        case 4:  // load factors in g: normal (1 in level flight), axial, side
          slot(row, 4, s.vertical, [](double v) { return (v - 1.0) * kG; });
          slot(row, 5, s.longitudinal, [](double v) { return v * kG; });
          slot(row, 6, s.lateral, [](double v) { return v * kG; });
          break;
        case 16:  // Q, P, R in rad/s; R is positive turning right
          slot(row, 0, s.pitchRate, same);
          slot(row, 1, s.rollRate, same);
          slot(row, 2, s.yawRate, [](double v) { return -v; });
          break;
        case 17:  // pitch, roll, true heading in degrees; heading clockwise
          slot(row, 0, s.pitch, [](double v) { return v * kDegToRad; });
          slot(row, 1, s.roll, [](double v) { return v * kDegToRad; });
          slot(row, 2, s.heading, [](double v) { return -WrapPi(v * kDegToRad); });
          break;
        default:
          continue;
      }
      used = true;
    }
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    if (!used) return Ignore();
    const Result out = Emit(s);
    // A dropped datagram leaves no trace in what is kept.
    if (out.outcome == Outcome::Sample) state_ = s;
    return out;
  }

 private:
  VehicleSample state_;
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeXPlane() {
  return std::make_unique<XPlane>();
}

}  // namespace rv::telemetry
