// The command language as the host sees it: replies, error codes, formats.
#include "sim/controller.h"

#include <gtest/gtest.h>

#include <random>

#include "sim/admin.h"

namespace {

// One command line for a fresh controller and the exact reply text it must produce, including each
// CRLF and the trailing ":" prompt or "?" refusal.
struct Exchange {
  const char* line;
  const char* reply;
};

// MG prints each number after a space with four decimals. Every command of a semicolon-separated
// line answers for itself, so "SH;SB1" gives "::" and an empty line still gives one ":". In
// "V1=5;MG V1*2" the assignment's ":" comes before the MG output. A refused line answers only "?".
TEST(CommandLanguage, RepliesAndFormats) {
  const Exchange cases[] = {
      {"MG 1+2*3", " 9.0000\r\n:"},  // strictly left to right
      {"MG 1+(2*3)", " 7.0000\r\n:"},
      {"MG 10-2-3", " 5.0000\r\n:"},
      {"MG -90", " -90.0000\r\n:"},
      {"MG 6&3", " 2.0000\r\n:"},
      {"MG 4|1", " 5.0000\r\n:"},
      {"MG (2<3)+(3<2)+(2=2)", " 2.0000\r\n:"},
      {"MG @ABS[-4.5]", " 4.5000\r\n:"},
      {"MG 123{Z6.0}", " 123\r\n:"},
      {"MG \"A;B\",7{Z6.0}", "A;B 7\r\n:"},
      {"MG @IN[6],@OUT[1]", " 1.0000 0.0000\r\n:"},  // input 6 reads 1: button released
      {"TPX", " 0\r\n:"},
      {"TP", " 0, 0, 0, 0\r\n:"},
      {"MG _TPX", " 0.0000\r\n:"},
      {"SH;SB1", "::"},
      {"BL-214783648,-214783648,-214783648;", "::"},
      {"", ":"},
      {";", "::"},
      {"V1=5;MG V1*2", ": 10.0000\r\n:"},
      {"FOO", "?"},
      {"SP-5", "?"},
      {"TL10", "?"},
      {"SB 99", "?"},
      {"JP#X", "?"},
      {"MG \"open", "?"},
      {"XQ#NOPE,1", "?"},
  };
  // A new controller per case keeps variables and error codes from one line out of the next.
  for (const auto& c : cases) {
    sim::Controller ctl;
    EXPECT_EQ(ctl.CommandLine(1, c.line), c.reply) << c.line;
  }
}

// One controller serves every case, so each round depends on TC0 having cleared the previous code.
// MG _TC reads the code without clearing it, which is why TC0 afterwards still reports the same
// number.
TEST(CommandLanguage, ErrorCodeIsReportedUntilReadWithTC) {
  sim::Controller c;
  const std::pair<const char*, int> cases[] = {
      {"FOO", 1}, {"SP-5", 6}, {"BGW", 20}, {"PA1,2,3,4,5", 4}, {"CFF;JP#A", 2}};
  for (auto [cmd, code] : cases) {
    c.CommandLine(1, cmd);
    EXPECT_EQ(c.ErrorCode(), code) << cmd;
    EXPECT_EQ(c.CommandLine(1, "MG _TC"), " " + std::to_string(code) + ".0000\r\n:");
    EXPECT_EQ(c.CommandLine(1, "TC0"), " " + std::to_string(code) + "\r\n:");
    EXPECT_EQ(c.ErrorCode(), 0);
  }
  // TC1 adds the error's message text after the code, with a trailing space before the CRLF.
  c.CommandLine(1, "FOO");
  EXPECT_EQ(c.CommandLine(1, "TC1"), " 1 Unrecognized command \r\n:");
}

// Lines that once reached undefined behaviour (an overflowing operand index,
// 0 times infinity becoming a thread index or an output number, NaN in a
// bit operation): each is answered as the controller would, and the
// sanitizer run of this test proves no conversion goes wrong.
TEST(CommandLanguage, HugeNumbersStayInTheControllersRange) {
  // 400 nines lie far outside the range of a double, so these operands reach the parser as values
  // no conversion to an integer can hold.
  const std::string nines(400, '9');
  // The last two cases show that sums stop at ±2147483647.9999 instead of wrapping.
  const Exchange cases[] = {
      {"MG _TI99999999999", "?"},
      {"MG _TI1001", "?"},
      {"XQ#A,0*1", "?"},  // no such label
      {"MG 2147483647.9999+1", " 2147483647.9999\r\n:"},
      {"MG -2147483647.9999-1", " -2147483647.9999\r\n:"},
  };
  for (const auto& c : cases) {
    sim::Controller ctl;
    EXPECT_EQ(ctl.CommandLine(1, c.line), c.reply) << c.line;
  }
  // Besides the reply, each hostile line must leave a given error code, 0 where the line is
  // accepted.
  const struct {
    std::string line, reply;
    int error;
  } hostile[] = {
      {"HX0*" + nines, ":", 0},  // 0 times the largest number: thread 0
      {"HX" + nines, "?", 6},
      {"XQ#AUTO,0*" + nines, "?", 10},
      {"SB0*" + nines, "?", 6},
      {"SB" + nines, "?", 6},
      {"I1=" + nines + "-" + nines + ";I2=I1|1;MG I2", ":: 1.0000\r\n:", 0},
      {"I1=" + nines + "*" + nines + ";MG I1&1", ": 1.0000\r\n:", 0},
      {"WT" + nines, "?", 2},  // program only
      {"MG @IN[" + nines + "]", " 0.0000\r\n:", 0},
  };
  for (const auto& h : hostile) {
    sim::Controller ctl;
    // Only the first 12 characters go into failure messages, so the 400 digits do not flood the
    // log.
    EXPECT_EQ(ctl.CommandLine(1, h.line), h.reply) << h.line.substr(0, 12);
    EXPECT_EQ(ctl.ErrorCode(), h.error) << h.line.substr(0, 12);
  }
}

TEST(CommandLanguage, TheVariableTableIsFixedInSize) {
  sim::Controller c;
  const size_t cap = sim::VarTable::kCapacity;
  // Fills the table exactly to capacity with V0 up to V(cap-1), each accepted with a plain ":".
  for (size_t i = 0; i < cap; ++i) {
    ASSERT_EQ(c.CommandLine(1, "V" + std::to_string(i) + "=1"), ":") << i;
  }
  // A new name finds the table full, in an assignment and in an expression;
  // the names already there still work.
  EXPECT_EQ(c.CommandLine(1, "VNEW=1"), "?");
  EXPECT_EQ(c.CommandLine(1, "TC1"), " 9 Variable error \r\n:");
  EXPECT_EQ(c.CommandLine(1, "MG VNEW2+1"), "?");
  EXPECT_EQ(c.ErrorCode(), 9);
  // V7 held 1 from the fill, so adding 2 prints 3: names already in a full table can still be
  // assigned.
  EXPECT_EQ(c.CommandLine(1, "V7=V7+2;MG V7"), ": 3.0000\r\n:");
  // The admin "var" command meets the same full table and answers with a reply starting "error".
  EXPECT_EQ(sim::AdminCommand(c, "var VNEW3 1").rfind("error", 0), 0u);
  // A power cycle empties the table.
  c.PowerCycle(0);
  EXPECT_EQ(c.CommandLine(1, "VNEW=4;MG VNEW"), ": 4.0000\r\n:");
}

// In a plain list, values go to axes 0 to 3 in order and empty fields are skipped, so "ER,,30"
// touches axis 2 only. A letter suffix sets one axis (X 0, B and Y 1, W and D 3), and "*" sets all
// four.
TEST(CommandLanguage, AxisFormsSetTheNamedAxis) {
  sim::Controller c;
  EXPECT_EQ(c.CommandLine(1, "ER1,2,3,4;ERB=20;ER,,30;SP*=10000;TLX=5.0;KPB=2;KDW=519"), ":::::::");
  EXPECT_EQ(c.Axis(0).er, 1);
  EXPECT_EQ(c.Axis(1).er, 20);
  EXPECT_EQ(c.Axis(2).er, 30);
  EXPECT_EQ(c.Axis(3).er, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.Axis(i).sp, 10000);
  EXPECT_EQ(c.Axis(0).tl, 5.0);
  EXPECT_EQ(c.Axis(1).kp, 2);
  EXPECT_EQ(c.Axis(3).kd, 519);
  // D names W: motor of W only.
  EXPECT_EQ(c.CommandLine(1, "SHD"), ":");
  EXPECT_FALSE(c.Axis(0).motorOn);
  EXPECT_TRUE(c.Axis(3).motorOn);
  // MO with D switches W's motor back off, and bit 32 of W's status then reads as set.
  EXPECT_EQ(c.CommandLine(1, "MOD;MG _TSW&32"), ": 32.0000\r\n:");
}

// DL makes the controller silent: each program line returns an empty reply until "\" ends the
// download with ":". The two program lines give a count of 2 even though they hold five commands.
TEST(CommandLanguage, DownloadIsSilentAndChecksLines) {
  sim::Controller c;
  EXPECT_EQ(c.CommandLine(1, "DL"), "");
  EXPECT_EQ(c.CommandLine(1, "#A;IF (1);X=1"), "");
  EXPECT_EQ(c.CommandLine(1, "ENDIF;EN"), "");
  EXPECT_EQ(c.CommandLine(1, "\\"), ":");
  EXPECT_EQ(c.ProgramLines(), 2u);

  EXPECT_EQ(c.CommandLine(1, "DL"), "");
  // A line of 81 characters is accepted into the download but fails it at the closing "\" with
  // error 60.
  c.CommandLine(1, std::string(81, 'A'));
  EXPECT_EQ(c.CommandLine(1, "\\"), "?");
  EXPECT_EQ(c.ErrorCode(), 60);
  EXPECT_EQ(c.ProgramLines(), 2u) << "a refused download keeps the old program";

  // Two lines with the same label #A make the download fail with error 61.
  c.CommandLine(1, "DL");
  c.CommandLine(1, "#A");
  c.CommandLine(1, "#A");
  EXPECT_EQ(c.CommandLine(1, "\\"), "?");
  EXPECT_EQ(c.ErrorCode(), 61);

  c.CommandLine(1, "DL");
  c.CommandLine(1, "#B;WT1000");
  c.CommandLine(1, "\\");
  // The first XQ#B,3 starts thread 3, which waits in WT1000. The second is refused with 19 because
  // that thread is busy. DL is refused with 17 while a program runs.
  c.CommandLine(1, "XQ#B,3");
  EXPECT_EQ(c.CommandLine(1, "XQ#B,3"), "?");
  EXPECT_EQ(c.ErrorCode(), 19);
  EXPECT_EQ(c.CommandLine(1, "DL"), "?");
  EXPECT_EQ(c.ErrorCode(), 17);
  // HX halts the threads, so the DL after it is accepted. The reply holds only HX's ":" because DL
  // itself answers nothing.
  EXPECT_EQ(c.CommandLine(1, "HX;DL"), ":");
  EXPECT_EQ(c.CommandLine(1, "\\"), ":");
}

TEST(CommandLanguage, RandomBytesNeverCrashAndAlwaysAnswer) {
  sim::Controller c;
  // A fixed seed makes every run send the same junk.
  std::mt19937 rng(42);
  sim::LineSplitter split(1024);
  int lines = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string junk(rng() % 200, '\0');
    for (auto& ch : junk) ch = static_cast<char>(rng() % 256);
    split.Feed(junk, [&](std::string_view line, bool overlong) {
      // Lines the splitter cut for exceeding 1024 bytes get the controller's overlong refusal
      // instead of being parsed.
      std::string r = overlong ? c.RejectOverlong() : c.CommandLine(1, line);
      ++lines;
      // A line containing "\" may end a download that the junk started, and an empty reply is
      // allowed because a started download answers nothing.
      if (!overlong && line.find_first_of("\\") == std::string_view::npos) {
        // Every line ends in ":" or "?" unless it started a download.
        if (!r.empty()) {
          EXPECT_TRUE(r.back() == ':' || r.back() == '?') << r;
        }
      }
    });
    // Stepping the clock now and then lets any program the junk started actually run.
    if (i % 10 == 0) c.Step();
  }
  EXPECT_GT(lines, 100);
}

TEST(LineSplitter, FramesAtCarriageReturnAndCutsOverlongLines) {
  // With a limit of 8, "ABCDEFGHIJKL" is reported as overlong instead of being passed on as text.
  sim::LineSplitter s(8);
  std::vector<std::pair<std::string, bool>> got;
  auto take = [&](std::string_view l, bool o) { got.emplace_back(std::string(l), o); };
  s.Feed("SH\r\nSB", take);
  s.Feed("1\rABCDEFGHIJKL\r", take);
  s.Feed("TP", take);
  ASSERT_EQ(got.size(), 3u);
  // The LF after the CR never reaches the next line, and "SB" waiting from the first feed joins
  // "1" from the second.
  EXPECT_EQ(got[0], std::make_pair(std::string("SH"), false));
  EXPECT_EQ(got[1], std::make_pair(std::string("SB1"), false));
  EXPECT_TRUE(got[2].second);
  EXPECT_EQ(s.Pending(), 2u) << "an unterminated line waits for its CR";
}

TEST(Admin, CommandsAnswerOkOrError) {
  sim::Controller c;
  const std::pair<const char*, const char*> cases[] = {
      {"estop on", "ok"},       {"door open", "ok"},      {"button press", "ok"},
      {"input 84 1", "ok"},     {"stall B on", "ok"},     {"var I12 3", "ok"},
      {"link down", "ok"},      {"input 9 1", "error"},   {"estop maybe", "error"},
      {"stall Q on", "error"},  {"var 1X 3", "error"},    {"frobnicate", "error"},
      {"var I13 nan", "error"}, {"var I13 inf", "error"}, {"input nan 1", "error"},
  };
  // Only the prefix of each admin reply is checked, so "ok" or "error" may be followed by more
  // text.
  for (auto [cmd, want] : cases) {
    EXPECT_EQ(sim::AdminCommand(c, cmd).rfind(want, 0), 0u) << cmd;
  }
  // input 5 and 8 set, input 6 cleared by the press.
  EXPECT_EQ(c.CommandLine(1, "MG _TI"), " 144.0000\r\n:");
  EXPECT_EQ(c.CommandLine(1, "MG @IN[84]"), " 1.0000\r\n:");
  EXPECT_EQ(c.Variable("I12"), 3);
  // "stall B" jams axis 1, which the state dump reports as jamY.
  EXPECT_TRUE(c.Axis(1).jammed);
  EXPECT_FALSE(c.LinkUp());
  // The state dump is one key=value per line and ends in "ok".
  std::string state = sim::AdminCommand(c, "state");
  EXPECT_NE(state.find("inputs=144\n"), std::string::npos);
  EXPECT_NE(state.find("I12=3\n"), std::string::npos);
  EXPECT_NE(state.find("jamY=1\n"), std::string::npos);
  EXPECT_EQ(state.substr(state.size() - 2), "ok");
}

TEST(Admin, PowerCycleIsSilentWhileItBootsAndErrorsOnABadBootTime) {
  sim::Controller c;
  EXPECT_EQ(sim::AdminCommand(c, "power-cycle -1").rfind("error", 0), 0u);
  EXPECT_EQ(sim::AdminCommand(c, "power-cycle soon").rfind("error", 0), 0u);
  EXPECT_EQ(sim::AdminCommand(c, "power-cycle nan").rfind("error", 0), 0u);
  // None of the three refused boot times starts a power cycle.
  EXPECT_EQ(c.PowerCycles(), 0u);
  ASSERT_EQ(sim::AdminCommand(c, "power-cycle 50"), "ok");
  EXPECT_EQ(c.PowerCycles(), 1u);
  EXPECT_FALSE(c.LinkUp());
  // The link is still down after 49 of the 50 units and comes up with the 50th.
  c.Run(49);
  EXPECT_FALSE(c.LinkUp());
  c.Run(1);
  EXPECT_TRUE(c.LinkUp());
  // Without a boot time given, it takes the seconds of a real controller.
  ASSERT_EQ(sim::AdminCommand(c, "power-cycle"), "ok");
  c.Run(2999);
  EXPECT_FALSE(c.LinkUp());
  c.Run(1);
  EXPECT_TRUE(c.LinkUp());
}

}  // namespace
