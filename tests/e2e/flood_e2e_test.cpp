// A permitted remote client that floods the remote-control port must not
// take the control cycle away from the machine: the heartbeat keeps its
// pace, an emergency stop brings the struts to rest as quickly as without
// the flood, and so does a stop that another remote client sends.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The longest time between two heartbeats ("SB5" on UDP) the simulator
// received within [from, to], in ms; -1 when fewer than two arrived.
double LongestHeartbeatGap(const std::string& trace, int64_t from, int64_t to, int* count) {
  std::ifstream in(trace);
  std::string line;
  int64_t last = -1;
  double longest = -1;
  *count = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    long long t = 0;
    std::string channel, text;
    if (!(f >> t >> channel >> text) || channel != "udp" || text != "SB5") continue;
    if (t < from || t > to) continue;
    ++*count;
    if (last >= 0) longest = std::max(longest, static_cast<double>(t - last) / 1000.0);
    last = t;
  }
  return longest;
}

// 1024-byte datagrams of ";" at 400 per second from 127.0.0.1 until End():
// each is 1024 reads of an empty name, so 400 k requests a second.
class Flood {
 public:
  explicit Flood(int port) : flooder_("127.0.0.1") {
    if (!flooder_.Ok()) return;
    thread_ = std::thread([this, port] {
      const std::string junk(1024, ';');
      auto next = steady_clock::now();
      while (!stop_) {
        flooder_.SendTo(port, junk);
        ++sent_;
        next += std::chrono::microseconds(2500);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~Flood() { End(); }
  bool Ok() const { return flooder_.Ok(); }
  int End() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return sent_;
  }

 private:
  UdpPeer flooder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// The number of datagrams the station said it dropped, over all its lines
// "Remote control: N datagrams dropped (queue full)."; -1 without one.
long DropsLogged(const std::string& output) {
  const std::string head = "Remote control: ", tail = " dropped (queue full).";
  long total = -1;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(head);
    if (at == std::string::npos || line.find(tail, at) == std::string::npos) continue;
    total = std::max(total, 0L) + std::strtol(line.c_str() + at + head.size(), nullptr, 10);
  }
  return total;
}

TEST(RemoteFlood, HeartbeatKeepsItsPaceAndAnEmergencyStopComesToRest) {
  Rig rig;
  const std::string trace = rig.dir + "/trace.txt";
  ASSERT_EQ(rig.StartWithServoCode({"--trace", trace}), "") << rig.station.Output();
  Process game = rig.LapGame();
  ASSERT_TRUE(rig.FollowAfterButton()) << rig.station.Output();

  Flood flood(rig.remotePort);
  ASSERT_TRUE(flood.Ok());
  const auto floodStart = steady_clock::now();
  std::this_thread::sleep_for(seconds(3));

  const auto pressed = steady_clock::now();
  ASSERT_EQ(Admin(rig.adminPort, "estop on").back(), "ok");
  const bool rested = WaitFor([&] { return StrutsAtRest(rig.adminPort); }, seconds(20));
  const double toRest =
      std::chrono::duration<double, std::milli>(steady_clock::now() - pressed).count();
  const int sent = flood.End();
  game.Signal(SIGTERM);
  game.Wait(seconds(3));

  std::this_thread::sleep_for(milliseconds(200));  // the trace is flushed every 50 ms
  int heartbeats = 0;
  const double gap = LongestHeartbeatGap(trace, Micros(floodStart), Micros(pressed), &heartbeats);
  std::printf(
      "flood: %d datagrams; %d heartbeats in %.1f s, longest gap %.1f ms; "
      "e-stop to rest %.0f ms\n",
      sent, heartbeats, std::chrono::duration<double>(pressed - floodStart).count(), gap, toRest);

  ASSERT_TRUE(rested) << "the struts did not come to rest\n" << rig.station.Output();
  // A heartbeat every 11 cycles is about 100 ms; a cycle held in the remote
  // poll shows as a gap of seconds. The bounds leave room for a loaded
  // machine, not for a starved cycle.
  EXPECT_GE(heartbeats, 10);
  EXPECT_LT(gap, 1000.0);
  EXPECT_LT(toRest, 2000.0);
  EXPECT_TRUE(rig.StationLogged("E-Stop triggered.", seconds(1)));
  // Once the flood ends, the backlog drains and the console answers again.
  EXPECT_TRUE(WaitFor([&] { return rig.Read("lblState") == "MS_LOCK"; }, seconds(10)));
}

TEST(RemoteFlood, AnotherClientsStopActsWithinACycleAndTheDropsAreLogged) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  Process game = rig.LapGame();
  ASSERT_TRUE(rig.FollowAfterButton()) << rig.station.Output();
  ASSERT_FALSE(StrutsAtRest(rig.adminPort));

  Flood flood(rig.remotePort);
  ASSERT_TRUE(flood.Ok());
  UdpPeer client("127.0.0.2");
  ASSERT_TRUE(client.Ok());
  // Long enough for the flood to fill its share of the queue many times.
  std::this_thread::sleep_for(seconds(3));

  const auto sentAt = steady_clock::now();
  client.SendTo(rig.remotePort, "cmdEmergencyManualKill=;");
  const bool rested = WaitFor([&] { return StrutsAtRest(rig.adminPort); }, seconds(10));
  const double toRest =
      std::chrono::duration<double, std::milli>(steady_clock::now() - sentAt).count();
  // A third client's read still gets its turn while the flood goes on.
  const std::string state = rig.Read("lblState");
  const int sent = flood.End();
  game.Signal(SIGTERM);
  game.Wait(seconds(3));
  std::printf("flood: %d datagrams; remote stop to rest %.0f ms; %ld dropped as logged\n", sent,
              toRest, DropsLogged(rig.station.Output()));

  ASSERT_TRUE(rested) << "the struts did not come to rest\n" << rig.station.Output();
  // One cycle is 9 ms; the bound leaves room for a loaded machine and the
  // simulator's own reporting, not for a stop that waits behind the flood.
  EXPECT_LT(toRest, 1000.0);
  EXPECT_TRUE(rig.StationLogged("Emergency stop latched: motors off, brakes on.", seconds(1)));
  EXPECT_NE(state, "");
  EXPECT_TRUE(WaitFor([&] { return DropsLogged(rig.station.Output()) > 0; }, seconds(3)))
      << rig.station.Output();
}

}  // namespace
}  // namespace rv::e2e
