// The decoders on real recordings of the games (tests/data/games/, where
// each folder's PROVENANCE.md names the source): a few consecutive packets
// per manoeuvre, decoded in order as they came. Each clip is checked
// against the manoeuvre's physics, in the vehicle's axes x forward, y to
// the left, z up: in a left-hand corner the acceleration towards the left
// (minus the station's lateral, which is positive to the right) and the
// yaw rate are positive; under braking the longitudinal acceleration is
// negative; the forward speed is the speed the game itself recorded. The
// selection of each clip used the game's own channels (brake, throttle,
// one g channel); the checks compare channels the decoder takes from
// elsewhere (the attitude's change, the path, the velocity's change).

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "telemetry/datagram68.h"
#include "telemetry/little_endian.h"
#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

using S = VehicleSample;

std::vector<std::vector<uint8_t>> Packets(const char* game, const char* clip, std::size_t size) {
  const auto path = std::filesystem::path(RIGVANE_GAME_RECORDINGS) / game / clip;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  EXPECT_EQ(all.size() % size, 0u) << path;
  EXPECT_GE(all.size() / size, 1u) << path;
  std::vector<std::vector<uint8_t>> out;
  for (std::size_t at = 0; at + size <= all.size(); at += size)
    out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                     all.begin() + static_cast<std::ptrdiff_t>(at + size));
  // A missing file has failed above; its tests go on with zeros, not a
  // crash.
  if (out.empty()) out.emplace_back(size, 0);
  return out;
}

float F32At(const std::vector<uint8_t>& p, std::size_t at) {
  return std::bit_cast<float>(LoadLe<uint32_t>(p.data() + at));
}

enum class Turn { Left, Right, None };
enum class Pedal { Braking, Accelerating, Either };

struct Clip {
  const char* file;
  Turn turn;
  Pedal pedal;
};

// The sample of every packet of a clip, fed to one decoder in order.
struct Decoded {
  std::vector<S> samples;
  std::vector<double> recordedSpeed;  // the game's own speed channel, m/s
};

void ExpectManoeuvre(const Clip& c, const Decoded& d, double speedTol) {
  ASSERT_GE(d.samples.size(), 2u) << c.file;
  for (std::size_t i = 0; i < d.samples.size(); ++i)
    EXPECT_NEAR(d.samples[i].velForward, d.recordedSpeed[i], speedTol * d.recordedSpeed[i])
        << c.file << " packet " << i;
  // The last packet: every derived value has its earlier packets by then.
  const S& s = d.samples.back();
  const double towardsLeft = -s.lateral;
  const double first = d.recordedSpeed.front(), last = d.recordedSpeed.back();
  switch (c.turn) {
    case Turn::Left:
      EXPECT_GT(towardsLeft, 0) << c.file;
      EXPECT_GT(s.yawRate, 0) << c.file;
      break;
    case Turn::Right:
      EXPECT_LT(towardsLeft, 0) << c.file;
      EXPECT_LT(s.yawRate, 0) << c.file;
      break;
    case Turn::None:
      break;
  }
  if (c.turn != Turn::None) {
    // Going round at the speed v and the yaw rate r pulls v·r towards the
    // inside; a slide (the nose turning faster or slower than the path)
    // keeps them apart by a part only.
    const double centripetal = s.velForward * s.yawRate;
    EXPECT_NEAR(towardsLeft, centripetal, 0.25 * std::fabs(centripetal)) << c.file;
  }
  switch (c.pedal) {
    case Pedal::Braking:
      EXPECT_LT(s.longitudinal, 0) << c.file;
      EXPECT_LT(last, first) << c.file;
      break;
    case Pedal::Accelerating:
      EXPECT_GT(s.longitudinal, 0) << c.file;
      EXPECT_GT(last, first) << c.file;
      break;
    case Pedal::Either:
      break;
  }
}

// Gran Turismo 7: 368-byte packets as the capture stored them, decrypted.
// They go back through the console's cipher here (under their own seed at
// 0x40) so the decoder reads them as it reads the game. The capture's flags
// never have bit 0 ("car on track") set, as in a replay; the seat is
// neutral for such a packet (checked as it is), so for the motion the
// test sets that one bit and nothing else.
constexpr std::size_t kGt7Size = 368;
constexpr uint32_t kGt7C = 0xDEADBEEF;

std::vector<uint8_t> Gt7AsSent(std::vector<uint8_t> plain, bool onTrack) {
  if (onTrack) plain[0x8E] |= 1;
  return Gt7Encrypt(plain, kGt7C, kGt7Key, LoadLe<uint32_t>(plain.data() + 0x40));
}

Decoded DecodeGt7(const char* file) {
  Decoder dec(Format::Gt7);
  Decoded d;
  for (const auto& p : Packets("gt7", file, kGt7Size)) {
    const Got got = DecodeOne(dec, Gt7AsSent(p, true));
    EXPECT_EQ(got.outcome, Outcome::Sample) << file;
    if (!got.sample) continue;
    d.samples.push_back(*got.sample);
    d.recordedSpeed.push_back(F32At(p, 0x4C));
  }
  return d;
}

TEST(TelemetryRecordings, GranTurismo7) {
  const Clip clips[] = {
      {"left_turn.bin", Turn::Left, Pedal::Either},
      {"right_turn.bin", Turn::Right, Pedal::Either},
      {"braking.bin", Turn::None, Pedal::Braking},
      {"full_throttle.bin", Turn::None, Pedal::Accelerating},
  };
  for (const auto& c : clips) {
    const Decoded d = DecodeGt7(c.file);
    ASSERT_FALSE(d.samples.empty()) << c.file;
    ExpectManoeuvre(c, d, 0.001);
    // The heading follows the turn.
    const double turned = Wrap(d.samples.back().heading - d.samples.front().heading);
    if (c.turn == Turn::Left) {
      EXPECT_GT(turned, 0) << c.file;
    }
    if (c.turn == Turn::Right) {
      EXPECT_LT(turned, 0) << c.file;
    }
  }

  // Climbing: the velocity points up, and so does the nose.
  const auto climb = Packets("gt7", "climbing.bin", kGt7Size);
  const Decoded up = DecodeGt7("climbing.bin");
  ASSERT_EQ(up.samples.size(), climb.size());
  for (std::size_t i = 0; i < climb.size(); ++i) {
    const double rising = F32At(climb[i], 0x14) / F32At(climb[i], 0x4C);
    ASSERT_GT(rising, 0.04);
    EXPECT_GT(up.samples[i].pitch, 0) << i;
    EXPECT_NEAR(up.samples[i].pitch, std::asin(rising), 0.03) << i;
  }

  // The game's own rates reach the station's datagram about x (roll), y
  // (pitch) and z (yaw): offsets 4, 8 and 12.
  const auto left = Packets("gt7", "left_turn.bin", kGt7Size).back();
  const auto leftSamples = DecodeGt7("left_turn.bin").samples;
  ASSERT_FALSE(leftSamples.empty());
  const S s = leftSamples.back();
  const auto bytes = Encode68(s);
  const Datagram68 g = DecodeDatagram68(bytes);
  EXPECT_FLOAT_EQ(g.angVelX, -F32At(left, 0x34));  // about the body's back
  EXPECT_FLOAT_EQ(g.angVelY, F32At(left, 0x2C));   // about the body's right
  EXPECT_FLOAT_EQ(g.angVelZ, F32At(left, 0x30));   // about the body's up
  EXPECT_GT(g.angVelZ, 0);

  // As captured (bit 0 clear): the neutral seat.
  Decoder dec(Format::Gt7);
  EXPECT_EQ(DecodeOne(dec, Gt7AsSent(left, false)).outcome, Outcome::Paused);
}

// Assetto Corsa: 328-byte car-info updates, about 0.75 m of path apart at
// these speeds, so the turns carry enough path for the heading.
TEST(TelemetryRecordings, AssettoCorsaMonza) {
  const Clip clips[] = {
      {"left_turn.bin", Turn::Left, Pedal::Either},
      {"right_turn.bin", Turn::Right, Pedal::Either},
      {"braking.bin", Turn::None, Pedal::Braking},
      {"accelerating.bin", Turn::None, Pedal::Accelerating},
  };
  for (const auto& c : clips) {
    Decoder dec(Format::Ac);
    Decoded d;
    for (const auto& p : Packets("ac", c.file, 328)) {
      const Got got = DecodeOne(dec, p);
      ASSERT_EQ(got.outcome, Outcome::Sample) << c.file;
      d.samples.push_back(*got.sample);
      d.recordedSpeed.push_back(F32At(p, 16));
      // The km/h channel says the same.
      EXPECT_NEAR(F32At(p, 8) / 3.6, F32At(p, 16), 0.01) << c.file;
    }
    ExpectManoeuvre(c, d, 1e-6);
    // Straight on the brakes or the throttle: little sideways.
    if (c.turn == Turn::None) {
      EXPECT_LT(std::fabs(d.samples.back().lateral), 0.5 * kGravity) << c.file;
    }
  }
}

// The recording ends in one update sent over and over mid-corner (the
// game frozen): after 20 identical ones the seat settles, at the heading
// it had.
TEST(TelemetryRecordings, AssettoCorsaFrozenUpdatesSettleTheSeat) {
  const auto updates = Packets("ac", "frozen.bin", 328);
  ASSERT_EQ(updates.size(), 36u);
  Decoder dec(Format::Ac);
  std::vector<Got> got;
  for (const auto& p : updates) got.push_back(DecodeOne(dec, p));
  // Update 11 is the first of the frozen run; 20 more make it frozen.
  for (std::size_t i = 0; i < 31; ++i) {
    ASSERT_EQ(got[i].outcome, Outcome::Sample) << i;
  }
  EXPECT_GT(got[30].sample->lateral, 1.5 * kGravity);  // leaning out of a right-hand corner
  for (std::size_t i = 31; i < updates.size(); ++i) {
    ASSERT_EQ(got[i].outcome, Outcome::Paused) << i;
    EXPECT_EQ(got[i].sample->lateral, 0) << i;
    EXPECT_EQ(got[i].sample->heading, got[30].sample->heading) << i;
  }
  // Moving again: a sample at once.
  EXPECT_EQ(DecodeOne(dec, updates[0]).outcome, Outcome::Sample);
}

// DiRT Rally (PS4), Codemasters' "extradata 3": 264-byte packets at about
// 35 a second. The source names the float at 28 as the speed in m/s.
TEST(TelemetryRecordings, DirtRally) {
  const Clip clips[] = {
      {"left_turn.bin", Turn::Left, Pedal::Either},
      {"right_turn.bin", Turn::Right, Pedal::Either},
      {"braking.bin", Turn::None, Pedal::Braking},
  };
  for (const auto& c : clips) {
    Decoder dec(Format::Codemasters);
    Decoded d;
    for (const auto& p : Packets("dirt_rally", c.file, 264)) {
      const Got got = DecodeOne(dec, p);
      ASSERT_EQ(got.outcome, Outcome::Sample) << c.file;
      d.samples.push_back(*got.sample);
      d.recordedSpeed.push_back(F32At(p, 28));
      // The steering input goes the way of the corner (-1 full left).
      const double steer = F32At(p, 120);
      if (c.turn == Turn::Left) {
        EXPECT_LT(steer, 0) << c.file;
      }
      if (c.turn == Turn::Right) {
        EXPECT_GT(steer, 0) << c.file;
      }
    }
    ExpectManoeuvre(c, d, 0.02);
  }
}

// F1 22 and F1 23: one motion packet each (the player's car, index 19),
// with every field's value as the source's own test asserts it; for 2022
// also the car-telemetry packet of the same frame.
TEST(TelemetryRecordings, F1MotionPackets) {
  struct Asserted {
    const char* file;
    std::size_t size, header;
    double yaw, pitch, roll, gLat, gLong, gVert;
  } packets[] = {
      {"motion_2022.bin", 1464, 24, -2.840792655944824, -0.0023686885833740234,
       -0.01978769525885582, 0.17961564660072327, 0.20358110964298248, 0.32641127705574036},
      {"motion_2023.bin", 1349, 29, 0.4032497704029083, -0.001064896583557129, -0.02539367601275444,
       -0.18434299528598785, 1.0309460163116455, -0.015065796673297882},
  };
  for (const auto& a : packets) {
    const auto p = Packets("f1", a.file, a.size).front();
    const std::size_t car = a.header + 60 * 19;
    Decoder dec(Format::F1);
    const Got got = DecodeOne(dec, p);
    ASSERT_EQ(got.outcome, Outcome::Sample) << a.file;
    const S& s = *got.sample;
    const double vx = F32At(p, car + 12), vy = F32At(p, car + 16), vz = F32At(p, car + 20);
    const double forwardY = std::bit_cast<int16_t>(LoadLe<uint16_t>(p.data() + car + 26)) / 32767.0;
    // Both worlds are right-handed (Y up): the yaw turns counter-clockwise,
    // and the car travels the way its nose points.
    EXPECT_NEAR(s.heading, a.yaw, 1e-6) << a.file;
    EXPECT_NEAR(Wrap(std::atan2(vx, vz) - s.heading), 0, 0.01) << a.file;
    // The packet's pitch is nose down positive: minus the forward vector's.
    EXPECT_NEAR(s.pitch, -a.pitch, 1e-7) << a.file;
    EXPECT_NEAR(s.pitch, std::asin(forwardY), 5e-5) << a.file;
    EXPECT_GT(s.pitch * forwardY, 0) << a.file;
    EXPECT_NEAR(s.roll, a.roll, 1e-7) << a.file;
    EXPECT_NEAR(s.lateral, -a.gLat * kGravity, 1e-5) << a.file;
    EXPECT_NEAR(s.longitudinal, a.gLong * kGravity, 1e-5) << a.file;
    EXPECT_NEAR(s.vertical, a.gVert * kGravity, 1e-5) << a.file;
    EXPECT_NEAR(s.velForward, std::sqrt(vx * vx + vy * vy + vz * vz), 0.05) << a.file;
  }
  // 2022: the same frame's car telemetry says 308 km/h on full throttle,
  // so the car speeds up.
  const auto tel = Packets("f1", "car_telemetry_2022.bin", 1347).front();
  const std::size_t at = 24 + 60 * 19;
  ASSERT_EQ(LoadLe<uint16_t>(tel.data() + at), 308);
  ASSERT_EQ(F32At(tel, at + 2), 1.0f);
  Decoder dec(Format::F1);
  const Got got = DecodeOne(dec, Packets("f1", "motion_2022.bin", 1464).front());
  ASSERT_TRUE(got.sample);
  const S& s = *got.sample;
  EXPECT_NEAR(s.velForward, 308 / 3.6, 0.3);
  EXPECT_GT(s.longitudinal, 0);
}

}  // namespace
}  // namespace rv::telemetry::test
