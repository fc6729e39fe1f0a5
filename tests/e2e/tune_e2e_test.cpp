// The tuning's replay against the real station: a station on the
// simulator follows rigvane-game's lap with the flight recorder running,
// and the cueing replayed offline over the saved recording streams, cycle
// for cycle, the targets the station streamed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e_support.h"
#include "station/station.h"
#include "tune/tuning.h"

namespace rv::e2e {
namespace {

using std::chrono::seconds;

TEST(Tune, OfflineReplayOfARecordedLapStreamsTheStationsTargetsCycleForCycle) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  // Stronger cues than the default preset's, and slow filters, so the
  // targets move far and carry their history from cycle to cycle.
  const std::pair<const char*, int> settings[] = {
      {"scrOverall", 90}, {"scrSustained", 12}, {"scrInstant", 10}, {"scrChassis", 8},
      {"scrPFA", 6},      {"scrRFA", 4},        {"scrZFA", 2},      {"scrROTFA", 5}};
  for (const auto& [name, value] : settings) {
    rig.Write(std::string(name) + "=" + std::to_string(value));
    ASSERT_TRUE(WaitFor([&] { return rig.Read(name) == std::to_string(value); }, seconds(3)))
        << name;
  }
  Process game = rig.LapGame();
  ASSERT_TRUE(rig.FollowAfterButton()) << rig.station.Output();
  std::this_thread::sleep_for(seconds(25));
  rig.Write("cmdSaveRecording=");
  std::string saved;
  ASSERT_TRUE(WaitFor(
      [&] {
        saved = rig.Read("lblRecording");
        return saved.ends_with("_request.csv");
      },
      seconds(10)))
      << saved;
  std::ifstream in(rig.dir + "/" + saved, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const tune::Lap lap = tune::ReadStationRecording(text.str(), saved);

  tune::OfflineStation off(rig.dir);
  for (const auto& [name, value] : settings) ASSERT_TRUE(off.St().Main()[name].SetValue(value));
  off.SetKnobs(off.KnobValues());
  tune::Replay replay(off, lap);
  tune::Trace t;
  replay.Run(t);

  // Following for most of the 25 s (a lap's start and the rise to it aside).
  ASSERT_GT(t.Size(), 2000u);
  ASSERT_EQ(t.Size(), replay.RecordedCycles().size());
  size_t differ = 0, moving = 0;
  std::string first;
  for (size_t i = 0; i < t.Size(); ++i) {
    const tune::RecordedCycle& c = lap.cycles[static_cast<size_t>(replay.RecordedCycles()[i])];
    bool same = std::round(t.rot[i]) == c.rotCmd;
    for (size_t s = 0; s < 3; ++s) same = same && t.strut[s][i] == c.cue[s];
    if (std::fabs(c.cue[0] - off.St().vars.strutNeutral) > 1.0f) ++moving;
    if (!same && differ++ == 0) {
      std::ostringstream o;
      o << "cycle " << i << " at " << c.timeMs << " ms: station " << c.cue[0] << " " << c.cue[1]
        << " " << c.cue[2] << " " << c.rotCmd << ", replay " << t.strut[0][i] << " "
        << t.strut[1][i] << " " << t.strut[2][i] << " " << t.rot[i];
      first = o.str();
    }
  }
  EXPECT_EQ(differ, 0u) << first;
  // The lap moved the struts well away from neutral: a comparison of
  // standing struts would prove nothing.
  EXPECT_GT(moving, t.Size() / 10);
}

}  // namespace
}  // namespace rv::e2e
