// What the controller actually did, on the real simulator with the
// station's own servo code: link losses the controller's watchdog acted on,
// short presses of the stop, and a second station on the same controller.
// Judged by the simulator's own state (motors, brakes, heights).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kWatchdogEnded =
    "Controller watchdog stopped the machine: no heartbeat from this station reached it; active "
    "control ended, start again when ready.";

long Int(const std::map<std::string, std::string>& s, const std::string& key) {
  auto it = s.find(key);
  return it == s.end() ? -1 : std::strtol(it->second.c_str(), nullptr, 10);
}

bool Powered(int adminPort) {
  auto s = SimState(adminPort);
  return Int(s, "motorX") == 1 && Int(s, "motorY") == 1 && Int(s, "motorZ") == 1 &&
         s["brake1"] == "released";
}

// A station on the simulator, its servo code written, following a game.
struct FollowingRig {
  Rig rig;
  Process game;
  std::string error;
  FollowingRig() {
    error = rig.StartWithServoCode();
    if (!error.empty()) return;
    game = rig.LapGame();
    if (!WaitFor(
            [&] {
              rig.Write("cmdAutoReact=");
              return WaitFor([&] { return rig.Read("chkActive") == "1"; }, milliseconds(500));
            },
            seconds(10))) {
      error = "RUN refused";
      return;
    }
    if (!WaitFor([&] { return rig.Read("lblState") == "MS_REACT"; }, seconds(40))) {
      error = "not following";
    }
  }
  ~FollowingRig() { game.Signal(SIGTERM); }
};

TEST(ControllerWordE2E, LinkLossesTheWatchdogActedOnEndActiveControlOthersChangeNothing) {
  struct Loss {
    const char* name;
    int downMs, upMs, times;
  };
  for (const Loss& l :
       {Loss{"short", 150, 0, 1}, Loss{"long", 1500, 0, 1}, Loss{"flaps", 600, 400, 8}}) {
    SCOPED_TRACE(l.name);
    FollowingRig f;
    ASSERT_EQ(f.error, "");
    const long before = Int(SimState(f.rig.adminPort), "WDN");
    for (int i = 0; i < l.times; ++i) {
      Admin(f.rig.adminPort, "link down");
      std::this_thread::sleep_for(milliseconds(l.downMs));
      Admin(f.rig.adminPort, "link up");
      std::this_thread::sleep_for(milliseconds(l.upMs));
    }
    std::this_thread::sleep_for(seconds(2));
    const bool acted = Int(SimState(f.rig.adminPort), "WDN") > before;
    if (acted) {
      EXPECT_TRUE(f.rig.StationLogged(kWatchdogEnded, seconds(3)));
      EXPECT_TRUE(WaitFor([&] { return StrutsAtRest(f.rig.adminPort); }, seconds(3)));
      // It stays at rest: nothing starts it again but the operator.
      const auto held = SimState(f.rig.adminPort);
      std::this_thread::sleep_for(seconds(3));
      const auto later = SimState(f.rig.adminPort);
      EXPECT_TRUE(StrutsAtRest(f.rig.adminPort));
      for (const char* h : {"heightX", "heightY", "heightZ"}) {
        EXPECT_LE(std::labs(Int(later, h) - Int(held, h)), 50) << h;
      }
      EXPECT_EQ(f.rig.Read("chkActive"), "0");
    } else {
      EXPECT_EQ(f.rig.CountLogged(kWatchdogEnded), 0);
      EXPECT_EQ(f.rig.Read("lblState"), "MS_REACT");
      EXPECT_TRUE(Powered(f.rig.adminPort));
    }
    // The long loss always outlasts the watchdog; the short one never does.
    if (std::string(l.name) == "long") {
      EXPECT_TRUE(acted);
    }
    if (std::string(l.name) == "short") {
      EXPECT_FALSE(acted);
    }
  }
}

TEST(ControllerWordE2E, ShortStopPressesAreNeverLost) {
  FollowingRig f;
  ASSERT_EQ(f.error, "");
  Rig& rig = f.rig;
  // One press of 3 ms while following stops the seat at the controller.
  Admin(rig.adminPort, "estop on");
  std::this_thread::sleep_for(milliseconds(3));
  Admin(rig.adminPort, "estop off");
  EXPECT_TRUE(WaitFor([&] { return StrutsAtRest(rig.adminPort); }, seconds(2)));
  EXPECT_TRUE(rig.StationLogged("Emergency stop latched: motors off, brakes on.", seconds(1)));
  // Then presses of 3 and 10 ms at rest: each one latches again.
  for (const int ms : {3, 10}) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::to_string(ms) + " ms press " + std::to_string(i));
      ASSERT_TRUE(WaitFor(
          [&] {
            rig.Write("cmdResetStop=");
            return WaitFor([&] { return rig.Read("cmdResetStop") == "0"; }, milliseconds(300));
          },
          seconds(5)));
      const int latched = rig.CountLogged("Emergency stop pressed (counted by the controller).");
      std::this_thread::sleep_for(milliseconds(37 * i % 20 + 100));
      Admin(rig.adminPort, "estop on");
      std::this_thread::sleep_for(milliseconds(ms));
      Admin(rig.adminPort, "estop off");
      EXPECT_TRUE(WaitFor(
          [&] {
            return rig.CountLogged("Emergency stop pressed (counted by the controller).") > latched;
          },
          seconds(2)));
      EXPECT_TRUE(StrutsAtRest(rig.adminPort));
    }
  }
}

TEST(ControllerWordE2E, ASecondStationOnTheSameControllerSendsNothingThatMovesPowersOrBrakes) {
  FollowingRig a;
  ASSERT_EQ(a.error, "");
  // The second station: its own folder and ports, the first one's controller.
  Rig b;
  b.simPort = a.rig.simPort;
  b.adminPort = a.rig.adminPort;
  b.StartStation();
  EXPECT_TRUE(
      b.StationLogged("Controller in use by another station (127.0.0.1): this station "
                      "sends it nothing that moves, powers or brakes.",
                      seconds(10)));
  // The first station's ride goes on: motors on, brakes released.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(Powered(a.rig.adminPort)) << i;
    std::this_thread::sleep_for(milliseconds(500));
  }
  EXPECT_EQ(a.rig.Read("lblState"), "MS_REACT");
  EXPECT_EQ(b.Read("lblState"), "MS_LOCK");
  // Its RUN does nothing.
  b.Write("cmdAutoReact=");
  std::this_thread::sleep_for(seconds(2));
  EXPECT_EQ(b.Read("lblState"), "MS_LOCK");
  EXPECT_TRUE(Powered(a.rig.adminPort));
  EXPECT_EQ(a.rig.Read("lblState"), "MS_REACT");

  // The first station dies: its claim goes stale, the second takes the
  // controller over and puts the seat to rest.
  a.rig.station.Signal(SIGKILL);
  a.rig.station.Wait(seconds(3));
  EXPECT_TRUE(b.StationLogged("Controller claimed by this station.", seconds(10)));
  EXPECT_TRUE(WaitFor([&] { return StrutsAtRest(a.rig.adminPort); }, seconds(10)));
  // b's destructor must not stop the first rig's simulator twice.
  b.sim = Process();
}

}  // namespace
}  // namespace rv::e2e
