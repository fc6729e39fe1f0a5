// The tuning: the replay's cycle clock, the proposal on laps driven too
// hard and too softly, the written preset in a station, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "harness.h"
#include "telemetry/datagram68.h"
#include "tune/tuning.h"

namespace rv {
namespace {

std::string Datagram(const telemetry::Datagram68& d) {
  const auto b = telemetry::EncodeDatagram68(d);
  return std::string(b.begin(), b.end());
}

// A minute of driving at 60 Hz: braking and accelerating every 8 s,
// cornering every 5 s, road texture, a steady turn of the heading. `g`
// scales the accelerations (a car driven harder corners and brakes harder).
tune::Lap DrivenLap(double g) {
  std::vector<std::string> out;
  constexpr double kRate = 60;
  double heading = 0;
  for (int i = 0; i < 60 * 60; ++i) {
    const double t = i / kRate;
    telemetry::Datagram68 d;
    d.gameId = telemetry::kGameIdVehicleFrame;
    d.timestampMs = static_cast<uint32_t>(std::lround(t * 1000));
    d.accelX = static_cast<float>(g * 9.0 * std::sin(2 * std::numbers::pi * t / 8));
    d.accelY = static_cast<float>(g * 12.0 * std::sin(2 * std::numbers::pi * t / 5));
    d.accelZ = static_cast<float>(g * 2.0 * std::sin(2 * std::numbers::pi * t * 3.1));
    d.pitch = static_cast<float>(-0.02 * g * std::sin(2 * std::numbers::pi * t / 8));
    d.roll = static_cast<float>(0.03 * g * std::sin(2 * std::numbers::pi * t / 5));
    const double yaw = g * 0.6 * std::sin(2 * std::numbers::pi * t / 5);
    heading = std::remainder(heading + yaw / kRate, 2 * std::numbers::pi);
    d.heading = static_cast<float>(heading);
    d.angVelZ = d.altYawRate = static_cast<float>(yaw);
    d.velX = 40;
    out.push_back(Datagram(d));
  }
  return tune::LapOfDatagrams(std::move(out), kRate, "driven");
}

void Preset(tune::OfflineStation& off, int32_t overall, int32_t sustained) {
  tune::Setting s = off.KnobValues();
  s[tune::kOverall] = overall;
  s[tune::kSustained] = sustained;
  s[tune::kInstant] = 6;
  s[tune::kChassis] = 6;
  off.SetKnobs(s);
}

TEST(TuneReplay, ADatagramIsReadByTheFirstCycleAtOrAfterItsArrival) {
  // Level, then a hard pitch arriving at `arrival`: the back strut first
  // leaves neutral in the cycle (every 9 ms from the first datagram) that
  // reads it, and the lap ends with that cycle.
  const std::pair<double, size_t> cases[] = {{36.0, 4}, {36.5, 5}, {44.9, 5}};
  for (const auto& [arrival, cycle] : cases) {
    SCOPED_TRACE(arrival);
    test::TempDir dir;
    tune::OfflineStation off(dir.Path());
    telemetry::Datagram68 level, pitched;
    level.gameId = pitched.gameId = telemetry::kGameIdVehicleFrame;
    pitched.accelX = 20;
    pitched.timestampMs = 40;
    tune::Lap lap = tune::LapOfDatagrams({Datagram(level), Datagram(pitched)}, 1, "step");
    lap.packets[1].arrivedMs = arrival;
    tune::Replay replay(off, lap);
    tune::Trace t;
    replay.Run(t);
    ASSERT_EQ(t.Size(), cycle + 1);
    for (size_t i = 0; i < cycle; ++i) EXPECT_EQ(t.strut[2][i], off.St().vars.strutNeutral) << i;
    EXPECT_NE(t.strut[2][cycle], off.St().vars.strutNeutral);
    EXPECT_DOUBLE_EQ(t.timeMs[cycle], 9.0 * static_cast<double>(cycle));
  }
}

TEST(TuneProposal, MovesTheScalingTheWayTheLapNeedsAndMeetsTheGoals) {
  struct Case {
    const char* lap;
    double g;
    int32_t overall, sustained;  // the preset
    bool lower;                  // the preset is too strong for this driving
  };
  const Case cases[] = {{"driven too hard", 1.6, 100, 16, true},
                        {"driven too softly", 1.0, 40, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lap);
    test::TempDir dir;
    tune::OfflineStation off(dir.Path());
    Preset(off, c.overall, c.sustained);
    const tune::Lap lap = DrivenLap(c.g);
    tune::Tuning tuning(off, lap);
    const tune::TuneResult r = tuning.Run();
    const tune::Goals goals;
    // The preset misses the goals the way the case says.
    if (c.lower) {
      EXPECT_TRUE(r.proposal.before.StrokeP99() > goals.strokeHi ||
                  r.proposal.before.AtLimitShare() >= goals.atLimitMax);
    } else {
      EXPECT_LT(r.proposal.before.StrokeP99(), goals.strokeLo);
    }
    EXPECT_TRUE(r.proposal.met) << r.proposal.note << "\n" << tune::Report(r, "");
    const double p99 = r.proposal.after.StrokeP99();
    EXPECT_GE(p99, goals.strokeLo);
    EXPECT_LE(p99, goals.strokeHi);
    EXPECT_LT(r.proposal.after.AtLimitShare(), goals.atLimitMax);
    EXPECT_LT(r.proposal.after.rot.p99, 1.0);
    // Every strut value it changed went the way the driving needs; too
    // strong a preset needs only its overall scale lowered.
    const auto changed = r.proposal.Changed();
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front(), tune::kOverall);
    if (c.lower) {
      const bool rot = r.proposal.proposed[tune::kRotMul] != r.proposal.current[tune::kRotMul];
      EXPECT_EQ(changed.size(), rot ? 2u : 1u);
    }
    for (tune::Knob k : changed) {
      if (k == tune::kRotMul) continue;
      EXPECT_EQ(r.proposal.proposed[k] < r.proposal.current[k], c.lower) << tune::Knobs()[k].label;
    }
    // The figures reported are those of the values proposed.
    tune::OfflineStation again(dir.Path());
    again.SetKnobs(r.proposal.proposed);
    tune::Tuning check(again, lap);
    const tune::Figures f = check.Evaluate(r.proposal.proposed);
    EXPECT_EQ(f.StrokeP99(), p99);
    EXPECT_EQ(f.AtLimitShare(), r.proposal.after.AtLimitShare());
  }
}

TEST(TunePreset, TheWrittenPresetLoadsInTheStationAndNothingIsOverwrittenUnasked) {
  test::Rig rig;
  rig.LoadReady();
  tune::OfflineStation off(rig.dir.Path());
  tune::Setting s = off.KnobValues();
  s[tune::kOverall] = 73;
  s[tune::kInstant] = 4;
  s[tune::kRotMul] = 9000;
  off.SetKnobs(s);
  off.SavePreset("Tuned", false);

  // The station's own store lists it, and choosing it drives the cueing.
  Station& st = *rig.st;
  st.presets.CheckPresetFile();
  EXPECT_EQ(st.Main()["cmbPresets"].Items(), std::vector<std::string>{"Tuned"});
  st.presets.LoadPreset("Tuned");
  rig.Cycles(1);
  EXPECT_EQ(st.Main()["scrOverall"].Value(), 73);
  EXPECT_FLOAT_EQ(st.cueing.params.overall, 0.73f);
  EXPECT_FLOAT_EQ(st.cueing.params.instant, 4 * 0.015f);
  EXPECT_FLOAT_EQ(st.cueing.params.rotMul, 9000);

  // Another letter case names the same preset: refused, the file as it was.
  const std::string before = rig.dir.Read("Presets.ini");
  s[tune::kOverall] = 20;
  off.SetKnobs(s);
  EXPECT_THROW(off.SavePreset("tuned", false), tune::TuneError);
  EXPECT_EQ(rig.dir.Read("Presets.ini"), before);
  off.SavePreset("tuned", true);
  st.presets.CheckPresetFile();
  st.presets.LoadPreset("Tuned");
  EXPECT_EQ(st.Main()["scrOverall"].Value(), 20);
  EXPECT_EQ(st.Main()["cmbPresets"].Items().size(), 1u);
}

TEST(TuneInput, BadInputNamesTheFileAndLineAndChangesNothing) {
  const std::string header =
      "time_ms,state,servo_active,cue_left,cue_right,cue_back,"
      "rot_speed_cmd,datagrams\n";
  const std::string row = "9.0,MS_REACT,1,8.5,8.5,8.5,0," + std::string(136, '0') + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"cut short in a row", header + row + row.substr(0, 12), "rec.csv:3: 2 fields"},
      {"cut short in a datagram", header + row + row.substr(0, row.size() - 2),
       "rec.csv:3: a datagram is not whole bytes"},
      {"a replay file", "timestamp_ms,heading\n0,1\n", "rec.csv:1: not a station recording"},
      {"time running back", header + row + "8.0" + row.substr(3), "rec.csv:3: time_ms runs"},
      {"no datagrams", header + "9.0,MS_REACT,1,8.5,8.5,8.5,0,\n", "no game datagrams"},
      {"not hexadecimal", header + "9.0,MS_REACT,1,8.5,8.5,8.5,0,zz\n", "rec.csv:2: a datagram"},
  };
  for (const Case& c : cases) {
    try {
      tune::ReadStationRecording(c.text, "rec.csv");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const tune::TuneError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  const telemetry::FormatInfo& dirt = *telemetry::FindFormat("codemasters");
  EXPECT_THROW(tune::ReadNativeCapture(std::string(264 * 3 - 1, 'x'), dirt, 264, 60, "c.bin"),
               tune::TuneError);

  // A preset the file does not hold; a file of another version is left as it is.
  test::TempDir dir;
  dir.Write("Presets.ini", "[Main]\r\nfVersion=2\r\npNum=1\r\npName1=Race\r\n");
  tune::OfflineStation off(dir.Path());
  try {
    off.LoadPreset("Rally");
    ADD_FAILURE() << "an absent preset loaded";
  } catch (const tune::TuneError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.File("Presets.ini") + ": no preset \"Rally\" (it holds: Race)");
  }
  dir.Write("Presets.ini", "[Main]\r\nfVersion=1\r\npNum=0\r\n");
  EXPECT_THROW(off.SavePreset("New", false), tune::TuneError);
  EXPECT_EQ(dir.Read("Presets.ini"), "[Main]\r\nfVersion=1\r\npNum=0\r\n");
  EXPECT_FALSE(dir.Exists("Presets.bak"));
}

}  // namespace
}  // namespace rv

namespace rv {
namespace {

// A station recording of the driven lap, every cycle following, in the
// flight recorder's columns.
std::string RecordingOf(const tune::Lap& lap) {
  static const char kHex[] = "0123456789abcdef";
  std::string text =
      "time_ms,state,servo_active,cue_left,cue_right,cue_back,rot_speed_cmd,datagrams\n";
  size_t p = 0;
  for (double t = 0; p < lap.packets.size(); t += 9.0) {
    text += std::to_string(t) + ",MS_REACT,1,8.5,8.5,8.5,0,";
    for (bool first = true; p < lap.packets.size() && lap.packets[p].arrivedMs <= t; ++p) {
      if (!first) text += ' ';
      first = false;
      for (unsigned char c : lap.packets[p].bytes) {
        text += kHex[c >> 4];
        text += kHex[c & 15];
      }
    }
    text += '\n';
  }
  return text;
}

TEST(TuneWindowTest, TunesTheConsolesPresetOnARecordingAndSavesTheProposalBesideIt) {
  test::Rig rig;
  rig.LoadReady();
  Station& st = *rig.st;
  std::filesystem::create_directories(rig.dir.File("recordings"));
  rig.dir.Write("recordings/2026-01-01_10-00-00-000_request.csv", "older");
  rig.dir.Write("recordings/2026-01-02_10-00-00-000_request.csv", RecordingOf(DrivenLap(1.6)));
  st.Main()["scrOverall"].SetValue(100);
  st.Main()["scrSustained"].SetValue(16);
  st.Main()["scrInstant"].SetValue(6);
  st.Main()["scrChassis"].SetValue(6);

  Form& t = st.forms.frmTune;
  st.Main()["cmdTuneLap"].Click();
  EXPECT_TRUE(t.Visible());
  EXPECT_EQ(t["txtTuneFile"].Text(),
            rig.dir.File("recordings/2026-01-02_10-00-00-000_request.csv"));
  t["cmdTuneRun"].Click();
  EXPECT_FALSE(t["cmdTuneRun"].Enabled()) << "one search at a time";
  // The search runs beside the cycle; the window's timer takes its result.
  for (int i = 0; i < 600 && st.tuneWin.Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.Run(100);
  }
  rig.Run(200);
  ASSERT_NE(st.tuneWin.Result(), nullptr) << t["txtTuneReport"].Text();
  const tune::Proposal& p = st.tuneWin.Result()->proposal;
  EXPECT_TRUE(p.met) << t["txtTuneReport"].Text();
  EXPECT_LT(p.proposed[tune::kOverall], 100);
  EXPECT_NE(t["txtTuneReport"].Text().find("met by the proposal"), std::string::npos);
  EXPECT_TRUE(t["cmdTuneSave"].Enabled());
  EXPECT_TRUE(t["cmdTuneRun"].Enabled());

  // Saved beside the presets; the sliders that drive the seat stay.
  t["txtTuneName"].SetText("Hard lap");
  t["cmdTuneSave"].Click();
  EXPECT_EQ(st.Main()["scrOverall"].Value(), 100);
  EXPECT_TRUE(rig.Logged("Tuned preset saved: Hard lap"));
  const auto items = st.Main()["cmbPresets"].Items();
  EXPECT_NE(std::find(items.begin(), items.end(), "Hard lap"), items.end());
  st.presets.LoadPreset("Hard lap");
  EXPECT_EQ(st.Main()["scrOverall"].Value(), p.proposed[tune::kOverall]);
  EXPECT_EQ(st.Main()["scrSustained"].Value(), 16);
  // A second save under that name is refused with the reason.
  t["cmdTuneSave"].Click();
  EXPECT_TRUE(rig.Logged("Tune from a lap: " + rig.dir.File("Presets.ini") +
                         ": a preset \"Hard lap\" exists already - Fatal: False"));

  // A file that is no recording: the reason in the window, no result.
  t["txtTuneFile"].SetText(rig.dir.File("recordings/2026-01-01_10-00-00-000_request.csv"));
  t["cmdTuneRun"].Click();
  for (int i = 0; i < 200 && st.tuneWin.Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rig.Run(100);
  }
  rig.Run(200);
  EXPECT_EQ(st.tuneWin.Result(), nullptr);
  EXPECT_NE(t["txtTuneReport"].Text().find("_request.csv:1: not a station recording"),
            std::string::npos)
      << t["txtTuneReport"].Text();
  EXPECT_FALSE(t["cmdTuneSave"].Enabled());
}

}  // namespace
}  // namespace rv
