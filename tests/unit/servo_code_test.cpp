// The servo code text, its download and burn, and the code clear.
#include <gtest/gtest.h>

#include <algorithm>

#include "link_rig.h"

namespace rv::test {
namespace {

std::vector<std::string> SplitCr(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find('\r', start);
    out.push_back(s.substr(start, p == std::string::npos ? p : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

TEST(ServoCode, TextHas121LinesWithTheMachineValues) {
  LinkRig rig;
  const std::vector<std::string> lines = SplitCr(rig.st->servoCode.Text());
  ASSERT_EQ(lines.size(), 122u);
  EXPECT_EQ(lines.back(), "");
  // Line numbers from 1.
  const std::vector<std::pair<size_t, std::string>> expected = {
      {1, "#AUTO"},
      {2, "ZC=0"},
      {3, "ESN=0;WDN=0;OWN=0;OWA=0;OWH=0"},
      {8, "XQ#ESTOP,5"},
      {10, "#POSERR"},
      {15, "ER20000"},
      {21, "ER,20000"},
      {27, "ER,,20000"},
      {31, "FRICX=7"},
      {44, "FRICY=7"},
      {57, "FRICZ=7"},
      {66, "I13=6"},
      {69, "#ESTOP"},
      {70, "JP#ESTOP,(@IN[5]=0)"},
      {73, "#ESHELD"},
      {74, "JP#ESHELD,(@IN[5]=1)"},
      {100, "I8=433"},
      {101, "WN=0"},
      {105, "T1=_TTX*3277.355;T2=_TTY*3277.355;T3=_TTZ*3277.355;T4=_TTW*3277.355"},
      {106, "P1=_TPX;P2=_TPY;P3=_TPZ;P4=_TEW"},
      {108, "OWA=OWA+1"},
      {113, "IF((@OUT[5]<1)&(I9=20))"},
      {114, "STXYZW"},
      {115, "WDN=WDN+1"},
      {117, "MG\"INP\",I1{Z6.0},I2,I3,I4,I5,I6,I7,I8,I12,I13,I14,ZC,WN,ESN,WDN,OWN,OWA"},
      {118, "MG\"SYN\",O1{Z6.0},O2,O3,O4,S1,S2,S3,S4,P1,P2,P3,P4,T1,T2,T3,T4,ULX,ULY,ULZ,OWH"},
      {119, "WT20"},
      {121, "EN"},
  };
  // Every line fits the controller's 80 characters.
  for (const auto& l : lines) EXPECT_LE(l.size(), 80u) << l;
  for (const auto& [n, text] : expected) EXPECT_EQ(lines[n - 1], text) << "line " << n;
}

// A controller that answers on both channels and prints its records, so
// that the cycle has every reason to send its own commands.
void AnswerEvery20Ms(LinkRig& rig) {
  rig.sched.Add("answers", 20, true, [&rig] {
    rig.net.Queue(Sock::ControllerUdp, Inp(), kController);
    rig.net.Queue(Sock::ControllerUdp, ":", kController);
    rig.net.Queue(Sock::ControllerTcp, ":", kController);
  });
}

// Every sent datagram and write with the virtual time it went out.
struct SendTimes {
  explicit SendTimes(LinkRig& rig) : rig_(rig) {
    rig.sched.Add("stamp", 1, true, [this] { Stamp(); });
  }
  // What went out since the last stamp went out now (a call outside the
  // timers, as a click, stamps its own sends).
  void Stamp() {
    while (at.size() < rig_.net.sent.size()) at.push_back(rig_.clock.NowMs());
  }
  std::vector<double> at;

 private:
  LinkRig& rig_;
};

// The click returns at once; the cycle keeps running and carries the write
// on, and nothing of its own gets in between the write's commands, which go
// out in their order and no sooner than their pauses allow.
TEST(ServoCode, WriteGoesOutInOrderAtItsPacesWhileTheCycleRuns) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  AnswerEvery20Ms(rig);
  rig.Run(3000);
  st.log.DismissError();
  rig.Run(500);
  st.forms.frmDebug["chkDataLog"].SetValue(1);
  Form& m = rig.Main();
  ASSERT_TRUE(m["cmdBurn"].Enabled());
  SendTimes times(rig);
  rig.Run(1);
  const size_t first = rig.net.sent.size();
  const uint64_t cyclesBefore = st.cycle.cycles;
  const double clicked = rig.clock.NowMs();
  m["cmdBurn"].OperatorClick();
  times.Stamp();
  EXPECT_EQ(rig.clock.NowMs(), clicked);
  ASSERT_TRUE(st.servoCode.Running());
  bool mainEnabled = false;
  while (st.servoCode.Running() && rig.clock.NowMs() - clicked < 10000) {
    rig.Run(5);
    mainEnabled |= m.Enabled();
  }
  ASSERT_FALSE(st.servoCode.Running());
  rig.Run(1);
  const double ended = rig.clock.NowMs();
  EXPECT_FALSE(mainEnabled);
  // The cycle ran throughout, at its own pace.
  EXPECT_GT(st.cycle.cycles - cyclesBefore, static_cast<uint64_t>((ended - clicked) / 9.0) - 5);

  const std::string text = st.servoCode.Text();
  std::vector<std::string> want = {"HX",    "CFI",   "CW2",   "I5=0",  "I6=0", "I7=0", "I10=0",
                                   "I11=0", "I12=0", "I13=0", "I14=0", "ZM=0", "DL"};
  for (const auto& l : SplitCr(text)) want.push_back(l);
  for (const char* c : {"\\", "BP", "KPB=2", "KDB=241", "KIB=0", "KPW=4", "KDW=519", "KIW=0", "BV",
                        "I5=0", "I7=0", "ESN=0;WDN=0;OWN=0;OWA=0;OWH=0", "XQ#OUTDAT,1",
                        "XQ#BROKENX,2", "XQ#BROKENY,3", "XQ#BROKENZ,4", "XQ#ESTOP,5", "CFI"}) {
    want.push_back(c);
  }
  ASSERT_GE(rig.net.sent.size(), first + want.size());
  std::vector<std::string> got;
  for (size_t i = first; i < first + want.size(); ++i) {
    std::string t = rig.net.sent[i].bytes;
    if (!t.empty() && t.back() == '\r') t.pop_back();
    got.push_back(t);
    // Only the second command goes by UDP; each line is its own send.
    EXPECT_EQ(rig.net.sent[i].sock, i == first + 1 ? Sock::ControllerUdp : Sock::ControllerTcp)
        << i - first;
  }
  EXPECT_EQ(got, want);
  // The empty line is a lone carriage return before the end of the download.
  const size_t backslash = first + 13 + 122;
  EXPECT_EQ(rig.net.sent[backslash - 1].bytes, "\r");
  EXPECT_EQ(rig.net.sent[backslash].bytes, "\\\r");

  // The pauses: a second before the download and after the burn, 20 ms
  // after each line; each ends at its time, not at the next cycle.
  ASSERT_GE(times.at.size(), first + want.size());
  auto gap = [&](size_t i) { return times.at[first + i] - times.at[first + i - 1]; };
  for (size_t i = 1; i < want.size(); ++i) {
    const bool afterHalt = i == 12;
    const bool afterBurn = i == 13 + 122 + 2;
    const bool afterLine = i >= 14 && i <= 13 + 122;
    const double pause = afterHalt || afterBurn ? 1000 : afterLine ? 20 : 0;
    EXPECT_GE(gap(i), pause) << want[i];
    EXPECT_LE(gap(i), pause + 1) << want[i];
  }
  EXPECT_EQ(times.at[first], clicked);

  EXPECT_EQ(st.servoCode.Progress().phase, WriteProgress::Verify);
  ASSERT_GE(rig.lines.size(), 2u);
  EXPECT_EQ(rig.lines[rig.lines.size() - 2], "Code burn done.");
  EXPECT_EQ(rig.lines.back(), text);
  // "Log Data" copies the download into the command log.
  EXPECT_NE(st.forms.frmDebug["txtDataLog"].Text().find("JP#OUTDAT"), std::string::npos);
  // The cycle's own commands come back with the port.
  const size_t after = rig.net.sent.size();
  rig.Run(200);
  bool heartbeat = false;
  for (size_t i = after; i < rig.net.sent.size(); ++i)
    heartbeat |= rig.net.sent[i].bytes == "SB5\r";
  EXPECT_TRUE(heartbeat);
}

// A stop during "Write" or "Erase" does not wait for it: it is latched and
// goes out within the cycle that reads it, after the end of an open
// download (the controller would otherwise store the stop as program
// lines). The job ends there, failed, and nothing of it follows.
TEST(ServoCode, AStopEndsTheWriteAndGoesOutAtOnce) {
  enum How { Console, Remote, EstopInput };
  struct Case {
    const char* name;
    bool erase;
    double atMs;  // after the click; < 0: this long into the burn
    How how;
    bool closesDownload;
  };
  const Case cases[] = {
      {"console stop before the download", false, 500, Console, false},
      {"console stop in the download", false, 2000, Console, true},
      {"remote stop in the download", false, 2000, Remote, true},
      {"e-stop input in the download", false, 2000, EstopInput, true},
      {"console stop in the burn", false, -300, Console, false},
      {"remote stop in the erase", true, 500, Remote, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Boot();
    Station& st = *rig.st;
    SendTimes times(rig);
    if (c.erase) {
      st.servoCode.CodeClear();
    } else {
      st.servoCode.DoCode();
    }
    times.Stamp();
    const WriteProgress& p = st.servoCode.Progress();
    if (c.atMs < 0) {
      while (p.phase != WriteProgress::Burn) rig.Run(1);
      rig.Run(-c.atMs);
    } else {
      rig.Run(c.atMs);
    }
    ASSERT_TRUE(st.servoCode.Running());
    const size_t before = rig.net.sent.size();
    const double stopAt = rig.clock.NowMs();
    switch (c.how) {
      case Console:
        rig.Main()["cmdEmergencyManualKill"].Click();
        times.Stamp();
        break;
      case Remote:
        rig.net.Queue(Sock::Remote, "cmdEmergencyManualKill=;", {0x7F000001u, 5000});
        break;
      case EstopInput: {
        InpFields f;
        f.inputs = kInputsIdle | kInputEstop;
        rig.net.Queue(Sock::ControllerUdp, Inp(f), kController);
        break;
      }
    }
    rig.Run(10);
    EXPECT_TRUE(st.interlocks.stopLatched);
    EXPECT_FALSE(st.servoCode.Running());
    rig.Run(3000);

    std::vector<std::string> after;
    for (size_t i = before; i < rig.net.sent.size(); ++i) {
      std::string t = rig.net.sent[i].bytes;
      if (!t.empty() && t.back() == '\r') t.pop_back();
      after.push_back(t);
    }
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front() == "\\", c.closesDownload) << after.front();
    // The whole stop, on both channels, within the cycle.
    for (const char* cmd : {"CB7", "TL*=0", "MO", "CB1;CB2;CB3;CB4"}) {
      size_t seen = 0;
      for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != cmd) continue;
        ++seen;
        if (seen <= 2) {
          EXPECT_LE(times.at[before + i] - stopAt, 10.0) << cmd;
        }
      }
      EXPECT_GE(seen, 2u) << cmd;
    }
    // Nothing of the job follows, and nothing powers the machine.
    for (const char* cmd : {"DL", "BP", "BV", "XQ#OUTDAT,1", "KPB=2", "SB7", "SB1", "SH"}) {
      EXPECT_EQ(std::count(after.begin(), after.end(), cmd), 0) << cmd;
    }
    if (c.erase) {
      EXPECT_TRUE(rig.Logged("Code clear ended by the emergency stop."));
      EXPECT_EQ(st.Main().BackColor(), 0xFF0000u);
    } else {
      EXPECT_EQ(p.phase, WriteProgress::Failed);
      EXPECT_EQ(p.outcome,
                "Servo code not written: the emergency stop ended the write; the controller runs "
                "no servo code until it is written again.");
      EXPECT_FALSE(rig.Logged("Code burn done."));
    }
  }
}

// Anything else that would reach the controller during the write (here a
// button of the debug window) is held back rather than stored as a program
// line, and the write goes on.
TEST(ServoCode, OtherCommandsAreHeldBackDuringTheWrite) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  st.servoCode.DoCode();
  rig.Run(2000);
  st.forms.frmDebug["cmdTorqueMax"].Click();
  while (st.servoCode.Running()) rig.Run(10);
  EXPECT_EQ(st.servoCode.Progress().phase, WriteProgress::Verify);
  EXPECT_EQ(rig.CountCommand("TL*=9.9"), 0);
  EXPECT_TRUE(rig.Logged(
      "Held back while the controller program was written or erased: 1 other command(s), the "
      "first \"TL*=9.9\"."));
  // The port is the station's again.
  st.forms.frmDebug["cmdTorqueMax"].Click();
  EXPECT_EQ(rig.CountCommand("TL*=9.9"), 1);
}

TEST(ServoCode, WriteKeepsTheWindowLockedUntilItsHoldOffEnds) {
  // Linked to a controller that answers on both channels.
  LinkRig rig;
  rig.Boot();
  rig.sched.Add("answers", 20, true, [&rig] {
    rig.net.Queue(Sock::ControllerUdp, Inp(), kController);
    rig.net.Queue(Sock::ControllerUdp, ":", kController);
    rig.net.Queue(Sock::ControllerTcp, ":", kController);
  });
  rig.Run(3000);
  rig.st->log.DismissError();
  rig.Run(500);
  Form& m = rig.Main();
  ASSERT_TRUE(m.Enabled());
  ASSERT_TRUE(m["cmdBurn"].Enabled());
  m["cmdBurn"].OperatorClick();
  // Not one cycle with the window open while the write runs, nor while
  // the hold-off that follows it runs.
  EXPECT_FALSE(m.Enabled());
  while (rig.st->servoCode.Running()) {
    rig.Run(9);
    ASSERT_FALSE(m.Enabled());
  }
  for (int cycle = 0; cycle < 190; ++cycle) {
    rig.Cycles(1);
    ASSERT_FALSE(m.Enabled()) << "cycle " << cycle;
  }
  rig.Cycles(20);
  EXPECT_TRUE(m.Enabled());
}

TEST(ServoCode, CodeClearErasesAndTurnsTheWindowRed) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  SendTimes times(rig);
  const double clicked = rig.clock.NowMs();
  st.servoCode.CodeClear();
  times.Stamp();
  EXPECT_TRUE(st.servoCode.Running());
  EXPECT_FALSE(st.Main().Enabled());
  while (st.servoCode.Running()) rig.Run(1);
  const double ended = rig.clock.NowMs();
  EXPECT_EQ(rig.Commands(), (std::vector<std::string>{"HX", "DL", "\\", "BP", "BV"}));
  // A second to burn the empty program, another for the variables.
  ASSERT_EQ(times.at.size(), 5u);
  EXPECT_EQ(times.at[3], clicked);
  EXPECT_GE(times.at[4] - times.at[3], 1000.0);
  EXPECT_LE(times.at[4] - times.at[3], 1001.0);
  EXPECT_GE(ended - times.at[4], 1000.0);
  EXPECT_LE(ended - times.at[4], 1001.0);
  EXPECT_EQ(rig.lines, (std::vector<std::string>{"Start code clear.", "Code clear done."}));
  EXPECT_EQ(st.Main().BackColor(), 0xFF0000u);
  EXPECT_TRUE(st.Main().Enabled());
  EXPECT_TRUE(st.sched.IsEnabled(st.vars.keyDoLoop));
}

}  // namespace
}  // namespace rv::test

namespace rv::test {
namespace {

// The write ends with the controller's own word: "written" once a fresh
// record reports the servo code's version and this write's number; an
// earlier program of the same version (a power cycle in the middle of the
// write brings it back) is a failure, as is no version at all.
TEST(ServoCode, WriteEndsWrittenOnlyWhenTheControllerRunsTheNewProgram) {
  struct Case {
    int version;
    int writeNumber;  // the first write's number is 1
    WriteProgress::Phase end;
    const char* line;
  };
  const Case cases[] = {
      {433, 1, WriteProgress::Written, "Servo code written."},
      {433, 0, WriteProgress::Failed,
       "Servo code not confirmed: the controller runs an earlier program (write 0, not 1)."},
      {0, 1, WriteProgress::Failed,
       "Servo code not confirmed: the controller does not report its version."},
  };
  for (const Case& c : cases) {
    LinkRig rig;
    rig.Boot();
    Station& st = *rig.st;
    st.servoCode.DoCode();
    while (st.servoCode.Running()) rig.Run(10);
    const WriteProgress& p = st.servoCode.Progress();
    EXPECT_EQ(p.linesSent, p.linesTotal);
    EXPECT_EQ(p.linesTotal, 122);
    EXPECT_EQ(st.servoCode.WriteNumber(), 1);
    EXPECT_NE(st.servoCode.Text().find("\rWN=1\r"), std::string::npos);
    EXPECT_TRUE(rig.Logged("Writing servo code: download."));
    EXPECT_TRUE(rig.Logged("Writing servo code: burn."));
    ASSERT_EQ(p.phase, WriteProgress::Verify) << c.version;
    // The controller keeps printing its records every 20 ms for six seconds.
    for (int t = 0; t < 300 && p.phase == WriteProgress::Verify; ++t) {
      InpFields inp;
      inp.version = c.version;
      inp.writeNumber = c.writeNumber;
      st.record.DoGalil(Inp(inp), false);
      st.record.DoGalil(Syn(), false);
      rig.Run(20);
    }
    EXPECT_EQ(p.phase, c.end) << c.version;
    EXPECT_EQ(p.outcome, c.line);
    EXPECT_EQ(rig.CountLogged(c.line), 1);
  }
}

}  // namespace
}  // namespace rv::test
