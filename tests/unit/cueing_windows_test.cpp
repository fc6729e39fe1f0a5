// The cueing controls: value labels, parameter groups, defaults, the recent
// presets and the raw preset window.
#include <gtest/gtest.h>

#include "harness.h"

namespace rv {
namespace {

class CueingWindowsTest : public ::testing::Test {
 protected:
  Station& St() { return *rig_.st; }
  Form& M() { return rig_.st->Main(); }
  Form& A() { return rig_.st->forms.frmACuing; }
  // Clears both group flags, so that after the next action a flag is set only if that action set
  // it.
  void ClearMarks() { St().cueing.scalingChanged = St().cueing.advancedChanged = false; }
  test::Rig rig_;
};

// Each slider is checked the same way: its label shows the new number, and exactly one group flag
// is set. Scaling sliders set scalingChanged and the others set advancedChanged.
TEST_F(CueingWindowsTest, EverySliderShowsItsValueAndMarksItsGroup) {
  struct Case {
    bool advancedWindow;
    const char* slider;
    const char* label;
    bool scaling;
  } cases[] = {
      {false, "scrOverall", "lblOverall", true},
      {false, "scrSustained", "lblSustained", true},
      {false, "scrInstant", "lblInstant", true},
      {false, "scrChassis", "lblChassis", true},
      {false, "scrPFA", "lblPFA", true},
      {false, "scrRFA", "lblRFA", true},
      {false, "scrZFA", "lblZFA", true},
      {false, "scrROTFA", "lblROTFA", true},
      {true, "sldMaxRotSpeedCR", "lblMaxRotSpeedCR", true},
      {true, "sldRotMulCR", "lblRotMulCR", true},
      {true, "sldPitchCOR", "lblPitch", true},
      {true, "sldSpeedFade", "lblSpeedFade", true},
      {true, "sldLngAccel", "lblLngScale", false},
      {true, "sldAccelBoost", "lblAccelBoost", false},
      {true, "sldDecelBoost", "lblDecelBoost", false},
      {true, "sldLatAccel", "lblLatScale", false},
      {true, "sldRollServoAcceleration", "lblRollServo", false},
      {true, "sldPitchServoAcceleration", "lblPitchServo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    Form& f = c.advancedWindow ? A() : M();
    Control& slider = f[c.slider];
    // Picks a value different from the current one, so the move is a real change: a slider sitting
    // at Max goes to Min, and any other position goes to Max.
    const int v = slider.Value() == slider.Max() ? slider.Min() : slider.Max();
    ClearMarks();
    ASSERT_TRUE(slider.SetValue(v));
    EXPECT_EQ(f[c.label].Caption(), std::to_string(v));
    // Scaling and advanced are exclusive here, so one flag checked against the case covers both
    // sides.
    EXPECT_EQ(St().cueing.scalingChanged, c.scaling);
    EXPECT_EQ(St().cueing.advancedChanged, !c.scaling);
  }
}

TEST_F(CueingWindowsTest, OverallLabelStaysBesideItsPercentSign) {
  // The label's Left follows the value's number of digits. One digit (5 or 0) sits at 370, two
  // digits at 220, and 100 at 30.
  const std::pair<int, int> placements[] = {{5, 370}, {50, 220}, {100, 30}, {0, 370}};
  for (const auto& [value, left] : placements) {
    M()["scrOverall"].SetValue(value);
    EXPECT_EQ(M()["lblOverall"].Left(), left) << value;
  }
  // The next cycle turns 100 into the whole of the motion.
  M()["scrOverall"].SetValue(100);
  // The slider does not feed the parameters directly. Only the next cycle turns the percentage
  // into params.overall, so 100 becomes 1.0.
  rig_.Cycles(1);
  EXPECT_FLOAT_EQ(St().cueing.params.overall, 1.0f);
}

TEST_F(CueingWindowsTest, CheckBoxesMarkScalingAndLiveForSpeedChecksAngularVelocity) {
  // The four check boxes all count as scaling changes, never as advanced ones.
  for (const char* box :
       {"chkUseAngularVelocity", "chkInvertRot", "chkDisableRotation", "chkLowSpeedFade"}) {
    ClearMarks();
    A()[box].Click();
    EXPECT_TRUE(St().cueing.scalingChanged) << box;
    EXPECT_FALSE(St().cueing.advancedChanged) << box;
  }
  // The box is cleared first, so the 1 read afterwards can only come from ticking chkIsLFS.
  A()["chkUseAngularVelocity"].SetValue(0);
  A()["chkIsLFS"].Click();
  EXPECT_EQ(A()["chkUseAngularVelocity"].Value(), 1);
  A()["chkIsLFS"].Click();
  EXPECT_EQ(A()["chkIsLFS"].Value(), 0);
  EXPECT_EQ(A()["chkUseAngularVelocity"].Value(), 1) << "clearing it leaves angular velocity";
}

TEST_F(CueingWindowsTest, DefaultButtonsRestoreTheirPanels) {
  A()["sldMaxRotSpeedCR"].SetValue(5000);
  A()["sldRotMulCR"].SetValue(6000);
  A()["sldPitchCOR"].SetValue(10);
  for (const char* n : {"sldLngAccel", "sldAccelBoost", "sldDecelBoost", "sldLatAccel"}) {
    A()[n].SetValue(0);
  }
  A()["sldRollServoAcceleration"].SetValue(2000);
  A()["sldPitchServoAcceleration"].SetValue(200);

  ClearMarks();
  // Command2 restores the rotation sliders to 8600 and 10165, updates their labels and marks the
  // scaling group.
  A()["Command2"].Click();
  EXPECT_EQ(A()["sldMaxRotSpeedCR"].Value(), 8600);
  EXPECT_EQ(A()["sldRotMulCR"].Value(), 10165);
  EXPECT_EQ(A()["lblRotMulCR"].Caption(), "10165");
  EXPECT_TRUE(St().cueing.scalingChanged);

  A()["cmdResetRotationCenter"].Click();
  EXPECT_EQ(A()["sldPitchCOR"].Value(), 50);

  ClearMarks();
  // cmdScaleDefault puts the four acceleration sliders back at 100 and marks the advanced group.
  A()["cmdScaleDefault"].Click();
  for (const char* n : {"sldLngAccel", "sldAccelBoost", "sldDecelBoost", "sldLatAccel"}) {
    EXPECT_EQ(A()[n].Value(), 100) << n;
  }
  EXPECT_TRUE(St().cueing.advancedChanged);

  ClearMarks();
  A()["cmdResetServoAccel"].Click();
  EXPECT_EQ(A()["sldRollServoAcceleration"].Value(), 800);
  EXPECT_EQ(A()["sldPitchServoAcceleration"].Value(), 800);
  EXPECT_TRUE(St().cueing.advancedChanged);
  // Already at their defaults, the servo sliders still mark the group.
  ClearMarks();
  A()["cmdResetServoAccel"].Click();
  EXPECT_TRUE(St().cueing.advancedChanged);

  A().Show();
  A()["cmdOK"].Click();
  EXPECT_FALSE(A().Visible());
}

TEST_F(CueingWindowsTest, RecentPresetsMoveOnListChoicesOnly) {
  St().presets.CheckPresetFile();
  const std::pair<const char*, int> saved[] = {{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}};
  // The four presets differ only in scrOverall (10 to 40), so that slider shows which preset was
  // loaded.
  for (const auto& [name, overall] : saved) {
    M()["scrOverall"].SetValue(overall);
    St().presets.SavePreset(name);
  }
  Control& cmb = M()["cmbPresets"];
  auto captions = [&] {
    std::vector<std::string> c;
    for (int i = 0; i < 3; ++i) c.push_back(M()("lblRPresets", i).Caption());
    return c;
  };
  using Names = std::vector<std::string>;
  // Choosing list entries 0, 1 and 2 in turn loads each one and puts the newest first in the
  // recent labels and the config. Each label's Tag holds its preset's list index, for example "0"
  // for A.
  for (int i = 0; i < 3; ++i) cmb.SetListIndex(i);
  EXPECT_EQ(captions(), (Names{"C", "B", "A"}));
  EXPECT_EQ(St().config.cfg.recent[0], "C");
  EXPECT_EQ(St().config.cfg.recent[2], "A");
  EXPECT_EQ(M()("lblRPresets", 2).Tag(), "0");
  EXPECT_EQ(M()["scrOverall"].Value(), 30) << "choosing C loaded it";

  // Clicking a recent label loads its preset and selects it in the list but leaves the label order
  // alone. Only the back colour marks the choice: white for the chosen label, grey for the rest.
  M()("lblRPresets", 2).Click();  // A
  EXPECT_EQ(M()["scrOverall"].Value(), 10);
  EXPECT_EQ(cmb.ListIndex(), 0);
  EXPECT_EQ(cmb.Text(), "A");
  EXPECT_EQ(captions(), (Names{"C", "B", "A"}));
  EXPECT_EQ(M()("lblRPresets", 2).BackColor(), 0xFFFFFFu);
  EXPECT_EQ(M()("lblRPresets", 0).BackColor(), 0xE0E0E0u);
  EXPECT_EQ(M()("lblRPresets", 1).BackColor(), 0xE0E0E0u);
  // The ground marks the choice; the text keeps its dark colour on both.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(M()("lblRPresets", i).ForeColor(), kNoColour);

  // A list choice that is not yet recent pushes the oldest entry, A, out of the three labels.
  cmb.SetListIndex(3);
  EXPECT_EQ(captions(), (Names{"D", "C", "B"}));
  EXPECT_EQ(M()("lblRPresets", 0).Tag(), "3");
  EXPECT_EQ(M()["scrOverall"].Value(), 40);
}

TEST_F(CueingWindowsTest, AfterStartUpTheRecentLabelsShowTheLastPresetAndEmpty) {
  // LastPreset=1 selects B, whose section sets sOverall=77. The pC0 to pC2 names in the config do
  // not reach the labels: after start-up only label 0 is filled, and the other two read "empty".
  rig_.dir.Write(
      "Presets.ini",
      "[Main]\r\nfVersion=2\r\npNum=2\r\npName1=A\r\npName2=B\r\n[B]\r\nsOverall=77\r\n");
  rig_.dir.Write("ZK2Control.ini", "[Main]\r\nLastPreset=1\r\npC0=X\r\npC1=Y\r\npC2=Z\r\n");
  rig_.Load();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(M()("lblRPresets", i).Caption(), i == 0 ? "B" : "empty") << i;
  }
  EXPECT_EQ(M()["scrOverall"].Value(), 77);
}

// Index 1 of txtPresetList lists the current parameters and index 0 the defaults, which are all
// zero here. The numbers are written in their shortest form, for example 0.3 and 10.
TEST_F(CueingWindowsTest, RawPresetWindowShowsCurrentAndDefaultParameters) {
  CueingParams& p = St().cueing.params;
  p.pitchCOR = -2;
  p.PFA = 10;
  p.RFA = 0.3f;
  p.ROTFA = 1;
  p.ZFA = 20;
  Form& d = St().forms.frmPresetDisplay;
  const double before = rig_.clock.NowMs();
  d.Show();
  EXPECT_EQ(d("txtPresetList", 1).Text(),
            "Center Offset X: 0\r\nPitch CoR: -2\r\nPitch Filter: 10\r\nRoll Filter: 0.3\r\n"
            "Rotation Filter: 1\r\nZ Filter: 20\r\n");
  const std::string zeros =
      "Center Offset X: 0\r\nPitch CoR: 0\r\nPitch Filter: 0\r\nRoll Filter: 0\r\n"
      "Rotation Filter: 0\r\nZ Filter: 0\r\n";
  EXPECT_EQ(d("txtPresetList", 0).Text(), zeros);
  // Written at once: showing the window runs no control cycle inside it.
  EXPECT_EQ(rig_.clock.NowMs(), before);

  // Forcing the defaults writes them into the live parameters as well as the text, so PFA drops to
  // 0.
  d["cmdForceDefaults"].Click();
  EXPECT_EQ(d("txtPresetList", 1).Text(), zeros);
  EXPECT_EQ(p.PFA, 0.0f);
  // Moving a scaling slider brings the group back from the controls.
  M()["scrPFA"].SetValue(12);
  rig_.Cycles(1);
  EXPECT_EQ(p.PFA, 12.0f);

  d["cmdOK"].Click();
  EXPECT_FALSE(d.Visible());
  // Showing the window again rewrites the text from the current parameters, so the new filter
  // value of 12 appears.
  d.Show();
  EXPECT_NE(d("txtPresetList", 1).Text().find("Pitch Filter: 12\r\n"), std::string::npos);
}

}  // namespace
}  // namespace rv
