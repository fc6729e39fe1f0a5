// Manual mode, the emergency stop and the advanced manual window, against
// a scripted controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "manual_rig.h"

namespace rv::test {
namespace {

// The exact commands a first override click sends, in this order; the test compares them with
// EXPECT_EQ, so any added, dropped or reordered command fails it. With the rotation axis free, CB4
// and SHD come before them.
const std::vector<std::string> kEnterCommands = {"TLX=5.0;",
                                                 "TLY=5.0;",
                                                 "TLZ=5.0;",
                                                 "AB1;",
                                                 "SH;",
                                                 "DC*=2000000",
                                                 "AC*=300000",
                                                 "SP*=10000",
                                                 "BL-214783648,-214783648,-214783648;",
                                                 "FL214783647,214783647,214783647;",
                                                 "PT1,1,1;",
                                                 "SB1",
                                                 "SB2",
                                                 "SB3",
                                                 "ZM=1"};
// What the second click sends on the TCP channel once Strip has cut the carriage returns; the UDP
// channel's own two lines are checked apart.
const std::vector<std::string> kLeaveCommands = {"AB1", "CB1",     "CB2",  "CB3", "CB4",
                                                 "MO",  "TL*=9.9", "I7=0", "ZM=0"};

// Takes the vector by value and removes at most one trailing '\r' from each entry, so "MO\r"
// becomes "MO" and an empty entry stays empty.
std::vector<std::string> Strip(std::vector<std::string> v) {
  for (auto& t : v) {
    if (!t.empty() && t.back() == '\r') t.pop_back();
  }
  return v;
}

// True when `want` appears in `all` in order (other traffic may sit between).
TEST(Manual, OverrideTwiceEntersThenLeavesManualMode) {
  // Each pass builds a fresh rig, so nothing from the held-axis pass carries into the free-axis
  // pass.
  for (bool rAxisFree : {false, true}) {
    SCOPED_TRACE(rAxisFree ? "rotation axis free" : "rotation axis held");
    ManualRig rig;
    Form& m = rig.Main();
    if (rAxisFree) {
      m["chkRAxisTest"].SetValue(1);
      // Ticking the box sends commands of its own; clearing here leaves only the override's
      // traffic for the comparison below.
      rig.net.ClearSent();
    }
    m["cmdOverride"].OperatorClick();
    std::vector<std::string> want = kEnterCommands;
    // Freeing the rotation axis is undone first: brake on, servo back on.
    if (rAxisFree) want.insert(want.begin(), {"CB4", "SHD"});
    EXPECT_EQ(rig.Commands(), want);
    // Entering manual mode also clears the rotation-axis box.
    EXPECT_EQ(m["chkRAxisTest"].Value(), 0);
    EXPECT_TRUE(rig.Man().manualMode);
    EXPECT_EQ(rig.st->sm.currentState, MS_MANUAL);
    EXPECT_FALSE(rig.st->sm.servoActive);
    // Entering moves the manual panel to 120 and leaving puts it back at 5280; both values are
    // checked exactly.
    EXPECT_EQ(rig.Man().manualPanelTop, 120);
    EXPECT_EQ(m["cmdOverride"].Caption(), "Disable Override Mode");
    EXPECT_TRUE(m["cmdZero"].Enabled());
    EXPECT_TRUE(m("lblOverride", 0).Visible());
    EXPECT_EQ(m["lblZeroStatus"].Caption(), "Clear area around ZK7 && click Reset Zero Position");
    EXPECT_FALSE(m["cmdAutoReact"].Enabled());
    EXPECT_TRUE(rig.Logged("Entering manual."));

    // Cleared so the leave commands are compared alone, without the entry sequence in front of
    // them.
    rig.net.ClearSent();
    m["cmdOverride"].OperatorClick();
    EXPECT_EQ(Strip(rig.SentOn(Sock::ControllerTcp)), kLeaveCommands);
    // The rest goes out on the other channel too.
    EXPECT_EQ(Strip(rig.SentOn(Sock::ControllerUdp)),
              (std::vector<std::string>{"AB1;CB1;CB2;CB3;CB4", "MO"}));
    EXPECT_TRUE(rig.Logged("Brake On from Manual Exit"));
    EXPECT_FALSE(rig.Man().manualMode);
    EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
    EXPECT_EQ(rig.Man().manualPanelTop, 5280);
    EXPECT_EQ(m["cmdOverride"].Caption(), "Enable Override Mode");
    EXPECT_EQ(m["cmdZero"].Caption(), "Reset Zero Position");
    EXPECT_FALSE(m["cmdZero"].Enabled());
    EXPECT_FALSE(m("lblOverride", 0).Visible());
    EXPECT_TRUE(m["cmdAutoReact"].Enabled());
    EXPECT_EQ(m["lblZeroStatus"].Caption(), "Enable Override to reset zero position.");
  }
}

// Two cases: with the servo active in MS_REACT the click opens frmActivate modally and logs one
// denial; in MS_LOCK it does nothing at all, not even a log line.
TEST(Manual, OverrideIsRefusedWhileActiveAndIgnoredWhenLocked) {
  struct Case {
    bool active;
    int32_t state;
    bool showsActivate;
  };
  for (const Case& c : {Case{true, MS_REACT, true}, Case{false, MS_LOCK, false}}) {
    SCOPED_TRACE(c.state);
    ManualRig rig;
    // The state fields are set directly rather than driven through the state machine, so the click
    // sees exactly these values.
    rig.st->sm.servoActive = c.active;
    rig.st->sm.currentState = c.state;
    rig.lines.clear();
    rig.Main()["cmdOverride"].OperatorClick();
    EXPECT_TRUE(rig.Commands().empty());
    EXPECT_FALSE(rig.Man().manualMode);
    EXPECT_EQ(rig.st->sm.currentState, c.state);
    EXPECT_EQ(rig.st->sm.servoActive, c.active);
    Form& act = rig.st->forms.frmActivate;
    EXPECT_EQ(act.Visible(), c.showsActivate);
    if (c.showsActivate) {
      EXPECT_TRUE(act.Modal());
      EXPECT_EQ(rig.lines, std::vector<std::string>{"Denied manual; active."});
    } else {
      EXPECT_TRUE(rig.lines.empty());
    }
  }
}

TEST(Manual, EmergencyStopCutsPowerAndMotorsFromEitherButton) {
  // The same stop is checked from the main window's button and from the cmdBAES button on frmBAES.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "frmBAES" : "main window");
    ManualRig rig;
    Form& m = rig.Main();
    m["cmdOverride"].OperatorClick();
    rig.net.ClearSent();
    Form& baes = rig.st->forms.frmBAES;
    if (big) {
      // The form is shown first, because the cmdBAES click is only checked with the form open.
      baes.Show(false, nullptr);
      baes["cmdBAES"].OperatorClick();
      EXPECT_EQ(baes["lblItsNotFunny"].Caption(), "Oh, that can't be good.");
      EXPECT_TRUE(baes.Visible());
    } else {
      m["cmdEmergencyManualKill"].Click();
    }
    const auto sent = rig.Commands();
    // The order is checked from the first CB7 onward, so traffic sent before the stop does not
    // count.
    auto at = std::find(sent.begin(), sent.end(), "CB7");
    ASSERT_NE(at, sent.end());
    EXPECT_TRUE(InOrder(std::vector<std::string>(at, sent.end()), {"CB7", "TL*=0", "MO"}));
    // Manual mode stays on with the motors off; only a zero reset, a lock
    // or a later re-enabled override ends it.
    EXPECT_TRUE(rig.Man().manualMode);
    EXPECT_TRUE(m["cmdZero"].Enabled());
    EXPECT_FALSE(m["cmdOverride"].Enabled());
    EXPECT_FALSE(m["cmdApply"].Enabled());
    EXPECT_TRUE(m("lblOverride", 0).Visible());
    EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
    EXPECT_FALSE(rig.st->sm.servoActive);
  }
}

// The rest of the stop follows the power output at the next tick of the
// millisecond count, and nothing runs in between: a control cycle due in
// that millisecond (its heartbeat, its stream) waits for the click to end.
TEST(Manual, EmergencyStopWaitsOneTickRunningNothingInBetween) {
  ManualRig rig;
  // MS_IDLE and then MS_HOME are requested so that the control cycle is running before the clock
  // is placed.
  rig.st->DoState(true, MS_IDLE);
  rig.st->DoState(true, MS_HOME);
  rig.Run(100);
  // The next control cycle is due 9 ms after the last one started; with a last start at 100 ms it
  // is due at 109, and the clock is put at 108.4.
  const double due = rig.sched.StatsOf("HRTimerDoLoop").lastStart + 9;
  rig.clock.SetNow(due - 0.6);
  const uint64_t cycles = rig.st->cycle.cycles;
  const uint32_t tick = rig.clock.TickCount();
  rig.net.ClearSent();
  rig.Main()["cmdEmergencyManualKill"].Click();
  // No cycle ran during the click, and the millisecond count moved by exactly one tick without
  // passing the due time.
  EXPECT_EQ(rig.st->cycle.cycles, cycles);
  EXPECT_EQ(rig.clock.TickCount(), tick + 1);
  EXPECT_LE(rig.clock.NowMs(), due);
  // Compared with EXPECT_EQ, repeats included, so each repeated command counts and nothing else
  // may be sent during the click.
  const std::vector<std::string> stop = {"CB7",
                                         "CB7",
                                         "CB7",
                                         "CB7",
                                         "TL*=0",
                                         "TL*=0",
                                         "MO",
                                         "MO",
                                         "CB1;CB2;CB3;CB4",
                                         "CB1;CB2;CB3;CB4"};
  EXPECT_EQ(rig.Commands(), stop);
}

// A stop during MS_HOME ends active control, returns to MS_IDLE and leaves manual mode off, unlike
// the manual-mode stop above.
TEST(Manual, EmergencyStopWhileRunningDeactivates) {
  ManualRig rig;
  rig.st->DoState(true, MS_IDLE);
  rig.st->DoState(true, MS_HOME);
  rig.Main()["cmdEmergencyManualKill"].Click();
  EXPECT_FALSE(rig.st->sm.servoActive);
  EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
  EXPECT_FALSE(rig.Man().manualMode);
  EXPECT_TRUE(InOrder(rig.Commands(), {"CB7", "TL*=0", "MO"}));
}

TEST(Manual, EmergencyStopEndsActiveControlAlsoWhileActiveInIdle) {
  // The motors button leaves the machine active in MS_IDLE, where a repeated
  // inactive request for MS_IDLE changes nothing; the stop must still hold.
  ManualRig rig;
  // The motors button makes the machine active while it stays in MS_IDLE.
  rig.Main()["cmdMotorsToggle"].OperatorClick();
  ASSERT_TRUE(rig.st->sm.servoActive);
  rig.Run(50);
  rig.Main()["cmdEmergencyManualKill"].Click();
  EXPECT_FALSE(rig.st->sm.servoActive);
  rig.net.ClearSent();
  // Half a second of cycles after the stop must bring no SH and must end with the brakes and
  // motors off.
  rig.Run(500);
  const auto sent = rig.Commands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SH"), 0) << "motors switched on again";
  EXPECT_TRUE(InOrder(sent, {"CB1;CB2;CB3;CB4", "MO"})) << "the machine is brought to rest";
}

TEST(Manual, ZeroWithoutManualModeDoesNothing) {
  ManualRig rig;
  Control& zero = rig.Main()["cmdZero"];
  // The button is enabled by hand; without manual mode the click still sends nothing, logs nothing
  // and starts no homing.
  zero.SetEnabled(true);
  zero.OperatorClick();
  EXPECT_TRUE(rig.Commands().empty());
  EXPECT_TRUE(rig.lines.empty());
  EXPECT_FALSE(rig.st->zero.homingInProgress);
  EXPECT_EQ(zero.Caption(), "Reset Zero Position");
}

// ---------------------------------------------------------------- advanced window

TEST(Manual, AdvancedArrowsStepTheStrutsFromWhereTheyAre) {
  ManualRig rig;
  // The arrows drive under manual mode's claim on the controller port.
  rig.Main()["cmdOverride"].OperatorClick();
  ASSERT_TRUE(rig.Man().manualMode);
  rig.net.ClearSent();
  Form& adv = rig.st->forms.frmAdvMan;
  adv.Show(false, &rig.Main());  // its controls act only while it is open
  ControllerStatus& cs = rig.st->Cs();
  cs.Position[AxLeft] = 1000;
  cs.Position[AxBack] = 2000;
  cs.Position[AxRight] = 3000;
  // The strut position label puts eleven spaces between the three counts.
  const std::string gap(11, ' ');

  // Before the step slider was touched the step is 0: the struts stay put.
  adv("lblManAllUD", 0).OperatorClick();
  EXPECT_EQ(rig.Commands(), std::vector<std::string>{"PA1000,2000,3000"});
  EXPECT_EQ(adv["lblStrutPos"].Caption(), "1000" + gap + "2000" + gap + "3000");

  // A slider value of 3000 gives a step of 8000, as the label also shows.
  ASSERT_TRUE(adv["sldStepSize"].OperatorSetValue(3000));
  EXPECT_EQ(rig.Man().stepSize, 8000);
  EXPECT_EQ(adv["lblStepSize"].Caption(), "8000");

  struct Case {
    int index;
    const char* sent;
  };
  // Arrow 0 lowers all three by 8000 (1000-8000=-7000, 2000-8000=-6000, 3000-8000=-5000) and arrow
  // 1 raises all three; arrows 2 to 4 lower only Left, Back or Right, and arrows 5 to 7 raise only
  // that strut.
  for (const Case& c :
       {Case{0, "PA-7000,-6000,-5000"}, Case{1, "PA9000,10000,11000"}, Case{2, "PA-7000,2000,3000"},
        Case{3, "PA1000,-6000,3000"}, Case{4, "PA1000,2000,-5000"}, Case{5, "PA9000,2000,3000"},
        Case{6, "PA1000,10000,3000"}, Case{7, "PA1000,2000,11000"}}) {
    rig.net.ClearSent();
    adv("lblManAllUD", c.index).OperatorClick();
    EXPECT_EQ(rig.Commands(), std::vector<std::string>{c.sent}) << "arrow " << c.index;
  }

  // A position at the very end of the counter cannot be stepped further.
  cs.Position[AxLeft] = 2147483647;
  rig.net.ClearSent();
  rig.lines.clear();
  adv("lblManAllUD", 1).OperatorClick();
  EXPECT_TRUE(rig.Commands().empty());
  EXPECT_TRUE(rig.Logged("Overflow in lblManAllUD_Click - Fatal: False"));
}

TEST(Manual, AdvancedSpeedBarAndReferencePosition) {
  ManualRig rig;
  Form& adv = rig.st->forms.frmAdvMan;
  adv.Show(false, &rig.Main());  // its controls act only while it is open
  // Accepted values send SP*= at once; 10500 is refused, returns false and sends nothing, so one
  // command is all that goes out.
  ASSERT_TRUE(adv["scrSpeedAdj"].OperatorSetValue(2500));
  EXPECT_EQ(adv["lblCurPMSpeed"].Caption(), "2500");
  EXPECT_EQ(rig.Commands(), std::vector<std::string>{"SP*=2500"});
  EXPECT_FALSE(adv["scrSpeedAdj"].OperatorSetValue(10500));
  EXPECT_EQ(rig.Commands().size(), 1u);

  ControllerStatus& cs = rig.st->Cs();
  cs.Position[AxLeft] = 11;
  cs.Position[AxBack] = 22;
  cs.Position[AxRight] = 33;
  // The reference position is copied from the live Left, Back and Right counts in that order; the
  // return button stays disabled afterwards.
  adv["cmdSetRefPos"].OperatorClick();
  EXPECT_EQ(rig.Man().refPos[0], 11);
  EXPECT_EQ(rig.Man().refPos[1], 22);
  EXPECT_EQ(rig.Man().refPos[2], 33);
  EXPECT_FALSE(adv["cmdRetRefPos"].Enabled());
}

TEST(Manual, LimitTestShowsTheTopSwitchesUntilTheBoxIsCleared) {
  ManualRig rig;
  rig.Main()["cmdOverride"].OperatorClick();
  Form& adv = rig.st->forms.frmAdvMan;
  const uint32_t neutral = adv["shpPMStatus"].BackColor();
  adv.Show(false, &rig.Main());
  // Left and Back on their way up, Right's top switch open.
  rig.ctl.upAt = rig.clock.NowMs();
  rig.ctl.topAfter[0] = rig.ctl.topAfter[1] = -1;
  rig.ctl.topAfter[2] = 0;
  adv["chkPauseMotionTest"].OperatorSetValue(1);
  EXPECT_TRUE(rig.st->zero.LimitTestRunning());
  // The test has no time-out: it runs on until the box is cleared.
  rig.Run(2000);
  EXPECT_TRUE(rig.st->zero.LimitTestRunning());
  const std::string shown = adv["lblAdvManLimits"].Caption();
  const uint32_t colourWhileRunning = adv["shpPMStatus"].BackColor();
  adv["chkPauseMotionTest"].OperatorSetValue(0);
  rig.Run(20);
  EXPECT_FALSE(rig.st->zero.LimitTestRunning());
  EXPECT_FALSE(rig.Logged("Exiting PauseMotion timeout."));
  // The caption recorded during the run is compared byte for byte, and the shape is green while
  // the test runs and back to its first colour after.
  EXPECT_EQ(shown, "\xC2\xB3 \xC2\xB1   ");
  EXPECT_EQ(colourWhileRunning, 0x00FF00u);
  EXPECT_EQ(adv["shpPMStatus"].BackColor(), neutral);
  EXPECT_EQ(rig.CountLogged("Exiting PauseMotion test."), 1);
  EXPECT_FALSE(rig.st->zero.pauseTestStop);
  // PT1,1,1 must appear somewhere in the traffic.
  EXPECT_TRUE(InOrder(rig.Commands(), {"PT1,1,1"}));
}

// ---------------------------------------------------------------- zero reset

}  // namespace
}  // namespace rv::test
