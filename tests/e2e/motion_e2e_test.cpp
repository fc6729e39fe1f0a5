// The station driving the simulated platform from a game, as an operator
// (through the remote protocol) and a seated driver (the seat button) would.
#include <gtest/gtest.h>
#include <signal.h>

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

double Num(const std::map<std::string, std::string>& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? 0 : std::strtod(it->second.c_str(), nullptr);
}

// A simulator with the servo code burnt, a station resting in MS_IDLE and
// a game driving laps.
class Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.stationArgs = {"--stats"};
    ASSERT_EQ(rig_.StartWithServoCode(), "") << rig_.station.Output();
    game_ = Process({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(rig_.gamePort),
                     "--scenario", "lap", "--loop"},
                    rig_.dir + "/game.log");
  }
  void TearDown() override {
    game_.Signal(SIGTERM);
    game_.Wait(seconds(3));
  }
  bool State(const std::string& s, seconds timeout) {
    return WaitFor([&] { return rig_.Read("lblState") == s; }, timeout);
  }
  Rig rig_;
  Process game_;
};

TEST_F(Platform, OperatorRunsTheMachineThroughEveryStateAndTheStrutsFollow) {
  rig_.Write("chkActive=1");
  ASSERT_TRUE(State("MS_HOME", seconds(10))) << rig_.station.Output();
  EXPECT_GT(rig_.CountLogged("Activate: Servos on."), 0);
  EXPECT_GT(rig_.CountLogged("Activate: PT & states."), 0);

  rig_.Write("chkHome=0");
  ASSERT_TRUE(State("MS_UNHOME", seconds(5)));
  ASSERT_TRUE(State("MS_READY", seconds(30))) << rig_.station.Output();
  EXPECT_GT(rig_.CountLogged("Auto Ready"), 0);
  // Lifted to the neutral length: 8.5 strut units.
  auto s = SimState(rig_.adminPort);
  EXPECT_NEAR(-Num(s, "posX"), 85000, 2500);
  EXPECT_NEAR(-Num(s, "posY"), 85000, 2500);
  EXPECT_NEAR(-Num(s, "posZ"), 85000, 2500);

  rig_.Write("chkReact=1");
  ASSERT_TRUE(State("MS_REACT", seconds(5)));
  EXPECT_TRUE(WaitFor([&] { return rig_.Read("lblGName") == "rFactor"; }, seconds(2)));
  // The lap moves the targets; the simulated struts track them.
  std::set<std::string> targets;
  int checked = 0;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(milliseconds(250));
    const std::string lc = rig_.Read("lblLC");
    targets.insert(lc);
    s = SimState(rig_.adminPort);
    const double commanded = std::strtod(lc.c_str(), nullptr);
    // The following error bound of the error limit (20000 counts) holds
    // with a wide margin; the display lags the stream by up to 50 ms.
    EXPECT_NEAR(-Num(s, "posX"), commanded, 6000) << "sample " << i;
    ++checked;
  }
  EXPECT_GE(targets.size(), 5u) << "the strut targets follow the game";
  EXPECT_EQ(checked, 20);
  // The cycle's own figures, as the debug window shows them: the samples
  // the cycle used had waited in the socket, and a cycle did some work.
  auto figure = [&](const std::string& name) {
    const std::string v = rig_.Read("frmDebug." + name);
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    return end != v.c_str() && *end == '\0' ? d : -1.0;
  };
  EXPECT_GT(figure("lblCycleCount"), 100);
  EXPECT_GT(figure("lblCyclePeriod"), 8.0);
  EXPECT_GT(figure("lblCycleWorkP99"), 0);
  EXPECT_GT(figure("lblGameAgeMax"), 0);
  EXPECT_GE(figure("lblGameAgeP99"), figure("lblGameAgeP50"));
  EXPECT_GE(figure("lblGameAgeP50"), 0);
  // Asked for, the headless station prints them every ten seconds.
  EXPECT_TRUE(WaitFor(
      [&] { return rig_.station.Output().find("cycle, last minute: ") != std::string::npos; },
      seconds(12)));

  rig_.Write("chkActive=0");
  ASSERT_TRUE(rig_.StationLogged("Motor Off from Deactivate", seconds(5)));
  EXPECT_GT(rig_.CountLogged("Brake On from Deactivate"), 0);
  // The controller has its brakes on and motors off a moment later.
  EXPECT_TRUE(WaitFor(
      [&] {
        auto st = SimState(rig_.adminPort);
        return st["brake1"] == "applied" && st["brake2"] == "applied" &&
               st["brake3"] == "applied" && Num(st, "motorX") == 0;
      },
      seconds(2)));
}

TEST_F(Platform, SeatButtonStartsAndStopsTheWholeAutomaticRun) {
  PressSeatButton(rig_.adminPort);
  ASSERT_TRUE(rig_.StationLogged("Button Pressed, Activating.", seconds(3)));
  ASSERT_TRUE(State("MS_UNHOME", seconds(10))) << rig_.station.Output();
  ASSERT_TRUE(State("MS_REACT", seconds(30))) << rig_.station.Output();
  EXPECT_GT(rig_.CountLogged("Auto React"), 0);

  PressSeatButton(rig_.adminPort);
  ASSERT_TRUE(rig_.StationLogged("Button Pressed, Deactivating.", seconds(3)));
  ASSERT_TRUE(rig_.StationLogged("Auto ReActivate", seconds(5))) << rig_.station.Output();
  // Re-activated, it lowers the platform to the load position.
  ASSERT_TRUE(State("MS_HOME", seconds(10)));
  EXPECT_EQ(rig_.CountLogged("Button Pressed, Activating."), 1);
}

TEST_F(Platform, AJammedStrutOpensTheEncoderFaultWindowAndLocksUntilContinue) {
  PressSeatButton(rig_.adminPort);
  ASSERT_TRUE(State("MS_REACT", seconds(40))) << rig_.station.Output();

  Admin(rig_.adminPort, "stall L on");
  ASSERT_TRUE(State("MS_LOCK", seconds(10))) << rig_.station.Output();
  EXPECT_GT(rig_.CountLogged("Safety: ActiveDisable Lock"), 0);
  EXPECT_EQ(rig_.Read("frmEncoderFault.lblStrut"), "Left Encoder");

  Admin(rig_.adminPort, "stall L off");
  rig_.Write("frmEncoderFault.cmdContinue=");
  ASSERT_TRUE(State("MS_IDLE", seconds(10))) << rig_.station.Output();
  EXPECT_EQ(rig_.Read("cmdAutoReact"), "1");
}

}  // namespace
}  // namespace rv::e2e
