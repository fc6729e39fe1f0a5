// A controller that restarts while no station runs: the next station must
// learn it from the controller itself. With the seat lifted and the
// encoders counting from where they stood at the boot, a RUN would drive
// the struts to the top of their travel; judged by the simulator's heights.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

long Height(int adminPort, const char* axis) {
  return std::strtol(SimState(adminPort)[std::string("height") + axis].c_str(), nullptr, 10);
}

long MaxHeight(int adminPort) {
  return std::max({Height(adminPort, "X"), Height(adminPort, "Y"), Height(adminPort, "Z")});
}

TEST(RestartE2E, AControllerThatBootedWhileNoStationRanIsNotTakenAsParked) {
  for (const bool rebooted : {true, false}) {
    SCOPED_TRACE(rebooted ? "rebooted while the station was down" : "kept running");
    Rig rig;
    ASSERT_EQ(rig.StartWithServoCode({"--start-height", "85000"}), "") << rig.station.Output();
    rig.station.Signal(SIGTERM);
    ASSERT_EQ(rig.station.Wait(seconds(10)), 0);
    if (rebooted) Admin(rig.adminPort, "power-cycle 100");
    rig.StartStation();
    ASSERT_TRUE(rig.StationLogged("Connected with servo code.", seconds(20)))
        << rig.station.Output();
    ASSERT_TRUE(WaitFor([&] { return rig.Read("lblState") == "MS_IDLE"; }, seconds(10)));
    std::this_thread::sleep_for(milliseconds(500));
    const long before = MaxHeight(rig.adminPort);
    rig.Write("cmdAutoReact=");
    if (rebooted) {
      std::this_thread::sleep_for(seconds(2));
      rig.Write("chkActive=1");
      std::this_thread::sleep_for(seconds(3));
      EXPECT_EQ(rig.Read("cmdZeroParked"), "1");
      EXPECT_GE(rig.CountLogged("Zero unknown: run Reset Zero Position or confirm the seat is "
                                "parked before starting."),
                1)
          << rig.station.Output();
      const auto s = SimState(rig.adminPort);
      EXPECT_EQ(s.at("motorX"), "0");
      EXPECT_EQ(s.at("brake1"), "applied");
      EXPECT_LE(std::labs(MaxHeight(rig.adminPort) - before), 300);
    } else {
      // The zero mark survived: the station trusts the zero and the seat
      // goes to its ready position, not to the top of the struts.
      EXPECT_EQ(rig.Read("cmdZeroParked"), "0");
      long highest = before;
      WaitFor(
          [&] {
            highest = std::max(highest, MaxHeight(rig.adminPort));
            return rig.Read("lblState") == "MS_REACT";
          },
          seconds(40));
      EXPECT_EQ(rig.Read("lblState"), "MS_REACT") << rig.station.Output();
      EXPECT_LT(highest, 100000);
    }
  }
}

}  // namespace
}  // namespace rv::e2e
