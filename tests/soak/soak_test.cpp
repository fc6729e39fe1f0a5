// A day of a venue in virtual time: the station follows a game on the
// simulated controller (the simulator library, stepped millisecond by
// millisecond beside the station's timers), and once an hour the E-stop is
// pressed and the seat button starts the run again. Nothing may grow that
// should not, the 32-bit tick count wraps half-way through the day, and the
// control cycle must stay on its 9 ms grid throughout.
//
// RIGVANE_SOAK_HOURS sets the length of the day (default 24).
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "unit/sim_rig.h"

namespace rv::test {
namespace {

constexpr NetAddr kGame{0x0A000007u, 5000};
constexpr NetAddr kRemote{0x7F000001u, 40000};
constexpr double kHour = 3600.0 * 1000.0;

// The station on the simulated controller (SimRig), a game sending a
// sample every 10 ms, and a remote client.
class Venue : public SimRig {
 public:
  Venue() {
    sched.Add("game", 10, true,
              [this] { net.Queue(Sock::Game, GameSample(clock.NowMs()), kGame); });
  }

  std::string State() { return Main()["lblState"].Caption(); }
  void PressSeatButton() {
    ctl.SetInput(6, false);  // reads 1 while released
    Run(200);
    ctl.SetInput(6, true);
  }
  // A remote read, answered within the cycles that follow.
  std::string RemoteRead(const std::string& name) {
    const size_t from = net.sent.size();
    net.Queue(Sock::Remote, name + ";", kRemote);
    Run(30);
    for (size_t i = from; i < net.sent.size(); ++i) {
      if (net.sent[i].sock == Sock::Remote) return net.sent[i].bytes;
    }
    return "";
  }
  // What the controller has taken may go: a day of commands would
  // otherwise pile up in the capture.
  void ForgetDelivered() {
    net.sent.erase(net.sent.begin(), net.sent.begin() + static_cast<std::ptrdiff_t>(delivered));
    delivered = 0;
  }

 private:
  static std::string GameSample(double ms) {
    std::string d(68, '\0');
    const double t = ms / 1000.0;
    auto put = [&](size_t at, float v) {
      const uint32_t u = std::bit_cast<uint32_t>(v);
      for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<char>(u >> (8 * i));
    };
    put(16, static_cast<float>(std::fmod(t * 0.1, 6.283) - 3.14));  // heading
    put(20, static_cast<float>(0.05 * std::sin(t)));                // pitch
    put(24, static_cast<float>(0.03 * std::sin(t * 1.3)));          // roll
    put(28, static_cast<float>(4 * std::sin(t * 0.7)));             // accel x
    put(32, static_cast<float>(3 * std::cos(t * 0.5)));             // accel y
    put(40, 30.0f);                                                 // speed
    return d;
  }
};

// A field of /proc/self/status in kB (VmRSS, VmHWM), or -1 where there is none.
long StatusKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

int SoakHours() {
  const char* h = std::getenv("RIGVANE_SOAK_HOURS");
  const int n = h != nullptr ? std::atoi(h) : 24;
  return n > 0 ? n : 24;
}

TEST(Soak, ADayOfFollowingAGameWithAStopEveryHour) {
  const int hours = SoakHours();
  Venue v;
  Station& st = *v.st;
  // The 32-bit tick count wraps (49.7 days) half-way through the day.
  v.clock.SetTickBase((uint64_t{1} << 32) - static_cast<uint64_t>(hours * kHour / 2));

  // The station writes its servo code, then the seated driver starts the run.
  ASSERT_TRUE(v.Start());
  v.PressSeatButton();
  ASSERT_TRUE(v.RunUntil([&] { return v.State() == "MS_REACT"; }, 60000));

  const std::string& loopKey = st.vars.keyDoLoop;
  size_t logAfterFirstHour = 0, dataLogAfterFirstHour = 0;
  int stops = 0, lockLines = 0;
  // The harness keeps every status line; count the locks and let them go.
  auto drain = [&] {
    lockLines += v.CountLogged("Safety: ActiveDisable Lock");
    v.lines.clear();
    v.ForgetDelivered();
  };
  drain();
  lockLines = 0;
  const auto wallStart = std::chrono::steady_clock::now();
  std::printf("soak: %d virtual hours, MS_REACT reached, RSS %ld kB\n", hours, StatusKb("VmRSS"));
  std::fflush(stdout);
  for (int hour = 0; hour < hours; ++hour) {
    SCOPED_TRACE("hour " + std::to_string(hour));
    // Following the game, with the console polled and the preset saved as
    // a venue's control software would.
    const double stopAt = v.clock.NowMs() + kHour - 120000;
    const Scheduler::Stats before = v.sched.StatsOf(loopKey);
    const double from = v.clock.NowMs();
    while (v.clock.NowMs() < stopAt) {
      v.Run(60000);
      ASSERT_EQ(v.RemoteRead("lblState"), "lblState=MS_REACT;") << st.log.Log().substr(0, 2000);
      drain();
    }
    // While following, the cycle ran on its grid: a period of exactly 9 ms
    // each time, no deadline missed. (The stops' sequences wait inside the
    // cycle by design; those stretches are not measured.)
    const Scheduler::Stats& after = v.sched.StatsOf(loopKey);
    const uint64_t periods = after.periods - before.periods;
    const uint64_t missed = after.missed - before.missed;
    const double meanPeriod = (after.sumPeriod - before.sumPeriod) / static_cast<double>(periods);
    EXPECT_EQ(after.missed, before.missed);
    EXPECT_NEAR(static_cast<double>(periods), (v.clock.NowMs() - from) / 9.0, 1.0);
    EXPECT_DOUBLE_EQ((after.sumPeriod - before.sumPeriod) / static_cast<double>(periods), 9.0);
    EXPECT_EQ(st.Main()["lblGName"].Caption(), "rFactor");
    st.presets.SavePreset("Soak");

    // E-stop: the machine locks and rests; released, it waits in MS_IDLE
    // with the stop latched until the operator resets it and the seat
    // button starts it again.
    v.ctl.SetInput(5, true);
    ASSERT_TRUE(v.RunUntil([&] { return v.State() == "MS_LOCK"; }, 5000));
    ++stops;
    v.Run(2000);
    EXPECT_FALSE(v.ctl.Axis(0).motorOn);
    v.ctl.SetInput(5, false);
    ASSERT_TRUE(v.RunUntil([&] { return v.State() == "MS_IDLE"; }, 30000));
    ASSERT_TRUE(v.RunUntil([&] { return st.Main()["cmdResetStop"].Enabled(); }, 5000));
    st.Main()["cmdResetStop"].OperatorClick();
    ASSERT_TRUE(v.RunUntil([&] { return st.Main()["cmdAutoReact"].Enabled(); }, 30000));
    v.PressSeatButton();
    ASSERT_TRUE(v.RunUntil([&] { return v.State() == "MS_REACT"; }, 60000));
    if (hour == 0) {
      logAfterFirstHour = st.log.Log().size();
      dataLogAfterFirstHour = st.forms.frmDebug["txtDataLog"].Text().size();
    }
    // A line an hour, so whoever runs the day sees it move (ctest shows it
    // as it comes in verbose mode).
    const double wallS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf(
        "soak: hour %2d/%d  wall %6.0f s  RSS %ld kB  cycles %llu  missed %llu  mean period %.3f "
        "ms  "
        "stops %d  status log %zu B  data log %zu B\n",
        hour + 1, hours, wallS, StatusKb("VmRSS"), static_cast<unsigned long long>(periods),
        static_cast<unsigned long long>(missed), meanPeriod, stops, st.log.Log().size(),
        st.forms.frmDebug["txtDataLog"].Text().size());
    std::fflush(stdout);
  }
  const Scheduler::Stats& day = v.sched.StatsOf(loopKey);
  std::printf(
      "soak: day done  RSS %ld kB  peak RSS %ld kB  cycles %llu  missed %llu  period min %.3f max "
      "%.3f ms\n",
      StatusKb("VmRSS"), StatusKb("VmHWM"), static_cast<unsigned long long>(day.periods),
      static_cast<unsigned long long>(day.missed), day.minPeriod, day.maxPeriod);
  std::fflush(stdout);

  // Nothing grew past its bound or past where the first hour left it.
  EXPECT_LE(st.log.Log().size(), StatusLog::kMaxLog);
  EXPECT_LE(st.log.Log().size(), std::max(logAfterFirstHour, StatusLog::kMaxLog));
  EXPECT_LE(st.forms.frmDebug["txtDataLog"].Text().size(),
            std::max(dataLogAfterFirstHour, StatusLog::kMaxDataLog));
  EXPECT_EQ(st.Main()["cmbPresets"].Items(), std::vector<std::string>{"Soak"});
  EXPECT_FALSE(st.remote.RemoteWaiting());
  EXPECT_TRUE(v.ctl.TakeUnsolicited().empty());
  // Every lock was one of the stops: no link or age check tripped over the
  // wrap of the tick count.
  drain();
  EXPECT_EQ(stops, hours);
  EXPECT_EQ(lockLines, hours);
}

}  // namespace
}  // namespace rv::test
