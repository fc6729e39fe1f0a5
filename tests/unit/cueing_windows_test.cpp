// The cueing controls: value labels, parameter groups, defaults, the recent
// presets and the raw preset window.
#include <gtest/gtest.h>

#include "harness.h"

namespace rv {
namespace {

class CueingWindowsTest : public ::testing::Test {
 protected:
  Station& st() { return *rig.st; }
  Form& m() { return rig.st->main(); }
  Form& a() { return rig.st->forms.frmACuing; }
  void ClearMarks() { st().cueing.scalingChanged = st().cueing.advancedChanged = false; }
  test::Rig rig;
};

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
    Form& f = c.advancedWindow ? a() : m();
    Control& slider = f[c.slider];
    const int v = slider.value() == slider.max() ? slider.min() : slider.max();
    ClearMarks();
    ASSERT_TRUE(slider.SetValue(v));
    EXPECT_EQ(f[c.label].caption(), std::to_string(v));
    EXPECT_EQ(st().cueing.scalingChanged, c.scaling);
    EXPECT_EQ(st().cueing.advancedChanged, !c.scaling);
  }
}

TEST_F(CueingWindowsTest, OverallLabelStaysBesideItsPercentSign) {
  const std::pair<int, int> placements[] = {{5, 370}, {50, 220}, {100, 30}, {0, 370}};
  for (const auto& [value, left] : placements) {
    m()["scrOverall"].SetValue(value);
    EXPECT_EQ(m()["lblOverall"].left(), left) << value;
  }
  // The next cycle turns 100 into the whole of the motion.
  m()["scrOverall"].SetValue(100);
  rig.Cycles(1);
  EXPECT_FLOAT_EQ(st().cueing.params.overall, 1.0f);
}

TEST_F(CueingWindowsTest, CheckBoxesMarkScalingAndLiveForSpeedChecksAngularVelocity) {
  for (const char* box :
       {"chkUseAngularVelocity", "chkInvertRot", "chkDisableRotation", "chkLowSpeedFade"}) {
    ClearMarks();
    a()[box].Click();
    EXPECT_TRUE(st().cueing.scalingChanged) << box;
    EXPECT_FALSE(st().cueing.advancedChanged) << box;
  }
  a()["chkUseAngularVelocity"].SetValue(0);
  a()["chkIsLFS"].Click();
  EXPECT_EQ(a()["chkUseAngularVelocity"].value(), 1);
  a()["chkIsLFS"].Click();
  EXPECT_EQ(a()["chkIsLFS"].value(), 0);
  EXPECT_EQ(a()["chkUseAngularVelocity"].value(), 1) << "clearing it leaves angular velocity";
}

TEST_F(CueingWindowsTest, DefaultButtonsRestoreTheirPanels) {
  a()["sldMaxRotSpeedCR"].SetValue(5000);
  a()["sldRotMulCR"].SetValue(6000);
  a()["sldPitchCOR"].SetValue(10);
  for (const char* n : {"sldLngAccel", "sldAccelBoost", "sldDecelBoost", "sldLatAccel"}) {
    a()[n].SetValue(0);
  }
  a()["sldRollServoAcceleration"].SetValue(2000);
  a()["sldPitchServoAcceleration"].SetValue(200);

  ClearMarks();
  a()["Command2"].Click();
  EXPECT_EQ(a()["sldMaxRotSpeedCR"].value(), 8600);
  EXPECT_EQ(a()["sldRotMulCR"].value(), 10165);
  EXPECT_EQ(a()["lblRotMulCR"].caption(), "10165");
  EXPECT_TRUE(st().cueing.scalingChanged);

  a()["cmdResetRotationCenter"].Click();
  EXPECT_EQ(a()["sldPitchCOR"].value(), 50);

  ClearMarks();
  a()["cmdScaleDefault"].Click();
  for (const char* n : {"sldLngAccel", "sldAccelBoost", "sldDecelBoost", "sldLatAccel"}) {
    EXPECT_EQ(a()[n].value(), 100) << n;
  }
  EXPECT_TRUE(st().cueing.advancedChanged);

  ClearMarks();
  a()["cmdResetServoAccel"].Click();
  EXPECT_EQ(a()["sldRollServoAcceleration"].value(), 800);
  EXPECT_EQ(a()["sldPitchServoAcceleration"].value(), 800);
  EXPECT_TRUE(st().cueing.advancedChanged);
  // Already at their defaults, the servo sliders still mark the group.
  ClearMarks();
  a()["cmdResetServoAccel"].Click();
  EXPECT_TRUE(st().cueing.advancedChanged);

  a().Show();
  a()["cmdOK"].Click();
  EXPECT_FALSE(a().visible());
}

TEST_F(CueingWindowsTest, RecentPresetsMoveOnListChoicesOnly) {
  st().presets.CheckPresetFile();
  const std::pair<const char*, int> saved[] = {{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}};
  for (const auto& [name, overall] : saved) {
    m()["scrOverall"].SetValue(overall);
    st().presets.SavePreset(name);
  }
  Control& cmb = m()["cmbPresets"];
  auto captions = [&] {
    std::vector<std::string> c;
    for (int i = 0; i < 3; ++i) c.push_back(m()("lblRPresets", i).caption());
    return c;
  };
  using Names = std::vector<std::string>;
  for (int i = 0; i < 3; ++i) cmb.SetListIndex(i);
  EXPECT_EQ(captions(), (Names{"C", "B", "A"}));
  EXPECT_EQ(st().config.cfg.recent[0], "C");
  EXPECT_EQ(st().config.cfg.recent[2], "A");
  EXPECT_EQ(m()("lblRPresets", 2).tag(), "0");
  EXPECT_EQ(m()["scrOverall"].value(), 30) << "choosing C loaded it";

  m()("lblRPresets", 2).Click();  // A
  EXPECT_EQ(m()["scrOverall"].value(), 10);
  EXPECT_EQ(cmb.listIndex(), 0);
  EXPECT_EQ(cmb.text(), "A");
  EXPECT_EQ(captions(), (Names{"C", "B", "A"}));
  EXPECT_EQ(m()("lblRPresets", 2).backColor(), 0xFFFFFFu);
  EXPECT_EQ(m()("lblRPresets", 0).backColor(), 0xE0E0E0u);
  EXPECT_EQ(m()("lblRPresets", 1).backColor(), 0xE0E0E0u);
  // The ground marks the choice; the text keeps its dark colour on both.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m()("lblRPresets", i).foreColor(), kNoColour);

  cmb.SetListIndex(3);
  EXPECT_EQ(captions(), (Names{"D", "C", "B"}));
  EXPECT_EQ(m()("lblRPresets", 0).tag(), "3");
  EXPECT_EQ(m()["scrOverall"].value(), 40);
}

TEST_F(CueingWindowsTest, AfterStartUpTheRecentLabelsShowTheLastPresetAndEmpty) {
  rig.dir.Write("Presets.ini",
                "[Main]\r\nfVersion=2\r\npNum=2\r\npName1=A\r\npName2=B\r\n[B]\r\nsOverall=77\r\n");
  rig.dir.Write("ZK2Control.ini", "[Main]\r\nLastPreset=1\r\npC0=X\r\npC1=Y\r\npC2=Z\r\n");
  rig.Load();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m()("lblRPresets", i).caption(), i == 0 ? "B" : "empty") << i;
  }
  EXPECT_EQ(m()["scrOverall"].value(), 77);
}

TEST_F(CueingWindowsTest, RawPresetWindowShowsCurrentAndDefaultParameters) {
  CueingParams& p = st().cueing.params;
  p.pitchCOR = -2;
  p.PFA = 10;
  p.RFA = 0.3f;
  p.ROTFA = 1;
  p.ZFA = 20;
  Form& d = st().forms.frmPresetDisplay;
  const double before = rig.clock.NowMs();
  d.Show();
  EXPECT_EQ(d("txtPresetList", 1).text(),
            "Center Offset X: 0\r\nPitch CoR: -2\r\nPitch Filter: 10\r\nRoll Filter: 0.3\r\n"
            "Rotation Filter: 1\r\nZ Filter: 20\r\n");
  const std::string zeros =
      "Center Offset X: 0\r\nPitch CoR: 0\r\nPitch Filter: 0\r\nRoll Filter: 0\r\n"
      "Rotation Filter: 0\r\nZ Filter: 0\r\n";
  EXPECT_EQ(d("txtPresetList", 0).text(), zeros);
  EXPECT_GE(rig.clock.NowMs() - before, 12 * 30.0) << "a pause after every line";

  d["cmdForceDefaults"].Click();
  EXPECT_EQ(d("txtPresetList", 1).text(), zeros);
  EXPECT_EQ(p.PFA, 0.0f);
  // Moving a scaling slider brings the group back from the controls.
  m()["scrPFA"].SetValue(12);
  rig.Cycles(1);
  EXPECT_EQ(p.PFA, 12.0f);

  d["cmdOK"].Click();
  EXPECT_FALSE(d.visible());
  d.Show();
  EXPECT_NE(d("txtPresetList", 1).text().find("Pitch Filter: 12\r\n"), std::string::npos);
}

}  // namespace
}  // namespace rv
