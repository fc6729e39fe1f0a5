// The servo code text, its download and burn, and the code clear.
#include <gtest/gtest.h>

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

TEST(ServoCode, DoCodeDownloadsBurnsAndStartsWithTheCycleStopped) {
  LinkRig rig;
  rig.Boot();
  rig.FreshController();
  rig.st->forms.frmDebug["chkDataLog"].SetValue(1);
  Station& st = *rig.st;
  bool cycleRanDuringDownload = false, mainEnabledDuringDownload = false;
  const uint64_t cyclesBefore = st.cycle.cycles;
  rig.pump.onPump = [&] {
    cycleRanDuringDownload |= st.cycle.cycles != cyclesBefore;
    mainEnabledDuringDownload |= st.Main().Enabled();
  };
  const double start = rig.clock.NowMs();
  st.servoCode.DoCode();
  rig.pump.onPump = nullptr;
  EXPECT_FALSE(cycleRanDuringDownload);
  EXPECT_FALSE(mainEnabledDuringDownload);
  EXPECT_GE(rig.clock.NowMs() - start, 2000.0 + 108 * 20);

  const std::string text = st.servoCode.Text();
  std::vector<std::string> want = {"HX",    "CFI",   "CW2",   "I5=0",  "I6=0", "I7=0", "I10=0",
                                   "I11=0", "I12=0", "I13=0", "I14=0", "ZM=0", "DL"};
  for (const auto& l : SplitCr(text)) want.push_back(l);
  for (const char* c : {"\\", "BP", "KPB=2", "KDB=241", "KIB=0", "KPW=4", "KDW=519", "KIW=0", "BV",
                        "I5=0", "I7=0", "ESN=0;WDN=0;OWN=0;OWA=0;OWH=0", "XQ#OUTDAT,1",
                        "XQ#BROKENX,2", "XQ#BROKENY,3", "XQ#BROKENZ,4", "XQ#ESTOP,5", "CFI"}) {
    want.push_back(c);
  }
  EXPECT_EQ(rig.Commands(), want);
  // Only the second command goes by UDP; the empty line is a lone carriage return.
  ASSERT_EQ(rig.net.sent.size(), want.size());
  for (size_t i = 0; i < rig.net.sent.size(); ++i) {
    EXPECT_EQ(rig.net.sent[i].sock, i == 1 ? Sock::ControllerUdp : Sock::ControllerTcp) << i;
  }
  const size_t backslash = 13 + 122;
  EXPECT_EQ(rig.net.sent[backslash - 1].bytes, "\r");
  EXPECT_EQ(rig.net.sent[backslash].bytes, "\\\r");

  EXPECT_TRUE(st.sched.IsEnabled(st.vars.keyDoLoop));
  EXPECT_TRUE(st.Main().Enabled());
  ASSERT_GE(rig.lines.size(), 2u);
  EXPECT_EQ(rig.lines[rig.lines.size() - 2], "Code burn done.");
  EXPECT_EQ(rig.lines.back(), text);
  // "Log Data" copies the download into the command log.
  EXPECT_NE(st.forms.frmDebug["txtDataLog"].Text().find("JP#OUTDAT"), std::string::npos);
}

TEST(ServoCode, FailureInsideDoCodeGivesTheCycleAndWindowBack) {
  LinkRig rig;
  rig.Boot();
  Station& st = *rig.st;
  rig.pump.onPump = [] { throw RuntimeError("Overflow"); };
  st.servoCode.DoCode();
  rig.pump.onPump = nullptr;
  EXPECT_TRUE(rig.Logged("Overflow in DoCode - Fatal: False"));
  EXPECT_FALSE(rig.Logged("Code burn done."));
  EXPECT_TRUE(st.sched.IsEnabled(st.vars.keyDoLoop));
  EXPECT_TRUE(st.Main().Enabled());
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
  // Not one cycle with the window open while the hold-off runs.
  EXPECT_FALSE(m.Enabled());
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
  rig.FreshController();
  Station& st = *rig.st;
  bool cycleEnabledDuringClear = false;
  rig.pump.onPump = [&] { cycleEnabledDuringClear |= st.sched.IsEnabled(st.vars.keyDoLoop); };
  st.servoCode.CodeClear();
  rig.pump.onPump = nullptr;
  EXPECT_FALSE(cycleEnabledDuringClear);
  EXPECT_EQ(rig.Commands(), (std::vector<std::string>{"HX", "DL", "\\", "BP", "BV"}));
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
    rig.FreshController();
    Station& st = *rig.st;
    st.servoCode.DoCode();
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
