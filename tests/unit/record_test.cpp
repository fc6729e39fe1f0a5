// The flight recorder's ring and file, and the event journal.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "harness.h"
#include "motion_test_util.h"
#include "record/journal.h"
#include "record/recording_csv.h"
#include "record/ring.h"

namespace rv::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// Ring

TEST(RecordRing, KeepsTheNewestEntriesInOrderAfterWrapping) {
  // The ring holds 100 entries and receives 250 pushes. Next() counts every push, and Push stamps
  // seq from that count. Only seq 150 to 249 survive, oldest first.
  SeqRing<CycleSample> ring(100);
  for (uint64_t i = 0; i < 250; ++i) {
    CycleSample s;
    s.cycle = i;
    ring.Push(s);
  }
  EXPECT_EQ(ring.Next(), 250u);
  std::vector<CycleSample> all;
  ring.Copy(0, ring.Next(), &all);
  ASSERT_EQ(all.size(), 100u);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].cycle, 150 + i);
    EXPECT_EQ(all[i].seq, 150 + i);
  }
  // A range that ends before the newest entry, and one beyond it.
  std::vector<CycleSample> part;
  // A range is half-open by seq, so [200, 210) gives ten entries starting at cycle 200.
  ring.Copy(200, 210, &part);
  ASSERT_EQ(part.size(), 10u);
  EXPECT_EQ(part.front().cycle, 200u);
  part.clear();
  // An end past Next() is cut at 250, so [240, 999) gives the ten entries 240 to 249.
  ring.Copy(240, 999, &part);
  EXPECT_EQ(part.size(), 10u);
  std::vector<uint64_t> newest;
  // Visit(3, …) calls back on the three newest entries, oldest of them first.
  ring.Visit(3, [&](const CycleSample& s) { newest.push_back(s.cycle); });
  EXPECT_EQ(newest, (std::vector<uint64_t>{247, 248, 249}));
}

TEST(RecordRing, ASaveWhileTheCycleWritesGetsWholeEntriesInOrder) {
  // The writer overwrites the oldest entries while the copy runs, far faster
  // than a 9 ms cycle would.
  SeqRing<CycleSample> ring(20000);
  // This flag ends the writer loop. Only Join sets it.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint64_t i = 0; !stop.load(); ++i) {
      CycleSample s;
      s.cycle = i;
      s.timeMs = static_cast<double>(i) * 9.0;
      for (int k = 0; k < 3; ++k) s.cmd[k] = static_cast<int32_t>(i % 100000) + k;
      ring.Push(s);
      std::this_thread::yield();
    }
  });
  // The destructor stops and joins the writer even when an ASSERT returns early. Destroying a
  // joinable std::thread calls std::terminate, and the writer must not outlive the ring.
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      t.join();
    }
  } join{stop, writer};
  while (ring.Next() < 30000) std::this_thread::yield();
  for (int round = 0; round < 20; ++round) {
    const uint64_t end = ring.Next();
    std::vector<CycleSample> got;
    // Asking for the full 20000-entry window means the writer overwrites its oldest part during
    // the copy. A shorter result is accepted, but the newest entry asked for must be present.
    ring.Copy(end - 20000, end, &got, 64);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().seq, end - 1) << "the newest entry asked for is kept";
    for (size_t i = 0; i < got.size(); ++i) {
      const CycleSample& s = got[i];
      // Whole: every field from the same push.
      ASSERT_EQ(s.cycle, s.seq);
      // The writer derives every field from i, and i equals seq, so a torn entry shows up as a
      // mismatch. i * 9.0 is exact for these integers, so == is sound here.
      ASSERT_EQ(s.timeMs, static_cast<double>(s.seq) * 9.0);
      ASSERT_EQ(s.cmd[2], static_cast<int32_t>(s.seq % 100000) + 2);
      // In order, with no gap after the first entry that survived.
      if (i > 0) {
        // After the first surviving entry, seq must rise by exactly one each step: nothing
        // dropped, nothing repeated.
        ASSERT_EQ(s.seq, got[i - 1].seq + 1);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Recording file

std::vector<std::string> SplitLine(const std::string& line) {
  // std::getline drops a trailing empty field, so one is added back. "a,b," gives {"a", "b", ""},
  // while "a,,b" already keeps its middle "".
  std::vector<std::string> out;
  std::string f;
  std::stringstream ss(line);
  while (std::getline(ss, f, ',')) out.push_back(f);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

TEST(RecordingFile, ColumnsCarryEachValueUnderItsName) {
  // The row's values are read back through the header names, so the check does not depend on
  // column order.
  CycleSample c;
  c.seq = 7;
  c.cycle = 1234;
  c.timeMs = 5000.25;
  c.periodMs = 9.01f;
  c.state = MS_REACT;
  c.servoActive = true;
  c.faults = RfSafetyLock | RfEncoderFault;
  c.inputs[0] = 0xA5;
  c.outputs[0] = 1;
  c.outputs[3] = 1;
  c.lateral = -3.5f;
  c.pitch = 0.1f;
  c.cue[0] = 8.75f;
  c.rotCmd = -1234.4;
  c.cmd[0] = 87500;
  c.pos[0] = 80000;
  c.cmd[2] = 85000;
  c.pos[2] = 85010;
  c.errRot = -42;
  c.torque[1] = 1.5f;
  DatagramSample d1, d2, other;
  d1.cycleSeq = d2.cycleSeq = 7;
  other.cycleSeq = 6;
  d1.len = 2;
  d1.bytes[0] = 0x01;
  d1.bytes[1] = 0xff;
  d2.len = 1;
  d2.bytes[0] = 0x10;
  const auto wall = std::chrono::system_clock::from_time_t(1765627200);  // some noon
  std::string out;
  // 6000.25 ms is the recorder's time at the wall instant. The sample at 5000.25 ms is therefore
  // expected one second earlier in wall_time. Only datagrams whose cycleSeq matches the sample's
  // seq of 7 appear, so `other` is left out.
  RecordingCsv::AppendRows(out, {c}, {other, d1, d2}, wall, 6000.25);
  ASSERT_FALSE(out.empty());
  ASSERT_EQ(out.back(), '\n');
  const auto header = SplitLine(RecordingCsv::Header());
  const auto row = SplitLine(out.substr(0, out.size() - 1));
  ASSERT_EQ(row.size(), header.size());
  std::map<std::string, std::string> v;
  for (size_t i = 0; i < header.size(); ++i) v[header[i]] = row[i];
  // 5000.25 is printed with one decimal as "5000.2". The rotation command -1234.4 is printed as a
  // whole number.
  EXPECT_EQ(v["time_ms"], "5000.2");
  EXPECT_EQ(v["wall_time"], Journal::FormatTime(wall - std::chrono::seconds(1)));
  EXPECT_EQ(v["cycle"], "1234");
  EXPECT_EQ(v["period_ms"], "9.01");
  EXPECT_EQ(v["state"], "MS_REACT");
  EXPECT_EQ(v["servo_active"], "1");
  EXPECT_EQ(v["manual"], "0");
  EXPECT_EQ(v["lateral"], "-3.5");
  EXPECT_EQ(v["pitch"], "0.1");
  EXPECT_EQ(v["cue_left"], "8.75");
  EXPECT_EQ(v["rot_speed_cmd"], "-1234");
  EXPECT_EQ(v["cmd_left"], "87500");
  EXPECT_EQ(v["pos_left"], "80000");
  // err is cmd minus pos: left 87500 - 80000 = 7500, back 85000 - 85010 = -10. err_rot is written
  // as given.
  EXPECT_EQ(v["err_left"], "7500");
  EXPECT_EQ(v["err_back"], "-10");
  EXPECT_EQ(v["err_rot"], "-42");
  EXPECT_EQ(v["torque_right"], "1.5");
  // Inputs are shown as hex bytes in index order, with 0xA5 first and then zeros. Outputs are
  // shown as one digit each, so outputs 0 and 3 set give "1001".
  EXPECT_EQ(v["inputs"], "a5000000");
  EXPECT_EQ(v["outputs"], "1001");
  EXPECT_EQ(v["faults"], "SafetyLock|EncoderFault");
  // Fault bits are named and joined by '|'. Each datagram is written as hex, separated by a space.
  EXPECT_EQ(v["datagrams"], "01ff 10");
}

// ---------------------------------------------------------------------------
// Journal

std::string ReadFile(const std::string& path) {
  // Reads the whole file as raw bytes, with no change to line ends.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits on '\n' and gives no empty entry after a final newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// A wall clock the test moves by hand, from local noon of 2026-03-10.
struct TestWall {
  TestWall() {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 10;
    tm.tm_hour = 12;
    // tm_isdst = -1 lets mktime pick the daylight rule, so the result is local noon. The added 123
    // ms is the ".123" in every expected line.
    tm.tm_isdst = -1;
    now = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + milliseconds(123);
  }
  // The lambda reads `now` through `this` on each call, so moving `now` moves the journal's clock.
  // The TestWall must outlive the journal that holds this clock.
  Journal::WallClock Clock() {
    return [this] { return now; };
  }
  std::chrono::system_clock::time_point now;
};

TEST(EventJournal, LinesGoToTheFileOfTheirDayWithMilliseconds) {
  TempDir dir;
  TestWall wall;
  {
    Journal j;
    j.Open(dir.Path(), wall.Clock());
    j.Append("Vars init.", false);
    // The error flag writes "error " padded to the width of "status", which keeps the columns
    // aligned.
    j.Append("Overflow in SendG - Fatal: False", true);
    // CR and LF are written as the literal text \r\n, so each message stays on one line of the
    // file.
    j.Append("two\r\nlines", false);
    // A day later the next line goes to the next day's file, named from the clock.
    wall.now += hours(24);
    j.Append("Form init.", false);
    j.Flush();
    // The writer keeps running: a later line is written as well.
    j.Append("after the flush", false);
  }
  // The line appended after the flush is expected in the file, so destroying the journal must
  // write what it still holds.
  const auto day1 = Lines(ReadFile(dir.File("journal/2026-03-10.log")));
  const auto day2 = Lines(ReadFile(dir.File("journal/2026-03-11.log")));
  EXPECT_EQ(day1, (std::vector<std::string>{
                      "2026-03-10 12:00:00.123 status Vars init.",
                      "2026-03-10 12:00:00.123 error  Overflow in SendG - Fatal: False",
                      "2026-03-10 12:00:00.123 status two\\r\\nlines",
                  }));
  EXPECT_EQ(day2, (std::vector<std::string>{"2026-03-11 12:00:00.123 status Form init.",
                                            "2026-03-11 12:00:00.123 status after the flush"}));
}

TEST(EventJournal, RemovesOnlyJournalFilesOlderThanThirtyDays) {
  TempDir dir;
  fs::create_directories(dir.File("journal"));
  // "notes.txt" and the impossible "2025-13-01.log" must survive. The sweep only removes names it
  // reads as valid dates.
  for (const char* f :
       {"2026-02-07.log", "2026-02-08.log", "2026-03-09.log", "notes.txt", "2025-13-01.log"}) {
    dir.Write(std::string("journal/") + f, "x\n");
  }
  // 2026-02-08 is exactly thirty days back and is kept. 2026-02-07 is older and is removed.
  TestWall wall;  // 2026-03-10: thirty days back is 2026-02-08
  {
    Journal j;
    j.Open(dir.Path(), wall.Clock());
    j.Append("start", false);
    j.Flush();
  }
  EXPECT_FALSE(dir.Exists("journal/2026-02-07.log"));
  for (const char* f :
       {"2026-02-08.log", "2026-03-09.log", "notes.txt", "2025-13-01.log", "2026-03-10.log"}) {
    EXPECT_TRUE(dir.Exists(std::string("journal/") + f)) << f;
  }
  // The sweep runs again when the day turns.
  wall.now += hours(24);
  // Sweep is called directly with the new day. 2026-02-08 is now 31 days old and goes.
  Journal::Sweep(dir.File("journal"), "2026-03-11");
  EXPECT_FALSE(dir.Exists("journal/2026-02-08.log"));
}

TEST(EventJournal, RunsOfRepeatsBecomeOneCountedLine) {
  TempDir dir;
  TestWall wall;
  {
    Journal j;
    j.Open(dir.Path(), wall.Clock());
    // The third argument is the repeat count. The first occurrence is written plain. Counts 2 to 5
    // are not written one by one: they become a single line carrying the last count, "(x5)". A
    // different message ends the run.
    j.Append("Safety: ActiveDisable Lock", false, 1);
    for (int n = 2; n <= 5; ++n) j.Append("Safety: ActiveDisable Lock", false, n);
    j.Append("Motion off.", false, 1);
  }
  EXPECT_EQ(Lines(ReadFile(dir.File("journal/2026-03-10.log"))),
            (std::vector<std::string>{
                "2026-03-10 12:00:00.123 status Safety: ActiveDisable Lock",
                "2026-03-10 12:00:00.123 status Safety: ActiveDisable Lock (x5)",
                "2026-03-10 12:00:00.123 status Motion off.",
            }));
}

TEST(EventJournal, AFullDiskIsReportedOnceAndTheKeptLinesFollowWhenThereIsRoom) {
  TempDir dir;
  TestWall wall;
  Journal j;
  std::string text;
  bool error = false;
  {
    // With files capped at 300 bytes, the forty lines cannot all be written.
    FileSizeLimit limit(300);
    j.Open(dir.Path(), wall.Clock());
    for (int i = 0; i < 40; ++i) {
      j.Append("line " + std::to_string(i), false);
      if (i % 10 == 9) j.Flush();
    }
    // The problem is reported once as an error, naming the day's file and the system's "File too
    // large" text.
    ASSERT_TRUE(j.TakeProblem(&text, &error));
    EXPECT_TRUE(error);
    EXPECT_NE(text.find("2026-03-10.log"), std::string::npos) << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    // Further lines and passes add no second report.
    j.Append("one more", false);
    j.Flush();
    EXPECT_FALSE(j.TakeProblem(&text, &error));
    limit.Lift();
  }
  // Once the limit is lifted, the next flush writes the held lines and reports "Journal: writing
  // again", not as an error.
  j.Append("room again", false);
  j.Flush();
  ASSERT_TRUE(j.TakeProblem(&text, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(text, "Journal: writing again");
  // Every line is there once and whole, in order, none torn by the retry.
  const auto lines = Lines(ReadFile(dir.File("journal/2026-03-10.log")));
  // 42 lines: the forty, then "one more" appended during the failure, then "room again". Lines
  // held while the disk was full are neither lost nor written twice.
  ASSERT_EQ(lines.size(), 42u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(lines[static_cast<size_t>(i)],
              "2026-03-10 12:00:00.123 status line " + std::to_string(i));
  }
  EXPECT_EQ(lines.back(), "2026-03-10 12:00:00.123 status room again");
}

// ---------------------------------------------------------------------------
// The station with both

struct JournalRig : Rig {
  // Test options with the journal turned on.
  JournalRig() : Rig(Options()) {}
  static StationOptions Options() {
    StationOptions o = TestOptions();
    o.journal = true;
    return o;
  }
  // Passing flush=false lets the journal be read after the station is destroyed, when st no longer
  // holds one. All day files in the folder are joined in directory order.
  std::string Journal(bool flush = true) {
    if (flush) st->journal.Flush();
    std::string all;
    for (const auto& e : fs::directory_iterator(dir.File("journal"))) all += ReadFile(e.path());
    return all;
  }
};

TEST(StationJournal, KeepsStatusLinesAndErrorsAcrossARestart) {
  JournalRig rig;
  rig.LoadReady();
  rig.st->ReportError("Test failure in DoStart");
  // Destroying the station must leave its lines, error included, in the journal files.
  rig.st.reset();
  const std::string first = rig.Journal(false);
  EXPECT_NE(first.find(" status Vars init.\n"), std::string::npos) << first;
  EXPECT_NE(first.find(" error  Test failure in DoStart - Fatal: False\n"), std::string::npos);
  // The next station on the same folder appends to the same day.
  auto opt = JournalRig::Options();
  opt.dataDir = rig.dir.Path();
  // A second station on the same data folder, with the same clock, scheduler and transport.
  rig.st = std::make_unique<Station>(rig.clock, rig.sched, rig.net, opt);
  rig.st->UpdateStatus("Second start.");
  const std::string both = rig.Journal();
  // An rfind at position 0 is a prefix test: the second run only appends after the first run's
  // bytes.
  EXPECT_EQ(both.rfind(first, 0), 0u) << "the first run's lines stay as they were\n"
                                      << first << "----\n"
                                      << both;
  EXPECT_NE(both.find(" status Second start.\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Flight recorder in the station

std::vector<std::string> Recordings(const TempDir& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overload yields an empty list when "recordings" does not exist, instead of
  // throwing. Sorting gives a stable order.
  for (const auto& e : fs::directory_iterator(dir.File("recordings"), ec)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StationRecorder, ALockThatEndsMotionLeavesARecordingALockAtRestDoesNot) {
  Rig rig;
  rig.LoadReady();
  Station& st = *rig.st;
  OpenNetwork(st, rig.net);
  // No controller answers here: the lost links lock the machine at rest,
  // which is nothing to keep.
  rig.Run(1000);
  ASSERT_EQ(st.sm.currentState, MS_LOCK);
  // The wait for pending saves comes before the folder is listed.
  st.recorder.WaitForSaves();
  EXPECT_TRUE(Recordings(rig.dir).empty());

  // With the link check bypassed it runs; a game datagram comes in, the
  // machine moves, then the links count again and lock it.
  st.vars.NetFaultBypass = true;
  rig.Run(200);  // the servo reset after the link's return, pause included
  ASSERT_EQ(st.sm.currentState, MS_IDLE);
  // 68 bytes with only the first set to 0x2a. In the CSV this becomes "2a" followed by 134 zeros:
  // 68 bytes give 136 hex digits.
  std::string datagram(68, '\0');
  datagram[0] = 0x2a;
  rig.net.Queue(Sock::Game, datagram);
  st.DoState(true, MS_HOME);
  rig.Run(200);
  // Turning the link check back on lets the lost links lock the moving machine, and that lock is
  // the one recorded.
  st.vars.NetFaultBypass = false;
  rig.Run(200);
  ASSERT_EQ(st.sm.currentState, MS_LOCK);
  st.recorder.WaitForSaves();
  const auto files = Recordings(rig.dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with("_lock.csv")) << files[0];
  EXPECT_TRUE(rig.Logged("Recording saved: recordings/" + files[0]));
  EXPECT_EQ(st.Main()["lblRecording"].Caption(), "recordings/" + files[0]);

  const auto lines = Lines(rig.dir.Read("recordings/" + files[0]));
  ASSERT_GT(lines.size(), 60u);
  EXPECT_EQ(lines[0], RecordingCsv::Header());
  const auto header = SplitLine(lines[0]);
  auto col = [&](const std::string& line, const std::string& name) {
    const auto f = SplitLine(line);
    const auto at = std::find(header.begin(), header.end(), name) - header.begin();
    return f.at(static_cast<size_t>(at));
  };
  // It ends with the cycle that locked, after cycles under power.
  EXPECT_EQ(col(lines.back(), "state"), "MS_LOCK");
  // The row before the lock was a cycle with the servo under power.
  EXPECT_EQ(col(lines[lines.size() - 2], "servo_active"), "1");
  int withDatagram = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (col(lines[i], "datagrams").empty()) continue;
    ++withDatagram;
    EXPECT_EQ(col(lines[i], "datagrams"), "2a" + std::string(134, '0'));
  }
  // The datagram shows in exactly one row: the recording logs it once, not in every cycle after
  // it.
  EXPECT_EQ(withDatagram, 1);

  // The operator's button saves on demand, also right after a fault.
  st.Main()["cmdSaveRecording"].Click();
  st.recorder.WaitForSaves();
  const auto after = Recordings(rig.dir);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(std::count_if(after.begin(), after.end(),
                          [](const std::string& f) { return f.ends_with("_request.csv"); }),
            1);
}

TEST(StationRecorder, ASaveThatCannotBeWrittenIsReportedAndLeavesNoPartFile) {
  Rig rig;
  rig.LoadReady();
  rig.Run(1000);
  {
    // 4096 bytes is below the size of this recording, so the write fails partway through the save.
    FileSizeLimit limit(4096);
    rig.st->recorder.RequestSave("request");
    rig.st->recorder.WaitForSaves();
  }
  // Even the partly written file is removed, the label reads "Not saved", and the last log line
  // carries the system's error text.
  EXPECT_TRUE(Recordings(rig.dir).empty());
  EXPECT_EQ(rig.st->Main()["lblRecording"].Caption(), "Not saved");
  ASSERT_FALSE(rig.lines.empty());
  EXPECT_NE(rig.lines.back().find("Recording not saved: "), std::string::npos) << rig.lines.back();
  EXPECT_NE(rig.lines.back().find("File too large"), std::string::npos) << rig.lines.back();
}

}  // namespace
}  // namespace rv::test
