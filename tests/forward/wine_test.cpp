// rigvane-forward.exe under wine, following a fake game (a Windows program
// that creates the game's mappings and plays a fixed script into them, see
// fake_game.cpp) and sending to a socket on this machine: the datagrams
// carry the game's motion with the station's signs, a pause as the neutral
// seat, never a moment twice and never a half-written update. Then once
// through a real station on the simulated controller.
//
// Needs the windows preset's build (mingw-w64) and wine64; without either
// every test here is skipped with the reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "telemetry/datagram68.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using telemetry::VehicleSample;

const std::string kWinBin = RIGVANE_WINDOWS_BIN_DIR;
const std::string kWine = RIGVANE_WINE;

std::string Missing() {
  if (kWine.empty() || ::access(kWine.c_str(), X_OK) != 0)
    return "wine64 is not installed (apt-get install wine64)";
  for (const char* exe : {"/rigvane-forward.exe", "/rigvane-fake-game.exe"})
    if (::access((kWinBin + exe).c_str(), R_OK) != 0)
      return kWinBin + exe +
             " is not built (cmake --preset windows && cmake --build --preset windows; needs "
             "g++-mingw-w64-x86-64)";
  return "";
}

// Every Windows program of these tests in one wine prefix under the build
// folder, so they share one wineserver and see each other's mappings.
class Wine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    why_ = Missing();
    if (!why_.empty()) return;
    ::setenv("WINEPREFIX", RIGVANE_WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    // The prefix's first start takes seconds; the tests' clocks start after.
    Process warm({kWine, kWinBin + "/rigvane-forward.exe", "--version"},
                 std::string(RIGVANE_WINE_PREFIX) + ".warm.log");
    if (warm.Wait(seconds(120)) != 0) why_ = "wine cannot start rigvane-forward.exe --version";
  }
  static void TearDownTestSuite() {
    if (!kWine.empty() && Missing().empty()) {
      // Only this prefix's server: the programs these tests started.
      Process kill({kWine.substr(0, kWine.rfind('/')) + "/wineserver", "-k"}, "/dev/null");
      kill.Wait(seconds(10));
    }
  }
  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << "SKIPPED wine tests: " << why_;
  }
  static Process Forwarder(int port, const std::string& log) {
    return Process(
        {kWine, kWinBin + "/rigvane-forward.exe", "--to", "127.0.0.1:" + std::to_string(port)},
        log);
  }
  static Process FakeGame(const std::string& game, const std::string& log,
                          const std::string& scale = "1") {
    return Process({kWine, kWinBin + "/rigvane-fake-game.exe", game, scale}, log);
  }
  static std::string Log(const std::string& name) {
    return std::string(RIGVANE_WINE_PREFIX) + "." + name + ".log";
  }
  static inline std::string why_;
};

struct Got {
  VehicleSample s;
  uint32_t stamp;
  bool neutral;
};

Got Decode(const std::string& d) {
  std::array<uint8_t, telemetry::kDatagram68Size> b{};
  EXPECT_EQ(d.size(), b.size());
  std::copy_n(d.begin(), std::min(d.size(), b.size()), b.begin());
  const auto g = telemetry::DecodeDatagram68(b);
  EXPECT_EQ(g.gameId, telemetry::kGameIdVehicleFrame);
  Got r{telemetry::FromDatagram68(g), g.timestampMs, false};
  r.neutral = r.s.lateral == 0 && r.s.longitudinal == 0 && r.s.yawRate == 0 && r.s.velForward == 0;
  return r;
}

struct Case {
  const char* game;
  const char* display;
  bool clock;     // the game has one: the datagrams carry it
  bool holdSent;  // the "hold" phase is a menu or replay (neutral), not a half-written update
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.game;
}

class WineGame : public Wine, public testing::WithParamInterface<Case> {};

TEST_P(WineGame, TheForwarderFindsTheGameAndSendsItsMotion) {
  const Case c = GetParam();
  const int port = FreePort();
  UdpPeer station("127.0.0.1", port);
  ASSERT_TRUE(station.Ok());
  Process fwd = Forwarder(port, Log(std::string("forward-") + c.game));
  ASSERT_TRUE(
      WaitFor([&] { return fwd.Output().find("ready to=") != std::string::npos; }, seconds(30)))
      << fwd.Output();
  Process game = FakeGame(c.game, Log(std::string("game-") + c.game));

  std::vector<Got> got;
  const auto end = std::chrono::steady_clock::now() + seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    auto [d, from] = station.ReceiveFrom(milliseconds(200));
    if (!d.empty()) got.push_back(Decode(d));
    if (d.empty() && game.Output().find("done") != std::string::npos) break;
  }
  EXPECT_EQ(game.Wait(seconds(5)), 0) << game.Output();
  ASSERT_TRUE(WaitFor([&] { return fwd.Output().find("lost ") != std::string::npos; }, seconds(5)))
      << fwd.Output();
  fwd.Signal(SIGTERM);
  fwd.Wait(seconds(5));
  const std::string out = fwd.Output();
  EXPECT_NE(out.find(std::string("following ") + c.display), std::string::npos) << out;

  // Left corner braking, then the neutral seat, then right corner speeding up.
  int left = 0, right = 0, neutral = 0, phase = 0;
  double lastSpeed = 0, lastHeading = 0;
  uint32_t lastStamp = 0;
  for (const Got& g : got) {
    ASSERT_LT(std::fabs(g.s.lateral), 20) << "a half-written update was sent";
    if (g.neutral) {
      if (phase == 0 && left > 0) phase = 1;
      ++neutral;
      EXPECT_NEAR(g.s.heading, lastHeading, 1e-6) << "the neutral seat keeps the last heading";
      EXPECT_EQ(g.s.pitch, 0.0);
      EXPECT_EQ(g.s.roll, 0.0);
      continue;
    }
    // Every moment once: the game's counter is in the speed.
    EXPECT_GT(g.s.velForward, lastSpeed) << "a moment sent twice or out of order";
    lastSpeed = g.s.velForward;
    lastHeading = g.s.heading;
    if (c.clock) {
      EXPECT_GT(g.stamp, lastStamp) << "the game's own clock";
      lastStamp = g.stamp;
    }
    if (phase == 0) {
      ++left;
      EXPECT_NEAR(g.s.lateral, -8.0, 1e-4);
      EXPECT_NEAR(g.s.longitudinal, -6.0, 1e-4);
      EXPECT_NEAR(g.s.yawRate, 0.6, 1e-4);
      EXPECT_NEAR(g.s.roll, 0.03, 1e-4);
    } else {
      phase = 2;
      ++right;
      EXPECT_NEAR(g.s.lateral, 5.0, 1e-4);
      EXPECT_NEAR(g.s.longitudinal, 3.0, 1e-4);
      EXPECT_NEAR(g.s.yawRate, -0.4, 1e-4);
    }
  }
  // The game writes about 60-100 moments a second (wine's sleeps): well
  // over a second of each corner after the forwarder found the game.
  EXPECT_GT(left, 50) << out;
  EXPECT_GT(right, 50) << out;
  // The pause (and the menu) at ten a second.
  EXPECT_GE(neutral, c.holdSent ? 15 : 7) << out;
  EXPECT_LE(neutral, c.holdSent ? 25 : 25) << out;
}

INSTANTIATE_TEST_SUITE_P(Forward, WineGame,
                         testing::Values(Case{"iracing", "iRacing", true, true},
                                         Case{"ac", "Assetto Corsa / Assetto Corsa Competizione",
                                              false, true},
                                         Case{"r3e", "RaceRoom Racing Experience", true, true},
                                         Case{"rf2", "rFactor 2 / Le Mans Ultimate", true, false},
                                         Case{"lmu", "Le Mans Ultimate", true, true}),
                         [](const auto& p) { return std::string(p.param.game); });

// Samples of the simulated controller while something drives the seat:
// the rotation axis' position and the left-minus-right strut height.
struct Seat {
  double t;
  long long rotation;
  long tilt;
};

std::vector<Seat> Watch(int adminPort, std::chrono::steady_clock::time_point from, double forS) {
  std::vector<Seat> out;
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    if (t > forS) break;
    auto s = SimState(adminPort);
    out.push_back({t, std::strtoll(s["posW"].c_str(), nullptr, 10),
                   std::strtol(s["heightX"].c_str(), nullptr, 10) -
                       std::strtol(s["heightY"].c_str(), nullptr, 10)});
    std::this_thread::sleep_for(milliseconds(100));
  }
  return out;
}

// How far the rotation turned and the mean tilt between t0 and t1.
std::pair<long long, double> Between(const std::vector<Seat>& w, double t0, double t1) {
  long long first = 0, last = 0;
  bool have = false;
  double tilt = 0;
  int n = 0;
  for (const Seat& s : w) {
    if (s.t < t0 || s.t > t1) continue;
    if (!have) first = s.rotation, have = true;
    last = s.rotation;
    tilt += static_cast<double>(s.tilt);
    ++n;
  }
  return {last - first, n ? tilt / n : 0};
}

std::string Show(const std::vector<Seat>& w) {
  std::string s;
  for (const Seat& x : w)
    s += std::to_string(x.t).substr(0, 4) + ": rot " + std::to_string(x.rotation) + " tilt " +
         std::to_string(x.tilt) + "\n";
  return s;
}

// RaceRoom on the game PC, the forwarder under wine, the station following
// on the simulated controller: the seat turns and leans in a forwarded left
// corner as it does for the station's own left-turn drive, and the other
// way in a right corner.
TEST_F(Wine, AStationFollowsTheForwardedGameTheRightWayRound) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  // The station's own left turn first, for the direction of each axis.
  Process turn({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(rig.gamePort),
                "--scenario", "turn", "--rate", "60"},
               rig.dir + "/turn.log");
  ASSERT_TRUE(rig.FollowAfterButton()) << rig.station.Output();
  const auto reference = Watch(rig.adminPort, std::chrono::steady_clock::now(), 4);
  turn.Signal(SIGTERM);
  turn.Wait(seconds(5));

  Process fwd = Forwarder(rig.gamePort, rig.dir + "/forward.log");
  ASSERT_TRUE(
      WaitFor([&] { return fwd.Output().find("ready to=") != std::string::npos; }, seconds(30)))
      << fwd.Output();
  // Each phase three times as long: left 7.5 s, pause 3 s, menu 3 s, right
  // 4.5 s.
  Process game = FakeGame("r3e", rig.dir + "/game.log", "3");
  ASSERT_TRUE(
      WaitFor([&] { return game.Output().find("ready") != std::string::npos; }, seconds(30)));
  const auto seat = Watch(rig.adminPort, std::chrono::steady_clock::now(), 17.5);
  EXPECT_EQ(rig.Read("lblState"), "MS_REACT") << rig.station.Output();
  game.Wait(seconds(10));
  fwd.Signal(SIGTERM);
  fwd.Wait(seconds(5));
  EXPECT_NE(fwd.Output().find("following RaceRoom"), std::string::npos) << fwd.Output();

  const auto [refTurn, refTilt] = Between(reference, 1, 4);
  const auto [leftTurn, leftTilt] = Between(seat, 2.5, 7.5);
  const auto [rightTurn, rightTilt] = Between(seat, 15, 17.5);
  const std::string trace = "reference:\n" + Show(reference) + "forwarded:\n" + Show(seat) +
                            "forwarder:\n" + fwd.Output() + "game:\n" + game.Output();
  ASSERT_GT(std::llabs(refTurn), 500) << trace;
  EXPECT_GT(static_cast<double>(leftTurn) * static_cast<double>(refTurn), 0)
      << "the left corner turns the seat as the station's own left turn\n"
      << trace;
  EXPECT_LT(static_cast<double>(rightTurn) * static_cast<double>(refTurn), 0)
      << "the right corner turns it the other way\n"
      << trace;
  EXPECT_GT(std::llabs(leftTurn), 500) << trace;
  // Leaning: the left corner's tilt on the reference's side of the right
  // corner's.
  EXPECT_GT((leftTilt - rightTilt) * refTilt, 0) << trace;
}

}  // namespace
}  // namespace rv::e2e
