// The flight recorder and the journal with the real programs: a jammed
// strut locks the machine and leaves a recording, and the recording's game
// datagrams, sent again by rigvane-game, drive the platform to the same
// targets.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Recording {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string headerLine;
  std::vector<std::string> lines;  // the data rows as written

  explicit Recording(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, headerLine);
    header = Split(headerLine);
    while (std::getline(in, line)) {
      lines.push_back(line);
      rows.push_back(Split(line));
    }
  }
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::string f;
    std::stringstream ss(line);
    while (std::getline(ss, f, ',')) out.push_back(f);
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
  }
  size_t Col(const std::string& name) const {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
  const std::string& At(size_t row, const std::string& name) const {
    return rows[row].at(Col(name));
  }
  double Num(size_t row, const std::string& name) const {
    return std::strtod(At(row, name).c_str(), nullptr);
  }
  // The game datagram a cycle worked on when its poll read any: the last.
  std::string LastDatagram(size_t row) const {
    const std::string& cell = At(row, "datagrams");
    const size_t sp = cell.rfind(' ');
    return sp == std::string::npos ? cell : cell.substr(sp + 1);
  }
};

// Wall-clock time as the recording writes it, `offsetMs` from now.
std::string WallNow(int offsetMs = 0) {
  const auto now = std::chrono::system_clock::now() + milliseconds(offsetMs);
  const auto ms = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

TEST(FlightRecorder, AJamLeavesARecordingWhoseDatagramsReplayToTheSameTargets) {
  Rig rig;
  ASSERT_EQ(rig.StartWithServoCode(), "") << rig.station.Output();
  auto state = [&](const std::string& s, seconds timeout) {
    return WaitFor([&] { return rig.Read("lblState") == s; }, timeout);
  };
  // The filters at their fastest make each target a function of the latest
  // game sample alone, whichever cycle its datagram lands in: the replay's
  // targets can then be compared sample by sample.
  // Stronger cues than the default preset's, so a strut that stops is
  // soon far from where it should be.
  const std::pair<const char*, const char*> settings[] = {{"scrPFA", "1"},
                                                          {"scrRFA", "1"},
                                                          {"scrZFA", "1"},
                                                          {"scrOverall", "100"},
                                                          {"scrSustained", "4"}};
  for (const auto& [name, value] : settings) {
    rig.Write(std::string(name) + "=" + value);
    ASSERT_TRUE(WaitFor([&] { return rig.Read(name) == value; }, seconds(3))) << name;
  }
  Process game({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(rig.gamePort),
                "--scenario", "sine", "--period", "2000", "--amplitude", "3"},
               rig.dir + "/game.log");
  PressSeatButton(rig.adminPort);
  ASSERT_TRUE(state("MS_REACT", seconds(40))) << rig.station.Output();
  std::this_thread::sleep_for(seconds(4));

  const std::string jamFollowFrom = WallNow(-2000);
  const std::string jamAt = WallNow();
  Admin(rig.adminPort, "stall L on");
  ASSERT_TRUE(state("MS_LOCK", seconds(10))) << rig.station.Output();
  std::string saved;
  ASSERT_TRUE(WaitFor(
      [&] {
        saved = rig.Read("lblRecording");
        return saved.ends_with("_lock.csv");
      },
      seconds(10)))
      << saved;
  EXPECT_GT(rig.CountLogged("Recording saved: " + saved), 0);
  game.Signal(SIGTERM);
  game.Wait(seconds(3));

  const Recording rec(rig.dir + "/" + saved);
  ASSERT_GT(rec.rows.size(), 500u);
  const size_t last = rec.rows.size() - 1;
  EXPECT_EQ(rec.At(last, "state"), "MS_LOCK");
  // Following before the jam; from the jam on the left strut's error grows
  // until the controller's limit locks the machine.
  size_t firstReact = rec.rows.size(), firstJam = rec.rows.size();
  double errBefore = 0;
  for (size_t i = 0; i < last; ++i) {
    if (rec.At(i, "state") != "MS_REACT") continue;
    if (firstReact == rec.rows.size()) firstReact = i;
    if (rec.At(i, "wall_time") < jamAt) {
      // Following: the last two seconds before the jam.
      if (rec.At(i, "wall_time") >= jamFollowFrom) {
        errBefore = std::max(errBefore, std::fabs(rec.Num(i, "err_left")));
      }
    } else if (firstJam == rec.rows.size()) {
      firstJam = i;
    }
  }
  ASSERT_LT(firstJam + 4, last) << "rows after the jam";
  // The strut stands still while its target moves on.
  EXPECT_EQ(rec.At(last - 1, "pos_left"), rec.At(last - 4, "pos_left"));
  double errJam = 0;
  for (size_t i = (firstJam + last) / 2; i < last; ++i) {
    errJam = std::max(errJam, std::fabs(rec.Num(i, "err_left")));
  }
  const double errAtLock = std::fabs(rec.Num(last - 1, "err_left"));
  EXPECT_GT(errJam, 2 * errBefore) << "before " << errBefore << ", jammed " << errJam;
  EXPECT_GT(errAtLock, errBefore) << "before " << errBefore << ", at the lock " << errAtLock;
  EXPECT_NE(rec.At(last, "faults"), "");

  // Replay: the span from one second into the following up to the lock.
  const double replayFrom = rec.Num(firstReact, "time_ms") + 1000;
  const std::string replayFile = rig.dir + "/replay.csv";
  {
    std::ofstream out(replayFile);
    out << rec.headerLine << "\n";
    for (size_t i = 0; i < rec.rows.size(); ++i) {
      if (rec.Num(i, "time_ms") >= replayFrom) out << rec.lines[i] << "\n";
    }
  }
  Admin(rig.adminPort, "stall L off");
  rig.Write("frmEncoderFault.cmdContinue=");
  ASSERT_TRUE(state("MS_IDLE", seconds(10))) << rig.station.Output();
  PressSeatButton(rig.adminPort);
  ASSERT_TRUE(state("MS_REACT", seconds(40))) << rig.station.Output();
  Process replay({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(rig.gamePort),
                  "--scenario", "replay:" + replayFile},
                 rig.dir + "/replay.log");
  ASSERT_EQ(replay.Wait(seconds(90)), 0) << replay.Output();
  std::this_thread::sleep_for(milliseconds(300));
  rig.Write("cmdSaveRecording=");
  std::string again;
  ASSERT_TRUE(WaitFor(
      [&] {
        again = rig.Read("lblRecording");
        return again.ends_with("_request.csv");
      },
      seconds(10)))
      << again;

  // Each datagram's targets, first as recorded, then as replayed.
  std::map<std::string, std::array<double, 3>> original;
  for (size_t i = 0; i < last; ++i) {
    if (rec.At(i, "state") != "MS_REACT" || rec.Num(i, "time_ms") < replayFrom) continue;
    const std::string d = rec.LastDatagram(i);
    if (!d.empty()) {
      original[d] = {rec.Num(i, "cmd_left"), rec.Num(i, "cmd_right"), rec.Num(i, "cmd_back")};
    }
  }
  const Recording back(rig.dir + "/" + again);
  double replayStart = -1;
  int compared = 0, differ = 0;
  // The ring still holds the first run too; only what came after it counts.
  const double lockedAt = rec.Num(last, "time_ms");
  for (size_t i = 0; i < back.rows.size(); ++i) {
    if (back.At(i, "state") != "MS_REACT" || back.Num(i, "time_ms") <= lockedAt) continue;
    const std::string d = back.LastDatagram(i);
    auto it = original.find(d);
    if (d.empty() || it == original.end()) continue;
    // The first second of the replay moves the filters from where the
    // platform waited to the replayed motion.
    if (replayStart < 0) replayStart = back.Num(i, "time_ms");
    if (back.Num(i, "time_ms") < replayStart + 1000) continue;
    ++compared;
    const char* cols[3] = {"cmd_left", "cmd_right", "cmd_back"};
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(back.Num(i, cols[k]) - it->second[static_cast<size_t>(k)]) > 1) {
        if (++differ <= 5) {
          ADD_FAILURE() << cols[k] << " at " << back.At(i, "time_ms") << ": replayed "
                        << back.At(i, "cmd_left") << ", recorded "
                        << it->second[static_cast<size_t>(k)];
        }
      }
    }
  }
  EXPECT_GT(compared, 100) << "of " << original.size() << " recorded samples";
  EXPECT_EQ(differ, 0);

  // The station ends; its journal of the day, as rigvane-log prints it,
  // holds the fault and both recordings.
  rig.station.Signal(SIGTERM);
  ASSERT_EQ(rig.station.Wait(seconds(15)), 0);
  Process log({Bin("rigvane-log"), "--data-dir", rig.dir}, rig.dir + "/log.out");
  ASSERT_EQ(log.Wait(seconds(10)), 0) << log.Output();
  const std::string journal = log.Output();
  for (const std::string& line : {std::string("Safety: ActiveDisable Lock"),
                                  "Recording saved: " + saved, "Recording saved: " + again}) {
    EXPECT_NE(journal.find(" status " + line + "\n"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace rv::e2e
