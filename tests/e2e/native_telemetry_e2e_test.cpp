// A game's native telemetry read by the station itself, with no second
// program: Forza's "Data Out" straight to a source on the Connection page,
// and the seat follows it on the simulated controller.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "unit/telemetry_fixtures.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// "RUN  |  STOP" pressed until the machine leaves MS_IDLE (a press can land
// while the console still holds its input), then the lift to MS_REACT.
bool Follow(Rig& rig) {
  return WaitFor(
             [&] {
               rig.Write("cmdAutoReact=");
               return WaitFor([&] { return rig.Read("lblState") != "MS_IDLE"; }, milliseconds(500));
             },
             seconds(10)) &&
         WaitFor([&] { return rig.Read("lblState") == "MS_REACT"; }, seconds(40));
}

TEST(NativeTelemetry, AForzaGameStraightToTheStationMovesThePlatform) {
  Rig rig;
  const int forzaPort = FreePort();
  rig.extraConfig = "[Telemetry]\r\nSource1=forza," + std::to_string(forzaPort) + ",,1\r\n";
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  EXPECT_TRUE(rig.StationLogged("Telemetry source 1: listening for Forza Motorsport on port " +
                                    std::to_string(forzaPort) + ".",
                                seconds(1)));
  Process game({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(forzaPort), "--scenario",
                "lap", "--loop", "--format", "forza-sled"},
               rig.dir + "/game.log");
  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblGName") == "Forza Motorsport"; }, seconds(10)))
      << rig.Read("lblGName") << game.Output();
  ASSERT_TRUE(Follow(rig)) << rig.Read("lblState") << rig.station.Output();
  // Following: the struts move with the lap.
  const auto height = [&] {
    return std::strtol(SimState(rig.adminPort)["heightX"].c_str(), nullptr, 10);
  };
  long lowest = height(), highest = lowest;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    const long h = height();
    lowest = std::min(lowest, h);
    highest = std::max(highest, h);
  }
  EXPECT_GT(highest - lowest, 200) << "the left strut stood still for three seconds";
  game.Signal(SIGTERM);
  game.Wait(seconds(5));
}

// Assetto Corsa sends only to whoever asked: a small game in this test
// answers the station's handshake and subscription as the game does, drives
// a circle, and hears the station unsubscribe on its way out.
TEST(NativeTelemetry, TheStationAsksAssettoCorsaAndTheSeatTurnsWithTheCar) {
  namespace tt = rv::telemetry::test;
  Rig rig;
  const int listenPort = FreePort();
  const int gamePort = FreePort();
  UdpPeer game("127.0.0.1", gamePort);
  ASSERT_TRUE(game.Ok());
  rig.extraConfig = "[Telemetry]\r\nSource1=ac," + std::to_string(listenPort) +
                    ",127.0.0.1:" + std::to_string(gamePort) + ",1\r\n";
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();

  auto op = [](char code) { return std::string{1, 0, 0, 0, 1, 0, 0, 0, code, 0, 0, 0}; };
  auto bytes = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  // The handshake, from the source's own port, and again until answered.
  auto [hello, from] = game.ReceiveFrom(seconds(5));
  ASSERT_EQ(hello, op(0)) << rig.station.Output();
  EXPECT_EQ(from, listenPort);
  game.SendTo(from, bytes(tt::AcHandshakeReply()));
  std::string said;
  do {
    said = game.ReceiveFrom(seconds(5)).first;
  } while (said == op(0));
  ASSERT_EQ(said, op(1)) << "no subscription after the handshake";

  // The car laps a 60 m circle at 60 updates a second.
  std::atomic<bool> driving{true};
  std::thread car([&] {
    double turned = 0;
    while (driving) {
      game.SendTo(listenPort, bytes(tt::AcPacket(tt::AcOnCircle(turned, 60))));
      turned += tt::kSpeed / 60 / 60;
      std::this_thread::sleep_for(milliseconds(16));
    }
  });
  struct Stop {
    std::atomic<bool>& driving;
    std::thread& car;
    ~Stop() {
      driving = false;
      car.join();
    }
  } stop{driving, car};

  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblGName") == "Assetto Corsa"; }, seconds(10)))
      << rig.Read("lblGName");
  ASSERT_TRUE(Follow(rig)) << rig.Read("lblState") << rig.station.Output();
  // Following: the rotation axis turns with the car.
  const auto rotation = [&] {
    return std::strtoll(SimState(rig.adminPort)["posW"].c_str(), nullptr, 10);
  };
  const long long before = rotation();
  std::this_thread::sleep_for(seconds(3));
  const long long after = rotation();
  EXPECT_GT(std::llabs(after - before), 1000) << "the rotation stood still for three seconds";

  // Leaving, the station unsubscribes.
  rig.station.Signal(SIGTERM);
  bool unsubscribed = false;
  for (auto got = game.ReceiveFrom(seconds(5)); !got.first.empty() && !unsubscribed;
       got = game.ReceiveFrom(seconds(5)))
    unsubscribed = got.first == op(3);
  EXPECT_TRUE(unsubscribed);
}

}  // namespace
}  // namespace rv::e2e
