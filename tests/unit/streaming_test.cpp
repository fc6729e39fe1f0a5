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
    rig_.Load();
    OpenNetwork(st_, rig_.net);
    // The controller's records are fresh: the stream holds its lines only
    // while they are not.
    st_.supervisor.RecordAge = 0;
  }

  // Runs `step` for cycles first..last and keeps the commands of each cycle
  // that sent any.
  template <typename F>
  Timeline Record(int first, int last, F step) {
    Timeline t;
    for (int cycle = first; cycle <= last; ++cycle) {
      rig_.net.ClearSent();
      step();
      if (!rig_.Commands().empty()) t[cycle] = rig_.Commands();
    }
    return t;
  }
  // Status lines logged since `mark`.
  std::vector<std::string> LinesSince(size_t mark) const {
    return {rig_.lines.begin() + static_cast<long>(mark), rig_.lines.end()};
  }

  Rig rig_;
  Station& st_ = *rig_.st;
  Streaming& s_ = st_.streaming;
};

TEST_F(StreamingTest, ActivationStepsOnTheirCyclesThenOneCommandPerCycle) {
  st_.sm.servoActive = true;
  ASSERT_TRUE(st_.port.Claim(PortHolder::Stream));  // as going active takes it
  const size_t mark = rig_.lines.size();
  const Timeline t = Record(1, 150, [&] { s_.Activate(); });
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
  ASSERT_FALSE(rig_.net.sent.empty());
  EXPECT_EQ(rig_.net.sent.back().sock, Sock::ControllerUdp);
}

TEST_F(StreamingTest, StreamClampsToTheStrokeAndNegates) {
  st_.sm.servoActive = true;
  ASSERT_TRUE(st_.port.Claim(PortHolder::Stream));  // as going active takes it
  s_.activationCounter = 99;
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
    s_.strutLength[AxLeft] = k.left;
    s_.strutLength[AxRight] = k.right;
    s_.strutLength[AxBack] = k.back;
    s_.rotationSpeed = k.speed;
    rig_.net.ClearSent();
    s_.Activate();
    EXPECT_EQ(rig_.Commands(), std::vector<std::string>{k.command});
  }
}

TEST_F(StreamingTest, CommandedPositionsStayInsideTheStroke) {
  st_.sm.servoActive = true;
  s_.activationCounter = 99;
  struct Case {
    float length;
    int32_t counts;
  } cases[] = {{17.5f, 170000}, {-0.2f, 0}, {8.5f, 85000}, {1e9f, 170000}, {-1e9f, 0}};
  for (const Case& k : cases) {
    for (float& l : s_.strutLength) l = k.length;
    s_.Activate();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s_.commanded[i], k.counts) << k.length;
  }
}

TEST_F(StreamingTest, DeactivationAbortsBrakesThenSwitchesOff) {
  const size_t mark = rig_.lines.size();
  const Timeline t = Record(1, 40, [&] { s_.Deactivate(); });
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
  st_.sm.servoActive = true;
  ASSERT_TRUE(st_.port.Claim(PortHolder::Stream));  // as going active takes it
  for (int i = 0; i < 30; ++i) s_.Activate();
  st_.sm.servoActive = false;
  rig_.net.ClearSent();
  s_.Deactivate();
  EXPECT_EQ(s_.activationCounter, 0);
  EXPECT_EQ(rig_.Commands().back(), "AB1");
  const Timeline t = Record(1, 20, [&] { s_.Activate(); });
  EXPECT_EQ(t, (Timeline{{1, {"SH"}}, {20, {"SB1;SB2;SB3"}}}));
  EXPECT_EQ(s_.deactivationCounter, 0);
}

TEST_F(StreamingTest, SeatButtonActivationGoesStraightToTheLift) {
  ControllerStatus& cs = st_.Cs();
  cs.ButtonStartRequest = true;
  s_.AutoReactRequest = s_.AutoDeactivateRequest = true;
  st_.sm.servoActive = true;
  for (int i = 0; i < 59; ++i) s_.Activate();
  EXPECT_TRUE(cs.ButtonStartRequest);
  s_.Activate();
  EXPECT_FALSE(cs.ButtonStartRequest);
  EXPECT_TRUE(cs.ButtonReadyRequest);
  EXPECT_FALSE(s_.AutoReactRequest);
  EXPECT_FALSE(s_.AutoDeactivateRequest);
  EXPECT_EQ(s_.rotationSpeed, 0);
  EXPECT_EQ(st_.sm.currentState, MS_UNHOME);
}

TEST_F(StreamingTest, ActivationWithoutTheButtonAsksForTheLoadPosition) {
  st_.DoState(true, MS_IDLE);
  for (int i = 0; i < 60; ++i) s_.Activate();
  EXPECT_EQ(st_.sm.currentState, MS_HOME);
  EXPECT_TRUE(st_.sm.servoActive);
}

TEST_F(StreamingTest, SeatButtonStopReactivatesAfterSwitchOff) {
  st_.Cs().ButtonStopRequest = true;
  const size_t mark = rig_.lines.size();
  for (int i = 0; i < 19; ++i) s_.Deactivate();
  EXPECT_TRUE(st_.Cs().ButtonStopRequest);
  s_.Deactivate();
  EXPECT_FALSE(st_.Cs().ButtonStopRequest);
  const std::vector<std::string> lines = LinesSince(mark);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto ReActivate"), lines.end());
  EXPECT_TRUE(st_.sm.servoActive);
  EXPECT_EQ(st_.sm.currentState, MS_IDLE);
}

TEST_F(StreamingTest, ServoRampRisesBy1167PerCycleInReactOnly) {
  for (int32_t& a : s_.accel) a = 100000;
  for (Fixed4& t : s_.accelTarget) t = Fixed4::FromInt(800000);
  st_.sm.servoActive = true;
  st_.sm.currentState = MS_HOME;
  s_.ServoUpdate();
  EXPECT_EQ(s_.accel[AcBack], 100000);  // no ramp outside MS_REACT

  st_.sm.currentState = MS_REACT;
  s_.ServoUpdate();
  for (int32_t a : s_.accel) EXPECT_EQ(a, 101167);  // 100000 + 1166.67, rounded
  EXPECT_EQ(s_.speed[SpLeft], 16861);               // 101167 ÷ 6
  EXPECT_EQ(s_.speed[SpRight], 16861);
  EXPECT_EQ(s_.speed[SpBack], 16861);
  EXPECT_EQ(s_.speed[SpRot], 33722);  // 101167 ÷ 3
  s_.ServoUpdate();
  EXPECT_EQ(s_.accel[AcRot], 102334);  // each sum rounded

  int cycles = 2;
  while (s_.accel[AcLr] < 800000 && cycles < 1000) {
    s_.ServoUpdate();
    ++cycles;
  }
  EXPECT_NEAR(cycles, 600, 2);
  for (int32_t a : s_.accel) EXPECT_EQ(a, 800000);  // capped at the target
  // The speeds stay at those of the last cycle that was still below target.
  const float lastSpeed = s_.speed[SpBack];
  EXPECT_LT(lastSpeed, 800000 / 6.0f);
  EXPECT_GT(lastSpeed, (800000 - 1167) / 6.0f - 1);

  // A lower target pulls a value down at once.
  s_.accelTarget[AcBack] = Fixed4::FromInt(200000);
  s_.ServoUpdate();
  EXPECT_EQ(s_.accel[AcBack], 200000);
}

TEST_F(StreamingTest, ServoSettingsGoOutOnChangeAndEveryTenthCall) {
  s_.accel[AcLr] = 1;
  s_.accel[AcBack] = 2;
  s_.accel[AcRot] = 3;
  s_.accel[DcLr] = 4;
  s_.accel[DcBack] = 5;
  s_.accel[DcRot] = 6;
  s_.speed[SpLeft] = 7;
  s_.speed[SpBack] = 8;
  s_.speed[SpRight] = 9;
  st_.sm.currentState = MS_IDLE;  // in every state
  const std::vector<std::string> settings = {"DC4,5,4,6", "AC1,2,1,3", "SP7,8,9"};
  Timeline t = Record(1, 25, [&] { s_.ServoUpdate(); });
  EXPECT_EQ(t, (Timeline{{1, settings}, {11, settings}, {21, settings}}));

  // A change goes out at once, and the count starts again from there.
  s_.speed[SpRot] = 100;  // not sent itself, but a change all the same
  t = Record(26, 40, [&] { s_.ServoUpdate(); });
  EXPECT_EQ(t, (Timeline{{26, settings}, {36, settings}}));
  // The settings go by TCP.
  rig_.net.ClearSent();
  s_.speed[SpRot] = 200;
  s_.ServoUpdate();
  // All three in one write.
  ASSERT_EQ(rig_.net.sent.size(), 1u);
  EXPECT_EQ(rig_.net.sent[0].sock, Sock::ControllerTcp);
  EXPECT_EQ(rig_.net.sent[0].bytes, "DC4,5,4,6\rAC1,2,1,3\rSP7,8,9\r");
}

TEST_F(StreamingTest, HeartbeatEveryEleventhCycleOutOfTheCommandLog) {
  st_.forms.frmDebug["chkDataLog"].SetValue(1);
  const Timeline t = Record(1, 44, [&] { s_.Heartbeat(); });
  // The owner's word that its claim on the controller is alive rides along.
  const std::vector<std::string> beat = {"SB5", "OWA=0", ";", "CFI", "CW2"};
  EXPECT_EQ(t, (Timeline{{11, beat}, {22, beat}, {33, beat}, {44, beat}}));
  // ";" asks over TCP so both channels answer; the rest goes by UDP.
  rig_.net.ClearSent();
  for (int i = 0; i < 11; ++i) s_.Heartbeat();
  ASSERT_EQ(rig_.net.sent.size(), 5u);
  EXPECT_EQ(rig_.net.sent[0].sock, Sock::ControllerUdp);
  EXPECT_EQ(rig_.net.sent[1].sock, Sock::ControllerUdp);
  EXPECT_EQ(rig_.net.sent[2].sock, Sock::ControllerTcp);
  EXPECT_EQ(rig_.net.sent[3].sock, Sock::ControllerUdp);
  EXPECT_EQ(rig_.net.sent[4].sock, Sock::ControllerUdp);
  // A logged command shows the log works; the heartbeat never reached it.
  for (int i = 0; i < 4; ++i) st_.SendG("MO\r");
  const std::string log = st_.forms.frmDebug["txtDataLog"].Text();
  EXPECT_NE(log.find("MO"), std::string::npos);
  for (const char* c : {"SB5", "CFI", "CW2"}) EXPECT_EQ(log.find(c), std::string::npos) << c;
}

TEST_F(StreamingTest, StartUpHoldsTheMainWindowFor20Cycles) {
  Form& m = st_.Main();
  s_.startupCounter = 0;
  st_.supervisor.NetFault = false;
  for (int cycle = 1; cycle <= 19; ++cycle) {
    m.SetEnabled(true);  // whoever enables it, the hold wins
    s_.RotationSupervision();
    EXPECT_FALSE(m.Enabled()) << "cycle " << cycle;
  }
  s_.RotationSupervision();
  EXPECT_TRUE(m.Enabled());
  m.SetEnabled(false);  // after the hold the window is left alone
  s_.RotationSupervision();
  EXPECT_FALSE(m.Enabled());

  // While the net fault shows, the hold does not count.
  s_.startupCounter = 0;
  st_.supervisor.NetFault = true;
  m.SetEnabled(true);
  s_.RotationSupervision();
  EXPECT_TRUE(m.Enabled());
  EXPECT_EQ(s_.startupCounter, 0);

  // The end of the hold does not unlock a window that a fault window or
  // the write's hold-off keeps locked.
  st_.supervisor.NetFault = false;
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "fault window open" : "write hold-off");
    s_.startupCounter = 0;
    if (which == 0) st_.forms.frmEncoderFault.Show(false, &m);
    if (which == 1) st_.supervisor.BurnHoldoff = 150;
    for (int cycle = 1; cycle <= 21; ++cycle) s_.RotationSupervision();
    EXPECT_FALSE(m.Enabled());
    st_.forms.frmEncoderFault.Hide();
    st_.supervisor.BurnHoldoff = 0;
  }
}

TEST_F(StreamingTest, FreeRotateBoxOnlyWhileInactive) {
  Control& box = st_.Main()["chkRAxisTest"];
  int clicks = 0;
  box.onClick = [&] { ++clicks; };
  s_.startupCounter = 21;
  st_.sm.servoActive = false;
  box.SetEnabled(false);
  st_.Main().SetEnabled(true);
  st_.interlocks.ShowStartControls();
  EXPECT_TRUE(box.Enabled());
  ASSERT_TRUE(box.OperatorSetValue(1));
  EXPECT_EQ(clicks, 1);

  st_.sm.servoActive = true;
  st_.interlocks.ShowStartControls();
  EXPECT_EQ(box.Value(), 0);
  EXPECT_EQ(clicks, 2);  // unticking ran the handler: the brake back on
  EXPECT_FALSE(box.Enabled());
  st_.interlocks.ShowStartControls();
  EXPECT_EQ(clicks, 2);  // already clear: no further click

  // Inactive but stopped: the box goes with every other start control.
  st_.sm.servoActive = false;
  st_.interlocks.stopLatched = true;
  st_.interlocks.ShowStartControls();
  EXPECT_FALSE(box.Enabled());
  st_.interlocks.stopLatched = false;
  st_.interlocks.ShowStartControls();
  EXPECT_TRUE(box.Enabled());
}

TEST_F(StreamingTest, ReactionStopOnlyInReact) {
  for (int32_t& a : s_.accel) a = 500000;
  st_.sm.currentState = MS_HOME;
  rig_.net.ClearSent();
  s_.ReactionStop();
  EXPECT_EQ(s_.accel[AcRot], 500000);
  EXPECT_TRUE(rig_.Commands().empty());
  st_.sm.currentState = MS_REACT;
  s_.ReactionStop();
  for (int32_t a : s_.accel) EXPECT_EQ(a, 100000);
  // On both channels: a TCP link down must not keep the seat moving.
  std::vector<Sock> socks;
  for (auto& m : rig_.net.sent) {
    EXPECT_EQ(m.bytes, "AB1\r");
    socks.push_back(m.sock);
  }
  EXPECT_EQ(socks, (std::vector<Sock>{Sock::ControllerTcp, Sock::ControllerUdp}));
}

TEST_F(StreamingTest, GameSampleReachesTheStreamAndAFailedCueingStillStreams) {
  // A controller that never answers must not lock the machine here.
  st_.vars.NetFaultBypass = true;
  st_.DoState(true, MS_REACT);
  s_.activationCounter = 99;
  rig_.Cycles(1);  // the windows' settings are read; then the test's own
  CueingParams& p = st_.cueing.params;
  p.overall = p.instant = 1;
  p.PFA = p.RFA = p.ZFA = 1;
  p.disableRotation = -1;
  auto stream = [&] {
    std::vector<std::string> out;
    for (const std::string& c : rig_.Commands()) {
      if (c.rfind("I9=0", 0) == 0) out.push_back(c);
    }
    return out;
  };

  rig_.net.Queue(Sock::Game, Datagram({.az = 2}));  // heave 1 after the rate limit
  rig_.net.ClearSent();
  rig_.Cycles(1);
  EXPECT_EQ(stream(), std::vector<std::string>{"I9=0;JG,,,0;BGW;PA-95000,-95000,-95000"});

  // A zero filter abandons the cueing; the stream goes on with the last targets.
  p.PFA = 0;
  rig_.net.Queue(Sock::Game, Datagram({.az = 0}));
  rig_.net.ClearSent();
  rig_.Cycles(1);
  EXPECT_EQ(stream(), std::vector<std::string>{"I9=0;JG,,,0;BGW;PA-95000,-95000,-95000"});
  EXPECT_EQ(st_.sm.currentState, MS_REACT);
}

}  // namespace
}  // namespace rv::test
