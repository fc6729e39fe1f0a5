// Attacks on the remote-control port, each on the real station over the
// simulator: clicks on windows that are not open, many busy clients and
// one newcomer, and a summary read of a station with thousands of presets.
// Where the machine is at stake the simulated controller's state judges.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The controller's drive: motors and brakes as the simulator has them.
std::map<std::string, std::string> Drive(int adminPort) {
  const auto s = SimState(adminPort);
  std::map<std::string, std::string> out;
  for (const char* k :
       {"motorX", "motorY", "motorZ", "motorW", "brake1", "brake2", "brake3", "brake4"}) {
    const auto it = s.find(k);
    out[k] = it == s.end() ? "?" : it->second;
  }
  return out;
}

// A motor on or a strut's brake released: the seat has started.
bool Started(const std::map<std::string, std::string>& d) {
  for (const char* k : {"motorX", "motorY", "motorZ", "motorW"}) {
    if (d.at(k) != "0") return true;
  }
  for (const char* k : {"brake1", "brake2", "brake3"}) {
    if (d.at(k) != "applied") return true;
  }
  return false;
}

std::string Text(const std::map<std::string, std::string>& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + v + " ";
  return out;
}

// Buttons that end the program or unlock the console, on windows that are
// not open, must not act while the seat follows a game.
TEST(RemoteAttack, ButtonsOfClosedWindowsNeitherQuitNorStopAFollowingSeat) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  Process game = rig.LapGame();
  ASSERT_TRUE(rig.FollowAfterButton()) << rig.station.Output();
  const auto before = Drive(rig.adminPort);
  ASSERT_EQ(before.at("motorX"), "1") << Text(before);
  ASSERT_EQ(before.at("brake1"), "released") << Text(before);

  for (const char* request : {"zerosetexit", "zeroset", "frmAmpFault.cmdExit",
                              "frmEncoderFault.cmdExit", "frmAxisFault.cmdExit"}) {
    rig.Write(std::string(request) + "=");
  }
  EXPECT_TRUE(rig.StationLogged(
      "Remote control: zerosetexit (frmZeroSet.cmdZeroExit) not clicked: frmZeroSet is not open.",
      seconds(3)))
      << rig.station.Output();
  EXPECT_TRUE(rig.StationLogged(
      "Remote control: frmAmpFault.cmdExit not clicked: frmAmpFault is not open.", seconds(1)));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_TRUE(rig.station.Running());
  EXPECT_EQ(Text(Drive(rig.adminPort)), Text(before));
  EXPECT_EQ(rig.Read("lblState"), "MS_REACT");
  game.Signal(SIGTERM);
  game.Wait(seconds(3));
}

// "zeroset" used to unlock the main window whatever locked it: a RUN that
// came behind it during a write started the seat inside the write's
// hold-off. Both are refused now, the console stays locked until the
// hold-off is over, and then the same RUN starts the seat.
TEST(RemoteAttack, ZeroSetDoesNotUnlockTheConsoleDuringAWrite) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  ASSERT_FALSE(Started(Drive(rig.adminPort))) << Text(Drive(rig.adminPort));

  const int burns = rig.CountLogged("Code burn done.");
  rig.Write("cmdBurn=");
  // Sent while the write runs: they wait in the socket and are read in the
  // first cycles of the hold-off, as a client's queued clicks would be.
  const std::string attack = "zeroset=;cmdAutoReact=;";
  for (int i = 0; i < 5; ++i) {
    RemoteRequest(rig.remotePort, attack, 0, milliseconds(0));
    std::this_thread::sleep_for(milliseconds(100));
  }
  auto burnt = [&] { return rig.CountLogged("Code burn done.") > burns; };
  ASSERT_FALSE(burnt()) << "the write ended before the clicks were sent";
  ASSERT_TRUE(WaitFor(burnt, seconds(30))) << rig.station.Output();
  RemoteRequest(rig.remotePort, attack, 0, milliseconds(0));

  // Until the hold-off is over (Write usable again), and a while after it,
  // the drive stays at rest.
  bool moved = false;
  const bool over = WaitFor(
      [&] {
        moved = moved || Started(Drive(rig.adminPort));
        return rig.Read("cmdBurn") == "1";
      },
      seconds(20));
  for (int i = 0; i < 10 && !moved; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    moved = Started(Drive(rig.adminPort));
  }
  EXPECT_FALSE(moved) << Text(Drive(rig.adminPort)) << rig.station.Output();
  ASSERT_TRUE(over) << rig.station.Output();
  EXPECT_TRUE(rig.StationLogged(
      "Remote control: zeroset (frmZeroSet.cmdZeroContinue) not clicked: frmZeroSet is not open.",
      seconds(1)))
      << rig.station.Output();
  EXPECT_TRUE(rig.StationLogged(
      "Remote control: frmMain.cmdAutoReact not clicked: frmMain is disabled.", seconds(1)));
  EXPECT_TRUE(rig.station.Running());

  // The same RUN once the console takes it: the lock above was what held.
  ASSERT_EQ(rig.ConfirmParked(), "") << rig.station.Output();
  rig.Write("cmdAutoReact=");
  EXPECT_TRUE(WaitFor([&] { return Drive(rig.adminPort).at("motorX") == "1"; }, seconds(15)))
      << Text(Drive(rig.adminPort)) << rig.station.Output();
}

// Seventy clients each send a datagram of reads every 100 ms, keeping the
// queue busy; a newcomer's reads are all answered, each within a cycle or
// two (the bound leaves room for a loaded machine, not for a dropped read).
TEST(RemoteAttack, ANewcomerIsAnsweredAmongSeventyBusyClients) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  constexpr int kClients = 70;
  std::vector<std::unique_ptr<UdpPeer>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<UdpPeer>("127.0.0.1"));
    ASSERT_TRUE(clients.back()->Ok());
  }
  std::string reads;
  for (int i = 0; i < 8; ++i) reads += "lblState;";
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread busy([&] {
    auto next = steady_clock::now();
    while (!stop) {
      for (auto& c : clients) c->SendTo(rig.remotePort, reads);
      sent += kClients;
      next += milliseconds(100);
      std::this_thread::sleep_until(next);
    }
  });
  std::this_thread::sleep_for(seconds(1));

  UdpPeer newcomer("127.0.0.3");
  ASSERT_TRUE(newcomer.Ok());
  int answered = 0;
  double worst = 0;
  std::vector<double> waits;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = steady_clock::now();
    newcomer.SendTo(rig.remotePort, "txtGalilPort;");
    const auto got = newcomer.Receive(1, seconds(2));
    const double ms = std::chrono::duration<double, std::milli>(steady_clock::now() - t0).count();
    if (!got.empty() && got[0].rfind("txtGalilPort=", 0) == 0) {
      ++answered;
      waits.push_back(ms);
      worst = std::max(worst, ms);
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  stop = true;
  busy.join();
  std::sort(waits.begin(), waits.end());
  std::printf(
      "busy clients: %d datagrams; newcomer: %d of 20 answered, median %.1f ms, worst %.1f ms\n",
      sent.load(), answered, waits.empty() ? -1.0 : waits[waits.size() / 2], worst);
  EXPECT_EQ(answered, 20) << rig.station.Output();
  EXPECT_LT(worst, 500.0);
  EXPECT_TRUE(rig.station.Running());
}

// The summary of a station with 3500 presets: one datagram, bounded, the
// first presets in order and the count of those left out.
TEST(RemoteAttack, SummaryOfAStationWithThousandsOfPresetsIsOneDatagram) {
  Rig rig;
  constexpr int kPresets = 3500;
  {
    std::ofstream ini(rig.dir + "/Presets.ini");
    ini << "[Main]\r\nfVersion=2\r\npNum=" << kPresets << "\r\n";
    for (int i = 1; i <= kPresets; ++i) ini << "pName" << i << "=Track day " << i << "\r\n";
  }
  rig.StartSim();
  rig.StartStation();
  ASSERT_TRUE(WaitFor([&] { return rig.Read("lblState") != ""; }, seconds(15)))
      << rig.station.Output();

  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(rig.remotePort));
  const std::string ask = "summary;";
  std::string reply;
  bool truncated = false;
  for (int attempt = 0; attempt < 5 && reply.empty(); ++attempt) {
    ::sendto(fd, ask.data(), ask.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) continue;
    std::vector<char> buf(65536);
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC);
    truncated = n > static_cast<ssize_t>(buf.size());
    if (n > 0) reply.assign(buf.data(), std::min(static_cast<size_t>(n), buf.size()));
  }
  ::close(fd);
  ASSERT_FALSE(reply.empty()) << "summary unanswered\n" << rig.station.Output();
  EXPECT_FALSE(truncated);
  EXPECT_EQ(reply.rfind("summary=1;", 0), 0u) << reply.substr(0, 80);
  // What a venue reads whole.
  EXPECT_LE(reply.size(), 8192u);

  auto pair = [&](const std::string& name) {
    const size_t at = reply.find(";" + name + "=");
    if (at == std::string::npos) return std::string("?");
    const size_t from = at + name.size() + 2;
    return reply.substr(from, reply.find(';', from) - from);
  };
  const std::string presets = pair("presets");
  std::vector<std::string> listed;
  for (size_t at = 0; !presets.empty();) {
    const size_t bar = presets.find('|', at);
    listed.push_back(presets.substr(at, bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  const int cut = std::atoi(pair("presetsCut").c_str());
  std::printf("summary: %zu bytes, %zu presets listed, %d left out\n", reply.size(), listed.size(),
              cut);
  EXPECT_GT(cut, 0);
  EXPECT_EQ(static_cast<int>(listed.size()) + cut, kPresets);
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(listed[i], "Track day " + std::to_string(i + 1)) << i;
  }
}

}  // namespace
}  // namespace rv::e2e
