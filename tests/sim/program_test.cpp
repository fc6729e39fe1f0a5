// The station's servo code running on the simulator's interpreter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "sim/controller.h"
#include "sim_harness.h"

namespace {

using namespace simtest;

TEST(ServoCode, PrintsInpAndSynEvery20msOnTheCfiHandle) {
  sim::Controller c;
  ASSERT_EQ(ServoCodeLines().size(), 121u);
  WriteServoCode(c);
  c.CommandLine(3, "MG 0");  // another handle talking must not steal the records
  auto recs = RunAndCollect(c, 1000);
  const std::regex inp(R"(INP \d+( -?\d+\.\d{4}){16}\r\n)");
  const std::regex syn(R"(SYN \d+( -?\d+\.\d{4}){19}\r\n)");
  std::vector<int64_t> inpTimes;
  for (const auto& r : recs) {
    EXPECT_EQ(r.handle, kUdp);
    if (r.text.rfind("INP", 0) == 0) {
      EXPECT_TRUE(std::regex_match(r.text, inp)) << r.text;
      inpTimes.push_back(r.at);
    } else {
      EXPECT_TRUE(std::regex_match(r.text, syn)) << r.text;
    }
  }
  ASSERT_GE(inpTimes.size(), 49u);
  for (size_t i = 1; i < inpTimes.size(); ++i) EXPECT_EQ(inpTimes[i] - inpTimes[i - 1], 20);
  auto f = Fields(Last(recs, "INP")->text);
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[0], 32);   // input 6: button released
  EXPECT_EQ(f[7], 433);  // version
  EXPECT_EQ(f[11], 0);   // zero mark: nobody set it
  EXPECT_EQ(f[12], 0);   // write number of the fixture
  EXPECT_EQ(f[4], 0);    // no servo fault: motors off, brakes applied
  EXPECT_EQ(f[13], 0);   // no stop pressed
  EXPECT_GE(f[14], 1);   // no heartbeat either: the watchdog stopped the axes
  EXPECT_EQ(f[15], 0);   // no station holds the controller
  EXPECT_GE(f[16], 40);  // and none has said it is alive: the passes count up
  auto s = Fields(Last(recs, "SYN")->text);
  ASSERT_EQ(s.size(), 20u);
  EXPECT_EQ(s[4], 32 + 8 + 4);  // X: motor off, both limits clear
}

TEST(ServoCode, ProgramSurvivesPowerCycleAndErasedProgramIsSilent) {
  auto store = std::filesystem::temp_directory_path() /
               ("rigvane_sim_store_" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(store);
  sim::Options opt;
  opt.storePath = store.string();
  {
    sim::Controller c(opt);
    WriteServoCode(c);
    c.CommandLine(kUdp, "ZM=1");
    // The station's zero mark, burnt with the variables: a boot clears it
    // all the same, so a station that finds it set knows no boot came since.
    c.CommandLine(kUdp, "ZC=1");
    c.CommandLine(kUdp, "BV");
    c.PowerCycle();
    EXPECT_TRUE(RunAndCollect(c, 200).empty()) << "no CFI yet after power-up";
    c.CommandLine(kUdp, "CFI");
    auto recs = RunAndCollect(c, 200);
    ASSERT_NE(Last(recs, "INP"), nullptr) << "#AUTO started the threads";
    EXPECT_EQ(c.Variable("ZM"), 1);
    EXPECT_EQ(c.Variable("ZC"), 0);
    EXPECT_EQ(Fields(Last(recs, "INP")->text)[11], 0);
  }
  {
    sim::Controller fresh(opt);  // a new process reading the same store
    fresh.CommandLine(kUdp, "CFI");
    ASSERT_NE(Last(RunAndCollect(fresh, 100), "SYN"), nullptr);
    for (const char* cmd : {"HX", "DL", "\\", "BP"}) fresh.CommandLine(kUdp, cmd);
    fresh.PowerCycle();
    fresh.CommandLine(kUdp, "CFI");
    EXPECT_TRUE(RunAndCollect(fresh, 300).empty());
  }
  std::filesystem::remove(store);
}

TEST(Interpreter, IfElseNestAndStatementsAfterSemicolonBelongToTheBranch) {
  sim::Controller c;
  c.CommandLine(1, "CFI");
  c.CommandLine(1, "DL");
  for (const char* l : {"#T", "IF (A=1);R=10", "IF (B=1);R=R+1", "ELSE;R=R+2", "ENDIF", "ELSE;R=20",
                        "IF (B=1);R=R+3", "ENDIF", "ENDIF", "MG R{Z6.0}", "EN"}) {
    c.CommandLine(1, l);
  }
  c.CommandLine(1, "\\");
  const struct { int a, b, want; } cases[] = {{1, 1, 11}, {1, 0, 12}, {0, 1, 23}, {0, 0, 20}};
  for (auto k : cases) {
    c.SetVariable("A", k.a);
    c.SetVariable("B", k.b);
    c.CommandLine(1, "XQ#T,0");
    auto out = RunAndCollect(c, 30);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, " " + std::to_string(k.want) + "\r\n") << k.a << k.b;
  }
}

TEST(Interpreter, AtWaitsRelativeToItsReferenceAndWtFromNow) {
  sim::Controller c;
  c.CommandLine(1, "CFI");
  c.CommandLine(1, "DL");
  for (const char* l :
       {"#T", "AT0", "WT15", "AT40", "MG \"A\"", "AT-50", "MG \"B\"", "AT-50", "MG \"C\"", "EN"}) {
    c.CommandLine(1, l);
  }
  c.CommandLine(1, "\\");
  c.CommandLine(1, "XQ#T,5");
  int64_t start = c.Now();
  auto out = RunAndCollect(c, 200);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(static_cast<double>(out[0].at - start), 40, 2);
  EXPECT_NEAR(static_cast<double>(out[1].at - start), 50, 2);
  EXPECT_NEAR(static_cast<double>(out[2].at - start), 100, 2);
}

TEST(BadInput, FloodOfCommandsDoesNotStopTheRecords) {
  sim::Controller c;
  WriteServoCode(c);
  int answered = 0;
  size_t records = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string r = c.CommandLine(9, i % 2 ? "SB5" : "XYZZY");
    answered += (r == ":" || r == "?") ? 1 : 0;
    if (i % 200 == 0) {
      c.Step();
      records += c.TakeUnsolicited().size();
    }
  }
  EXPECT_EQ(answered, 100000);
  EXPECT_EQ(c.ErrorCode(), 1);
  EXPECT_GE(records, 45u);  // 500 ms of stepping: 25 INP/SYN pairs
}

}  // namespace
