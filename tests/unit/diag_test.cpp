// The debug window: its refresh, the torque averagers and its buttons, fed
// with controller records as the receive poll would feed them.
#include <gtest/gtest.h>

#include <cmath>

#include "core/error_policy.h"
#include "link_rig.h"

namespace rv::test {
namespace {

// Boots the station once on construction; the helpers reach debug-window controls by name, or by
// name and index for control arrays.
struct DiagRig : LinkRig {
  DiagRig() { Boot(); }
  Form& Dbg() { return st->forms.frmDebug; }
  std::string Cap(const char* name) { return Dbg()[name].Caption(); }
  std::string Cap(const char* name, int i) { return Dbg()(name, i).Caption(); }
  // A "SYN" line: status, position and torque per record axis X (Left),
  // Y (Back), Z (Right); the rotation axis is left at 0.
  void Syn(int sL, int sB, int sR, int pL, int pB, int pR, const char* tL, const char* tB,
           const char* tR) {
    // Field order: four zeros, the status of Left, Back and Right, a zero for rotation, then
    // positions and torques in the same order, then four closing zeros and CRLF; Syn(12, 4, 8,
    // ...) starts "SYN 0 0 0 0 12 4 8 0".
    const std::string line = "SYN 0 0 0 0 " + std::to_string(sL) + " " + std::to_string(sB) + " " +
                             std::to_string(sR) + " 0 " + std::to_string(pL) + " " +
                             std::to_string(pB) + " " + std::to_string(pR) + " 0 " + tL + " " + tB +
                             " " + tR + " 0 0 0 0\r\n";
    // The line goes straight to the record decoder with no network in between, so each call stands
    // for one received record.
    st->record.DoGalil(line, false);
  }
  void Refresh(int n = 1) {
    // Each pass is one debug refresh, and the torque averagers step once per refresh, so n counts
    // averager updates.
    for (int i = 0; i < n; ++i) st->diag.DebugRefresh();
  }
};

TEST(Diag, ErrorSitesSayWhereAStepWasSkippedHowOftenAndWhy) {
  // The site table is process-wide, so sites left by earlier tests are cleared before the check
  // that no screen_refresh site exists yet.
  ErrorSites::Instance().Clear();
  DiagRig rig;
  rig.Run(1100);
  const std::string before = rig.Dbg()["txtErrorSites"].Text();
  EXPECT_EQ(before.find("screen_refresh"), std::string::npos) << before;
  // A game value no gauge can show: the refresh skips that gauge, every time.
  rig.st->game.sample.vehicle.lateral = 1e12;
  rig.Run(300);
  rig.st->game.sample.vehicle.lateral = 0;
  // After the value is restored, another 1100 ms of cycles passes before the error-site text is
  // read.
  rig.Run(1100);
  const std::string sites = rig.Dbg()["txtErrorSites"].Text();
  EXPECT_NE(sites.find("console/screen_refresh.cpp:"), std::string::npos) << sites;
  EXPECT_NE(sites.find("DoGUIUpdate: Overflow"), std::string::npos) << sites;
  // The 300 ms of cycles fired the site repeatedly, so its count must not read x1.
  EXPECT_EQ(sites.find(" x1 console/screen_refresh"), std::string::npos)
      << "counted once: " << sites;
}

TEST(Diag, TorqueMeanReachesConstantAfterEightUpdatesAndStays) {
  DiagRig rig;
  rig.Syn(12, 12, 12, 0, 0, 0, "400", "40", "-400");  // Left, Back, Right
  // The pointer reads the averager's live array after each refresh.
  const float* mean = rig.st->diag.mean;
  rig.Refresh(7);
  // The ring holds eight values, seven of them 400 and one still zero: 7 * 400 / 8 = 350.
  EXPECT_FLOAT_EQ(mean[AxLeft], 350.0f);  // one zero left in the ring
  rig.Refresh(1);
  EXPECT_FLOAT_EQ(mean[AxLeft], 400.0f);
  EXPECT_FLOAT_EQ(mean[AxRight], -400.0f);
  EXPECT_FLOAT_EQ(mean[AxBack], 40.0f);
  // The ring now holds only 400s, so more refreshes leave the mean unchanged.
  rig.Refresh(21);
  EXPECT_FLOAT_EQ(mean[AxLeft], 400.0f);
  // Right, Left, Back; markers sit a quarter of the mean below 1000.
  EXPECT_EQ(rig.Cap("lblFilterOut"), "-400\r400\r40\r");
  // Top is 1000 plus a quarter of the mean: Left 1000 + 400 / 4 = 1100, Right 1000 - 100 = 900,
  // Back 1000 + 10 = 1010.
  EXPECT_EQ(rig.Dbg()["shpLsT"].Top(), 1100);
  EXPECT_EQ(rig.Dbg()["shpRsT"].Top(), 900);
  EXPECT_EQ(rig.Dbg()["shpBsT"].Top(), 1010);
}

TEST(Diag, RefreshShowsPositionsLimitsTorquesAndBars) {
  DiagRig rig;
  // Left both limits clear, Back only the reverse one, Right only the forward one.
  rig.Syn(12, 4, 8, 100000, -50000, 170000, "12.5", "-3.25", "100");
  rig.Refresh();
  EXPECT_EQ(rig.Cap("lblStrutPos", 0), "100000");
  EXPECT_EQ(rig.Cap("lblStrutPos", 1), "-50000");
  EXPECT_EQ(rig.Cap("lblStrutPos", 2), "170000");
  EXPECT_EQ(rig.Cap("lblLimits"), "True, True, False\rTrue, False, True");
  // The rows run Left, Right, Back, each raw value beside its peak magnitude with three decimals:
  // -3.25 shows as -003.250 / 003.250.
  EXPECT_EQ(rig.Cap("lblRTorques"),
            "Raw / Max Torques:\r012.500 / 012.500\r100.000 / 100.000\r-003.250 / 003.250");
  // Bars rise from the bottom of an 1800-twip frame over a 170000-count stroke.
  const std::vector<std::pair<const char*, double>> bars = {
      {"SL", 100000}, {"SB", 50000}, {"SR", 170000}};
  // Back's bar takes 50000 for its -50000 position, so bars follow the size of the count.
  for (const auto& [name, counts] : bars) {
    const Control& bar = rig.Dbg()(name, 1);
    const double H = rig.Dbg()(name, 0).Height();
    // With H 1800, Left gives height lround(100000 * 1800 / 185000) = 973 and top lround(1800 -
    // 100000 * (1800 / 170000 - 0.001)) = 841.
    EXPECT_EQ(bar.Height(), std::lround(counts * H / 185000.0)) << name;
    EXPECT_EQ(bar.Top(), std::lround(H - counts * (H / 170000.0 - 0.001))) << name;
  }
}

TEST(Diag, ResZeroesPeaksUntilALargerTorqueArrives) {
  DiagRig rig;
  rig.Syn(12, 12, 12, 0, 0, 0, "50", "-60", "70");
  rig.Syn(12, 12, 12, 0, 0, 0, "5", "6", "7");
  // Command2 zeroes the peaks at once, without waiting for a refresh.
  rig.Dbg()["Command2"].Click();
  for (float p : rig.st->Cs().PeakTorque) EXPECT_EQ(p, 0.0f);
  rig.Refresh();
  // The raw values come from the last record, while the peaks stay at 0 because no record has
  // arrived since the click.
  EXPECT_EQ(rig.Cap("lblRTorques"),
            "Raw / Max Torques:\r005.000 / 000.000\r007.000 / 000.000\r006.000 / 000.000");
  // Every torque in this record exceeds the zeroed peak of its axis, so each peak follows it.
  rig.Syn(12, 12, 12, 0, 0, 0, "8", "2", "1");
  rig.Refresh();
  EXPECT_EQ(rig.Cap("lblRTorques"),
            "Raw / Max Torques:\r008.000 / 008.000\r001.000 / 001.000\r002.000 / 002.000");
}

TEST(Diag, ErrorReadoutAndClearErrors) {
  DiagRig rig;
  InpFields bad;
  bad.errorCode = 3;
  rig.st->record.DoGalil(Inp(bad), false);
  rig.Refresh();
  // An error code counts as an error, not as an input fault.
  EXPECT_EQ(rig.Cap("lblErrorCount"), "1");
  EXPECT_EQ(rig.Cap("lblInputFaults"), "0");
  const std::string text = rig.Cap("lblGalilDebug");
  // rfind at position 0 is a prefix test: the text must begin with the record, minus the record's
  // last character.
  EXPECT_EQ(text.rfind("Input Vars:\r" + Inp(bad).substr(0, Inp(bad).size() - 1), 0), 0u) << text;
  EXPECT_NE(text.find("Last Error(s):\r"), std::string::npos);
  EXPECT_NE(text.find("Command not valid in program "), std::string::npos);

  rig.Dbg()["cmdClear"].Click();
  const ControllerStatus& cs = rig.st->Cs();
  EXPECT_EQ(cs.ErrorLog, "");
  EXPECT_EQ(cs.ErrorCount, 0);
  EXPECT_EQ(cs.ErrorCode, 0);
  // LastErrorCode becomes 1, not 0, so a following record whose code differs from 1 is logged as a
  // change.
  EXPECT_EQ(cs.LastErrorCode, 1);
  rig.Refresh();
  EXPECT_EQ(rig.Cap("lblErrorCount"), "0");
  // The next clean record differs from the cleared code and starts the new log.
  rig.st->record.DoGalil(Inp(), false);
  EXPECT_EQ(cs.ErrorCount, 1);
  EXPECT_NE(cs.ErrorLog.find("No Error"), std::string::npos);
}

// Whether the servo is active, the state forced on the machine, and whether the OK rows are
// expected to show.
struct ReactCase {
  bool active;
  int32_t state;
  bool lifting;
};

TEST(Diag, ReactOkRowsShowAtTargetOnlyWhileLifting) {
  // Only the active servo in MS_UNHOME counts as lifting; an active servo in MS_REACT does not.
  const std::vector<ReactCase> cases = {
      {false, MS_IDLE, false},
      {false, MS_UNHOME, false},
      {true, MS_REACT, false},
      {true, MS_UNHOME, true},
  };
  for (const auto& c : cases) {
    DiagRig rig;
    Station& st = *rig.st;
    // Left 1500 counts from its target, Back on it, Right 2500 away.
    rig.Syn(12, 12, 12, 101500, 50000, 60000, "0", "0", "0");
    st.streaming.commanded[AxLeft] = 100000;
    st.streaming.commanded[AxBack] = -50000;
    st.streaming.commanded[AxRight] = 62500;
    // Supervise runs before the flag and state are forced, and the three ready errors are the same
    // in every case.
    st.supervisor.Supervise();
    st.sm.servoActive = c.active;
    st.sm.currentState = c.state;
    rig.Refresh();
    SCOPED_TRACE(std::to_string(c.state) + (c.active ? " active" : " inactive"));
    // Left passes at 1500 and Right fails at 2500, so the bound lies between them.
    const bool yes[3] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rig.Dbg()("lblReactNotWaiting", i).Visible(), !c.lifting) << i;
      if (c.lifting) {
        EXPECT_EQ(rig.Dbg()("lblReactOK", i).Visible(), yes[i]) << i;
      }
    }
    EXPECT_EQ(rig.Cap("lblReactReadyError", 0), "1500");
    EXPECT_EQ(rig.Cap("lblReactReadyError", 1), "0");
    EXPECT_EQ(rig.Cap("lblReactReadyError", 2), "2500");
  }
}

struct FadeCase {
  float threshold, speed;
  const char* shown;
};

TEST(Diag, SpeedFadeShowsSpeedOverSliderMaximum) {
  const std::vector<FadeCase> cases = {
      {0, 80, "before"},  // no threshold: the text stays
      {20, 80, "Fade: 1"}, {15, 80, "Fade: 1"},   {20, 25, "Fade: 0.5"},
      {20, -5, "Fade: 0"}, {50, 10, "Fade: 0.2"},
  };
  for (const auto& c : cases) {
    DiagRig rig;
    ASSERT_EQ(rig.st->forms.frmACuing["sldSpeedFade"].Max(), 50);
    rig.Dbg()["lblVehVel"].SetCaption("before");
    // The threshold decides only whether the caption is written; the figure is the speed over the
    // slider maximum of 50, clamped to 0..1: 25 / 50 = 0.5, 80 gives 1, and -5 gives 0.
    rig.st->cueing.params.speedFade = c.threshold;
    rig.st->game.sample.speed = c.speed;
    rig.Refresh();
    EXPECT_EQ(rig.Cap("lblVehVel"), c.shown) << c.threshold << " " << c.speed;
  }
}

TEST(Diag, ClosingStopsTheTimerAndTheDebugSwitchRestartsIt) {
  DiagRig rig;
  Form& m = rig.Main();
  Control& tmr = m["tmrZK2Debug"];
  ASSERT_EQ(m["chkZK2DebugActive"].Value(), 0);
  m["mnuADebug"].Click();
  EXPECT_TRUE(rig.Dbg().Visible());
  EXPECT_TRUE(tmr.Enabled());
  // Open with the stored switch off, the window stays live through the cycles.
  rig.Dbg()["lblUDPReply"].SetCaption("stale");
  rig.Run(200);
  EXPECT_TRUE(tmr.Enabled());
  EXPECT_NE(rig.Cap("lblUDPReply"), "stale");
  // Unloading the window stops its timer even though the debug switch is still off.
  rig.Dbg().Unload();
  EXPECT_FALSE(tmr.Enabled());

  m["chkZK2DebugActive"].SetValue(1);
  // One cycle is enough for the switch to restart the timer.
  rig.Cycles(1);
  EXPECT_TRUE(tmr.Enabled());
  // The hidden window's labels keep being written while the switch is on.
  rig.st->supervisor.UdpReplyAge = 10000;
  rig.Dbg()["lblUDPReply"].SetCaption("stale");
  rig.Run(200);
  EXPECT_NE(rig.Cap("lblUDPReply"), "stale");
  EXPECT_FALSE(rig.Dbg().Visible());

  m["chkZK2DebugActive"].SetValue(0);
  rig.Cycles(1);
  EXPECT_FALSE(tmr.Enabled());
  rig.Dbg()["lblUDPReply"].SetCaption("stale");
  rig.Run(200);
  // With the switch off and the window closed, nothing writes the label.
  EXPECT_EQ(rig.Cap("lblUDPReply"), "stale");
}

TEST(Diag, MainDebugPageShowsTheAgesAfterBothRefreshes) {
  DiagRig rig;
  Station& st = *rig.st;
  ASSERT_TRUE(rig.Main().Visible());
  st.supervisor.UdpReplyAge = 1230;
  st.supervisor.TcpReplyAge = 40;
  st.Cs().ErrorCount = 3;
  rig.Refresh();
  // The main page's labels are checked only after both the debug refresh and the console update
  // have run.
  st.console.DoGUIUpdate();
  const std::vector<std::pair<const char*, const char*>> expect = {{"lblUDPReply", "1230"},
                                                                   {"lblTCPReply", "40"},
                                                                   {"lblInputFaults", "0"},
                                                                   {"lblErrorCount", "3"}};
  for (const auto& [name, text] : expect) EXPECT_EQ(rig.Main()[name].Caption(), text) << name;
  EXPECT_EQ(rig.Main()["lblTimerRate"].Caption(), rig.Cap("lblTimerRate"));
}

TEST(Diag, ButtonsOpenWindowsClearTheLogAndSendTheTorqueLimit) {
  DiagRig rig;
  Forms& w = rig.st->forms;
  rig.Dbg()["txtDataLog"].SetText("12:00:00.00: SH\r\n");
  rig.Dbg()["Command5"].Click();
  EXPECT_EQ(rig.Dbg()["txtDataLog"].Text(), "");

  rig.Dbg()["chkBAES"].SetValue(1);
  EXPECT_TRUE(w.frmBAES.Visible());
  rig.Dbg()["cmdShowRawPresets"].Click();
  EXPECT_TRUE(w.frmPresetDisplay.Visible());

  rig.net.ClearSent();
  rig.Dbg()["cmdTorqueMax"].Click();
  // cmdTorqueMax sends TL*=9.9 exactly once.
  EXPECT_EQ(rig.CountCommand("TL*=9.9"), 1);
  rig.Dbg()["cmdTorqueZero"].Click();
  // One command is still the whole list after cmdTorqueZero, so that button adds no command.
  EXPECT_EQ(rig.Commands().size(), 1u);
}

}  // namespace
}  // namespace rv::test
