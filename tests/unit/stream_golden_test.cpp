// The commands the station streams to the controller for a recorded drive,
// line for line and at the millisecond they left, against the file they
// were when this drive was first recorded. Any change to what reaches the
// controller while following shows here as the first line that differs;
// a change meant to alter the stream rewrites the file
// (RIGVANE_WRITE_STREAMS=1) and says why in its commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "lib/lap.h"
#include "sim_rig.h"
#include "telemetry/datagram68.h"

namespace rv::test {
namespace {

constexpr NetAddr kGamePc{0x7F000001u, 50000};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A station on the simulated controller following, with Assetto Corsa's
// own telemetry as a second source.
struct DriveRig : SimRig {
  DriveRig() {
    dir.Write("ZK2Control.ini", "[Main]\r\nRPort=25010\r\n[Telemetry]\r\nSource1=ac,9997,,1\r\n");
    ok = Start();
    if (!ok) return;
    Main()["cmdAutoReact"].OperatorClick();
    ok = RunUntil([&] { return st->sm.currentState == MS_REACT && MinHeight(*this) > 80000; },
                  30000);
    t0 = clock.NowMs();
    from = net.sent.size();
  }

  // One millisecond at a time, so each command carries the millisecond it
  // left in.
  void RunTo(double ms) {
    while (clock.NowMs() - t0 < ms) {
      Run(1);
      for (; from < net.sent.size(); ++from) {
        const auto& m = net.sent[from];
        if (m.sock != Sock::ControllerUdp && m.sock != Sock::ControllerTcp) continue;
        char at[32];
        std::snprintf(at, sizeof at, "%.0f %s ", clock.NowMs() - t0,
                      m.sock == Sock::ControllerTcp ? "tcp" : "udp");
        std::string text = m.bytes;
        for (char& c : text) {
          if (c == '\r') c = '|';
        }
        log += at + text + "\n";
      }
    }
  }

  bool ok = false;
  double t0 = 0;
  size_t from = 0;
  std::string log;
};

TEST(StreamGolden, ALapAndARealRecordingStreamTheSameCommandsAsRecorded) {
  DriveRig rig;
  ASSERT_TRUE(rig.ok);

  // Eight seconds of Spa from the station's own datagram at 60 Hz, from
  // the run down to La Source through the hairpin.
  const rigvane::tools::LapModel lap(rigvane::tools::BuiltinTrack());
  double t = 0;
  for (int i = 0; i < 480; ++i, t += 1000.0 / 60) {
    rig.RunTo(t);
    rigvane::tools::GameSample g = lap.Sample(135.0 + t / 1000);
    g.timestampMs = static_cast<uint32_t>(t);
    const auto bytes = telemetry::EncodeDatagram68(g);
    rig.net.Queue(Sock::Game, std::string(bytes.begin(), bytes.end()), kGamePc);
  }
  // Then the real game: Assetto Corsa at Monza, a left-hand corner and a
  // braking zone, at the game's 50 Hz as recorded.
  for (const char* file : {"left_turn.bin", "braking.bin"}) {
    const std::string packets = ReadAll(std::string(RIGVANE_GAME_RECORDINGS) + "/ac/" + file);
    ASSERT_EQ(packets.size() % 328, 0u) << file;
    for (size_t at = 0; at < packets.size(); at += 328, t += 20) {
      rig.RunTo(t);
      rig.net.Queue(Sock::Telemetry0, packets.substr(at, 328), kGamePc);
    }
  }
  rig.RunTo(t + 500);

  const std::string path = std::string(RIGVANE_STREAMS) + "/lap_and_ac_monza.txt";
  if (std::getenv("RIGVANE_WRITE_STREAMS") != nullptr) {
    std::ofstream(path, std::ios::binary) << rig.log;
    GTEST_SKIP() << "wrote " << path;
  }
  const std::string want = ReadAll(path);
  ASSERT_FALSE(want.empty()) << path;
  std::istringstream a(rig.log), b(want);
  std::string got, expected;
  int line = 0;
  while (true) {
    const bool more = static_cast<bool>(std::getline(a, got));
    const bool wanted = static_cast<bool>(std::getline(b, expected));
    ++line;
    if (!more && !wanted) break;
    ASSERT_EQ(got, expected) << path << ":" << line;
  }
  // The drive moved the seat: the stream is not a still one.
  EXPECT_GT(line, 2000);
}

}  // namespace
}  // namespace rv::test
