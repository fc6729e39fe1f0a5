// The strut zero across what ends a station or a controller underneath it:
// a zero reset cut off by the station's exit, and a controller that boots
// with the seat lifted. Judged by the simulator's own heights, motors,
// brakes and zero mark.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

long Int(const std::map<std::string, std::string>& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? -99999999 : std::strtol(it->second.c_str(), nullptr, 10);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Motors off and brakes on for the three struts, and none of them moving
// (two looks 200 ms apart).
std::string StrutsStill(int adminPort) {
  auto a = SimState(adminPort);
  std::this_thread::sleep_for(milliseconds(200));
  auto b = SimState(adminPort);
  std::string bad;
  for (const char* m : {"motorX", "motorY", "motorZ"}) {
    if (b[m] != "0") bad += std::string(m) + " on; ";
  }
  for (const char* k : {"brake1", "brake2", "brake3"}) {
    if (b[k] != "applied") bad += std::string(k) + " released; ";
  }
  for (const char* h : {"heightX", "heightY", "heightZ"}) {
    if (std::labs(Int(a, h) - Int(b, h)) > 30) bad += std::string(h) + " moving; ";
  }
  return bad;
}

// RUN, the parked confirmation and RUN again, as a remote operator would
// try them; then the seat must stand where it stood.
void ExpectNoStartMovesTheSeat(Rig& rig, const std::string& parkedRefusal) {
  const auto before = SimState(rig.adminPort);
  rig.Write("cmdAutoReact=");
  std::this_thread::sleep_for(seconds(2));
  rig.Write("cmdZeroParked=");
  EXPECT_TRUE(WaitFor([&] { return rig.station.Output().find(parkedRefusal) != std::string::npos; },
                      seconds(5)))
      << rig.station.Output();
  rig.Write("cmdAutoReact=");
  rig.Write("chkActive=1");
  std::this_thread::sleep_for(seconds(3));
  EXPECT_GE(rig.CountLogged("Zero unknown: run Reset Zero Position or confirm the seat is parked "
                            "before starting."),
            1)
      << rig.station.Output();
  const auto after = SimState(rig.adminPort);
  for (const char* h : {"heightX", "heightY", "heightZ"}) {
    EXPECT_LE(std::labs(Int(after, h) - Int(before, h)), 300) << h;
  }
  EXPECT_EQ(StrutsStill(rig.adminPort), "");
  EXPECT_EQ(Int(after, "ZC"), 0);
  EXPECT_NE(rig.Read("lblState"), "MS_UNHOME");
}

TEST(ZeroE2E, AZeroResetCutOffByTheExitLeavesTheZeroUnknownAndTheSeatStill) {
  struct Case {
    const char* name;
    int signal;
  };
  for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGKILL", SIGKILL}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Near the top, so the up move is short and the down move comes soon.
    ASSERT_EQ(rig.StartWithServoCode({"--start-height", "160000"}), "") << rig.station.Output();
    ASSERT_TRUE(WaitFor(
        [&] {
          rig.Write("cmdOverride=");
          return WaitFor([&] { return rig.Read("cmdZero") == "1"; }, milliseconds(500));
        },
        seconds(10)))
        << rig.station.Output();
    rig.Write("cmdZero=");
    ASSERT_TRUE(rig.StationLogged("Starting down move.", seconds(30))) << rig.station.Output();
    std::this_thread::sleep_for(milliseconds(1500));
    // The down move runs in a frame that counts from the top.
    EXPECT_EQ(Int(SimState(rig.adminPort), "ZC"), 0);

    const auto signalled = SteadyClock::now();
    rig.station.Signal(c.signal);
    const int status = rig.station.Wait(seconds(10));
    const auto tookMs =
        std::chrono::duration_cast<milliseconds>(SteadyClock::now() - signalled).count();
    if (c.signal == SIGTERM) {
      // Out within about a second, the struts stopped where they were.
      EXPECT_EQ(status, 0);
      EXPECT_LT(tookMs, 1200);
      EXPECT_EQ(StrutsStill(rig.adminPort), "");
      EXPECT_EQ(rig.CountLogged("Zero reset cut off by the station's exit: strut zero unknown."), 1)
          << rig.station.Output();
      EXPECT_EQ(rig.CountLogged("Zero reset not completed; previous zero restored."), 0);
    } else {
      // The controller's watchdog stops the axes once the heartbeat ends.
      EXPECT_TRUE(WaitFor(
          [&] {
            auto a = SimState(rig.adminPort);
            std::this_thread::sleep_for(milliseconds(200));
            auto b = SimState(rig.adminPort);
            return std::labs(Int(a, "heightY") - Int(b, "heightY")) <= 30;
          },
          seconds(5)));
    }
    // Unknown on the disk and in the controller, the seat possibly anywhere.
    EXPECT_NE(FileText(rig.dir + "/zero-unknown.txt"), "");
    EXPECT_EQ(FileText(rig.dir + "/seat-heights.txt").rfind("moved\n", 0), 0u)
        << FileText(rig.dir + "/seat-heights.txt");
    EXPECT_EQ(Int(SimState(rig.adminPort), "ZC"), 0);

    // A new station on the same folder starts nothing.
    rig.StartStation();
    ASSERT_TRUE(rig.StationLogged("Connected with servo code.", seconds(20)))
        << rig.station.Output();
    // At rest first: a killed station may have left the motors on, which
    // the new one switches off (and locks for) before anything else.
    ASSERT_TRUE(WaitFor(
        [&] { return rig.Read("lblState") == "MS_IDLE" && StrutsStill(rig.adminPort).empty(); },
        seconds(15)))
        << rig.station.Output();
    EXPECT_GE(rig.CountLogged("Zero unknown since an earlier run: run Reset Zero Position"), 1);
    std::this_thread::sleep_for(milliseconds(500));
    ExpectNoStartMovesTheSeat(rig,
                              "Seat Is Parked refused: a zero reset was cut off: the seat may "
                              "stand anywhere in its travel. Run Reset Zero Position.");
  }
}

TEST(ZeroE2E, AControllerBootedUnderALiftedSeatIsNotTakenAsParked) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        rig.Write("cmdAutoReact=");
        return WaitFor([&] { return rig.Read("lblState") != "MS_IDLE"; }, seconds(2));
      },
      seconds(10)))
      << rig.station.Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        auto s = SimState(rig.adminPort);
        return rig.Read("lblState") == "MS_REACT" && Int(s, "heightY") > 80000;
      },
      seconds(40)))
      << rig.station.Output();
  std::this_thread::sleep_for(milliseconds(500));
  // The controller reboots where the seat stands: its encoders now count
  // from the ready height.
  const int connected = rig.CountLogged("Got TCP connection.");
  Admin(rig.adminPort, "power-cycle 100");
  ASSERT_TRUE(rig.StationLogged(
      "No zero mark in the controller (restarted, or never confirmed): strut zero unknown.",
      seconds(10)))
      << rig.station.Output();
  // The boot drops the TCP link too; the station takes it up again.
  ASSERT_TRUE(
      WaitFor([&] { return rig.CountLogged("Got TCP connection.") > connected; }, seconds(20)))
      << rig.station.Output();
  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblState") == "MS_IDLE"; }, seconds(15)))
      << rig.station.Output();
  std::this_thread::sleep_for(seconds(1));
  EXPECT_GT(Int(SimState(rig.adminPort), "heightY"), 80000);
  ExpectNoStartMovesTheSeat(rig, "Seat Is Parked refused: the seat was last seen lifted (Left ");
}

}  // namespace
}  // namespace rv::e2e
