// What holds for every game family: the format table, one left-hand corner
// read the same way from every format and by the station's own game input,
// the 68-byte datagram the bridge writes, and no datagram, however
// malformed, read outside its bytes or turned into a non-finite sample.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "harness.h"
#include "telemetry/datagram68.h"
#include "telemetry/formats.h"
#include "telemetry/session.h"
#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

TEST(TelemetryFormats, EveryFormatHasOneRowFoundByItsName) {
  const Format all[] = {Format::Forza, Format::F1,          Format::BeamNG, Format::XPlane,
                        Format::Lfs,   Format::Codemasters, Format::Wrc,    Format::PCars2,
                        Format::Ac,    Format::Gt7};
  for (Format f : all) {
    const FormatInfo& info = InfoOf(f);
    EXPECT_EQ(info.format, f) << info.name;
    ASSERT_EQ(FindFormat(info.name), &info) << info.name;
    EXPECT_FALSE(info.displayName.empty()) << info.name;
    EXPECT_GT(info.defaultPort, 0) << info.name;
    // Only the two that have to be asked say so, and only they have a
    // session with something to send.
    const bool asks = f == Format::Ac || f == Format::Gt7;
    EXPECT_EQ(info.handshake, asks) << info.name;
    EXPECT_EQ(Session(f).Outgoing(0).empty(), !asks) << info.name;
    Decoder d(f);
    EXPECT_EQ(&d.Info(), &info) << info.name;
  }
  EXPECT_EQ(Formats().size(), std::size(all));
  // The bridge's older name for Live for Speed still works.
  ASSERT_NE(FindFormat("outsim"), nullptr);
  EXPECT_EQ(FindFormat("outsim")->format, Format::Lfs);
  for (const char* unknown : {"", "Forza", "GT7", "assetto", "gts", "rbr", "f1 "})
    EXPECT_EQ(FindFormat(unknown), nullptr) << unknown;
  // The games' own defaults where they have one.
  EXPECT_EQ(InfoOf(Format::PCars2).defaultPort, 5606);
  EXPECT_EQ(InfoOf(Format::F1).defaultPort, 20777);
  EXPECT_EQ(InfoOf(Format::Codemasters).defaultPort, 20777);
  EXPECT_EQ(InfoOf(Format::Lfs).gameId, kGameIdLiveForSpeed);
  EXPECT_EQ(InfoOf(Format::Ac).displayName, "Assetto Corsa");
  EXPECT_EQ(InfoOf(Format::Gt7).displayName, "Gran Turismo 7");
  // The console sends to 33740 whoever asked; Assetto Corsa answers the
  // asking port, so its listen port is only a suggestion, clear of the
  // game's own 9996 on the same PC.
  EXPECT_EQ(InfoOf(Format::Gt7).defaultPort, 33740);
  EXPECT_TRUE(InfoOf(Format::Gt7).portIsGames);
  EXPECT_FALSE(InfoOf(Format::Ac).portIsGames);
  EXPECT_NE(InfoOf(Format::Ac).defaultPort, 9996);
}

// ---------------------------------------------------------------------------
// One corner, every format.

struct Corner {
  const char* what;
  Format format;
  std::function<std::vector<uint8_t>(double heading, double time)> datagram;
};

std::vector<Corner> Corners() {
  auto packet = [](std::size_t size, auto build, const char* tag = nullptr) {
    return [=](double h, double t) { return Packet(size, build(h, t), tag); };
  };
  auto f1 = [](const F1Layout& l, bool leftHanded) {
    return [=](double h, double t) { return Packet(l.size, F1Corner(l, h, t, leftHanded)); };
  };
  return {
      {"forza", Format::Forza, packet(232, ForzaCorner)},
      {"f1 2022 left-handed", Format::F1, f1(kF1Layouts[3], true)},
      {"f1 2022 right-handed", Format::F1, f1(kF1Layouts[3], false)},
      {"f1 2025 right-handed", Format::F1, f1(kF1Layouts[6], false)},
      {"beamng", Format::BeamNG, packet(88, BeamNGCorner, "BNG1")},
      {"xplane", Format::XPlane, [](double h, double t) { return XPlane(XPlaneCorner(h, t)); }},
      {"lfs", Format::Lfs, packet(68, LfsCorner)},
      {"codemasters", Format::Codemasters, packet(264, CodemastersCorner)},
      {"wrc", Format::Wrc, packet(237, WrcCorner)},
      {"pcars2 538", Format::PCars2, packet(538, PCars2Corner)},
      {"pcars2 559", Format::PCars2, packet(559, PCars2Corner)},
  };
}

// And the two that have to be asked, whose attitude and rates need a run of
// packets (their own tests drive them): for the malformed-input check.
std::vector<Corner> AllStreams() {
  auto all = Corners();
  all.push_back({"ac", Format::Ac, [](double h, double) { return AcPacket(AcOnCircle(h, 75)); }});
  all.push_back({"gt7", Format::Gt7, [](double h, double t) {
                   Gt7Moment m;
                   m.heading = h;
                   m.tick = static_cast<int>(t * 60);
                   m.velocity = {0, 0, kSpeed};
                   return Gt7Packet(m);
                 }});
  all.push_back({"gt7 B", Format::Gt7, [](double h, double) {
                   Gt7Moment m;
                   m.heading = h;
                   return Gt7Packet(m, kGt7Variants[1]);
                 }});
  return all;
}

// Some formats carry no rates: the second datagram, 50 ms on, gives the
// yaw rate from the heading's change.
TEST(TelemetryParity, ALeftTurnReadsTheSameInEveryFormat) {
  constexpr double kDt = 0.05;
  rv::test::Rig rig;
  GameInput& g = rig.st->game;
  for (double h0 : {0.7, -2.9, 3.1}) {
    for (const auto& c : Corners()) {
      const std::string what = std::string(c.what) + " heading " + std::to_string(h0);
      Decoder d(c.format);
      const Got first = DecodeOne(d, c.datagram(h0, 10.0));
      const Got next = DecodeOne(d, c.datagram(Wrap(h0 + kYawRate * kDt), 10.0 + kDt));
      ASSERT_TRUE(first.sample && next.sample) << what;
      ASSERT_EQ(next.outcome, Outcome::Sample) << what;
      const VehicleSample& s = *next.sample;
      EXPECT_GT(Wrap(s.heading - first.sample->heading), 0) << what;
      EXPECT_LT(s.lateral, 0) << what;
      EXPECT_GT(s.yawRate, 0) << what;
      EXPECT_GT(s.roll, 0) << what;
      ExpectSample(s,
                   {{"lateral", &VehicleSample::lateral, kLateral},
                    {"longitudinal", &VehicleSample::longitudinal, kLongitudinal},
                    {"pitch", &VehicleSample::pitch, kPitch},
                    {"roll", &VehicleSample::roll, kRoll},
                    {"yawRate", &VehicleSample::yawRate, kYawRate},
                    {"velForward", &VehicleSample::velForward, kSpeed}},
                   2e-2, what);
      EXPECT_NEAR(Wrap(s.heading - (h0 + kYawRate * kDt)), 0, 1e-3) << what;

      // And the station's own game input reads the same signs back, under
      // the format's game ID and under the IDs it decodes in other ways.
      for (int32_t id : {d.Info().gameId, 0, kGameIdVehicleFrame, kGameIdDirt}) {
        const auto bytes = Encode68(s, id, 0);
        ASSERT_TRUE(g.Decode(std::string(bytes.begin(), bytes.end()))) << what << " id " << id;
        EXPECT_NEAR(g.sample.vehicle.lateral, kLateral, 2e-2) << what << " id " << id;
        EXPECT_NEAR(g.sample.vehicle.longitudinal, kLongitudinal, 2e-2) << what << " id " << id;
        EXPECT_NEAR(g.sample.vehicle.roll, kRoll, 1e-3) << what << " id " << id;
        EXPECT_NEAR(g.sample.vehicle.yawRate, kYawRate, 2e-2) << what << " id " << id;
        EXPECT_NEAR(g.sample.altYawRate, kYawRate, 2e-2) << what << " id " << id;
        EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.heading), static_cast<float>(s.heading))
            << what << " id " << id;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The 68-byte datagram.

TEST(TelemetryDatagram68, TheStationDecodesBackWhatWasMeantForEveryGameId) {
  VehicleSample m;
  m.lateral = -4.5;
  m.longitudinal = 2.0;
  m.roll = 0.06;
  m.yawRate = 0.25;
  m.velForward = 20;
  m.velRight = -1;
  for (double heading : {0.0, 0.8, -2.5, 3.1}) {
    m.heading = heading;
    for (int32_t id : {0, 1, 101, kGameIdVehicleFrame, kGameIdDirt}) {
      const std::string what = "id " + std::to_string(id) + " heading " + std::to_string(heading);
      const Datagram68 g = ToDatagram68(m, id, 42);
      EXPECT_EQ(g.gameId, id) << what;
      EXPECT_EQ(g.timestampMs, 42u) << what;
      EXPECT_FLOAT_EQ(g.angVelZ, 0.25f) << what;
      EXPECT_FLOAT_EQ(g.altYawRate, 0.25f) << what;
      const VehicleSample back = FromDatagram68(DecodeDatagram68(EncodeDatagram68(g)));
      ExpectSample(back,
                   {{"lateral", &VehicleSample::lateral, -4.5},
                    {"longitudinal", &VehicleSample::longitudinal, 2.0},
                    {"roll", &VehicleSample::roll, 0.06},
                    {"heading", &VehicleSample::heading, heading},
                    {"velForward", &VehicleSample::velForward, 20},
                    {"velRight", &VehicleSample::velRight, -1}},
                   1e-5, what);
    }
  }
  // The sample's own clock wins over the receiver's.
  m.timestampMs = 777;
  EXPECT_EQ(DecodeDatagram68(Encode68(m, 0, 5)).timestampMs, 777u);
  m.timestampMs.reset();
  EXPECT_EQ(DecodeDatagram68(Encode68(m, 0, 5)).timestampMs, 5u);
}

// ---------------------------------------------------------------------------
// Malformed input.

TEST(TelemetryRobustness, NoDatagramReadsOutsideItselfOrYieldsANonFiniteSample) {
  std::mt19937 rng(20250607);
  std::uniform_int_distribution<int> byte(0, 255);
  // Every length a format knows, its neighbours, and odd ones.
  const std::size_t sizes[] = {
      0,   1,   2,   4,   5,   11,  12,  23,  24,   29,   41,   63,   64,   65,   68,   77,  87,
      88,  89,  211, 212, 213, 231, 232, 233, 236,  237,  238,  263,  264,  265,  295,  296, 297,
      311, 315, 316, 317, 324, 327, 328, 329, 331,  343,  344,  345,  367,  368,  369,  407, 408,
      409, 537, 538, 539, 558, 559, 560, 843, 1343, 1348, 1349, 1350, 1463, 1464, 1465, 1500};
  for (const auto& c : AllStreams()) {
    Decoder d(c.format);
    DecodeStats stats;
    const std::vector<uint8_t> good = c.datagram(0.3, 1.0);
    for (std::size_t size : sizes) {
      for (int round = 0; round < 8; ++round) {
        // Random bytes, then the real datagram cut short or padded, then
        // the real one with random bytes in it.
        std::vector<uint8_t> p(size);
        for (auto& b : p) b = static_cast<uint8_t>(byte(rng));
        if (round >= 3) {
          for (std::size_t i = 0; i < size && i < good.size(); ++i) p[i] = good[i];
          if (round >= 6 && size > 0) p[rng() % size] = static_cast<uint8_t>(byte(rng));
        }
        // A heap block of exactly this size, so a read past it is caught
        // by the sanitiser build.
        auto heap = std::make_unique<uint8_t[]>(size);
        std::copy(p.begin(), p.end(), heap.get());
        const auto s = d.Decode(heap.get(), size, stats);
        if (s) {
          EXPECT_TRUE(Finite(*s)) << c.what << " size " << size;
        }
        if (size == 0) {
          EXPECT_EQ(stats.last, Outcome::Dropped) << c.what;
        }
      }
    }
    EXPECT_EQ(stats.in, std::size(sizes) * 8) << c.what;
    EXPECT_EQ(stats.in, stats.samples + stats.paused + stats.ignored + stats.DroppedTotal())
        << c.what;
    EXPECT_FALSE(d.Decode(nullptr, 0, stats)) << c.what;
  }
}

}  // namespace
}  // namespace rv::telemetry::test
