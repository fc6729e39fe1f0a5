// The main window's handlers as the operator uses them.
#include <gtest/gtest.h>

#include "unit/harness.h"

namespace rv {
namespace {

// A loaded station with the control cycle stopped, so only the window
// timers run and nothing but the handler under test touches the controls.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.LoadReady();
    ASSERT_TRUE(rig_.st->Main().Enabled());
    rig_.st->cycle.DisableTmr();
  }
  Form& Main() { return rig_.st->Main(); }
  test::Rig rig_;
};

TEST_F(ConsoleTest, RunLabelsFlipOnlyEnabledBoxesWithTheLeftButton) {
  const struct {
    const char* label;
    const char* box;
    bool enabled;
    int before, button, after;
  } rows[] = {
      {"lblHome", "chkHome", false, 1, 1, 1},  // inactive machine: Home is disabled
      {"lblActive", "chkActive", true, 0, 1, 1},
      {"lblActive", "chkActive", true, 1, 1, 0},
      {"lblReaction", "chkReact", true, 2, 1, 0},  // greyed becomes cleared
      {"lblHome", "chkHome", true, 2, 1, 0},
      {"lblActive", "chkActive", true, 0, 2, 0},  // right button does nothing
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.label) + " " + std::to_string(r.before));
    Control& box = Main()[r.box];
    box.SetEnabled(r.enabled);
    box.SetValue(r.before);
    Main()[r.label].OperatorMouseUp(r.button);
    EXPECT_EQ(box.Value(), r.after);
  }
}

TEST_F(ConsoleTest, ConnectionEditsMarkApplyUntilApplied) {
  for (const char* n : {"txtGalilIP", "txtGalilPort", "txtControlIP", "txtControlPort",
                        "txtRemotePort", "txtlPort"}) {
    SCOPED_TRACE(n);
    Control& field = Main()[n];
    const std::string old = field.Text();
    ASSERT_TRUE(Main()["cmdApply"].OperatorClick());
    ASSERT_EQ(Main()["cmdApply"].Caption(), "Apply");
    field.OperatorSetText(old + "9");
    field.OperatorSetText(old);  // typed back: still unapplied
    EXPECT_EQ(Main()["cmdApply"].Caption(), "Apply *");
  }
  Main()["cmdApply"].OperatorClick();
  EXPECT_EQ(Main()["cmdApply"].Caption(), "Apply");
}

TEST_F(ConsoleTest, RunStopPressLastsOneSecondAndCannotBeRepeated) {
  Control& run = Main()["cmdAutoReact"];
  ControllerStatus& cs = rig_.st->Cs();
  ASSERT_TRUE(run.OperatorClick());
  EXPECT_TRUE(cs.SoftButtonPress);
  EXPECT_FALSE(run.Enabled());
  rig_.Run(999);
  EXPECT_FALSE(run.OperatorClick());  // the second press within a second is impossible
  EXPECT_TRUE(cs.SoftButtonPress);
  rig_.Run(2);
  EXPECT_FALSE(cs.SoftButtonPress);
  EXPECT_TRUE(run.Enabled());
  EXPECT_FALSE(Main()["tmrAutoReact"].Enabled());

  // F5 presses the same soft button.
  Main()["mnuAutoReact"].OperatorClick();
  EXPECT_TRUE(cs.SoftButtonPress);
  EXPECT_FALSE(run.Enabled());
  rig_.Run(1001);
  EXPECT_FALSE(cs.SoftButtonPress);
  EXPECT_TRUE(run.Enabled());
}

TEST_F(ConsoleTest, GoGroupButtonsToggleWithTheirCaptions) {
  StateMachine& sm = rig_.st->sm;
  Control& motors = Main()["cmdMotorsToggle"];
  rig_.st->DoState(false, MS_IDLE);
  Main()["cmdOverride"].SetEnabled(false);
  motors.OperatorClick();
  EXPECT_TRUE(sm.servoActive);
  EXPECT_EQ(motors.Caption(), "Turn Off Motors");
  // Override follows the interlocks, not the motors: while active it is
  // there to say "Denied manual; active."
  EXPECT_TRUE(Main()["cmdOverride"].Enabled());
  rig_.st->DoState(true, MS_HOME);
  motors.OperatorClick();
  EXPECT_FALSE(sm.servoActive);
  EXPECT_EQ(sm.currentState, MS_IDLE);
  EXPECT_EQ(motors.Caption(), "Turn On Motors");
  EXPECT_TRUE(Main()["cmdOverride"].Enabled());
  // Refused by a latched stop: the caption does not claim the motors are on.
  rig_.st->interlocks.stopLatched = true;
  motors.OperatorClick();
  EXPECT_FALSE(sm.servoActive);
  EXPECT_EQ(motors.Caption(), "Turn On Motors");
  EXPECT_FALSE(Main()["cmdOverride"].Enabled());
  rig_.st->interlocks.stopLatched = false;

  Control& home = Main()["chkHome"];
  home.SetValue(1);
  Main()["cmdHomeToggle"].OperatorClick();
  EXPECT_EQ(home.Value(), 0);
  EXPECT_EQ(Main()["cmdHomeToggle"].Caption(), "Drop to Load Pos.");
  Main()["cmdHomeToggle"].OperatorClick();
  EXPECT_EQ(home.Value(), 1);
  EXPECT_EQ(Main()["cmdHomeToggle"].Caption(), "Lift to Ready Pos.");

  Control& react = Main()["chkReact"];
  react.SetValue(2);
  Main()["cmdEnableMotionToggle"].OperatorClick();
  EXPECT_EQ(react.Value(), 0);
  EXPECT_EQ(Main()["cmdEnableMotionToggle"].Caption(), "Enable Motion");
  Main()["cmdEnableMotionToggle"].OperatorClick();
  EXPECT_EQ(react.Value(), 1);
  EXPECT_EQ(Main()["cmdEnableMotionToggle"].Caption(), "Disable Motion");
}

TEST_F(ConsoleTest, PresetRowSavesOnEnterOrSaveAndDeletes) {
  Control& cmb = Main()["cmbPresets"];
  cmb.OperatorSetText("race");
  cmb.OperatorKeyPress('a');  // any other key is only typing
  EXPECT_TRUE(cmb.Items().empty());
  cmb.OperatorKeyPress(13);
  EXPECT_EQ(cmb.Items(), std::vector<std::string>{"race"});
  Main()["cmdDelete"].OperatorClick();
  EXPECT_TRUE(cmb.Items().empty());
  cmb.OperatorSetText("race");
  Main()["cmdSave"].OperatorClick();
  EXPECT_EQ(cmb.Items(), std::vector<std::string>{"race"});
}

TEST_F(ConsoleTest, ZeroButtonAbortsARunningReset) {
  ZeroReset& zero = rig_.st->zero;
  zero.homingInProgress = true;
  zero.homingAbort = false;
  Main()["cmdZero"].SetEnabled(true);
  Main()["cmdZero"].OperatorClick();
  EXPECT_TRUE(zero.homingAbort);
}

TEST_F(ConsoleTest, AdvancedManualWindowOnlyWithOverrideShown) {
  Control& box = Main()["chkShowAdvMan"];
  Form& adv = rig_.st->forms.frmAdvMan;
  box.SetValue(1);
  EXPECT_EQ(box.Value(), 0);
  EXPECT_FALSE(adv.Visible());

  Main()("lblOverride", 0).SetVisible(true);
  rig_.st->manual.manualMode = true;
  box.SetValue(1);
  EXPECT_TRUE(adv.Visible());
  // Closing it while the limit test runs ends the test: by its box, and by
  // its frame.
  for (bool byFrame : {false, true}) {
    if (byFrame) box.SetValue(1);
    adv["shpPMStatus"].SetBackColor(0x00FF00);
    rig_.st->zero.pauseTestStop = false;
    if (byFrame) {
      adv.Unload();
    } else {
      box.SetValue(0);
    }
    EXPECT_FALSE(adv.Visible());
    EXPECT_EQ(box.Value(), 0);
    EXPECT_TRUE(rig_.st->zero.pauseTestStop);
  }
  // Never over a latched stop.
  rig_.st->interlocks.stopLatched = true;
  box.SetValue(1);
  EXPECT_FALSE(adv.Visible());
  EXPECT_EQ(box.Value(), 0);
}

TEST_F(ConsoleTest, AboutWindowShowsVersionAndSwitches) {
  Main()["mnuHelp1"].OperatorClick();
  Form& about = rig_.st->forms.frmAbout;
  ASSERT_TRUE(about.Visible());
  EXPECT_TRUE(about.Modal());
  EXPECT_EQ(about.Caption(), "Rigvane");
  EXPECT_EQ(about["lblVersion"].Caption(), "Version 4.0.429");
  EXPECT_EQ(about["lblExtensions"].Caption(),
            "Machine Type: ZK7\r\nConstant Rotation: True\r\nSeries 1: False\r\n"
            "Door/Belt Fault Bypass: False\r\nE-Stop Fault Bypass: False\r\n"
            "Amp Fault Bypass: False\r\nServo Fault Bypass: True\r\nNet Fault Bypass: False");
  about["cmdOK"].OperatorClick();
  EXPECT_FALSE(about.Visible());
}

TEST_F(ConsoleTest, NewResetsVariablesAndScaling) {
  rig_.lines.clear();
  Main()["mnuFile1"].Click();  // hidden menu: only code raises it
  EXPECT_EQ(Main().Caption(), "RigvaneZK7 - Default");
  EXPECT_TRUE(rig_.Logged("Vars init."));
  for (const char* n : {"scrOverall", "scrInstant", "scrSustained", "scrChassis"}) {
    EXPECT_EQ(Main()[n].Value(), 5) << n;
  }
}

TEST_F(ConsoleTest, ZeroSetDialogContinueClearsRAxisFault) {
  Form& zs = rig_.st->forms.frmZeroSet;
  rig_.Run(20);  // the zero is established from start-up: Continue becomes usable
  ASSERT_TRUE(zs["cmdZeroContinue"].Enabled());
  Main()("lblRAxis", 0).SetVisible(true);
  Main().SetEnabled(false);
  // Closed, the dialog takes no click; open, Continue unlocks the console.
  EXPECT_FALSE(zs["cmdZeroContinue"].OperatorClick());
  EXPECT_FALSE(Main().Enabled());
  zs.Show(false, &Main());
  zs["cmdZeroContinue"].OperatorClick();
  EXPECT_FALSE(Main()("lblRAxis", 0).Visible());
  EXPECT_TRUE(Main().Enabled());
  EXPECT_FALSE(zs["tmrZeroHack"].Enabled());
}

}  // namespace
}  // namespace rv
