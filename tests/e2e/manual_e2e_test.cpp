// The emergency stop and the strut zero reset, operated through the remote
// protocol against the simulated controller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

long Int(const std::map<std::string, std::string>& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? -1 : std::strtol(it->second.c_str(), nullptr, 10);
}

constexpr long kPowerOutput = 64;  // output 7

// A simulator with the servo code burnt and a station resting in MS_IDLE.
class ManualE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rig_.StartWithServoCode(), "") << rig_.station.Output(); }
  bool State(const std::string& s, seconds timeout) {
    return WaitFor([&] { return rig_.Read("lblState") == s; }, timeout);
  }
  std::map<std::string, std::string> Sim() { return SimState(rig_.adminPort); }
  Rig rig_;
};

TEST_F(ManualE2E, EmergencyKillCutsPowerAndMotors) {
  rig_.Write("chkActive=1");
  ASSERT_TRUE(State("MS_HOME", seconds(10))) << rig_.station.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        auto s = Sim();
        return (Int(s, "outputs") & kPowerOutput) != 0 && Int(s, "motorX") == 1 &&
               Int(s, "motorY") == 1 && Int(s, "motorZ") == 1;
      },
      seconds(10)))
      << rig_.station.Output();
  const int idleBefore = rig_.CountLogged("Changing state MS_IDLE");

  rig_.Write("cmdEmergencyManualKill=");
  EXPECT_TRUE(WaitFor(
      [&] {
        auto s = Sim();
        return (Int(s, "outputs") & kPowerOutput) == 0 && Int(s, "motorX") == 0 &&
               Int(s, "motorY") == 0 && Int(s, "motorZ") == 0 && Int(s, "motorW") == 0;
      },
      seconds(3)))
      << rig_.station.Output();
  ASSERT_TRUE(State("MS_IDLE", seconds(3)));
  EXPECT_GT(rig_.CountLogged("Changing state MS_IDLE"), idleBefore);
  // Latched, shown as such; the override lamp stays off outside manual mode.
  EXPECT_EQ(rig_.Read("lblStopLatch"), "STOP LATCHED");
  EXPECT_EQ(rig_.Read("lblOverride"), "3");
  EXPECT_EQ(rig_.Read("cmdOverride"), "0");
  // Nothing powers the machine up again behind the operator's back.
  std::this_thread::sleep_for(seconds(1));
  auto s = Sim();
  EXPECT_EQ(Int(s, "outputs") & kPowerOutput, 0);
  EXPECT_EQ(Int(s, "motorX"), 0);
  EXPECT_EQ(rig_.Read("lblState"), "MS_IDLE");
}

TEST_F(ManualE2E, OverrideThenZeroResetFindsTopAndBottom) {
  rig_.Write("cmdOverride=");
  ASSERT_TRUE(State("MS_MANUAL", seconds(5))) << rig_.station.Output();
  // The log reaches the station's output on a thread of its own, possibly
  // after the state a remote read returns: wait for it.
  EXPECT_TRUE(rig_.StationLogged("Entering manual.", seconds(5))) << rig_.station.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        auto s = Sim();
        return Int(s, "ZM") == 1 && s["brake1"] == "released" && s["brake2"] == "released" &&
               s["brake3"] == "released" && Int(s, "motorX") == 1;
      },
      seconds(3)))
      << rig_.station.Output();
  ASSERT_TRUE(WaitFor([&] { return rig_.Read("cmdZero") == "1"; }, seconds(3)));

  rig_.Write("cmdZero=");
  ASSERT_TRUE(rig_.StationLogged("Starting up move.", seconds(5))) << rig_.station.Output();
  EXPECT_TRUE(WaitFor([&] { return rig_.Read("cmdZero") == "1"; }, seconds(3)));
  ASSERT_TRUE(rig_.StationLogged("Exited up move.", seconds(45))) << rig_.station.Output();
  ASSERT_TRUE(rig_.StationLogged("Resetting servo system...", seconds(60)))
      << rig_.station.Output();
  ASSERT_TRUE(rig_.StationLogged("Brake On from Manual Exit", seconds(5)));
  ASSERT_TRUE(State("MS_IDLE", seconds(5)));

  // Each top switch opened; each strut came to rest on its bottom stop with
  // a following error under the reset's limit, so its move ended when the
  // profile reached the target below the stop.
  for (const char* l : {"L", "B", "R"}) {
    EXPECT_EQ(rig_.CountLogged(std::string("Hit ") + l + " limit top."), 1) << l;
    EXPECT_EQ(rig_.CountLogged(std::string("Hit ") + l + " limit bottom."), 1) << l;
  }
  EXPECT_EQ(rig_.CountLogged("All reverse limits trig."), 1);
  EXPECT_EQ(rig_.CountLogged("All forward limits trig."), 1);
  EXPECT_EQ(rig_.CountLogged("Exiting PauseMotion timeout."), 0);
  EXPECT_EQ(rig_.CountLogged("Aborted Zero Motion."), 0);
  EXPECT_EQ(rig_.Read("cmdOverride"), "1");
  EXPECT_EQ(rig_.Read("cmdZero"), "0");
  auto s = Sim();
  EXPECT_EQ(Int(s, "ZM"), 0);
  for (const char* b : {"brake1", "brake2", "brake3", "brake4"}) EXPECT_EQ(s[b], "applied") << b;
  // A whole run whose zero a record showed is trusted again: the
  // controller carries the mark, and no confirmation is asked for.
  EXPECT_TRUE(WaitFor([&] { return Int(Sim(), "ZC") == 1; }, seconds(3))) << rig_.station.Output();
  EXPECT_EQ(rig_.Read("cmdZeroParked"), "0");
  EXPECT_EQ(rig_.CountLogged("Strut zero set by a complete zero reset."), 1);
  s = Sim();
  // The new zero sits 330 counts above the bottom stops.
  for (const char* a : {"X", "Y", "Z"}) {
    EXPECT_NEAR(static_cast<double>(Int(s, std::string("height") + a)), 330, 150) << a;
    EXPECT_NEAR(static_cast<double>(Int(s, std::string("pos") + a)), 0, 150) << a;
  }
}

}  // namespace
}  // namespace rv::e2e
