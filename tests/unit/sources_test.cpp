// The lowering and lifting sources, call by call.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "motion_test_util.h"

namespace rv::test {
namespace {

class SourcesTest : public ::testing::Test {
 protected:
  // Targets start at 4.0 and rotation at 3000, so the change to 0 or 8.5 and rotation 0 at call 80
  // is visible. OpenNetwork lets the rig record the commands the sources send.
  void SetUp() override {
    rig_.Load();
    OpenNetwork(st_, rig_.net);
    st_.sm.servoActive = true;
    for (float& l : s_.strutLength) l = 4.0f;
    s_.rotationSpeed = 3000;
  }
  // Enters a state as the state machine reports it.
  void Enter(int32_t state) {
    st_.sm.currentState = state;
    st_.sm.stateChanged = true;
  }
  // The motion part of a cycle, as the control cycle orders it.
  void Cycle() {
    s_.ServoUpdate();
    if (st_.sm.currentState == MS_HOME) s_.Take(src_.DoLower());
    if (st_.sm.currentState == MS_UNHOME) s_.Take(src_.DoLift());
  }
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) Cycle();
  }
  bool TargetsAre(float v) const {
    return s_.strutLength[0] == v && s_.strutLength[1] == v && s_.strutLength[2] == v;
  }

  Rig rig_;
  Station& st_ = *rig_.st;
  Streaming& s_ = st_.streaming;
  Sources& src_ = st_.sources;
};

// Call 1 clears stateChanged, cuts every accel from 800000 to 100000 and sets the slow lowering
// speeds (10000 left and right, 15000 back and rotation).
TEST_F(SourcesTest, LoweringSlowsDownWaitsThenTargetsTheLoadPosition) {
  for (int32_t& a : s_.accel) a = 800000;
  s_.AutoReactRequest = true;
  Enter(MS_HOME);
  Cycle();
  EXPECT_FALSE(st_.sm.stateChanged);
  for (int32_t a : s_.accel) EXPECT_EQ(a, 100000);
  EXPECT_EQ(s_.speed[SpLeft], 10000);
  EXPECT_EQ(s_.speed[SpBack], 15000);
  EXPECT_EQ(s_.speed[SpRight], 10000);
  EXPECT_EQ(s_.speed[SpRot], 15000);

  // 1 + 78 = 79 calls, still at the old targets.
  Cycles(78);  // calls 2..79: the platform stands still
  EXPECT_TRUE(TargetsAre(4.0f));
  EXPECT_EQ(s_.rotationSpeed, 3000);
  Cycle();  // call 80
  EXPECT_TRUE(TargetsAre(0.0f));
  EXPECT_EQ(s_.rotationSpeed, 0);

  // 80 + 19 = 99 calls. The start request is only dropped on call 100.
  Cycles(19);  // call 99: a pending start still stands
  EXPECT_TRUE(s_.AutoReactRequest);
  Cycle();  // call 100
  EXPECT_FALSE(s_.AutoReactRequest);
  EXPECT_FALSE(s_.AutoDeactivateRequest);
  // Held down: every later call clears a new start request again, and the
  // targets are not set again.
  s_.AutoReactRequest = true;
  for (float& l : s_.strutLength) l = 2.0f;
  Cycle();
  EXPECT_FALSE(s_.AutoReactRequest);
  EXPECT_TRUE(TargetsAre(2.0f));
  // The counter stops at 100. Further calls keep clearing start requests but leave the 2.0 targets
  // alone.
  EXPECT_EQ(src_.lowerCounter, 100);
}

// On call 100, lowerThenDeactivate is turned into AutoDeactivateRequest and then cleared, so it
// fires once.
TEST_F(SourcesTest, LoweringThenDeactivateBecomesARequest) {
  src_.lowerThenDeactivate = true;
  Enter(MS_HOME);
  Cycles(99);
  EXPECT_FALSE(s_.AutoDeactivateRequest);
  Cycle();
  EXPECT_TRUE(s_.AutoDeactivateRequest);
  EXPECT_FALSE(src_.lowerThenDeactivate);
}

// A lift begun by the ready button (plainLift false) ends in AutoReactRequest. A plain lift ends
// in AutoReadyRequest. Both flags are cleared at the end.
TEST_F(SourcesTest, LiftEndsWithTheRequestOfWhoStartedIt) {
  struct Case {
    bool button;
    bool autoReact, autoReady;
  } cases[] = {{true, true, false}, {false, false, true}};
  for (const Case& k : cases) {
    for (float& l : s_.strutLength) l = 4.0f;
    s_.rotationSpeed = 3000;
    s_.AutoReactRequest = s_.AutoReadyRequest = false;
    st_.Cs().ButtonReadyRequest = k.button;
    Enter(MS_UNHOME);
    Cycle();
    EXPECT_EQ(s_.speed[SpLeft], 15000);
    EXPECT_EQ(s_.speed[SpBack], 10000);
    EXPECT_EQ(s_.speed[SpRight], 15000);
    EXPECT_EQ(s_.speed[SpRot], 15000);
    EXPECT_EQ(src_.plainLift, !k.button);
    Cycles(78);
    EXPECT_TRUE(TargetsAre(4.0f));
    Cycle();  // call 80
    EXPECT_TRUE(TargetsAre(8.5f));
    EXPECT_EQ(s_.rotationSpeed, 0);
    Cycles(19);
    EXPECT_FALSE(s_.AutoReactRequest || s_.AutoReadyRequest) << "button " << k.button;
    Cycle();  // call 100
    EXPECT_EQ(s_.AutoReactRequest, k.autoReact) << "button " << k.button;
    EXPECT_EQ(s_.AutoReadyRequest, k.autoReady) << "button " << k.button;
    EXPECT_FALSE(st_.Cs().ButtonReadyRequest);
    EXPECT_FALSE(src_.plainLift);
  }
}

// After 120 calls the lift is held at its end. A button press then becomes AutoReactRequest in the
// same cycle and is consumed.
TEST_F(SourcesTest, ButtonDuringAHeldLiftIsPassedOnInTheSameCycle) {
  Enter(MS_UNHOME);
  Cycles(120);
  s_.AutoReactRequest = s_.AutoReadyRequest = false;
  st_.Cs().ButtonReadyRequest = true;
  Cycle();
  EXPECT_TRUE(s_.AutoReactRequest);
  EXPECT_FALSE(s_.AutoReadyRequest);
  EXPECT_FALSE(st_.Cs().ButtonReadyRequest);
}

// A state change mid-lift resets liftCounter to 1, so the 8.5 targets come 80 calls after the
// restart, not after the first entry.
TEST_F(SourcesTest, StateChangeDuringALiftStartsItAgain) {
  Enter(MS_UNHOME);
  Cycles(50);
  for (float& l : s_.strutLength) l = 4.0f;
  st_.sm.stateChanged = true;  // e.g. a refused request
  Cycle();
  EXPECT_EQ(src_.liftCounter, 1);
  Cycles(78);
  EXPECT_TRUE(TargetsAre(4.0f));
  Cycle();  // 80 calls after the restart
  EXPECT_TRUE(TargetsAre(8.5f));
}

// Entering either phase sends AB1 once, followed at once by DC and AC at 100000 and SP in left,
// back, right order. The next 120 cycles send no further abort.
TEST_F(SourcesTest, RestartAbortsOnceAndSendsTheSlowSettingsAtOnce) {
  for (int32_t& a : s_.accel) a = 800000;
  for (int phase : {MS_HOME, MS_UNHOME}) {
    rig_.net.ClearSent();
    Enter(phase);
    Cycle();
    // The abort, then the slow settings in the same call.
    const std::vector<std::string> c = rig_.Commands();
    const auto ab = std::find(c.begin(), c.end(), "AB1");
    ASSERT_NE(ab, c.end()) << phase;
    const std::vector<std::string> after(ab + 1, c.end());
    const std::vector<std::string> expected = {
        "DC100000,100000,100000,100000", "AC100000,100000,100000,100000",
        phase == MS_HOME ? "SP10000,15000,10000" : "SP15000,10000,15000"};
    EXPECT_EQ(after, expected) << phase;
    rig_.net.ClearSent();
    Cycles(120);
    const std::vector<std::string> later = rig_.Commands();
    EXPECT_EQ(std::count(later.begin(), later.end(), "AB1"), 0) << phase;
  }
}

}  // namespace
}  // namespace rv::test
