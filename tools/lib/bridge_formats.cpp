// The games' own motion packets, read from their makers' published layouts
// (offsets in tools/README.md), turned into the station's conventions.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "bridge.h"

namespace rigvane::tools {
namespace {

constexpr double kG = 9.80665;
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kKnotsToMs = 1852.0 / 3600.0;

Decoded dropped(DropReason r) {
  Decoded d;
  d.outcome = Outcome::Dropped;
  d.reason = r;
  return d;
}

Decoded ignored() {
  Decoded d;
  d.outcome = Outcome::Ignored;
  return d;
}

Decoded sample(const Motion& m) {
  if (!finite(m)) return dropped(DropReason::NonFinite);
  Decoded d;
  d.outcome = Outcome::Sample;
  d.motion = m;
  return d;
}

double wrapPi(double a) {
  return std::remainder(a, 2 * std::numbers::pi);
}

// ---------------------------------------------------------------------------
// Forza "Data Out": the Sled block opens every variant. Car-local axes are
// X right, Y up, Z forward (a left-handed frame), so a positive angle or
// rate about an axis turns the way a left hand's fingers curl round it:
// positive yaw turns right, positive pitch lowers the nose, positive roll
// lowers the left side. Each is negated into the station's convention.
class ForzaDecoder : public Decoder {
 public:
  Decoded decode(std::span<const std::uint8_t> p) override {
    // Sled (FM7, FM 2023), Dash FM7, Dash Horizon, Dash FM 2023.
    static constexpr std::size_t kSizes[] = {232, 311, 324, 331};
    if (std::find(std::begin(kSizes), std::end(kSizes), p.size()) == std::end(kSizes))
      return dropped(DropReason::Size);
    PacketReader r(p);
    Motion m;
    m.timestampMs = r.u32(4);
    if (r.s32(0) == 0) {
      // Menus and pause: a level, still seat that keeps its heading, so
      // the rotation axis does not see a jump when the race resumes.
      m.heading = lastHeading_;
      Decoded d;
      d.outcome = Outcome::Neutral;
      d.motion = m;
      return d;
    }
    m.lateral = r.f32(20);
    m.vertical = r.f32(24);
    m.longitudinal = r.f32(28);
    m.velRight = r.f32(32);
    m.velUp = r.f32(36);
    m.velForward = r.f32(40);
    m.pitchRate = -r.f32(44);
    m.yawRate = -r.f32(48);
    m.rollRate = -r.f32(52);
    m.heading = -r.f32(56);
    m.pitch = -r.f32(60);
    m.roll = -r.f32(64);
    if (!r.allFinite()) return dropped(DropReason::NonFinite);
    lastHeading_ = m.heading;
    return sample(m);
  }
  std::int32_t defaultGameId() const override { return kGameIdVehicleFrame; }

 private:
  double lastHeading_ = 0;
};

// ---------------------------------------------------------------------------
// Codemasters/EA F1: the motion packet (id 0) of the player's car. The
// angles are taken from the car's forward and right unit vectors, whose
// meaning does not depend on the game's sign conventions: Y is up, and the
// cross product forward x right tells whether the world axes are left- or
// right-handed.
class F1Decoder : public Decoder {
 public:
  Decoded decode(std::span<const std::uint8_t> p) override {
    if (p.size() < 2) return dropped(DropReason::Size);
    PacketReader r(p);
    struct Layout {
      std::size_t header, packetId, player, sessionTime, cars, size;
    };
    Layout l{};
    const std::uint16_t format = r.u16(0);
    if (format == 2019) {
      l = {23, 5, 22, 14, 20, 1343};
    } else if (format >= 2020 && format <= 2022) {
      l = {24, 5, 22, 14, 22, 1464};
    } else if (format >= 2023 && format <= 2025) {
      l = {29, 6, 27, 15, 22, 1349};
    } else {
      return dropped(DropReason::Malformed);
    }
    if (p.size() < l.header) return dropped(DropReason::Size);
    if (r.u8(l.packetId) != 0) {
      return ignored();
    }
    if (p.size() != l.size) return dropped(DropReason::Size);
    const std::size_t player = r.u8(l.player);
    if (player >= l.cars) return dropped(DropReason::Player);
    const std::size_t c = l.header + 60 * player;

    const double sessionTime = r.f32(l.sessionTime);
    const double v[3] = {r.f32(c + 12), r.f32(c + 16), r.f32(c + 20)};
    double f[3], rt[3];
    for (std::size_t i = 0; i < 3; ++i) {
      f[i] = r.s16(c + 24 + 2 * i) / 32767.0;
      rt[i] = r.s16(c + 30 + 2 * i) / 32767.0;
    }
    const double gLat = r.f32(c + 36), gLong = r.f32(c + 40), gVert = r.f32(c + 44);
    if (!r.allFinite()) return dropped(DropReason::NonFinite);

    // forward x right: straight up in a left-handed world, straight down in
    // a right-handed one (for a car on its wheels).
    double fxr[3] = {f[1] * rt[2] - f[2] * rt[1], f[2] * rt[0] - f[0] * rt[2],
                     f[0] * rt[1] - f[1] * rt[0]};
    if (fxr[1] == 0) return dropped(DropReason::Malformed);  // no orientation at all
    const double hand = fxr[1] > 0 ? 1.0 : -1.0;
    double up[3] = {hand * fxr[0], hand * fxr[1], hand * fxr[2]};

    Motion m;
    // Seen from above, +Z turning towards +X is clockwise in a left-handed
    // world and counter-clockwise in a right-handed one.
    m.heading = -hand * std::atan2(f[0], f[2]);
    m.pitch = std::asin(std::clamp(f[1], -1.0, 1.0));
    m.roll = std::atan2(-rt[1], up[1]);
    // The g-forces: lateral positive in a left-hand corner, longitudinal
    // positive when speeding up.
    m.lateral = -gLat * kG;
    m.longitudinal = gLong * kG;
    m.vertical = gVert * kG;
    m.velForward = v[0] * f[0] + v[1] * f[1] + v[2] * f[2];
    m.velRight = v[0] * rt[0] + v[1] * rt[1] + v[2] * rt[2];
    m.velUp = v[0] * up[0] + v[1] * up[1] + v[2] * up[2];
    // The motion packet carries no yaw rate for every format: take it from
    // the heading's change since the last packet.
    const double dt = sessionTime - lastTime_;
    if (haveLast_ && dt > 0 && dt <= 1.0) m.yawRate = wrapPi(m.heading - lastHeading_) / dt;
    haveLast_ = true;
    lastTime_ = sessionTime;
    lastHeading_ = m.heading;
    if (sessionTime >= 0 && sessionTime < 4294967.0)
      m.timestampMs = static_cast<std::uint32_t>(sessionTime * 1000.0);
    return sample(m);
  }
  std::int32_t defaultGameId() const override { return kGameIdVehicleFrame; }

 private:
  bool haveLast_ = false;
  double lastTime_ = 0, lastHeading_ = 0;
};

// ---------------------------------------------------------------------------
// BeamNG.drive motion-simulator output ("BNG1"): accelerations in the
// vehicle frame (x right, y forward, z up, gravity excluded), angles and
// rates in radians, velocity in the world frame (z up).
class BeamNGDecoder : public Decoder {
 public:
  Decoded decode(std::span<const std::uint8_t> p) override {
    if (p.size() != 88) return dropped(DropReason::Size);
    if (std::memcmp(p.data(), "BNG1", 4) != 0) return dropped(DropReason::Malformed);
    PacketReader r(p);
    Motion m;
    const double vx = r.f32(16), vy = r.f32(20), vz = r.f32(24);
    m.lateral = r.f32(28);
    m.longitudinal = r.f32(32);
    m.vertical = r.f32(36);
    m.roll = r.f32(52);
    m.pitch = r.f32(56);
    m.heading = r.f32(60);
    m.rollRate = r.f32(64);
    m.pitchRate = r.f32(68);
    m.yawRate = r.f32(72);
    if (!r.allFinite()) return dropped(DropReason::NonFinite);
    m.velForward = std::hypot(vx, vy);
    m.velUp = vz;
    return sample(m);
  }
  std::int32_t defaultGameId() const override { return kGameIdVehicleFrame; }
};

// ---------------------------------------------------------------------------
// X-Plane "DATA": rows of an index and eight floats; only the rows ticked
// for UDP output come, so the state is kept across packets and each packet
// updates what it carries.
class XPlaneDecoder : public Decoder {
 public:
  Decoded decode(std::span<const std::uint8_t> p) override {
    if (p.size() < 5 + 36 || (p.size() - 5) % 36 != 0) return dropped(DropReason::Size);
    if (std::memcmp(p.data(), "DATA", 4) != 0) return dropped(DropReason::Malformed);
    PacketReader r(p);
    Motion m = state_;
    bool used = false;
    // X-Plane marks a slot without a value with -999.
    auto slot = [&](std::size_t row, int i, double& out, auto convert) {
      const double v = r.f32(row + 4 + 4 * static_cast<std::size_t>(i));
      if (v != -999.0) out = convert(v);
    };
    const auto same = [](double v) { return v; };
    for (std::size_t row = 5; row < p.size(); row += 36) {
      switch (r.s32(row)) {
        case 3:  // speeds: ground speed in knots
          slot(row, 3, m.velForward, [](double v) { return v * kKnotsToMs; });
          break;
        case 4:  // load factors in g: normal (1 in level flight), axial, side
          slot(row, 4, m.vertical, [](double v) { return (v - 1.0) * kG; });
          slot(row, 5, m.longitudinal, [](double v) { return v * kG; });
          slot(row, 6, m.lateral, [](double v) { return v * kG; });
          break;
        case 16:  // Q, P, R in rad/s; R is positive turning right
          slot(row, 0, m.pitchRate, same);
          slot(row, 1, m.rollRate, same);
          slot(row, 2, m.yawRate, [](double v) { return -v; });
          break;
        case 17:  // pitch, roll, true heading in degrees; heading clockwise
          slot(row, 0, m.pitch, [](double v) { return v * kDegToRad; });
          slot(row, 1, m.roll, [](double v) { return v * kDegToRad; });
          slot(row, 2, m.heading, [](double v) { return -wrapPi(v * kDegToRad); });
          break;
        default:
          continue;
      }
      used = true;
    }
    if (!r.allFinite()) return dropped(DropReason::NonFinite);
    if (!used) {
      return ignored();
    }
    Decoded d = sample(m);
    if (d.outcome == Outcome::Sample) state_ = m;
    return d;
  }
  std::int32_t defaultGameId() const override { return kGameIdVehicleFrame; }

 private:
  Motion state_;
};

// ---------------------------------------------------------------------------
// Live for Speed OutSim (classic packet): world-frame values with X and Y
// on the ground and Z up, angles anticlockwise about Z (heading), X (pitch)
// and Y (roll). The station's own datagram keeps this layout, so the only
// work is the vehicle frame the bridge reasons in.
class OutSimDecoder : public Decoder {
 public:
  Decoded decode(std::span<const std::uint8_t> p) override {
    if (p.size() != 64 && p.size() != 68) return dropped(DropReason::Size);
    PacketReader r(p);
    Motion m;
    m.timestampMs = r.u32(0);
    const double wx = r.f32(4), wy = r.f32(8), wz = r.f32(12);
    m.heading = r.f32(16);
    m.pitch = r.f32(20);
    m.roll = r.f32(24);
    const double ax = r.f32(28), ay = r.f32(32), az = r.f32(36);
    const double vx = r.f32(40), vy = r.f32(44), vz = r.f32(48);
    if (!r.allFinite()) return dropped(DropReason::NonFinite);
    // Right = (cos h, sin h), forward = (-sin h, cos h) on the ground.
    const double c = std::cos(m.heading), s = std::sin(m.heading);
    m.lateral = ax * c + ay * s;
    m.longitudinal = -ax * s + ay * c;
    m.vertical = az;
    m.pitchRate = wx * c + wy * s;
    m.rollRate = -wx * s + wy * c;
    m.yawRate = wz;
    m.velRight = vx * c + vy * s;
    m.velForward = -vx * s + vy * c;
    m.velUp = vz;
    return sample(m);
  }
  std::int32_t defaultGameId() const override { return kGameIdLiveForSpeed; }
};

}  // namespace

std::unique_ptr<Decoder> makeDecoder(std::string_view format) {
  if (format == "forza") return std::make_unique<ForzaDecoder>();
  if (format == "f1") return std::make_unique<F1Decoder>();
  if (format == "beamng") return std::make_unique<BeamNGDecoder>();
  if (format == "xplane") return std::make_unique<XPlaneDecoder>();
  if (format == "outsim") return std::make_unique<OutSimDecoder>();
  return nullptr;
}

std::string_view formatNames() {
  return "forza|f1|beamng|xplane|outsim";
}

}  // namespace rigvane::tools
