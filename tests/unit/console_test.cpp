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
    rig.LoadReady();
    ASSERT_TRUE(rig.st->main().enabled());
    rig.st->cycle.disableTmr();
  }
  Form& main() { return rig.st->main(); }
  test::Rig rig;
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
    Control& box = main()[r.box];
    box.SetEnabled(r.enabled);
    box.SetValue(r.before);
    main()[r.label].OperatorMouseUp(r.button);
    EXPECT_EQ(box.value(), r.after);
  }
}

TEST_F(ConsoleTest, ConnectionEditsMarkApplyUntilApplied) {
  for (const char* n : {"txtGalilIP", "txtGalilPort", "txtControlIP", "txtControlPort",
                        "txtRemotePort", "txtlPort"}) {
    SCOPED_TRACE(n);
    Control& field = main()[n];
    const std::string old = field.text();
    ASSERT_TRUE(main()["cmdApply"].OperatorClick());
    ASSERT_EQ(main()["cmdApply"].caption(), "Apply");
    field.OperatorSetText(old + "9");
    field.OperatorSetText(old);  // typed back: still unapplied
    EXPECT_EQ(main()["cmdApply"].caption(), "Apply *");
  }
  main()["cmdApply"].OperatorClick();
  EXPECT_EQ(main()["cmdApply"].caption(), "Apply");
}

TEST_F(ConsoleTest, RunStopPressLastsOneSecondAndCannotBeRepeated) {
  Control& run = main()["cmdAutoReact"];
  ControllerStatus& cs = rig.st->cs();
  ASSERT_TRUE(run.OperatorClick());
  EXPECT_TRUE(cs.SoftButtonPress);
  EXPECT_FALSE(run.enabled());
  rig.Run(999);
  EXPECT_FALSE(run.OperatorClick());  // the second press within a second is impossible
  EXPECT_TRUE(cs.SoftButtonPress);
  rig.Run(2);
  EXPECT_FALSE(cs.SoftButtonPress);
  EXPECT_TRUE(run.enabled());
  EXPECT_FALSE(main()["tmrAutoReact"].enabled());

  // F5 presses the same soft button.
  main()["mnuAutoReact"].OperatorClick();
  EXPECT_TRUE(cs.SoftButtonPress);
  EXPECT_FALSE(run.enabled());
  rig.Run(1001);
  EXPECT_FALSE(cs.SoftButtonPress);
  EXPECT_TRUE(run.enabled());
}

TEST_F(ConsoleTest, GoGroupButtonsToggleWithTheirCaptions) {
  StateMachine& sm = rig.st->sm;
  Control& motors = main()["cmdMotorsToggle"];
  rig.st->DoState(false, MS_IDLE);
  main()["cmdOverride"].SetEnabled(false);
  motors.OperatorClick();
  EXPECT_TRUE(sm.servoActive);
  EXPECT_EQ(motors.caption(), "Turn Off Motors");
  // Override follows the interlocks, not the motors: while active it is
  // there to say "Denied manual; active."
  EXPECT_TRUE(main()["cmdOverride"].enabled());
  rig.st->DoState(true, MS_HOME);
  motors.OperatorClick();
  EXPECT_FALSE(sm.servoActive);
  EXPECT_EQ(sm.currentState, MS_IDLE);
  EXPECT_EQ(motors.caption(), "Turn On Motors");
  EXPECT_TRUE(main()["cmdOverride"].enabled());
  // Refused by a latched stop: the caption does not claim the motors are on.
  rig.st->interlocks.stopLatched = true;
  motors.OperatorClick();
  EXPECT_FALSE(sm.servoActive);
  EXPECT_EQ(motors.caption(), "Turn On Motors");
  EXPECT_FALSE(main()["cmdOverride"].enabled());
  rig.st->interlocks.stopLatched = false;

  Control& home = main()["chkHome"];
  home.SetValue(1);
  main()["cmdHomeToggle"].OperatorClick();
  EXPECT_EQ(home.value(), 0);
  EXPECT_EQ(main()["cmdHomeToggle"].caption(), "Drop to Load Pos.");
  main()["cmdHomeToggle"].OperatorClick();
  EXPECT_EQ(home.value(), 1);
  EXPECT_EQ(main()["cmdHomeToggle"].caption(), "Lift to Ready Pos.");

  Control& react = main()["chkReact"];
  react.SetValue(2);
  main()["cmdEnableMotionToggle"].OperatorClick();
  EXPECT_EQ(react.value(), 0);
  EXPECT_EQ(main()["cmdEnableMotionToggle"].caption(), "Enable Motion");
  main()["cmdEnableMotionToggle"].OperatorClick();
  EXPECT_EQ(react.value(), 1);
  EXPECT_EQ(main()["cmdEnableMotionToggle"].caption(), "Disable Motion");
}

TEST_F(ConsoleTest, PresetRowSavesOnEnterOrSaveAndDeletes) {
  Control& cmb = main()["cmbPresets"];
  cmb.OperatorSetText("race");
  cmb.OperatorKeyPress('a');  // any other key is only typing
  EXPECT_TRUE(cmb.items().empty());
  cmb.OperatorKeyPress(13);
  EXPECT_EQ(cmb.items(), std::vector<std::string>{"race"});
  main()["cmdDelete"].OperatorClick();
  EXPECT_TRUE(cmb.items().empty());
  cmb.OperatorSetText("race");
  main()["cmdSave"].OperatorClick();
  EXPECT_EQ(cmb.items(), std::vector<std::string>{"race"});
}

TEST_F(ConsoleTest, ZeroButtonAbortsARunningReset) {
  ZeroReset& zero = rig.st->zero;
  zero.homingInProgress = true;
  zero.homingAbort = false;
  main()["cmdZero"].SetEnabled(true);
  main()["cmdZero"].OperatorClick();
  EXPECT_TRUE(zero.homingAbort);
}

TEST_F(ConsoleTest, AdvancedManualWindowOnlyWithOverrideShown) {
  Control& box = main()["chkShowAdvMan"];
  Form& adv = rig.st->forms.frmAdvMan;
  box.SetValue(1);
  EXPECT_EQ(box.value(), 0);
  EXPECT_FALSE(adv.visible());

  main()("lblOverride", 0).SetVisible(true);
  rig.st->manual.manualMode = true;
  box.SetValue(1);
  EXPECT_TRUE(adv.visible());
  // Closing it while the limit test runs ends the test: by its box, and by
  // its frame.
  for (bool byFrame : {false, true}) {
    if (byFrame) box.SetValue(1);
    adv["shpPMStatus"].SetBackColor(0x00FF00);
    rig.st->zero.pauseTestStop = false;
    if (byFrame) {
      adv.Unload();
    } else {
      box.SetValue(0);
    }
    EXPECT_FALSE(adv.visible());
    EXPECT_EQ(box.value(), 0);
    EXPECT_TRUE(rig.st->zero.pauseTestStop);
  }
  // Never over a latched stop.
  rig.st->interlocks.stopLatched = true;
  box.SetValue(1);
  EXPECT_FALSE(adv.visible());
  EXPECT_EQ(box.value(), 0);
}

TEST_F(ConsoleTest, AboutWindowShowsVersionAndSwitches) {
  main()["mnuHelp1"].OperatorClick();
  Form& about = rig.st->forms.frmAbout;
  ASSERT_TRUE(about.visible());
  EXPECT_TRUE(about.modal());
  EXPECT_EQ(about.caption(), "Rigvane");
  EXPECT_EQ(about["lblVersion"].caption(), "Version 4.0.429");
  EXPECT_EQ(about["lblExtensions"].caption(),
            "Machine Type: ZK7\r\nConstant Rotation: True\r\nSeries 1: False\r\n"
            "Door/Belt Fault Bypass: False\r\nE-Stop Fault Bypass: False\r\n"
            "Amp Fault Bypass: False\r\nServo Fault Bypass: True\r\nNet Fault Bypass: False");
  about["cmdOK"].OperatorClick();
  EXPECT_FALSE(about.visible());
}

TEST_F(ConsoleTest, NewResetsVariablesAndScaling) {
  rig.lines.clear();
  main()["mnuFile1"].Click();  // hidden menu: only code raises it
  EXPECT_EQ(main().caption(), "RigvaneZK7 - Default");
  EXPECT_TRUE(rig.Logged("Vars init."));
  for (const char* n : {"scrOverall", "scrInstant", "scrSustained", "scrChassis"}) {
    EXPECT_EQ(main()[n].value(), 5) << n;
  }
}

TEST_F(ConsoleTest, ZeroSetDialogContinueClearsRAxisFault) {
  Form& zs = rig.st->forms.frmZeroSet;
  rig.Run(20);  // the zero is established from start-up: Continue becomes usable
  ASSERT_TRUE(zs["cmdZeroContinue"].enabled());
  main()("lblRAxis", 0).SetVisible(true);
  main().SetEnabled(false);
  zs["cmdZeroContinue"].OperatorClick();
  EXPECT_FALSE(main()("lblRAxis", 0).visible());
  EXPECT_TRUE(main().enabled());
  EXPECT_FALSE(zs["tmrZeroHack"].enabled());
}

}  // namespace
}  // namespace rv
