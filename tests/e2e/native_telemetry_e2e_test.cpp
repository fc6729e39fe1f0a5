// A game's native telemetry read by the station itself, with no second
// program: Forza's "Data Out" straight to a source on the Connection page,
// and the seat follows it on the simulated controller.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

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
  ASSERT_TRUE(WaitFor(
      [&] {
        rig.Write("cmdAutoReact=");
        return WaitFor([&] { return rig.Read("lblState") != "MS_IDLE"; }, milliseconds(500));
      },
      seconds(10)));
  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblState") == "MS_REACT"; }, seconds(40)))
      << rig.station.Output();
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

}  // namespace
}  // namespace rv::e2e
