// A game that speaks Forza "Data Out", a bridge in front of the station, the
// station on the simulated controller: the platform follows the game.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The port the bridge names on its ready line.
int BridgePort(Process& bridge) {
  int port = 0;
  WaitFor(
      [&] {
        const std::string out = bridge.Output();
        const size_t at = out.find("listen=127.0.0.1:");
        return at != std::string::npos && out.find('\n', at) != std::string::npos &&
               std::sscanf(out.c_str() + at, "listen=127.0.0.1:%d", &port) == 1;
      },
      seconds(10));
  return port;
}

TEST(Bridge, AForzaGameThroughTheBridgeMovesThePlatform) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  Process bridge({Bin("rigvane-bridge"), "--from", "forza", "--listen", "127.0.0.1:0", "--to",
                  "127.0.0.1:" + std::to_string(rig.gamePort)},
                 rig.dir + "/bridge.log");
  const int port = BridgePort(bridge);
  ASSERT_GT(port, 0) << bridge.Output();
  // Forza sends at 60 Hz.
  Process game({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(port), "--scenario",
                "lap", "--loop", "--rate", "60", "--format", "forza-sled"},
               rig.dir + "/game.log");

  // Seat button: the whole automatic run up to following the game.
  PressSeatButton(rig.adminPort);
  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblState") == "MS_REACT"; }, seconds(40)))
      << rig.station.Output();
  // The bridge sends vehicle-frame accelerations under game ID 31337.
  EXPECT_EQ(rig.Read("lblGName"), "rFactor/Unknown");

  std::set<std::string> targets;
  for (int i = 0; i < 16; ++i) {
    std::this_thread::sleep_for(milliseconds(250));
    const std::string lc = rig.Read("lblLC");
    targets.insert(lc);
    auto s = SimState(rig.adminPort);
    const double commanded = std::strtod(lc.c_str(), nullptr);
    // The simulated strut tracks the stream within the following-error
    // bound; the display lags the stream by up to 50 ms.
    EXPECT_NEAR(-std::strtod(s["posX"].c_str(), nullptr), commanded, 6000) << "sample " << i;
  }
  EXPECT_GE(targets.size(), 5u) << "the strut targets follow the game";

  bridge.Signal(SIGUSR1);
  ASSERT_TRUE(
      WaitFor([&] { return bridge.Output().find("forwarded") != std::string::npos; }, seconds(5)));
  game.Signal(SIGTERM);
  game.Wait(seconds(3));
  bridge.Signal(SIGTERM);
  EXPECT_EQ(bridge.Wait(seconds(5)), 0);
  const std::string out = bridge.Output();
  // Nothing the game sent was lost or refused.
  EXPECT_NE(out.find("dropped 0 (size 0"), std::string::npos) << out;
  EXPECT_NE(out.find("send errors 0"), std::string::npos) << out;
}

}  // namespace
}  // namespace rv::e2e
