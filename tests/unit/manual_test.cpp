// Manual mode, the emergency stop, the advanced manual window and the strut
// zero reset, against a scripted controller that answers the reset's moves
// with the record lines a real one would print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "link_rig.h"

namespace rv::test {
namespace {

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
const std::vector<std::string> kLeaveCommands = {"AB1", "CB1",     "CB2",  "CB3", "CB4",
                                                 "MO",  "TL*=9.9", "I7=0", "ZM=0"};

std::vector<std::string> Strip(std::vector<std::string> v) {
  for (auto& t : v) {
    if (!t.empty() && t.back() == '\r') t.pop_back();
  }
  return v;
}

// True when `want` appears in `all` in order (other traffic may sit between).
bool InOrder(const std::vector<std::string>& all, const std::vector<std::string>& want) {
  size_t k = 0;
  for (const auto& c : all) {
    if (k < want.size() && c == want[k]) ++k;
  }
  return k == want.size();
}

// A controller that prints INP and SYN records every 20 ms and moves the
// struts the way the reset's two moves would: up until each reverse limit
// switch opens, down until each strut stops on its bottom.
struct FakeController {
  explicit FakeController(LinkRig& r) : rig(r) {
    rig.sched.Add("test-controller", 20, true, [this] { Tick(); });
  }
  LinkRig& rig;
  size_t seen = 0;
  double upAt = -1, downAt = -1;
  // Left, Back, Right (the record's X, Y, Z), in ms from the move's start;
  // a negative time never comes.
  double topAfter[3] = {8000, 3000, 5000};
  double downMovesFrom[3] = {600, 0, 0};
  double downStopsAt[3] = {7000, 9000, 4000};
  int inputs = kInputsIdle;
  int encoderId = 0;
  int zeroMark = 1;  // the station's mark, as the controller keeps it
  // A controller that drops these commands (a fault on its side).
  bool dropZeroMark = false, dropDp = false;
  bool motorsOn = false, rotationOn = false;
  bool out[4] = {};
  // X, Y, Z (Left, Back, Right): heights above the bottom stops (a lifted
  // seat) and the encoder frame: position = zero - height, so a "DP"
  // moves the zero, and only a complete reset may leave it moved.
  long height[3] = {85000, 84000, 83000};
  long zero[3] = {0, 0, 0};
  long Pos(int s) const { return zero[s] - height[s]; }
  bool bypassSeenOn = false;
  std::function<void(FakeController&)> script;

  double UpMs() const { return upAt < 0 ? -1 : rig.clock.NowMs() - upAt; }
  double DownMs() const { return downAt < 0 ? -1 : rig.clock.NowMs() - downAt; }

  void Tick() {
    for (; seen < rig.net.sent.size(); ++seen) {
      std::string c = rig.net.sent[seen].bytes;
      if (!c.empty() && c.back() == '\r') c.pop_back();
      if (c == "PAX=-173000;PAY=-173000;PAZ=-173000") upAt = rig.clock.NowMs();
      if (c == "PAX=173000;PAY=173000;PAZ=173000") downAt = rig.clock.NowMs();
      if (c == "I13=0") encoderId = 0;
      // Motors and brake outputs as a controller keeps them, so the
      // station's rest check sees what it commanded.
      size_t from = 0;
      while (from <= c.size()) {
        size_t semi = c.find(';', from);
        std::string t = c.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        long a = 0, b = 0, d = 0;
        if (!dropDp && std::sscanf(t.c_str(), "DP%ld,%ld,%ld", &a, &b, &d) == 3) {
          zero[0] = a + height[0];
          zero[1] = b + height[1];
          zero[2] = d + height[2];
        }
        int mark = 0;
        if (!dropZeroMark && std::sscanf(t.c_str(), "ZC=%d", &mark) == 1) zeroMark = mark;
        if (t == "SH") motorsOn = rotationOn = true;
        if (t == "MO") motorsOn = rotationOn = false;
        if (t == "SHD") rotationOn = true;
        if (t == "MOD") rotationOn = false;
        if (t.size() == 3 && (t[0] == 'S' || t[0] == 'C') && t[1] == 'B' && t[2] >= '1' &&
            t[2] <= '4') {
          out[t[2] - '1'] = t[0] == 'S';
        }
        if (semi == std::string::npos) break;
        from = semi + 1;
      }
    }
    bypassSeenOn |= rig.st->vars.AmpFaultBypass;
    if (script) script(*this);
    std::string syn = "SYN";
    for (bool o : out) syn += o ? " 1" : " 0";
    for (int s = 0; s < 3; ++s) {
      int status = motorsOn ? 12 : 44;  // both limit switches clear, still
      const double up = UpMs(), down = DownMs();
      if (down >= 0) {
        if (down >= downMovesFrom[s] && down < downStopsAt[s]) status |= 128;
        if (down >= downStopsAt[s]) height[s] = 0;
      } else if (up >= 0) {
        if (topAfter[s] >= 0 && up >= topAfter[s]) {
          height[s] = 170500;
          status &= ~4;
        } else {
          status |= 128;
        }
      }
      syn += " " + std::to_string(status);
    }
    syn += rotationOn ? " 12" : " 44";
    for (int k = 0; k < 3; ++k) syn += " " + std::to_string(Pos(k));
    syn += " 0 0 0 0 0 0 0 0\r\n";
    InpFields f;
    f.inputs = inputs;
    f.encoderId = encoderId;
    f.zeroMark = zeroMark;
    rig.net.Queue(Sock::ControllerUdp, Inp(f), kController);
    rig.net.Queue(Sock::ControllerUdp, syn, kController);
    rig.net.Queue(Sock::ControllerUdp, ":", kController);
    rig.net.Queue(Sock::ControllerTcp, ":", kController);
  }
};

// Booted and linked to the scripted controller; log and capture empty.
struct ManualRig : LinkRig {
  ManualRig() {
    Boot();
    // A first start without settings reports its empty port fields.
    st->log.DismissError();
    Run(3000);
    lines.clear();
    net.ClearSent();
    ctl.seen = 0;
  }
  Manual& Man() { return st->manual; }
  FakeController ctl{*this};

  // The reset's own lines, in the order logged.
  std::vector<std::string> HomingLines() const {
    static const std::set<std::string> kMine = {
        "Starting up move.",
        "Hit L limit top.",
        "Hit B limit top.",
        "Hit R limit top.",
        "All reverse limits trig.",
        "Exited up move.",
        "Starting down move.",
        "Hit L limit bottom.",
        "Hit B limit bottom.",
        "Hit R limit bottom.",
        "All forward limits trig.",
        "Resetting servo system...",
        "Exiting PauseMotion timeout.",
        "Aborted Zero Motion.",
        "E-Stop during home; exiting.",
        "Brake On from Manual Exit",
        "Motion stop error; homing sequence aborted. - Fatal: False",
        "Emergency stop activated; homing sequence aborted. - Fatal: False",
        "Back encoder error; homing sequence aborted. - Fatal: False",
        "Left strut did not reach its top limit; homing sequence aborted. - Fatal: False",
        "Back and Right struts did not reach their bottom limits; homing sequence aborted. - "
        "Fatal: False"};
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (kMine.count(l) != 0) out.push_back(l);
    }
    return out;
  }
};

TEST(Manual, OverrideTwiceEntersThenLeavesManualMode) {
  for (bool rAxisFree : {false, true}) {
    SCOPED_TRACE(rAxisFree ? "rotation axis free" : "rotation axis held");
    ManualRig rig;
    Form& m = rig.Main();
    if (rAxisFree) {
      m["chkRAxisTest"].SetValue(1);
      rig.net.ClearSent();
    }
    m["cmdOverride"].OperatorClick();
    std::vector<std::string> want = kEnterCommands;
    // Freeing the rotation axis is undone first: brake on, servo back on.
    if (rAxisFree) want.insert(want.begin(), {"CB4", "SHD"});
    EXPECT_EQ(rig.Commands(), want);
    EXPECT_EQ(m["chkRAxisTest"].Value(), 0);
    EXPECT_TRUE(rig.Man().manualMode);
    EXPECT_EQ(rig.st->sm.currentState, MS_MANUAL);
    EXPECT_FALSE(rig.st->sm.servoActive);
    EXPECT_EQ(rig.Man().manualPanelTop, 120);
    EXPECT_EQ(m["cmdOverride"].Caption(), "Disable Override Mode");
    EXPECT_TRUE(m["cmdZero"].Enabled());
    EXPECT_TRUE(m("lblOverride", 0).Visible());
    EXPECT_EQ(m["lblZeroStatus"].Caption(), "Clear area around ZK7 && click Reset Zero Position");
    EXPECT_FALSE(m["cmdAutoReact"].Enabled());
    EXPECT_TRUE(rig.Logged("Entering manual."));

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

TEST(Manual, OverrideIsRefusedWhileActiveAndIgnoredWhenLocked) {
  struct Case {
    bool active;
    int32_t state;
    bool showsActivate;
  };
  for (const Case& c : {Case{true, MS_REACT, true}, Case{false, MS_LOCK, false}}) {
    SCOPED_TRACE(c.state);
    ManualRig rig;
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
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "frmBAES" : "main window");
    ManualRig rig;
    Form& m = rig.Main();
    m["cmdOverride"].OperatorClick();
    rig.net.ClearSent();
    Form& baes = rig.st->forms.frmBAES;
    if (big) {
      baes.Show(false, nullptr);
      baes["cmdBAES"].OperatorClick();
      EXPECT_EQ(baes["lblItsNotFunny"].Caption(), "Oh, that can't be good.");
      EXPECT_TRUE(baes.Visible());
    } else {
      m["cmdEmergencyManualKill"].Click();
    }
    const auto sent = rig.Commands();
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
  rig.Main()["cmdMotorsToggle"].OperatorClick();
  ASSERT_TRUE(rig.st->sm.servoActive);
  rig.Run(50);
  rig.Main()["cmdEmergencyManualKill"].Click();
  EXPECT_FALSE(rig.st->sm.servoActive);
  rig.net.ClearSent();
  rig.Run(500);
  const auto sent = rig.Commands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SH"), 0) << "motors switched on again";
  EXPECT_TRUE(InOrder(sent, {"CB1;CB2;CB3;CB4", "MO"})) << "the machine is brought to rest";
}

TEST(Manual, ZeroWithoutManualModeDoesNothing) {
  ManualRig rig;
  Control& zero = rig.Main()["cmdZero"];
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
  Form& adv = rig.st->forms.frmAdvMan;
  ControllerStatus& cs = rig.st->Cs();
  cs.Position[AxLeft] = 1000;
  cs.Position[AxBack] = 2000;
  cs.Position[AxRight] = 3000;
  const std::string gap(11, ' ');

  // Before the step slider was touched the step is 0: the struts stay put.
  adv("lblManAllUD", 0).OperatorClick();
  EXPECT_EQ(rig.Commands(), std::vector<std::string>{"PA1000,2000,3000"});
  EXPECT_EQ(adv["lblStrutPos"].Caption(), "1000" + gap + "2000" + gap + "3000");

  ASSERT_TRUE(adv["sldStepSize"].OperatorSetValue(3000));
  EXPECT_EQ(rig.Man().stepSize, 8000);
  EXPECT_EQ(adv["lblStepSize"].Caption(), "8000");

  struct Case {
    int index;
    const char* sent;
  };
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
  ASSERT_TRUE(adv["scrSpeedAdj"].OperatorSetValue(2500));
  EXPECT_EQ(adv["lblCurPMSpeed"].Caption(), "2500");
  EXPECT_EQ(rig.Commands(), std::vector<std::string>{"SP*=2500"});
  EXPECT_FALSE(adv["scrSpeedAdj"].OperatorSetValue(10500));
  EXPECT_EQ(rig.Commands().size(), 1u);

  ControllerStatus& cs = rig.st->Cs();
  cs.Position[AxLeft] = 11;
  cs.Position[AxBack] = 22;
  cs.Position[AxRight] = 33;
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
  int pumps = 0;
  std::string shown;
  uint32_t colourWhileRunning = 0;
  // Inside the test's own event loop, as the operator's second click would be.
  rig.pump.onPump = [&] {
    if (++pumps == 50) {
      shown = adv["lblAdvManLimits"].Caption();
      colourWhileRunning = adv["shpPMStatus"].BackColor();
      adv["chkPauseMotionTest"].OperatorSetValue(0);
    }
  };
  const double start = rig.clock.NowMs();
  adv["chkPauseMotionTest"].OperatorSetValue(1);
  rig.pump.onPump = nullptr;
  EXPECT_EQ(pumps, 50);
  // The test has no time-out: only the cleared box ended it.
  EXPECT_GT(rig.clock.NowMs() - start, 1.0);
  EXPECT_FALSE(rig.Logged("Exiting PauseMotion timeout."));
  EXPECT_EQ(shown, "\xC2\xB3 \xC2\xB1   ");
  EXPECT_EQ(colourWhileRunning, 0x00FF00u);
  EXPECT_EQ(adv["shpPMStatus"].BackColor(), neutral);
  EXPECT_EQ(rig.CountLogged("Exiting PauseMotion test."), 1);
  EXPECT_FALSE(rig.st->zero.pauseTestStop);
  EXPECT_TRUE(InOrder(rig.Commands(), {"PT1,1,1"}));
}

// ---------------------------------------------------------------- zero reset

struct HomingRig : ManualRig {
  HomingRig() {
    Main()["cmdOverride"].OperatorClick();
    lines.clear();
    net.ClearSent();
    ctl.seen = 0;
  }
};

const std::vector<std::string> kFinish = {"AB1",  "DP0,0,0", "CB 1",    "CB 2", "CB 3",
                                          "CB 4", "AB1",     "CB1",     "CB2",  "CB3",
                                          "CB4",  "MO",      "TL*=9.9", "I7=0", "ZM=0"};
// A run that did not complete: no "DP0,0,0"; the old zero comes back.
const std::vector<std::string> kFinishAborted = {"AB1", "CB 1", "CB 2", "CB 3", "CB 4"};

void ExpectFinished(HomingRig& rig, bool complete = true) {
  rig.Run(100);  // the controller takes the last commands
  Form& m = rig.Main();
  EXPECT_FALSE(rig.Man().manualMode);
  EXPECT_FALSE(rig.st->zero.homingInProgress);
  EXPECT_FALSE(rig.st->vars.AmpFaultBypass);
  EXPECT_TRUE(rig.ctl.bypassSeenOn);
  EXPECT_FALSE(rig.st->sm.servoActive);
  EXPECT_EQ(m["cmdZero"].Caption(), "Reset Zero Position");
  EXPECT_FALSE(m["cmdZero"].Enabled());
  // A lock (a held e-stop) keeps the override off until it is released.
  EXPECT_EQ(m["cmdOverride"].Enabled(), rig.st->sm.currentState != MS_LOCK);
  EXPECT_FALSE(rig.st->zero.homeRunning);
  const auto sent = rig.Commands();
  // Only a whole run leaves a trusted zero, on the disk and in the
  // controller's mark alike.
  EXPECT_EQ(rig.st->interlocks.zeroUnknown, !complete);
  EXPECT_EQ(rig.dir.Exists("zero-unknown.txt"), !complete);
  EXPECT_EQ(rig.ctl.zeroMark, complete ? 1 : 0);
  if (complete) {
    EXPECT_TRUE(InOrder(sent, kFinish));
    return;
  }
  EXPECT_TRUE(InOrder(sent, kFinishAborted));
  for (int s = 0; s < 3; ++s) EXPECT_EQ(rig.ctl.zero[s], 0) << "strut " << s;
  // Nothing after the run's end moves the zero to where the struts stand.
  auto upCmd = std::find(sent.begin(), sent.end(), "PAX=-173000;PAY=-173000;PAZ=-173000");
  auto lastZero = std::find(sent.rbegin(), sent.rend(), "DP0,0,0");
  if (upCmd != sent.end() && lastZero != sent.rend()) {
    auto downCmd = std::find(sent.begin(), sent.end(), "PAX=173000;PAY=173000;PAZ=173000");
    EXPECT_LT(lastZero.base() - 1, downCmd == sent.end() ? upCmd : downCmd);
  }
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "PA-330,-330,-330"), 0);
  EXPECT_TRUE(rig.Logged("Zero reset not completed; previous zero restored."));
  // Nor may the operator's word stand in for it: the seat was moved.
  rig.lines.clear();
  rig.Main()["cmdZeroParked"].Click();
  EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
  EXPECT_TRUE(
      rig.Logged("Seat Is Parked refused: a zero reset was cut off: the seat may stand "
                 "anywhere in its travel. Run Reset Zero Position."));
}

TEST(Homing, CompleteRunFindsTopThenBottomAndResetsTheServos) {
  HomingRig rig;
  std::string captionDuringRun;
  bool overrideEnabledDuringRun = true;
  rig.ctl.script = [&](FakeController& c) {
    if (c.UpMs() >= 0 && captionDuringRun.empty()) {
      captionDuringRun = rig.Main()["cmdZero"].Caption();
      overrideEnabledDuringRun = rig.Main()["cmdOverride"].Enabled();
    }
  };
  rig.Main()["cmdZero"].OperatorClick();

  // Left starts its down move late: standing still at the start must not
  // count as having reached the bottom.
  EXPECT_EQ(
      rig.HomingLines(),
      (std::vector<std::string>{"Starting up move.", "Hit B limit top.", "Hit R limit top.",
                                "Hit L limit top.", "All reverse limits trig.", "Exited up move.",
                                "Starting down move.", "Hit R limit bottom.", "Hit L limit bottom.",
                                "Hit B limit bottom.", "All forward limits trig.",
                                "Resetting servo system...", "Brake On from Manual Exit"}));
  EXPECT_EQ(captionDuringRun, "Abort Zero Motion");
  EXPECT_FALSE(overrideEnabledDuringRun);
  std::vector<std::string> want = {"SP10000,7000,10000",
                                   "AC500000,500000,500000",
                                   "DC3800000,3800000,3800000",
                                   "AB1",
                                   "SH",
                                   "DP0,0,0",
                                   "PT1,1,1",
                                   "PAX=-173000;PAY=-173000;PAZ=-173000",
                                   "SP7000,9000,7000",
                                   "AC80000,80000,80000",
                                   "DC3800000,3800000,3800000",
                                   "AB1",
                                   "DP0,0,0",
                                   "PT1,1,1",
                                   "ER3000,3000,3000",
                                   "PAX=173000;PAY=173000;PAZ=173000",
                                   "AB1",
                                   "ER20000,20000,20000",
                                   "DP0,0,0",
                                   "PT1,1,1",
                                   "PA-330,-330,-330"};
  want.insert(want.end(), kFinish.begin(), kFinish.end());
  EXPECT_TRUE(InOrder(rig.Commands(), want));
  EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
  EXPECT_EQ(rig.Main()["lblZeroStatus"].Caption(), "Enable Override to reset zero position.");
  EXPECT_FALSE(rig.st->forms.frmErrorDisp.Visible())
      << rig.st->forms.frmErrorDisp["txtErrorDesc"].Text();
  ExpectFinished(rig);
}

TEST(Homing, AbortsEndInTheirReportAndTheFinish) {
  struct Case {
    const char* name;
    std::function<void(FakeController&, ManualRig&)> act;
    std::vector<std::string> lines;
  };
  auto clickZero = [](ManualRig& rig) { rig.Main()["cmdZero"].OperatorClick(); };
  const std::vector<Case> cases = {
      {"operator abort during the up move",
       [&](FakeController& c, ManualRig& rig) {
         if (c.UpMs() >= 1000 && rig.st->zero.homingAbort == false) clickZero(rig);
       },
       {"Starting up move.", "Aborted Zero Motion.",
        "Motion stop error; homing sequence aborted. - Fatal: False", "Brake On from Manual Exit"}},
      {"operator abort during the down move",
       [&](FakeController& c, ManualRig& rig) {
         if (c.DownMs() >= 1000 && rig.st->zero.homingAbort == false) clickZero(rig);
       },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Hit L limit top.",
        "All reverse limits trig.", "Exited up move.", "Starting down move.",
        "Motion stop error; homing sequence aborted. - Fatal: False", "Brake On from Manual Exit"}},
      {"Back encoder fault during the up move",
       [](FakeController& c, ManualRig&) {
         if (c.UpMs() >= 1000 && c.UpMs() < 1020) c.encoderId = 5;
       },
       {"Starting up move.", "Aborted Zero Motion.",
        "Back encoder error; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"}},
      {"E-stop during the up move",
       [](FakeController& c, ManualRig&) {
         if (c.UpMs() >= 1000) c.inputs = kInputsIdle | kInputEstop;
       },
       {"Starting up move.", "E-Stop during home; exiting.",
        "Emergency stop activated; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"}},
      {"E-stop during the down move",
       [](FakeController& c, ManualRig&) {
         if (c.DownMs() >= 1000) c.inputs = kInputsIdle | kInputEstop;
       },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Hit L limit top.",
        "All reverse limits trig.", "Exited up move.", "Starting down move.",
        "E-Stop during home; exiting.",
        "Emergency stop activated; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomingRig rig;
    rig.ctl.script = [&](FakeController& f) { c.act(f, rig); };
    const double start = rig.clock.NowMs();
    rig.Main()["cmdZero"].OperatorClick();
    EXPECT_EQ(rig.HomingLines(), c.lines);
    EXPECT_FALSE(rig.Logged("Resetting servo system..."));
    const auto sent = rig.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PA-330,-330,-330"), 0);
    EXPECT_TRUE(rig.st->forms.frmErrorDisp.Visible());
    // The running wait ended at once, long before its time-out.
    EXPECT_LT(rig.clock.NowMs() - start, 20000.0);
    ExpectFinished(rig, false);
  }
}

TEST(Homing, AMoveThatTimesOutFailsAndKeepsTheOldZero) {
  struct Case {
    const char* name;
    std::function<void(FakeController&)> jam;
    std::vector<std::string> lines;
    double limitMs;
  };
  const std::vector<Case> cases = {
      {"Left never opens its top switch",
       [](FakeController& c) { c.topAfter[0] = -1; },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Exiting PauseMotion timeout.",
        "Left strut did not reach its top limit; homing sequence aborted. - Fatal: False",
        "Brake On from Manual Exit"},
       40000},
      {"Back and Right never stop at the bottom",
       [](FakeController& c) { c.downStopsAt[1] = c.downStopsAt[2] = 1e9; },
       {"Starting up move.", "Hit B limit top.", "Hit R limit top.", "Hit L limit top.",
        "All reverse limits trig.", "Exited up move.", "Starting down move.", "Hit L limit bottom.",
        "Exiting PauseMotion timeout.",
        "Back and Right struts did not reach their bottom limits; homing sequence aborted. - "
        "Fatal: False",
        "Brake On from Manual Exit"},
       50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomingRig rig;
    c.jam(rig.ctl);
    double gaveUpAfter = -1;
    size_t seenLines = 0;
    rig.ctl.script = [&](FakeController& f) {
      for (; seenLines < rig.lines.size(); ++seenLines) {
        if (rig.lines[seenLines] == "Exiting PauseMotion timeout.") {
          gaveUpAfter = f.DownMs() >= 0 ? f.DownMs() : f.UpMs();
        }
      }
    };
    rig.Main()["cmdZero"].OperatorClick();
    EXPECT_EQ(rig.HomingLines(), c.lines);
    EXPECT_FALSE(rig.Logged("Resetting servo system..."));
    EXPECT_TRUE(rig.st->forms.frmErrorDisp.Visible());
    // The time-out, seen by the next record.
    EXPECT_GE(gaveUpAfter, c.limitMs);
    EXPECT_LE(gaveUpAfter, c.limitMs + 20);
    ExpectFinished(rig, false);
  }
}

// The zero is given up on both sides before the first "DP" moves it, and
// taken back only when a record shows the new one.
TEST(Homing, ZeroIsForgottenBeforeItMovesAndTrustedOnlyWhenShown) {
  struct Case {
    const char* name;
    std::function<void(FakeController&, ManualRig&)> fault;
    const char* line;  // what the station says instead of trusting a zero
    bool moved;        // the struts were driven at all
  };
  const std::vector<Case> cases = {
      {"a run the controller takes whole", nullptr, nullptr, true},
      {"a controller that keeps its zero mark",
       [](FakeController& c, ManualRig&) { c.dropZeroMark = true; },
       "The controller does not show the zero-unknown mark; homing sequence aborted. - Fatal: "
       "False",
       false},
      {"a controller that drops the last zero",
       [](FakeController& c, ManualRig& rig) {
         if (!rig.Logged("Resetting servo system...") || c.dropDp) return;
         // From here on it reads 330 counts off the bottom but drops any
         // "DP".
         c.dropDp = true;
         for (long& z : c.zero) z -= 330;
       },
       "Zero reset completed, but no record showed the new zero: strut zero unknown.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomingRig rig;
    // What the disk and the controller held when the first "DP" arrived.
    bool checked = false, fileThen = false, markThen = true;
    std::string heightsThen;
    rig.ctl.script = [&](FakeController& f) {
      if (c.fault) c.fault(f, rig);
    };
    if (c.fault) c.fault(rig.ctl, rig);
    size_t seen = 0;
    rig.pump.onPump = [&] {
      for (; !checked && seen < rig.net.sent.size(); ++seen) {
        if (rig.net.sent[seen].bytes != "DP0,0,0\r") continue;
        checked = true;
        fileThen = rig.dir.Exists("zero-unknown.txt");
        heightsThen = rig.dir.Exists("seat-heights.txt") ? rig.dir.Read("seat-heights.txt") : "";
        markThen = rig.ctl.zeroMark == 1;
      }
    };
    rig.Main()["cmdZero"].OperatorClick();
    rig.pump.onPump = nullptr;
    const auto sent = rig.Commands();
    EXPECT_EQ(checked, c.moved);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SH") > 0, c.moved);
    if (c.moved) {
      EXPECT_TRUE(fileThen);
      EXPECT_FALSE(markThen);
      EXPECT_EQ(heightsThen.rfind("moved\n", 0), 0u) << heightsThen;
    }
    if (c.line == nullptr) {
      EXPECT_FALSE(rig.st->forms.frmErrorDisp.Visible());
      ExpectFinished(rig);
      // The seat stands 330 counts above its bottom: parked, kept so.
      rig.Run(500);
      rig.st->interlocks.seatHeights.Flush();
      EXPECT_EQ(rig.dir.Read("seat-heights.txt").rfind("known ", 0), 0u);
      continue;
    }
    EXPECT_TRUE(rig.Logged(c.line));
    EXPECT_TRUE(rig.st->interlocks.zeroUnknown);
    EXPECT_TRUE(rig.dir.Exists("zero-unknown.txt"));
  }
}

TEST(Homing, EncoderCodeOutsideTheStrutsNamesNoStrut) {
  HomingRig rig;
  rig.ctl.script = [](FakeController& c) {
    if (c.UpMs() >= 1000 && c.UpMs() < 1020) c.encoderId = 7;
  };
  rig.Main()["cmdZero"].OperatorClick();
  EXPECT_TRUE(rig.Logged(" encoder error; homing sequence aborted. - Fatal: False"));
  ExpectFinished(rig, false);
}

}  // namespace
}  // namespace rv::test
