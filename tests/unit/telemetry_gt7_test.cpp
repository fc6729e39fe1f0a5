// The decoder of Gran Turismo 7 / GT Sport's "Simulator Interface": every
// packet encrypted here with libsodium as the console does, the magic
// number as the only guard, attitude from the quaternion (body axes X
// right, Y up, Z back, as real recordings show), the rates from the
// packet's own angular velocity, accelerations from the velocity's change
// over the game's tick.

#include <gtest/gtest.h>

#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

using S = VehicleSample;

// World velocity along the frame's forward, right and up.
std::array<double, 3> WorldVelocity(const Frame& fr, double forward, double right, double up) {
  std::array<double, 3> v{};
  for (std::size_t k = 0; k < 3; ++k)
    v[k] = forward * fr.forward[k] + right * fr.right[k] + up * fr.up[k];
  return v;
}

TEST(TelemetryGt7, EveryReplyLengthDecryptsUnderEitherGamesKey) {
  for (const auto& v : kGt7Variants) {
    for (const char* key : {kGt7Key, kGtSportKey}) {
      for (double heading : {0.0, 1.3, -2.7}) {
        const std::string what =
            std::string(v.heartbeat) + " " + key + " heading " + std::to_string(heading);
        Gt7Moment m;
        m.heading = heading;
        m.pitch = kPitch;
        m.roll = kRoll;
        m.velocity = WorldVelocity(Gt7Frame(heading, kPitch, kRoll), kSpeed, 0.75, -0.1);
        m.spin = {0.02, kYawRate, -0.05};
        Decoder d(Format::Gt7);
        const Got got = DecodeOne(d, Gt7Packet(m, v, key));
        ASSERT_EQ(got.outcome, Outcome::Sample) << what;
        EXPECT_FALSE(got.sample->paused) << what;
        ExpectSample(*got.sample,
                     {{"heading", &S::heading, heading},
                      {"pitch", &S::pitch, kPitch},
                      {"roll", &S::roll, kRoll},
                      {"velForward", &S::velForward, kSpeed},
                      {"velRight", &S::velRight, 0.75},
                      {"velUp", &S::velUp, -0.1},
                      // The game's own rates, about its body axes.
                      {"pitchRate", &S::pitchRate, 0.02},
                      {"yawRate", &S::yawRate, kYawRate},
                      {"rollRate", &S::rollRate, 0.05},
                      // One packet: no change to derive it from yet.
                      {"lateral", &S::lateral, 0}},
                     1e-4, what);
      }
    }
  }
}

TEST(TelemetryGt7, APacketThatFailsTheMagicIsDroppedAndCounted) {
  Gt7Moment m;
  m.velocity = {0, 0, kSpeed};
  const auto good = Gt7Packet(m);
  auto flipped = [&](std::size_t at) {
    auto p = good;
    p[at] ^= 0x01;
    return p;
  };
  std::vector<uint8_t> plain = Packet(296, Gt7Plain(m));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // The seed makes the nonce: one bit changes the whole keystream.
      {"seed bit flipped", flipped(0x40)},
      {"magic bit flipped", flipped(0x02)},
      {"reply A under the constant of B", Gt7Encrypt(plain, 0xDEADBEEF)},
      {"reply B under the constant of A", Gt7Encrypt(Packet(316, Gt7Plain(m)), 0xDEADBEAF)},
      {"another key", Gt7Encrypt(plain, 0xDEADBEAF, "Simulator Interface Packet GT6 ver 0.0")},
      {"not encrypted at all", plain},
      {"all zero", std::vector<uint8_t>(296, 0)},
  };
  Decoder d(Format::Gt7);
  DecodeStats stats;
  ASSERT_TRUE(d.Decode(good.data(), good.size(), stats));
  for (const auto& c : cases) {
    EXPECT_FALSE(d.Decode(c.bytes.data(), c.bytes.size(), stats)) << c.what;
    EXPECT_EQ(stats.last, Outcome::Dropped) << c.what;
    EXPECT_EQ(stats.lastDrop, DropReason::Decryption) << c.what;
  }
  EXPECT_EQ(stats.dropped[static_cast<std::size_t>(DropReason::Decryption)], std::size(cases));
  EXPECT_EQ(stats.DroppedTotal(), std::size(cases));
  EXPECT_EQ(stats.samples, 1u);
  EXPECT_EQ(DropReasonName(DropReason::Decryption), "decryption");

  // Stream encryption guards nothing but the magic: a bit flipped in a
  // field still decodes, to the flipped value.
  // (The velocity's Z, 30.0f, has 0x41 as its top byte; 0x40 makes it 7.5.)
  const Got changed = DecodeOne(d, flipped(0x1B));
  ASSERT_EQ(changed.outcome, Outcome::Sample);
  EXPECT_NEAR(changed.sample->velForward, 7.5, 1e-6);

  for (std::size_t size : {0u, 1u, 295u, 297u, 328u, 369u, 1500u}) {
    const Got got = DecodeOne(d, std::vector<uint8_t>(size, 0x5A));
    EXPECT_EQ(got.outcome, Outcome::Dropped) << size;
    EXPECT_EQ(got.reason, DropReason::Size) << size;
  }
}

// A car going round a left-hand circle at 60 packets a second, speeding
// up, leaning out of the corner more and more from t = 10 s.
struct Lap {
  double speed0 = 20, accel = kLongitudinal, yawRate = kYawRate, rollRate = 0.1;
  double Speed(double t) const { return speed0 + accel * t; }
  double Roll(double t) const { return 0.01 + rollRate * (t - 10); }
  Gt7Moment At(int tick) const {
    const double t = tick / 60.0;
    Gt7Moment m;
    m.tick = tick;
    m.heading = Wrap(-3.0 + yawRate * t);
    m.roll = Roll(t);
    m.velocity = WorldVelocity(Gt7Frame(m.heading, 0, 0), Speed(t), 0, 0);
    // The game's rates about the body's axes: turning left about Y, the
    // right side going down about -Z.
    m.spin = {0, yawRate, -rollRate};
    return m;
  }
};

TEST(TelemetryGt7, RatesAndAccelerationsFromTheChangesOverTheTick) {
  const Lap lap;
  Decoder d(Format::Gt7);
  std::optional<S> s;
  for (int tick = 600; tick <= 660; ++tick) {
    const Got got = DecodeOne(d, Gt7Packet(lap.At(tick)));
    ASSERT_EQ(got.outcome, Outcome::Sample) << tick;
    s = got.sample;
  }
  // The last change is that between ticks 659 and 660: the acceleration
  // half-way, turning left so towards the centre on the car's left, and
  // leaning out of the corner, so partly along the car's up.
  const double mid = 659.5 / 60, centripetal = lap.Speed(mid) * kYawRate;
  ExpectSample(*s,
               {{"yawRate", &S::yawRate, kYawRate},
                {"rollRate", &S::rollRate, 0.1},
                {"pitchRate", &S::pitchRate, 0},
                {"roll", &S::roll, lap.Roll(11.0)},
                {"velForward", &S::velForward, lap.Speed(11.0)},
                {"lateral", &S::lateral, -centripetal * std::cos(lap.Roll(mid))},
                {"vertical", &S::vertical, -centripetal * std::sin(lap.Roll(mid))},
                {"longitudinal", &S::longitudinal, kLongitudinal}},
               0.02, "after a second");
  EXPECT_LT(s->lateral, 0);
  EXPECT_GT(s->yawRate, 0);

  // The same tick again keeps the values; a dropped packet in between
  // leaves no trace; a tick gone back (a new race) starts over.
  const auto again = DecodeOne(d, Gt7Packet(lap.At(660)));
  EXPECT_NEAR(again.sample->lateral, s->lateral, 1e-9);
  EXPECT_NEAR(again.sample->yawRate, s->yawRate, 1e-9);
  auto bad = Gt7Packet(lap.At(661));
  bad[0x41] ^= 0x80;
  EXPECT_EQ(DecodeOne(d, bad).reason, DropReason::Decryption);
  const auto skipped = DecodeOne(d, Gt7Packet(lap.At(662)));
  EXPECT_NEAR(skipped.sample->yawRate, kYawRate, 0.02);
  EXPECT_NEAR(skipped.sample->longitudinal, kLongitudinal, 0.02);
  const auto restart = DecodeOne(d, Gt7Packet(lap.At(5)));
  EXPECT_EQ(restart.sample->lateral, 0);
  // The rates are the packet's own, never derived: no start-up.
  EXPECT_NEAR(restart.sample->yawRate, kYawRate, 1e-6);
}

TEST(TelemetryGt7, PausedLoadingOrOffTrackIsTheNeutralSeat) {
  const Lap lap;
  struct Case {
    const char* what;
    int flags;
  } cases[] = {
      {"paused", 1 | 1 << 1},
      {"loading", 1 | 1 << 2},
      {"paused while loading", 1 | 1 << 1 | 1 << 2},
      {"not on the track", 1 << 3},
  };
  for (const auto& c : cases) {
    Decoder d(Format::Gt7);
    std::optional<S> driving;
    for (int tick = 100; tick <= 110; ++tick)
      driving = DecodeOne(d, Gt7Packet(lap.At(tick))).sample;
    ASSERT_TRUE(driving) << c.what;
    Gt7Moment m = lap.At(111);
    m.flags = c.flags;
    m.heading = 2.0;  // whatever the packet says, the seat keeps its heading
    const Got paused = DecodeOne(d, Gt7Packet(m));
    ASSERT_EQ(paused.outcome, Outcome::Paused) << c.what;
    EXPECT_TRUE(paused.sample->paused) << c.what;
    ExpectSample(*paused.sample,
                 {{"heading", &S::heading, driving->heading},
                  {"lateral", &S::lateral, 0},
                  {"longitudinal", &S::longitudinal, 0},
                  {"yawRate", &S::yawRate, 0},
                  {"roll", &S::roll, 0},
                  {"velForward", &S::velForward, 0}},
                 1e-9, c.what);
    // Driving again: a sample, with the derived accelerations started
    // afresh rather than from before the pause; the rates are the
    // packet's own at once.
    const Got back = DecodeOne(d, Gt7Packet(lap.At(112)));
    ASSERT_EQ(back.outcome, Outcome::Sample) << c.what;
    EXPECT_EQ(back.sample->lateral, 0) << c.what;
    EXPECT_NEAR(back.sample->yawRate, kYawRate, 1e-6) << c.what;
    EXPECT_LT(DecodeOne(d, Gt7Packet(lap.At(113))).sample->lateral, 0) << c.what;
  }
}

TEST(TelemetryGt7, NonFiniteOrImpossibleValuesAreDropped) {
  Gt7Moment m;
  m.velocity = {0, 0, kSpeed};
  const auto base = Gt7Plain(m);
  struct Case {
    const char* what;
    std::vector<Put> puts;
    DropReason reason;
  } cases[] = {
      {"NaN quaternion", With(base, {{0x24, T::F32, kNaN}}), DropReason::NonFinite},
      {"infinite velocity", With(base, {{0x10, T::F32, kInf}}), DropReason::NonFinite},
      {"zero quaternion",
       With(base, {{0x1C, T::F32, 0}, {0x20, T::F32, 0}, {0x24, T::F32, 0}, {0x28, T::F32, 0}}),
       DropReason::Malformed},
      {"quaternion of length two", With(base, {{0x28, T::F32, 2}}), DropReason::Malformed},
      {"pitch, yaw, roll and north as older readers take them",
       With(base,
            {{0x1C, T::F32, 0.1}, {0x20, T::F32, -0.8}, {0x24, T::F32, 0.05}, {0x28, T::F32, 0.2}}),
       DropReason::Malformed},
  };
  for (const auto& c : cases) {
    Decoder d(Format::Gt7);
    const Got got = DecodeOne(d, Gt7Encrypt(Packet(296, c.puts), 0xDEADBEAF));
    EXPECT_FALSE(got.sample) << c.what;
    EXPECT_EQ(got.outcome, Outcome::Dropped) << c.what;
    EXPECT_EQ(got.reason, c.reason) << c.what;
  }
  // The angular velocity is read now; the engine speed is not.
  Decoder d(Format::Gt7);
  const auto spin = Gt7Encrypt(Packet(296, With(base, {{0x30, T::F32, kNaN}})), 0xDEADBEAF);
  EXPECT_EQ(DecodeOne(d, spin).reason, DropReason::NonFinite);
  const auto unread = Gt7Encrypt(Packet(296, With(base, {{0x3C, T::F32, kNaN}})), 0xDEADBEAF);
  EXPECT_EQ(DecodeOne(d, unread).outcome, Outcome::Sample);
}

}  // namespace
}  // namespace rv::telemetry::test
