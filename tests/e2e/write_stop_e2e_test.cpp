// A stop does not wait for "Write": a remote stop sent while the servo code
// is being written reaches the controller within a cycle or two, after the
// end of the download when one is open, and the write ends failed with
// nothing powering the machine. Judged by the simulator's own trace of the
// command lines it received and by its state.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

struct TraceLine {
  int64_t us;
  std::string channel, text;
};

// The simulator's trace from `from` on (its time stamps are the same
// monotonic clock as steady_clock here).
std::vector<TraceLine> TraceFrom(const std::string& path, int64_t from) {
  std::vector<TraceLine> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    TraceLine t;
    long long us = 0;
    if (!(f >> us >> t.channel)) continue;
    t.us = us;
    std::getline(f, t.text);
    if (!t.text.empty() && t.text.front() == ' ') t.text.erase(0, 1);
    if (t.us >= from) out.push_back(t);
  }
  return out;
}

// Index of the first line after `start` with this text (and channel when
// given), or -1.
int Find(const std::vector<TraceLine>& t, const std::string& text, size_t start = 0,
         const std::string& channel = "") {
  for (size_t i = start; i < t.size(); ++i) {
    if (t[i].text == text && (channel.empty() || t[i].channel == channel)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST(WriteStopE2E, ARemoteStopDuringAWriteReachesTheControllerAtOnce) {
  struct Case {
    const char* name;
    milliseconds after;  // from the click
    bool inDownload;
  };
  const Case cases[] = {
      {"half a second in, before the download", milliseconds(500), false},
      {"two seconds in, in the download", milliseconds(2000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The same file a kept run (RIGVANE_KEEP_E2E) asks the simulator for.
    const std::string trace = rig.dir + "/sim.trace";
    ASSERT_EQ(rig.StartWithServoCode({"--trace", trace}), "") << rig.station.Output();
    // Output 7 is the power output.
    auto powerOn = [&rig] { return (std::stoi(SimState(rig.adminPort)["outputs"]) & 64) != 0; };
    ASSERT_TRUE(powerOn());

    const auto clicked = steady_clock::now();
    rig.Write("cmdBurn=");
    std::this_thread::sleep_until(clicked + c.after);
    const auto stopSent = steady_clock::now();
    rig.Write("cmdEmergencyManualKill=");

    ASSERT_TRUE(rig.StationLogged(
        "Servo code not written: the emergency stop ended the write; the controller runs no "
        "servo code until it is written again.",
        seconds(5)))
        << rig.station.Output();
    // The controller's records stay away: the station says so as for any
    // controller without its servo code.
    EXPECT_TRUE(WaitFor([&] { return rig.Read("lblGCActive") == "Servo Code Off"; }, seconds(10)))
        << rig.station.Output();
    std::this_thread::sleep_for(seconds(2));  // anything of the write would have come by now

    const std::vector<TraceLine> t = TraceFrom(trace, Micros(clicked));
    const int hx = Find(t, "HX", 0, "tcp");
    ASSERT_GE(hx, 0);
    const int dl = Find(t, "DL", static_cast<size_t>(hx), "tcp");
    // The stop's first command on the download's own channel.
    const int cb7 = Find(t, "CB7", static_cast<size_t>(hx), "tcp");
    ASSERT_GE(cb7, 0);
    const double latencyMs =
        static_cast<double>(t[static_cast<size_t>(cb7)].us - Micros(stopSent)) / 1000.0;
    std::printf(
        "[ measured ] %s: stop sent %.0f ms after the click, at the controller %.1f ms "
        "later\n",
        c.name, static_cast<double>(Micros(stopSent) - Micros(clicked)) / 1000.0, latencyMs);
    // A cycle is 9 ms; the write's pauses last 1000 ms and more.
    EXPECT_LT(latencyMs, 60.0);
    if (c.inDownload) {
      ASSERT_GE(dl, 0);
      ASSERT_LT(dl, cb7);
      // The download is closed before the stop: the line before it on TCP
      // is the end of the download.
      int prev = cb7 - 1;
      while (prev > dl && t[static_cast<size_t>(prev)].channel != "tcp") --prev;
      EXPECT_EQ(t[static_cast<size_t>(prev)].text, "\\x5C");  // the trace escapes the backslash
    } else {
      EXPECT_LT(dl, 0) << "the download began after the stop";
    }
    for (const char* cmd : {"TL*=0", "MO", "CB1;CB2;CB3;CB4"}) {
      EXPECT_GE(Find(t, cmd, static_cast<size_t>(cb7)), cb7) << cmd;
    }
    // Nothing of the write follows the stop, and nothing powers the machine.
    for (const char* cmd : {"BP", "BV", "XQ#OUTDAT,1", "SB7", "SB1", "SB2", "SB3", "SH"}) {
      EXPECT_LT(Find(t, cmd, static_cast<size_t>(cb7)), 0) << cmd;
    }
    EXPECT_FALSE(powerOn());
    auto s = SimState(rig.adminPort);
    for (const char* b : {"brake1", "brake2", "brake3", "brake4"}) EXPECT_EQ(s[b], "applied") << b;
    for (const char* m : {"motorX", "motorY", "motorZ", "motorW"}) EXPECT_EQ(s[m], "0") << m;
    EXPECT_EQ(s["threads"], "");
    EXPECT_EQ(rig.Read("lblState"), "MS_LOCK");
  }
}

}  // namespace
}  // namespace rv::e2e
