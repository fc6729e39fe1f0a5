// Activation, streaming, deactivation, the servo update, the heartbeat and
// the rotation supervision, cycle by cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "harness.h"
#include "motion_test_util.h"

namespace rv::test {
namespace {

using Timeline = std::map<int, std::vector<std::string>>;

class StreamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Load();
    OpenNetwork(st, rig.net);
  }

  // Runs `step` for cycles first..last and keeps the commands of each cycle
  // that sent any.
  template <typename F>
  Timeline Record(int first, int last, F step) {
    Timeline t;
    for (int cycle = first; cycle <= last; ++cycle) {
      rig.net.ClearSent();
      step();
      if (!rig.Commands().empty()) t[cycle] = rig.Commands();
    }
    return t;
  }
  // Status lines logged since `mark`.
  std::vector<std::string> LinesSince(size_t mark) const {
    return {rig.lines.begin() + static_cast<long>(mark), rig.lines.end()};
  }

  Rig rig;
  Station& st = *rig.st;
  Streaming& s = st.streaming;
};

TEST_F(StreamingTest, ActivationStepsOnTheirCyclesThenOneCommandPerCycle) {
  st.sm.servoActive = true;
  const size_t mark = rig.lines.size();
  const Timeline t = Record(1, 150, [&] { s.Activate(); });
  const std::string stream = "I9=0;JG,,,0;BGW;PA-85000,-85000,-85000";
  Timeline expected = {
      {1, {"SH"}},
      {20, {"SB1;SB2;SB3"}},
      {40, {"SB4"}},
      {60, {"PT1,1,1,0", "JG,,,0;BGW"}},
  };
  for (int cycle = 100; cycle <= 150; ++cycle) expected[cycle] = {stream};
  expected[149] = {"PT1,1,1,0", stream};  // the 50th streaming cycle re-asserts tracking
  EXPECT_EQ(t, expected);
  const std::vector<std::string> lines = {"Activate: Servos on.", "Activate: Strut brakes off.",
                                          "Activate: R brake off.", "Activate: PT & states."};
  std::vector<std::string> got = LinesSince(mark);
  std::erase_if(got, [](const std::string& l) { return l.rfind("Activate", 0) != 0; });
  EXPECT_EQ(got, lines);
  // Streaming goes out by UDP without waiting.
  ASSERT_FALSE(rig.net.sent.empty());
  EXPECT_EQ(rig.net.sent.back().sock, Sock::ControllerUdp);
}

TEST_F(StreamingTest, StreamClampsToTheStrokeAndNegates) {
  st.sm.servoActive = true;
  s.activationCounter = 99;
  struct Case {
    float left, right, back;
    double speed;
    const char* command;
  } cases[] = {
      {17.5f, -0.2f, 8.5f, 1234.4, "I9=0;JG,,,1234;BGW;PA-170000,-85000,0"},
      {0.00004f, 16.9999f, 0.5f, -2.5, "I9=0;JG,,,-2;BGW;PA0,-5000,-169999"},
      {1.00005f, 2, 3, 4000.5, "I9=0;JG,,,4000;BGW;PA-10000,-30000,-20000"},
  };
  for (const Case& k : cases) {
    s.strutLength[AX_LEFT] = k.left;
    s.strutLength[AX_RIGHT] = k.right;
    s.strutLength[AX_BACK] = k.back;
    s.rotationSpeed = k.speed;
    rig.net.ClearSent();
    s.Activate();
    EXPECT_EQ(rig.Commands(), std::vector<std::string>{k.command});
  }
}

TEST_F(StreamingTest, CommandedPositionsStayInsideTheStroke) {
  st.sm.servoActive = true;
  s.activationCounter = 99;
  struct Case {
    float length;
    int32_t counts;
  } cases[] = {{17.5f, 170000}, {-0.2f, 0}, {8.5f, 85000}, {1e9f, 170000}, {-1e9f, 0}};
  for (const Case& k : cases) {
    for (float& l : s.strutLength) l = k.length;
    s.Activate();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.commanded[i], k.counts) << k.length;
  }
}

TEST_F(StreamingTest, DeactivationAbortsBrakesThenSwitchesOff) {
  const size_t mark = rig.lines.size();
  const Timeline t = Record(1, 40, [&] { s.Deactivate(); });
  const Timeline expected = {
      {1,
       {"PVX=0,0,-1", "PVY=0,0,-1", "PVZ=0,0,-1", "PVW=0,0,-1", "PVX=0,0,0", "PVY=0,0,0",
        "PVZ=0,0,0", "PVW=0,0,0", "AB1"}},
      {19, {"CB1;CB2;CB3;CB4"}},
      {20, {"MO"}},
  };
  EXPECT_EQ(t, expected);
  EXPECT_EQ(LinesSince(mark),
            (std::vector<std::string>{"Brake On from Deactivate", "Motor Off from Deactivate"}));
}

TEST_F(StreamingTest, ActivationInterruptedAtCycle30StartsOver) {
  st.sm.servoActive = true;
  for (int i = 0; i < 30; ++i) s.Activate();
  st.sm.servoActive = false;
  rig.net.ClearSent();
  s.Deactivate();
  EXPECT_EQ(s.activationCounter, 0);
  EXPECT_EQ(rig.Commands().back(), "AB1");
  const Timeline t = Record(1, 20, [&] { s.Activate(); });
  EXPECT_EQ(t, (Timeline{{1, {"SH"}}, {20, {"SB1;SB2;SB3"}}}));
  EXPECT_EQ(s.deactivationCounter, 0);
}

TEST_F(StreamingTest, SeatButtonActivationGoesStraightToTheLift) {
  ControllerStatus& cs = st.cs();
  cs.ButtonStartRequest = true;
  s.AutoReactRequest = s.AutoDeactivateRequest = true;
  st.sm.servoActive = true;
  for (int i = 0; i < 59; ++i) s.Activate();
  EXPECT_TRUE(cs.ButtonStartRequest);
  s.Activate();
  EXPECT_FALSE(cs.ButtonStartRequest);
  EXPECT_TRUE(cs.ButtonReadyRequest);
  EXPECT_FALSE(s.AutoReactRequest);
  EXPECT_FALSE(s.AutoDeactivateRequest);
  EXPECT_EQ(s.rotationSpeed, 0);
  EXPECT_EQ(st.sm.currentState, MS_UNHOME);
}

TEST_F(StreamingTest, ActivationWithoutTheButtonAsksForTheLoadPosition) {
  st.DoState(true, MS_IDLE);
  for (int i = 0; i < 60; ++i) s.Activate();
  EXPECT_EQ(st.sm.currentState, MS_HOME);
  EXPECT_TRUE(st.sm.servoActive);
}

TEST_F(StreamingTest, SeatButtonStopReactivatesAfterSwitchOff) {
  st.cs().ButtonStopRequest = true;
  const size_t mark = rig.lines.size();
  for (int i = 0; i < 19; ++i) s.Deactivate();
  EXPECT_TRUE(st.cs().ButtonStopRequest);
  s.Deactivate();
  EXPECT_FALSE(st.cs().ButtonStopRequest);
  const std::vector<std::string> lines = LinesSince(mark);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto ReActivate"), lines.end());
  EXPECT_TRUE(st.sm.servoActive);
  EXPECT_EQ(st.sm.currentState, MS_IDLE);
}

TEST_F(StreamingTest, ServoRampRisesBy1167PerCycleInReactOnly) {
  for (int32_t& a : s.accel) a = 100000;
  for (Fixed4& t : s.accelTarget) t = Fixed4::FromInt(800000);
  st.sm.servoActive = true;
  st.sm.currentState = MS_HOME;
  s.ServoUpdate();
  EXPECT_EQ(s.accel[AC_BACK], 100000);  // no ramp outside MS_REACT

  st.sm.currentState = MS_REACT;
  s.ServoUpdate();
  for (int32_t a : s.accel) EXPECT_EQ(a, 101167);  // 100000 + 1166.67, rounded
  EXPECT_EQ(s.speed[SP_LEFT], 16861);              // 101167 ÷ 6
  EXPECT_EQ(s.speed[SP_RIGHT], 16861);
  EXPECT_EQ(s.speed[SP_BACK], 16861);
  EXPECT_EQ(s.speed[SP_ROT], 33722);  // 101167 ÷ 3
  s.ServoUpdate();
  EXPECT_EQ(s.accel[AC_ROT], 102334);  // each sum rounded

  int cycles = 2;
  while (s.accel[AC_LR] < 800000 && cycles < 1000) {
    s.ServoUpdate();
    ++cycles;
  }
  EXPECT_NEAR(cycles, 600, 2);
  for (int32_t a : s.accel) EXPECT_EQ(a, 800000);  // capped at the target
  // The speeds stay at those of the last cycle that was still below target.
  const float lastSpeed = s.speed[SP_BACK];
  EXPECT_LT(lastSpeed, 800000 / 6.0f);
  EXPECT_GT(lastSpeed, (800000 - 1167) / 6.0f - 1);

  // A lower target pulls a value down at once.
  s.accelTarget[AC_BACK] = Fixed4::FromInt(200000);
  s.ServoUpdate();
  EXPECT_EQ(s.accel[AC_BACK], 200000);
}

TEST_F(StreamingTest, ServoSettingsGoOutOnChangeAndEveryTenthCall) {
  s.accel[AC_LR] = 1;
  s.accel[AC_BACK] = 2;
  s.accel[AC_ROT] = 3;
  s.accel[DC_LR] = 4;
  s.accel[DC_BACK] = 5;
  s.accel[DC_ROT] = 6;
  s.speed[SP_LEFT] = 7;
  s.speed[SP_BACK] = 8;
  s.speed[SP_RIGHT] = 9;
  st.sm.currentState = MS_IDLE;  // in every state
  const std::vector<std::string> settings = {"DC4,5,4,6", "AC1,2,1,3", "SP7,8,9"};
  Timeline t = Record(1, 25, [&] { s.ServoUpdate(); });
  EXPECT_EQ(t, (Timeline{{1, settings}, {11, settings}, {21, settings}}));

  // A change goes out at once, and the count starts again from there.
  s.speed[SP_ROT] = 100;  // not sent itself, but a change all the same
  t = Record(26, 40, [&] { s.ServoUpdate(); });
  EXPECT_EQ(t, (Timeline{{26, settings}, {36, settings}}));
  // The settings go by TCP.
  rig.net.ClearSent();
  s.speed[SP_ROT] = 200;
  s.ServoUpdate();
  // All three in one write.
  ASSERT_EQ(rig.net.sent.size(), 1u);
  EXPECT_EQ(rig.net.sent[0].sock, Sock::ControllerTcp);
  EXPECT_EQ(rig.net.sent[0].bytes, "DC4,5,4,6\rAC1,2,1,3\rSP7,8,9\r");
}

TEST_F(StreamingTest, HeartbeatEveryEleventhCycleOutOfTheCommandLog) {
  st.forms.frmDebug["chkDataLog"].SetValue(1);
  const Timeline t = Record(1, 44, [&] { s.Heartbeat(); });
  const std::vector<std::string> beat = {"SB5", ";", "CFI", "CW2"};
  EXPECT_EQ(t, (Timeline{{11, beat}, {22, beat}, {33, beat}, {44, beat}}));
  // ";" asks over TCP so both channels answer; the rest goes by UDP.
  rig.net.ClearSent();
  for (int i = 0; i < 11; ++i) s.Heartbeat();
  ASSERT_EQ(rig.net.sent.size(), 4u);
  EXPECT_EQ(rig.net.sent[0].sock, Sock::ControllerUdp);
  EXPECT_EQ(rig.net.sent[1].sock, Sock::ControllerTcp);
  EXPECT_EQ(rig.net.sent[2].sock, Sock::ControllerUdp);
  EXPECT_EQ(rig.net.sent[3].sock, Sock::ControllerUdp);
  // A logged command shows the log works; the heartbeat never reached it.
  for (int i = 0; i < 4; ++i) st.SendG("MO\r");
  const std::string log = st.forms.frmDebug["txtDataLog"].text();
  EXPECT_NE(log.find("MO"), std::string::npos);
  for (const char* c : {"SB5", "CFI", "CW2"}) EXPECT_EQ(log.find(c), std::string::npos) << c;
}

TEST_F(StreamingTest, StartUpHoldsTheMainWindowFor20Cycles) {
  Form& m = st.main();
  s.startupCounter = 0;
  st.supervisor.NetFault = false;
  for (int cycle = 1; cycle <= 19; ++cycle) {
    m.SetEnabled(true);  // whoever enables it, the hold wins
    s.RotationSupervision();
    EXPECT_FALSE(m.enabled()) << "cycle " << cycle;
  }
  s.RotationSupervision();
  EXPECT_TRUE(m.enabled());
  m.SetEnabled(false);  // after the hold the window is left alone
  s.RotationSupervision();
  EXPECT_FALSE(m.enabled());

  // While the net fault shows, the hold does not count.
  s.startupCounter = 0;
  st.supervisor.NetFault = true;
  m.SetEnabled(true);
  s.RotationSupervision();
  EXPECT_TRUE(m.enabled());
  EXPECT_EQ(s.startupCounter, 0);

  // The end of the hold does not unlock a window that a fault window or
  // the write's hold-off keeps locked.
  st.supervisor.NetFault = false;
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "fault window open" : "write hold-off");
    s.startupCounter = 0;
    if (which == 0) st.forms.frmEncoderFault.Show(false, &m);
    if (which == 1) st.supervisor.BurnHoldoff = 150;
    for (int cycle = 1; cycle <= 21; ++cycle) s.RotationSupervision();
    EXPECT_FALSE(m.enabled());
    st.forms.frmEncoderFault.Hide();
    st.supervisor.BurnHoldoff = 0;
  }
}

TEST_F(StreamingTest, FreeRotateBoxOnlyWhileInactive) {
  Control& box = st.main()["chkRAxisTest"];
  int clicks = 0;
  box.onClick = [&] { ++clicks; };
  s.startupCounter = 21;
  st.sm.servoActive = false;
  box.SetEnabled(false);
  st.main().SetEnabled(true);
  st.interlocks.ShowStartControls();
  EXPECT_TRUE(box.enabled());
  ASSERT_TRUE(box.OperatorSetValue(1));
  EXPECT_EQ(clicks, 1);

  st.sm.servoActive = true;
  st.interlocks.ShowStartControls();
  EXPECT_EQ(box.value(), 0);
  EXPECT_EQ(clicks, 2);  // unticking ran the handler: the brake back on
  EXPECT_FALSE(box.enabled());
  st.interlocks.ShowStartControls();
  EXPECT_EQ(clicks, 2);  // already clear: no further click

  // Inactive but stopped: the box goes with every other start control.
  st.sm.servoActive = false;
  st.interlocks.stopLatched = true;
  st.interlocks.ShowStartControls();
  EXPECT_FALSE(box.enabled());
  st.interlocks.stopLatched = false;
  st.interlocks.ShowStartControls();
  EXPECT_TRUE(box.enabled());
}

TEST_F(StreamingTest, ReactionStopOnlyInReact) {
  for (int32_t& a : s.accel) a = 500000;
  st.sm.currentState = MS_HOME;
  rig.net.ClearSent();
  s.ReactionStop();
  EXPECT_EQ(s.accel[AC_ROT], 500000);
  EXPECT_TRUE(rig.Commands().empty());
  st.sm.currentState = MS_REACT;
  s.ReactionStop();
  for (int32_t a : s.accel) EXPECT_EQ(a, 100000);
  // On both channels: a TCP link down must not keep the seat moving.
  std::vector<Sock> socks;
  for (auto& m : rig.net.sent) {
    EXPECT_EQ(m.bytes, "AB1\r");
    socks.push_back(m.sock);
  }
  EXPECT_EQ(socks, (std::vector<Sock>{Sock::ControllerTcp, Sock::ControllerUdp}));
}

TEST_F(StreamingTest, GameSampleReachesTheStreamAndAFailedCueingStillStreams) {
  // A controller that never answers must not lock the machine here.
  st.vars.NetFaultBypass = true;
  st.DoState(true, MS_REACT);
  s.activationCounter = 99;
  rig.Cycles(1);  // the windows' settings are read; then the test's own
  CueingParams& p = st.cueing.params;
  p.overall = p.instant = 1;
  p.PFA = p.RFA = p.ZFA = 1;
  p.disableRotation = -1;
  auto stream = [&] {
    std::vector<std::string> out;
    for (const std::string& c : rig.Commands()) {
      if (c.rfind("I9=0", 0) == 0) out.push_back(c);
    }
    return out;
  };

  rig.net.Queue(Sock::Game, Datagram({.az = 2}));  // heave 1 after the rate limit
  rig.net.ClearSent();
  rig.Cycles(1);
  EXPECT_EQ(stream(), std::vector<std::string>{"I9=0;JG,,,0;BGW;PA-95000,-95000,-95000"});

  // A zero filter abandons the cueing; the stream goes on with the last targets.
  p.PFA = 0;
  rig.net.Queue(Sock::Game, Datagram({.az = 0}));
  rig.net.ClearSent();
  rig.Cycles(1);
  EXPECT_EQ(stream(), std::vector<std::string>{"I9=0;JG,,,0;BGW;PA-95000,-95000,-95000"});
  EXPECT_EQ(st.sm.currentState, MS_REACT);
}

}  // namespace
}  // namespace rv::test
