// Motion cueing: each case drives one stage through the strut lengths and
// the rotation speed the streaming would send.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "motion/cue.h"

namespace rv::test {
namespace {

constexpr float kN = 8.5f;  // strut neutral length
constexpr double kDeg = std::numbers::pi / 180.0;

class CueingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unit gains everywhere, filters that pass a step of up to 1 in one
    // cycle, pitch centre 0 (pitch moves only the Back strut).
    CueingParams& p = params_;
    p = CueingParams{};
    p.overall = p.sustained = p.instant = p.chassis = 1;
    p.PFA = p.RFA = p.ZFA = p.ROTFA = 1;
    p.pitchCOR = 0;
    p.maxRotSpeed = 100000;
    p.rotMul = 1;
    p.accelBoost = p.decelBoost = p.latScale = p.lngScale = 1;
  }
  // One cycle; the targets it did not reach stay as they were, as the
  // stream's do. Throws the step's error as the live cycle reports it.
  void DoCuing() {
    const CueTargets t = Cue(params_, s_, c_, nowMs_);
    if (t.struts) {
      l_ = (*t.struts)[0];
      r_ = (*t.struts)[1];
      b_ = (*t.struts)[2];
    }
    if (t.rotationSpeed) rotationSpeed_ = *t.rotationSpeed;
    if (!t.error.empty()) throw RuntimeError(t.error);
  }
  // Back strut for a pitch output P in the unit set-up: P ÷ 1.125 (the
  // excursion scaling with k = 0) moved against the Back strut.
  static float BackFor(double pitch) { return static_cast<float>(kN - pitch / 1.125); }

  CueingParams params_;
  CueState c_;
  CueInput s_;
  double nowMs_ = 1000;
  float l_ = 0, r_ = 0, b_ = 0;
  double rotationSpeed_ = 0;
};

TEST_F(CueingTest, TiltAnglesFoldPast157AndCapAt30Degrees) {
  struct Case {
    float angle;
    double tilt;
  } cases[] = {
      {0.3f, 0.3},         {1.0f, 30 * kDeg}, {2.0f, 30 * kDeg},  // 2.0 folds to 1.14, capped
      {3.0f, 1.57 - 1.43}, {-3.0f, -0.14},    {-1.0f, -30 * kDeg},
  };
  for (const Case& k : cases) {
    SetUp();
    c_ = CueState{};
    c_.filtPitch = c_.filtRoll = c_.filtHeave = 0;
    s_ = CueInput{};
    s_.pitch = k.angle;
    s_.roll = k.angle;
    DoCuing();
    EXPECT_NEAR(b_, BackFor(k.tilt), 1e-5) << "pitch " << k.angle;
    EXPECT_NEAR(l_, kN + k.tilt, 1e-5) << "roll " << k.angle;
    EXPECT_NEAR(r_, kN - k.tilt, 1e-5) << "roll " << k.angle;
  }
}

TEST_F(CueingTest, SpeedFadeScalesOnlyThePitchCues) {
  // Slider maximum 50: fade = speed ÷ 50 once a threshold is set.
  ASSERT_EQ(params_.speedFadeMax, 50);
  struct Case {
    float threshold, speed, fade;
  } cases[] = {{0, 0, 1}, {10, 0, 0}, {10, 25, 0.5f}, {40, 25, 0.5f}, {10, 80, 1}};
  for (const Case& k : cases) {
    SetUp();
    c_ = CueState{};
    c_.filtPitch = c_.filtRoll = c_.filtHeave = 0;
    params_.speedFade = k.threshold;
    s_ = CueInput{};
    s_.speed = k.speed;
    s_.longitudinal = 0.5f;  // lng 0.5 × fade
    s_.pitch = 0.2f;         // chassis pitch 0.2 × fade
    s_.lateral = -0.3f;      // roll 0.3, never faded
    s_.vertical = 0.2f;      // heave 0.2, never faded
    DoCuing();
    EXPECT_NEAR(b_, BackFor(0.7 * k.fade) + 0.2f, 1e-5) << k.threshold << " / " << k.speed;
    EXPECT_NEAR(l_, kN + 0.3f + 0.2f, 1e-5) << k.threshold << " / " << k.speed;
    EXPECT_NEAR(r_, kN - 0.3f + 0.2f, 1e-5) << k.threshold << " / " << k.speed;
  }
}

TEST_F(CueingTest, AccelerationAndBrakingTakeTheirOwnBoost) {
  params_.accelBoost = 2.0f;
  params_.decelBoost = 0.5f;
  for (auto [lng, pitch] : {std::pair{0.2f, 0.4}, std::pair{-0.2f, -0.1}}) {
    c_.filtPitch = 0;
    s_.longitudinal = lng;
    DoCuing();
    EXPECT_NEAR(b_, BackFor(pitch), 1e-5) << "longitudinal " << lng;
  }
}

TEST_F(CueingTest, FilterMovesAtMostOneOverFPerCycle) {
  params_.PFA = 10;
  s_.longitudinal = 5;  // a demand jump of 5
  for (int cycle = 1; cycle <= 3; ++cycle) {
    DoCuing();
    EXPECT_NEAR(c_.filtPitch, 0.1 * cycle, 1e-5) << "cycle " << cycle;
    EXPECT_NEAR(b_, BackFor(0.1 * cycle), 1e-5) << "cycle " << cycle;
  }
  // Below the rate limit the step is the plain first-order one.
  c_.filtPitch = 0;
  s_.longitudinal = 0.05f;
  DoCuing();
  EXPECT_NEAR(c_.filtPitch, 0.005, 1e-6);
}

TEST_F(CueingTest, CombinedExcursionShrinksPitchAndStrutsClamp) {
  // Pitch −8, roll 7.4, heave −3 out of the filters (demand = state).
  c_.filtPitch = -8;
  c_.filtRoll = 7.4f;
  c_.filtHeave = -3;
  s_.longitudinal = -8;
  s_.lateral = -7.4f;
  s_.vertical = -3;
  DoCuing();
  // k = 8 − 6 + 7.4 + 3 + 1 = 13.4; pitch = −8 ÷ 2.675.
  const double pitch = -8.0 / 2.675;
  EXPECT_NEAR(b_, kN - pitch - 3, 1e-4);
  EXPECT_NEAR(l_, kN + 7.4 - 3, 1e-4);
  EXPECT_FLOAT_EQ(r_, 0.5f);  // 8.5 − 7.4 − 3 = −1.9, held at the minimum
}

TEST_F(CueingTest, PitchCentreOfRotationDistributesPitch) {
  // Pitch output 0.9 ÷ 1.125 = 0.8 in every case.
  const double P = 0.8;
  struct Case {
    float pitchCOR;
    double back, sides;  // strut = neutral + coefficient × P
  } cases[] = {
      {0, -1, 0},      // c = 0: Back alone
      {50, -1, -0.5},  // c = 0.5
      {-100, -1, 1},   // c = −1: sides move opposite to Back
      {100, 0, 0},     // c = 1: pitch moves nothing
      {150, 0.5, 1},   // c = 1.5
  };
  for (const Case& k : cases) {
    c_.filtPitch = 0;
    params_.pitchCOR = k.pitchCOR;
    s_.longitudinal = 0.9f;
    DoCuing();
    EXPECT_NEAR(b_, kN + k.back * P, 1e-5) << "pitch centre " << k.pitchCOR;
    EXPECT_NEAR(l_, kN + k.sides * P, 1e-5) << "pitch centre " << k.pitchCOR;
    EXPECT_NEAR(r_, kN + k.sides * P, 1e-5) << "pitch centre " << k.pitchCOR;
  }
}

TEST_F(CueingTest, AllStrutsCanSitAtAStrokeEnd) {
  params_.overall = 5;  // heave limited to ±3, then ×5 = ±15
  for (auto [vertical, end] : {std::pair{3.0f, 17.0f}, std::pair{-3.0f, 0.5f}}) {
    c_.filtHeave = vertical;
    s_.vertical = vertical;
    DoCuing();
    EXPECT_FLOAT_EQ(l_, end);
    EXPECT_FLOAT_EQ(r_, end);
    EXPECT_FLOAT_EQ(b_, end);
  }
}

// Rotation: N = 1, multiplier 1, so the speed is ten times this cycle's sample.
class RotationTest : public CueingTest {
 protected:
  void Feed(const CueInput& g) {
    s_ = g;
    DoCuing();
  }
  // A sample whose time stamp never moves: the rate is timed by arrival.
  void FeedHeadingDeg(double deg) {
    c_.AddSample(static_cast<float>(deg * kDeg), 0x01020304u, nowMs_);
    DoCuing();
  }
};

TEST_F(RotationTest, HeadingWrapIsASmallStepNotAHalfTurn) {
  // A sample every 30 ms, timed by its arrival (the datagram's stamp never
  // moves): the speed is ten times the heading change of one 9 ms cycle.
  for (auto [deg, speed] : {std::pair{177.0, 0.0}, {179.0, 6.0}, {-178.0, 9.0}, {-176.0, 6.0}}) {
    nowMs_ += 30;
    FeedHeadingDeg(deg);  // -178: 3° through ±180, not a −357° step
    EXPECT_NEAR(rotationSpeed_, speed, 1e-3) << deg;
  }
}

TEST_F(RotationTest, AngularVelocityComesFromTheGamesOwnOffset) {
  params_.useAngularVelocity = -1;
  CueInput g;
  g.yawRate = 7;      // offset 12
  g.altYawRate = 11;  // offset 60
  for (auto [lfs, speed] : {std::pair{-1.0f, 70.0}, std::pair{0.0f, 110.0}}) {
    params_.isLFS = lfs;
    Feed(g);
    EXPECT_DOUBLE_EQ(rotationSpeed_, speed) << "LFS fix " << lfs;
  }
}

TEST_F(RotationTest, MovingAverageDividesByTheRingLength) {
  params_.useAngularVelocity = -1;
  params_.ROTFA = 4;
  CueInput g;
  for (float v : {4.0f, 8.0f}) {
    g.altYawRate = v;
    Feed(g);
  }
  EXPECT_DOUBLE_EQ(rotationSpeed_, (4 + 8) / 4.0 * 10);
  // Out-of-range filter values keep the ring inside its 100000 entries.
  for (float rotfa : {0.0f, -3.0f, 250000.0f}) {
    params_.ROTFA = rotfa;
    Feed(g);
    EXPECT_GE(c_.ringPos, 1);
    EXPECT_LE(c_.ringPos, 100000);
  }
  params_.ROTFA = 0;
  g.altYawRate = 5;
  Feed(g);
  EXPECT_DOUBLE_EQ(rotationSpeed_, 50);  // N = 1
}

TEST_F(RotationTest, InvertClampAndDisable) {
  params_.useAngularVelocity = -1;
  struct Case {
    float invert, disable, maxRot, sample;
    double speed;
  } cases[] = {
      {0, 0, 100, 50, 500},  {-1, 0, 100, 50, -500}, {0, 0, 30, 50, 300},
      {-1, 0, 30, 50, -300}, {0, -1, 100, 50, 0},    {-1, -1, 30, -50, 0},
  };
  for (const Case& k : cases) {
    params_.invertRot = k.invert;
    params_.disableRotation = k.disable;
    params_.maxRotSpeed = k.maxRot;
    CueInput g;
    g.altYawRate = k.sample;
    Feed(g);
    EXPECT_DOUBLE_EQ(rotationSpeed_, k.speed)
        << "invert " << k.invert << " disable " << k.disable << " max " << k.maxRot;
  }
}

TEST_F(RotationTest, SpeedLimitComparesInSinglePrecision) {
  // An average of 300.0000064 is 300 as a float: not above the limit of
  // 300, so it stands; a double comparison would cut it to 300.
  params_.useAngularVelocity = -1;
  params_.maxRotSpeed = 30;
  params_.ROTFA = 3;
  CueInput g;
  for (float v : {30.0f, 30.0f, 30.000002f}) {
    g.altYawRate = v;
    Feed(g);
  }
  const double expected = (60.0 + static_cast<double>(30.000002f)) / 3 * 10;
  ASSERT_GT(expected, 300.0);
  EXPECT_DOUBLE_EQ(rotationSpeed_, expected);
}

TEST_F(CueingTest, ZeroFilterAbandonsTheRestOfTheCall) {
  s_.longitudinal = 0.5f;
  s_.lateral = -0.5f;
  rotationSpeed_ = 123;
  const float before[3] = {l_, r_, b_};

  params_.PFA = 0;
  EXPECT_THROW(DoCuing(), RuntimeError);
  EXPECT_EQ(c_.filtPitch, 0);
  EXPECT_EQ(c_.filtRoll, 0);

  // A zero roll filter: the pitch filter has already moved, nothing after it.
  params_.PFA = 1;
  params_.RFA = 0;
  try {
    DoCuing();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
  EXPECT_NEAR(c_.filtPitch, 0.5, 1e-6);
  EXPECT_EQ(c_.filtRoll, 0);
  EXPECT_EQ(l_, before[0]);
  EXPECT_EQ(r_, before[1]);
  EXPECT_EQ(b_, before[2]);
  EXPECT_EQ(rotationSpeed_, 123);

  params_.RFA = 1;
  DoCuing();
  EXPECT_NEAR(l_, kN + 0.5, 1e-5);
}

TEST_F(CueingTest, OverflowingDemandLeavesTheFiltersUsable) {
  // A huge acceleration times a huge boost overflows single precision; the
  // call is abandoned instead of leaving an infinity in the pitch filter.
  params_.sustained = 1e30f;
  s_.longitudinal = 1e30f;
  EXPECT_THROW(DoCuing(), RuntimeError);
  EXPECT_TRUE(std::isfinite(c_.filtPitch));
  params_.sustained = 1;
  s_.longitudinal = 0.5f;
  DoCuing();
  EXPECT_NEAR(b_, BackFor(0.5), 1e-5);
}

}  // namespace
}  // namespace rv::test
