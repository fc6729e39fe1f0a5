#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HeadlessStation, StartsWithoutAControllerAndExitsCleanlyOnSigterm) {
  Rig rig;  // nothing listens on the simulator's port
  rig.StartStation();
  ASSERT_TRUE(rig.StationLogged("Form init.", std::chrono::seconds(10))) << rig.station.Output();
  EXPECT_GT(rig.CountLogged("Vars init."), 0);
  // Logged by the socket start just after "Form init.": wait for it too.
  EXPECT_TRUE(rig.StationLogged("Galil connection init.", std::chrono::seconds(10)));
  rig.station.Signal(SIGTERM);
  EXPECT_EQ(rig.station.Wait(std::chrono::seconds(10)), 0);
  const std::string ini = Slurp(rig.dir + "/ZK2Control.ini");
  EXPECT_NE(ini.find("cDebug=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("GPort=" + std::to_string(rig.simPort)), std::string::npos) << ini;
  EXPECT_GT(rig.CountLogged("Wrote preset / config file."), 0);
}

// Its output into a pipe nobody reads (a pager left open, a log reader
// that hung): the writes wait, the station does not. It goes on answering
// the console and writing its program to the controller, which a station
// stuck in a write could not (nor keep the controller's heartbeat).
TEST(HeadlessStation, OutputNobodyReadsDoesNotHoldUpTheStation) {
  Rig rig;
  const std::string fifo = rig.dir + "/out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened and not read until the end; the smallest pipe there is.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  rig.stationOutput = fifo;
  rig.StartSim();
  rig.StartStation();
  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblGActiveT") == "TCP Connected"; },
                      std::chrono::seconds(15)));
  // Each write logs the whole program (2.3 KB): by the second write the
  // pipe is full.
  for (int write = 0; write < 3; ++write) {
    ASSERT_TRUE(WaitFor([&] { return rig.Read("cmdBurn") == "1"; }, std::chrono::seconds(20)))
        << "write " << write;
    // Clicked until taken: a window still locked after a restart refuses it.
    ASSERT_TRUE(WaitFor(
        [&] {
          rig.Write("cmdBurn=");
          return WaitFor([&] { return rig.Read("cmdBurn") == "0"; }, std::chrono::seconds(1));
        },
        std::chrono::seconds(20)))
        << "write " << write;
  }
  EXPECT_TRUE(
      WaitFor([&] { return rig.Read("lblState") == "MS_IDLE" && rig.Read("cmdBurn") == "1"; },
              std::chrono::seconds(30)));
  const auto sim = SimState(rig.adminPort);
  EXPECT_GT(std::atoi(sim.count("program_lines") ? sim.at("program_lines").c_str() : "0"), 0)
      << "no program written";
  // It still stops at once when told to, and what waited for the reader
  // comes out whole once it reads again.
  rig.station.Signal(SIGTERM);
  std::string out;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Up to the end of the output: the station and its children closed it.
  for (ssize_t n = -1; n != 0 && std::chrono::steady_clock::now() < until;) {
    n = ::read(reader, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(reader);
  EXPECT_EQ(rig.station.Wait(std::chrono::seconds(10)), 0);
  for (const char* line : {"Servo code written.", "Connected with servo code."}) {
    EXPECT_NE(out.find(line), std::string::npos)
        << line << "\n"
        << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
  }
}

TEST(HeadlessStation, SecondInstanceOnTheSameFolderEndsAtOnceAndTouchesNothing) {
  Rig rig;
  rig.StartStation();
  ASSERT_TRUE(rig.StationLogged("Form init.", std::chrono::seconds(10)));
  const auto before = std::filesystem::last_write_time(rig.dir + "/ZK2Control.ini");
  Process second({Bin("rigvane"), "--headless", "--data-dir", rig.dir}, rig.dir + "/second.log");
  EXPECT_EQ(second.Wait(std::chrono::seconds(10)), 1);
  EXPECT_EQ(second.Output(), "Rigvane is already running.\n");
  EXPECT_EQ(std::filesystem::last_write_time(rig.dir + "/ZK2Control.ini"), before);
  EXPECT_TRUE(rig.station.Running());
}

TEST(Programs, StationAndSimulatorAnswerVersionAndHelp) {
  std::string tmpl = std::filesystem::temp_directory_path() / "rigvane-version-XXXXXX";
  const std::string folder = ::mkdtemp(tmpl.data());
  const std::string version = std::to_string(RIGVANE_VERSION_MAJOR) + "." +
                              std::to_string(RIGVANE_VERSION_MINOR) + "." +
                              std::to_string(RIGVANE_VERSION_PATCH);
  for (const std::string name : {"rigvane", "rigvane-sim"}) {
    Process v({Bin(name), "--version"}, folder + "/version.log");
    EXPECT_EQ(v.Wait(std::chrono::seconds(10)), 0) << name;
    EXPECT_EQ(v.Output(), name + " " + version + "\n");
    Process h({Bin(name), "--help"}, folder + "/help.log");
    EXPECT_EQ(h.Wait(std::chrono::seconds(10)), 0) << name;
    EXPECT_EQ(h.Output().rfind("Usage: " + name + " ", 0), 0u) << h.Output();
  }
  std::filesystem::remove_all(folder);
}

TEST(WindowedStation, SecondInstanceTouchesNeitherTheRunningSeatNorTheFiles) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  rig.Write("chkActive=1");
  auto powered = [&] {
    auto s = SimState(rig.adminPort);
    return s["motorX"] == "1" && s["motorY"] == "1" && s["motorZ"] == "1" &&
           s["brake1"] == "released";
  };
  ASSERT_TRUE(WaitFor(powered, std::chrono::seconds(10))) << rig.station.Output();
  const auto before = std::filesystem::last_write_time(rig.dir + "/ZK2Control.ini");
  // A window of its own (offscreen), on the same folder.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Process second({Bin("rigvane"), "--data-dir", rig.dir}, rig.dir + "/second.log");
  ::unsetenv("QT_QPA_PLATFORM");
  EXPECT_TRUE(WaitFor(
      [&] { return second.Output().find("Rigvane is already running.") != std::string::npos; },
      std::chrono::seconds(10)));
  // While it shows its message, the first station's seat runs on.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(powered());
  EXPECT_EQ(rig.Read("chkActive"), "1");
  second.Signal(SIGTERM);
  second.Wait(std::chrono::seconds(5));
  EXPECT_TRUE(powered());
  EXPECT_EQ(std::filesystem::last_write_time(rig.dir + "/ZK2Control.ini"), before);
}

}  // namespace
}  // namespace rv::e2e
