/*
 * Checks the lap-driving model and the other drives by sending their samples through the datagram
 * encode and decode and the heading rotation the station applies, then comparing the result with
 * the model's own state. The stadium generator gives circuits whose corners all turn one way, so
 * corner signs, roll and pitch can be checked for each direction; the built-in track covers grip
 * limits, braking and the join at the end of the lap. Separate cases check the messages of track
 * CSV errors and the steady turn drive across the ±π heading wrap.
 */
#include "lib/lap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "lib/csv.h"
#include "lib/drives.h"
#include "lib/telemetry.h"

namespace rigvane::tools {
namespace {

constexpr double kPi = std::numbers::pi;

// Two straights joined by two half circles; counter-clockwise unless
// reversed, so every corner turns the same way.
std::vector<Point> Stadium(double straight, double radius, bool clockwise) {
  std::vector<Point> p;
  const double step = 2.0;
  // Points are spaced 2 m along each straight; x stops short of `straight` because the first arc
  // point sits there.
  for (double x = 0; x < straight; x += step) p.push_back({x, 0});
  // Number of arc points is half the circumference over the spacing: a 40 m radius gives 62 points
  // about 2 m apart.
  int arcN = static_cast<int>(kPi * radius / step);
  for (int i = 0; i < arcN; ++i) {
    // Angles run from -π/2 up to but not including π/2, so the arc climbs from y=0 to y=2·radius
    // and leaves its top point to the return straight.
    double a = -kPi / 2 + kPi * i / arcN;
    p.push_back({straight + radius * std::cos(a), radius + radius * std::sin(a)});
  }
  for (double x = straight; x > 0; x -= step) p.push_back({x, 2 * radius});
  for (int i = 0; i < arcN; ++i) {
    double a = kPi / 2 + kPi * i / arcN;
    p.push_back({radius * std::cos(a), radius + radius * std::sin(a)});
  }
  // Reversing the points reverses the direction of travel, so every corner turns clockwise
  // instead.
  if (clockwise) std::reverse(p.begin(), p.end());
  return p;
}

// What the station does with a datagram: decode the wire bytes and rotate
// the world-frame accelerations by the heading.
struct VehicleFrame {
  double lateral, longitudinal;
};
VehicleFrame StationFrame(const GameSample& sent) {
  // The round trip makes the test see the wire's float precision rather than the model's doubles.
  const GameSample g = DecodeDatagram(EncodeDatagram(sent));
  const double h = g.heading, x = g.accelX, y = g.accelY;
  // Rotates the world-frame acceleration into the car's frame: at h=0 lateral is x and
  // longitudinal is y; at h=π/2 lateral is y and longitudinal is -x.
  return {x * std::cos(h) + y * std::sin(h), -x * std::sin(h) + y * std::cos(h)};
}

template <class F>
void EveryTick(const LapModel& m, F f) {
  // 0.01 s steps, 100 samples a second, from 0 up to but not including the lap time.
  for (double t = 0; t < m.LapTime(); t += 0.01) f(t, m.At(t), m.Sample(t));
}

TEST(LapDrive, StationRotationRecoversTheVehicleFrameOnEveryTrack) {
  const LapModel models[] = {LapModel(BuiltinTrack()), LapModel(Stadium(500, 40, false)),
                             LapModel(Stadium(500, 40, true))};
  for (const auto& m : models) {
    EveryTick(m, [](double t, const LapModel::State& st, const GameSample& g) {
      const VehicleFrame v = StationFrame(g);
      // Tolerance is 1e-3 plus 0.1% of the expected value, so large accelerations are not held to
      // float precision.
      ASSERT_NEAR(v.lateral, st.lateral, 1e-3 * (1 + std::abs(st.lateral))) << "t=" << t;
      ASSERT_NEAR(v.longitudinal, st.longitudinal, 1e-3 * (1 + std::abs(st.longitudinal)))
          << "t=" << t;
      // The velocity vector must point where the heading says the car faces.
      const double fwd = -g.velX * std::sin(g.heading) + g.velY * std::cos(g.heading);
      // Forward is the velocity along (-sin h, cos h), the same axis the rotation above uses for
      // longitudinal; side is across it and must stay zero, so the car never slides.
      const double side = g.velX * std::cos(g.heading) + g.velY * std::sin(g.heading);
      ASSERT_NEAR(fwd, st.speed, 1e-3 * (1 + st.speed)) << "t=" << t;
      ASSERT_NEAR(side, 0.0, 1e-3 * (1 + st.speed)) << "t=" << t;
    });
  }
}

TEST(LapDrive, AccelerationsAreTheRateOfChangeOfTheSentVelocity) {
  // Independent of how the model splits acceleration into axes: the world
  // frame accelerations sent must be the derivative of the velocities sent.
  const LapModel m(BuiltinTrack());
  // Central differences over ±1 ms around each tick.
  const double h = 1e-3;
  int compared = 0;
  EveryTick(m, [&](double t, const LapModel::State&, const GameSample& g) {
    // Skips the first tick, where t-h would fall before the lap starts.
    if (t < h) return;
    // Longitudinal acceleration steps where the car goes from throttle to
    // brakes; a difference straddling such a step measures neither side.
    if (m.At(t - h).longitudinal != m.At(t + h).longitudinal) return;
    const GameSample a = m.Sample(t - h), b = m.Sample(t + h);
    const double ax = (b.velX - a.velX) / (2 * h), ay = (b.velY - a.velY) / (2 * h);
    ASSERT_NEAR(ax, g.accelX, 0.3) << "t=" << t;
    ASSERT_NEAR(ay, g.accelY, 0.3) << "t=" << t;
    // Wrapping keeps a heading that crosses ±π from looking like a jump of almost 2π.
    const double dh = WrapAngle(b.heading - a.heading) / (2 * h);
    ASSERT_NEAR(dh, g.angVelZ, 0.02) << "t=" << t;
    ++compared;
  });
  // Ensures the skips above still leave most of the lap compared.
  EXPECT_GT(compared, 1000);
}

TEST(LapDrive, CornerSignsBrakingZonesAndLoadTransfer) {
  struct Case {
    bool clockwise;
    double lateralSign;  // + right-hand corners, - left-hand
  } cases[] = {{false, -1.0}, {true, +1.0}};
  const double radius = 40;
  for (const auto& c : cases) {
    const LapModel m(Stadium(500, radius, c.clockwise));
    const VehicleLimits& lim = m.Limits();
    int midCorner = 0, braking = 0, accelerating = 0;
    EveryTick(m, [&](double t, const LapModel::State& st, const GameSample& g) {
      const VehicleFrame v = StationFrame(g);
      // Mid-corner means curvature magnitude within 1e-4 of 1/radius, 0.025 for the 40 m arcs.
      if (std::abs(std::abs(st.curvature) - 1 / radius) < 1e-4) {
        ++midCorner;
        EXPECT_GT(v.lateral * c.lateralSign, 0.9 * lim.lateral) << "t=" << t;
        // Body leans out of the corner, against the lateral acceleration.
        EXPECT_LT(g.roll * c.lateralSign, 0.0) << "t=" << t;
      }
      // A straight with deceleration beyond 90% of the braking limit counts as a braking zone.
      if (std::abs(st.curvature) < 1e-4 && v.longitudinal < -0.9 * lim.braking) {
        ++braking;
        EXPECT_LT(g.pitch, 0.0) << "nose dives under braking, t=" << t;
      }
      if (std::abs(st.curvature) < 1e-4 && v.longitudinal > 1.0) {
        ++accelerating;
        EXPECT_GT(g.pitch, 0.0) << "t=" << t;
      }
    });
    EXPECT_GT(midCorner, 50);
    EXPECT_GT(braking, 50) << "the straights end in a heavy braking zone";
    EXPECT_GT(accelerating, 50);
  }
}

TEST(LapDrive, SpeedStaysWithinGripAndTheCircuitHasItsSignatureCorners) {
  const LapModel m(BuiltinTrack());
  const VehicleLimits& lim = m.Limits();
  for (std::size_t i = 0; i < m.Speed().size(); ++i)
    ASSERT_LE(m.Speed()[i] * m.Speed()[i] * std::abs(m.Curvature()[i]), lim.lateral * (1 + 1e-9))
        << "point " << i;
  double vMin = 1e9, vMax = 0, lngMin = 0;
  EveryTick(m, [&](double t, const LapModel::State& st, const GameSample&) {
    // Sampled states may exceed the lateral limit by at most 2%.
    ASSERT_LE(std::abs(st.lateral), lim.lateral * 1.02) << "t=" << t;
    ASSERT_GE(st.longitudinal, -lim.braking * (1 + 1e-9)) << "t=" << t;
    ASSERT_LE(st.longitudinal, lim.traction * (1 + 1e-9)) << "t=" << t;
    vMin = std::min(vMin, st.speed);
    vMax = std::max(vMax, st.speed);
    lngMin = std::min(lngMin, st.longitudinal);
  });
  EXPECT_LT(vMin, 25.0) << "a hairpin";
  EXPECT_GT(vMax, 75.0) << "a long straight";
  EXPECT_LT(lngMin, -0.9 * lim.braking) << "heavy braking";
  EXPECT_GT(m.LapTime(), 100.0);
  EXPECT_LT(m.LapTime(), 200.0);
}

TEST(LapDrive, LoopJoinsWithoutAJump) {
  const LapModel m(BuiltinTrack());
  const double T = m.LapTime();
  // One millisecond either side of the lap end: At must accept times past LapTime and continue
  // into the next lap.
  const LapModel::State a = m.At(T - 1e-3), b = m.At(T + 1e-3);
  // Position within 1 m, speed within 0.5, course within 0.05 rad after wrapping.
  EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 1.0);
  EXPECT_NEAR(a.speed, b.speed, 0.5);
  EXPECT_NEAR(WrapAngle(a.course - b.course), 0.0, 0.05);
}

TEST(TrackCsv, BadRowsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"# x_m,y_m\n0,0\n1,0\nabc,2\n", "t.csv:4: x and y must be numbers"},
      {"0,0\n5\n", "t.csv:2: expected x,y in metres"},
      {"0,0\n1,0\n1,1\n", "t.csv: a circuit needs at least 8 distinct points"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    // A bad file must throw InputError naming the file and, where a row is at fault, its line; the
    // three-point circuit fails the minimum of 8 instead.
    try {
      ReadTrackCsv(in, "t.csv");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

TEST(TurnDrive, SteadyRateThroughTheWrapAndACentripetalPull) {
  for (double rate : {0.4, -1.5}) {
    TurnDrive d(rate);
    double last = 0;
    bool wrapped = false;
    for (std::int64_t k = 0; k < 1200; ++k) {
      // 16,666,667 ns per tick is 60 Hz, and 1200 ticks cover 20 s: at 0.4 rad/s the heading turns
      // 8 rad, past a full circle.
      const std::int64_t tNs = k * 16'666'667;  // 60 Hz, 20 s: past ±π both ways
      GameSample g;
      ASSERT_TRUE(d.Next(tNs, g));
      const GameSample wire = DecodeDatagram(EncodeDatagram(g));
      ASSERT_LE(std::abs(wire.heading), static_cast<float>(kPi)) << k;
      if (k > 0) {
        // The remainder by 2π gives the signed step in [-π, π], so a wrapped step still compares
        // as small: 0.4 rad/s gives about 0.00667 rad per tick.
        const double step = std::remainder(wire.heading - last, 2 * kPi);
        ASSERT_NEAR(step, rate * 16'666'667e-9, 1e-5) << k;
        // A raw jump over π can only be the heading wrapping, which each rate must show at least
        // once.
        wrapped = wrapped || std::abs(wire.heading - last) > kPi;
      }
      last = wire.heading;
      EXPECT_EQ(wire.angVelZ, static_cast<float>(rate));
      EXPECT_EQ(wire.altYawRate, static_cast<float>(rate));
      const VehicleFrame v = StationFrame(g);
      // Lateral acceleration is -20 times the rate: -8 m/s² for 0.4 rad/s and +30 m/s² for -1.5
      // rad/s.
      ASSERT_NEAR(v.lateral, -20.0 * rate, 1e-4) << k;
      ASSERT_NEAR(v.longitudinal, 0.0, 1e-4) << k;
    }
    EXPECT_TRUE(wrapped) << rate;
  }
}

}  // namespace
}  // namespace rigvane::tools
