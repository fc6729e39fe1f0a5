// The lowering and lifting sources, call by call.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "motion_test_util.h"

namespace rv::test {
namespace {

class SourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Load();
    OpenNetwork(st, rig.net);
    st.sm.servoActive = true;
    for (float& l : s.strutLength) l = 4.0f;
    s.rotationSpeed = 3000;
  }
  // Enters a state as the state machine reports it.
  void Enter(int32_t state) {
    st.sm.currentState = state;
    st.sm.stateChanged = true;
  }
  // The motion part of a cycle, as the control cycle orders it.
  void Cycle() {
    s.ServoUpdate();
    if (st.sm.currentState == MS_HOME) src.DoLower();
    if (st.sm.currentState == MS_UNHOME) src.DoLift();
  }
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) Cycle();
  }
  bool TargetsAre(float v) const {
    return s.strutLength[0] == v && s.strutLength[1] == v && s.strutLength[2] == v;
  }

  Rig rig;
  Station& st = *rig.st;
  Streaming& s = st.streaming;
  Sources& src = st.sources;
};

TEST_F(SourcesTest, LoweringSlowsDownWaitsThenTargetsTheLoadPosition) {
  for (int32_t& a : s.accel) a = 800000;
  s.AutoReactRequest = true;
  Enter(MS_HOME);
  Cycle();
  EXPECT_FALSE(st.sm.stateChanged);
  for (int32_t a : s.accel) EXPECT_EQ(a, 100000);
  EXPECT_EQ(s.speed[SP_LEFT], 10000);
  EXPECT_EQ(s.speed[SP_BACK], 15000);
  EXPECT_EQ(s.speed[SP_RIGHT], 10000);
  EXPECT_EQ(s.speed[SP_ROT], 15000);

  Cycles(78);  // calls 2..79: the platform stands still
  EXPECT_TRUE(TargetsAre(4.0f));
  EXPECT_EQ(s.rotationSpeed, 3000);
  Cycle();  // call 80
  EXPECT_TRUE(TargetsAre(0.0f));
  EXPECT_EQ(s.rotationSpeed, 0);

  Cycles(19);  // call 99: a pending start still stands
  EXPECT_TRUE(s.AutoReactRequest);
  Cycle();  // call 100
  EXPECT_FALSE(s.AutoReactRequest);
  EXPECT_FALSE(s.AutoDeactivateRequest);
  // Held down: every later call clears a new start request again, and the
  // targets are not set again.
  s.AutoReactRequest = true;
  for (float& l : s.strutLength) l = 2.0f;
  Cycle();
  EXPECT_FALSE(s.AutoReactRequest);
  EXPECT_TRUE(TargetsAre(2.0f));
  EXPECT_EQ(src.lowerCounter, 100);
}

TEST_F(SourcesTest, LoweringThenDeactivateBecomesARequest) {
  src.lowerThenDeactivate = true;
  Enter(MS_HOME);
  Cycles(99);
  EXPECT_FALSE(s.AutoDeactivateRequest);
  Cycle();
  EXPECT_TRUE(s.AutoDeactivateRequest);
  EXPECT_FALSE(src.lowerThenDeactivate);
}

TEST_F(SourcesTest, LiftEndsWithTheRequestOfWhoStartedIt) {
  struct Case {
    bool button;
    bool autoReact, autoReady;
  } cases[] = {{true, true, false}, {false, false, true}};
  for (const Case& k : cases) {
    for (float& l : s.strutLength) l = 4.0f;
    s.rotationSpeed = 3000;
    s.AutoReactRequest = s.AutoReadyRequest = false;
    st.cs().ButtonReadyRequest = k.button;
    Enter(MS_UNHOME);
    Cycle();
    EXPECT_EQ(s.speed[SP_LEFT], 15000);
    EXPECT_EQ(s.speed[SP_BACK], 10000);
    EXPECT_EQ(s.speed[SP_RIGHT], 15000);
    EXPECT_EQ(s.speed[SP_ROT], 15000);
    EXPECT_EQ(src.plainLift, !k.button);
    Cycles(78);
    EXPECT_TRUE(TargetsAre(4.0f));
    Cycle();  // call 80
    EXPECT_TRUE(TargetsAre(8.5f));
    EXPECT_EQ(s.rotationSpeed, 0);
    Cycles(19);
    EXPECT_FALSE(s.AutoReactRequest || s.AutoReadyRequest) << "button " << k.button;
    Cycle();  // call 100
    EXPECT_EQ(s.AutoReactRequest, k.autoReact) << "button " << k.button;
    EXPECT_EQ(s.AutoReadyRequest, k.autoReady) << "button " << k.button;
    EXPECT_FALSE(st.cs().ButtonReadyRequest);
    EXPECT_FALSE(src.plainLift);
  }
}

TEST_F(SourcesTest, ButtonDuringAHeldLiftIsPassedOnInTheSameCycle) {
  Enter(MS_UNHOME);
  Cycles(120);
  s.AutoReactRequest = s.AutoReadyRequest = false;
  st.cs().ButtonReadyRequest = true;
  Cycle();
  EXPECT_TRUE(s.AutoReactRequest);
  EXPECT_FALSE(s.AutoReadyRequest);
  EXPECT_FALSE(st.cs().ButtonReadyRequest);
}

TEST_F(SourcesTest, StateChangeDuringALiftStartsItAgain) {
  Enter(MS_UNHOME);
  Cycles(50);
  for (float& l : s.strutLength) l = 4.0f;
  st.sm.stateChanged = true;  // e.g. a refused request
  Cycle();
  EXPECT_EQ(src.liftCounter, 1);
  Cycles(78);
  EXPECT_TRUE(TargetsAre(4.0f));
  Cycle();  // 80 calls after the restart
  EXPECT_TRUE(TargetsAre(8.5f));
}

TEST_F(SourcesTest, RestartAbortsOnceAndSendsTheSlowSettingsAtOnce) {
  for (int32_t& a : s.accel) a = 800000;
  for (int phase : {MS_HOME, MS_UNHOME}) {
    rig.net.ClearSent();
    Enter(phase);
    Cycle();
    // The abort, then the slow settings in the same call.
    const std::vector<std::string> c = rig.Commands();
    const auto ab = std::find(c.begin(), c.end(), "AB1");
    ASSERT_NE(ab, c.end()) << phase;
    const std::vector<std::string> after(ab + 1, c.end());
    const std::vector<std::string> expected = {
        "DC100000,100000,100000,100000", "AC100000,100000,100000,100000",
        phase == MS_HOME ? "SP10000,15000,10000" : "SP15000,10000,15000"};
    EXPECT_EQ(after, expected) << phase;
    rig.net.ClearSent();
    Cycles(120);
    const std::vector<std::string> later = rig.Commands();
    EXPECT_EQ(std::count(later.begin(), later.end(), "AB1"), 0) << phase;
  }
}

}  // namespace
}  // namespace rv::test
