// The remote-control protocol over the window model: name lookup, reads,
// writes as operator input, one reply datagram per read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "remote/summary.h"
#include "unit/harness.h"
#include "unit/motion_test_util.h"

namespace rv {
namespace {

class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.LoadReady();
    ASSERT_TRUE(rig_.st->Main().Enabled());
    rig_.st->cycle.DisableTmr();
    rig_.net.Create(Sock::Remote);
    rig_.st->sockets.remoteSender = {0x7F000001u, 40123};
  }
  Form& Main() { return rig_.st->Main(); }
  // Sends one datagram and returns the reply datagrams it caused.
  std::vector<std::string> Ask(const std::string& datagram) {
    rig_.net.ClearSent();
    rig_.st->remote.RemoteDatagram(datagram);
    std::vector<std::string> out;
    for (const auto& s : rig_.net.sent) {
      if (s.sock == Sock::Remote) out.push_back(s.bytes);
    }
    return out;
  }
  using Replies = std::vector<std::string>;
  test::Rig rig_;
};

TEST_F(RemoteTest, ReadsByKindNameCaseAndIndex) {
  Main()["txtGalilPort"].SetText("3137");
  Main()["scrOverall"].SetValue(30);
  Main()["cmbPresets"].AddItem("Default");
  Main()["cmbPresets"].SetListIndex(0);
  Main()["chkActive"].SetValue(1);
  Main()["cmdBurn"].SetEnabled(false);
  const struct {
    const char* request;
    Replies replies;
  } rows[] = {
      {"txtGalilPort;", {"txtGalilPort=3137;"}},
      {"scrOverall;", {"scrOverall=30;"}},
      {"cmbPresets;", {"cmbPresets=0;"}},
      {"chkActive;", {"chkActive=1;"}},
      {"chkHome;", {"chkHome=3;"}},  // disabled while inactive
      {"CHKHOME;", {"CHKHOME=3;"}},
      {"chkHome(5);", {"chkHome=3;"}},  // not an array: any index matches
      {"cmdApply;", {"cmdApply=1;"}},
      {"cmdBurn;", {"cmdBurn=0;"}},
      {"lblamp(0);", {"lblamp=3;"}},  // hidden label
      {"lblAmp(1);", {"lblAmp=Amp Fault;"}},
      {" lbl Amp ( 1 );", {"lblAmp=Amp Fault;"}},
      {"lblAmp(7);", {"lblAmp=;"}},
      {"lblAmp(0;", {"lblAmp=;"}},  // no ")": names nothing
      {"fraGo;", {"fraGo=;"}},      // kind without a read
      {"nosuch;", {"nosuch=;"}},
      {"zerosetexit;", {"zerosetexit=0;"}},  // the dialog is not open: no click
      {"chkHome", {}},                       // not ended by ";"
      {"chkHome;chkActive", {"chkHome=3;"}},
      // The index of the first request is not inherited by the second.
      {"lblAmp(1);lblAmp;", {"lblAmp=Amp Fault;", "lblAmp=3;"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Ask(r.request), r.replies) << r.request;
  }
  ASSERT_FALSE(rig_.net.sent.empty());
  EXPECT_EQ(rig_.net.sent.back().to, (NetAddr{0x7F000001u, 40123}));
}

TEST_F(RemoteTest, WritesAndTheirLimits) {
  Control& cmb = Main()["cmbPresets"];
  cmb.AddItem("race");
  cmb.AddItem("drift");
  const struct {
    const char* request;
    const char* control;
    const char* before;  // set in the control first
    const char* after;   // text, caption, value, or "list index:text"
  } rows[] = {
      {"txtGalilPort=3138;", "txtGalilPort", "3137", "3138"},
      {"txtGalilPort=1=2;", "txtGalilPort", "3137", "1"},  // a second "=" ends the value
      {"txtGalilPort=;", "txtGalilPort", "3137", ""},
      {"txtRemoteIP=1.2.3.4;", "txtRemoteIP", "Waiting...", "Waiting..."},  // locked box
      {"scrOverall=42.5;", "scrOverall", "30", "42"},  // nearest, halves to even
      {"scrOverall=43.5;", "scrOverall", "30", "44"},
      {"scrOverall=abc;", "scrOverall", "30", "30"},
      {"scrOverall=101;", "scrOverall", "30", "30"},   // outside the bar's range
      {"scrOverall=1e12;", "scrOverall", "30", "30"},  // outside 32 bits
      {"chkActive=1;", "chkActive", "0", "1"},
      {"chkActive=3;", "chkActive", "0", "0"},
      {"chkHome=0;", "chkHome", "1", "1"},  // disabled box takes nothing
      {"lblState=hello;", "lblState", "x", "hello"},
      {"cmbPresets=1;", "cmbPresets", "0", "1:drift"},
      {"cmbPresets=2;", "cmbPresets", "0", "0:race"},
      {"tmrAutoReact=1;", "tmrAutoReact", "", ""},
      {"mnuFile1=;", "mnuFile1", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.request);
    Control& c = Main()[r.control];
    auto read = [&]() -> std::string {
      switch (c.Kind()) {
        case ControlKind::TextBox:
          return c.Text();
        case ControlKind::Label:
          return c.Caption();
        case ControlKind::ComboBox:
          return std::to_string(c.ListIndex()) + ":" + c.Text();
        case ControlKind::Timer:
          return c.Enabled() ? "on" : "";
        case ControlKind::Menu:
          return Main().Caption() == "RigvaneZK7" ? "" : "clicked";
        default:
          return std::to_string(c.Value());
      }
    };
    switch (c.Kind()) {
      case ControlKind::TextBox:
        c.SetText(r.before);
        break;
      case ControlKind::Label:
        c.SetCaption(r.before);
        break;
      case ControlKind::ComboBox:
        c.SetListIndex(std::stoi(r.before));
        break;
      case ControlKind::Timer:
      case ControlKind::Menu:
        break;
      default:
        c.SetValue(std::stoi(r.before));
    }
    EXPECT_TRUE(Ask(r.request).empty());
    EXPECT_EQ(read(), r.after);
  }
}

TEST_F(RemoteTest, WriteThenReadInOneDatagramAnswersTheNewValue) {
  Main()["txtGalilPort"].SetText("1");
  EXPECT_EQ(Ask("txtGalilPort=3137;txtGalilPort;"), Replies{"txtGalilPort=3137;"});
  EXPECT_EQ(Main()["cmdApply"].Caption(), "Apply *");  // as typed by the operator
}

TEST_F(RemoteTest, ButtonWriteIsOneClickAndOnlyWhenUsable) {
  int clicks = 0;
  Control& b = Main()["cmdResetRCenter"];
  b.onClick = [&] { ++clicks; };
  EXPECT_TRUE(Ask("cmdResetRCenter=;").empty());
  EXPECT_EQ(clicks, 1);
  Ask("cmdresetrcenter=whatever;");
  EXPECT_EQ(clicks, 2);
  b.SetEnabled(false);
  Ask("cmdResetRCenter=;");
  EXPECT_EQ(clicks, 2);
  b.SetEnabled(true);
  Main().SetEnabled(false);  // e.g. during a code burn or under a fault window
  Ask("cmdResetRCenter=;txtGalilPort=9;");
  EXPECT_EQ(clicks, 2);
  EXPECT_NE(Main()["txtGalilPort"].Text(), "9");

  Main().SetEnabled(true);
  Main()["txtGalilPort"].OperatorSetText("1");
  ASSERT_EQ(Main()["cmdApply"].Caption(), "Apply *");
  EXPECT_TRUE(Ask("cmdApply=;").empty());
  EXPECT_EQ(Main()["cmdApply"].Caption(), "Apply");
}

TEST_F(RemoteTest, OtherWindowsByDottedNameTakeWritesOnlyWhileOpen) {
  Form& fault = rig_.st->forms.frmEncoderFault;
  fault["lblStrut"].SetCaption("Left Encoder");
  EXPECT_EQ(Ask("frmEncoderFault.lblStrut;"), Replies{"frmEncoderFault.lblStrut=Left Encoder;"});
  EXPECT_EQ(Ask("frmNoSuch.lblStrut;"), Replies{"frmNoSuch.lblStrut=;"});
  int clicks = 0;
  fault["cmdContinue"].onClick = [&] { ++clicks; };
  Ask("frmEncoderFault.cmdContinue=;");
  EXPECT_EQ(clicks, 0);  // the window is not open
  fault.Show(false, &Main());
  Main().SetEnabled(false);  // a fault window disables the main window, not itself
  Ask("FRMENCODERFAULT.cmdContinue=;");
  EXPECT_EQ(clicks, 1);
}

TEST_F(RemoteTest, TheStopIsNeverRefused) {
  test::OpenNetwork(*rig_.st, rig_.net);
  // Ask starts each capture empty.
  auto stops = [&] {
    const auto cmds = rig_.Commands();
    return std::count(cmds.begin(), cmds.end(), "CB7");
  };
  // A disabled main window (a fault window open, the write running) takes
  // no other write; the stop acts all the same.
  int clicks = 0;
  Main()["cmdResetRCenter"].onClick = [&] { ++clicks; };
  Main().SetEnabled(false);
  Ask("cmdResetRCenter=;cmdEmergencyManualKill=;");
  EXPECT_EQ(clicks, 0);
  EXPECT_GE(stops(), 1);
  // The stop window takes other writes only while it is open, but not its
  // button (whose click says so on the window).
  Form& baes = rig_.st->forms.frmBAES;
  ASSERT_FALSE(baes.Visible());
  Ask("frmBAES.cmdBAES=;");
  EXPECT_GE(stops(), 1);
  EXPECT_EQ(baes["lblItsNotFunny"].Caption(), "Oh, that can't be good.");
}

// A control acts only while its window is open and takes input, however
// the client names it: the zero-set dialog's buttons through "zeroset" and
// "zerosetexit" too (its "Cancel" ends the program, its "Continue" unlocks
// the main window). Each refusal says in the status log what and why, and
// a read of such a button says it takes no click.
TEST_F(RemoteTest, WritesActOnlyOnOpenWindowsAndARefusalSaysWhy) {
  Form& zs = rig_.st->forms.frmZeroSet;
  rig_.Run(20);  // the dialog's timer has enabled Continue
  ASSERT_TRUE(zs["cmdZeroContinue"].Enabled());
  ASSERT_FALSE(zs.Visible());
  const struct {
    const char* request;
    bool mainLocked;  // as while a write's hold-off or a fault window lasts
    const char* line;
  } rows[] = {
      {"zeroset=;", true,
       "Remote control: zeroset (frmZeroSet.cmdZeroContinue) not clicked: frmZeroSet is not open."},
      {"ZeroSetExit=;", false,
       "Remote control: ZeroSetExit (frmZeroSet.cmdZeroExit) not clicked: frmZeroSet is not "
       "open."},
      {"frmEncoderFault.cmdExit=;", false,
       "Remote control: frmEncoderFault.cmdExit not clicked: frmEncoderFault is not open."},
      {"frmAdvMan.scrSpeedAdj=2500;", false,
       "Remote control: frmAdvMan.scrSpeedAdj not set: frmAdvMan is not open."},
      {"cmdAutoReact=;", true,
       "Remote control: frmMain.cmdAutoReact not clicked: frmMain is disabled."},
      {"lblState=x;", true, "Remote control: frmMain.lblState not set: frmMain is disabled."},
      {"chkHome=0;", false, "Remote control: frmMain.chkHome not set: chkHome is disabled."},
      {"txtRemoteIP=1.2.3.4;", false,
       "Remote control: frmMain.txtRemoteIP not set: txtRemoteIP is read-only."},
  };
  int clicks = 0;
  Main()["cmdAutoReact"].onClick = [&] { ++clicks; };
  const int speed = rig_.st->forms.frmAdvMan["scrSpeedAdj"].Value();
  const std::string state = Main()["lblState"].Caption();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.request);
    rig_.Run(1000);  // each in a second of its own: none is held back
    Main().SetEnabled(!r.mainLocked);
    rig_.lines.clear();
    EXPECT_TRUE(Ask(r.request).empty());
    EXPECT_EQ(rig_.lines, std::vector<std::string>{r.line});
    EXPECT_EQ(Main().Enabled(), !r.mainLocked);  // "zeroset" did not unlock it
    EXPECT_FALSE(rig_.st->life.exited);
  }
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(rig_.st->forms.frmAdvMan["scrSpeedAdj"].Value(), speed);
  EXPECT_EQ(Main()["lblState"].Caption(), state);
  EXPECT_EQ(rig_.st->remote.refusedTotal, std::size(rows));
  EXPECT_EQ(Ask("zeroset;zerosetexit;frmEncoderFault.cmdExit;"),
            (Replies{"zeroset=0;", "zerosetexit=0;", "frmEncoderFault.cmdExit=0;"}));

  // Open, the dialog answers both names as before.
  Main().SetEnabled(false);
  zs.Show(false, &Main());
  Main()("lblRAxis", 0).SetVisible(true);
  EXPECT_EQ(Ask("ZeroSet;zerosetexit;"), (Replies{"ZeroSet=1;", "zerosetexit=1;"}));
  EXPECT_TRUE(Ask("zeroset=;").empty());
  EXPECT_FALSE(Main()("lblRAxis", 0).Visible());
  EXPECT_TRUE(Main().Enabled());
  EXPECT_FALSE(zs.Visible());
  EXPECT_FALSE(rig_.st->life.exited);
  zs.Show(false, &Main());
  Ask("zerosetexit=;");
  EXPECT_TRUE(rig_.st->life.exited);
}

// A client that keeps pressing dead buttons does not fill the log: each
// refusal is said once a second and only so many a second, the rest
// counted and the count said once the second is over.
TEST_F(RemoteTest, RefusalsAreSaidOnceASecondAndAFewAtMost) {
  const std::string exitLine =
      "Remote control: zerosetexit (frmZeroSet.cmdZeroExit) not clicked: frmZeroSet is not open.";
  const std::string runLine =
      "Remote control: frmMain.cmdAutoReact not clicked: frmMain is disabled.";
  Main().SetEnabled(false);
  std::string many;
  for (int i = 0; i < 12; ++i) many += "zerosetexit=;cmdAutoReact=;";
  rig_.lines.clear();
  Ask(many);
  EXPECT_EQ(rig_.lines, (std::vector<std::string>{exitLine, runLine}));
  rig_.st->remote.ReportDropped();
  EXPECT_EQ(rig_.lines.size(), 2u);  // the second is not over
  rig_.Run(1000);
  rig_.st->remote.ReportDropped();
  EXPECT_TRUE(rig_.Logged("Remote control: 22 more writes refused."));

  // Every writable control of the main window at once: a few lines.
  many.clear();
  int writes = 0;
  for (const auto& c : Main().Controls()) {
    if (c->Kind() != ControlKind::Label || c->IsArray() || writes == 40) continue;
    many += c->Name() + "=x;";
    ++writes;
  }
  ASSERT_EQ(writes, 40);
  rig_.lines.clear();
  Ask(many);
  EXPECT_EQ(rig_.lines.size(), static_cast<size_t>(Remote::kRefusalLinesPerSecond));
  rig_.Run(1000);
  rig_.st->remote.ReportDropped();
  EXPECT_TRUE(rig_.Logged("Remote control: " + std::to_string(40 - Remote::kRefusalLinesPerSecond) +
                          " more writes refused."));
  EXPECT_EQ(rig_.st->remote.refusedTotal, 24u + 40u);
  EXPECT_FALSE(rig_.st->life.exited);
}

TEST_F(RemoteTest, SingleByteTextBothWays) {
  Ask("txtControlIP=caf\xE9;");
  EXPECT_EQ(Main()["txtControlIP"].Text(), "caf\xC3\xA9");
  EXPECT_EQ(Ask("txtControlIP;"), Replies{"txtControlIP=caf\xE9;"});
  Main()["lblState"].SetCaption("a\xE2\x86\x92z");  // no single byte for the arrow
  EXPECT_EQ(Ask("lblState;"), Replies{"lblState=a?z;"});
}

// However many senders keep the queue busy, and however full it is, a
// sender with nothing queued gets in, and is answered ahead of every sender
// that has had its turn already: in the next round, after no more than the
// other newcomers that came before it.
TEST_F(RemoteTest, ANewcomerIsAnsweredInTheNextRoundHoweverManySendersAreBusy) {
  Remote& r = rig_.st->remote;
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "lblState;";
  const std::string junk(1024, ';');
  const int budget = GameInput::kRemoteRequestsPerCycle;
  const int share = Remote::kQueuedPerSender;
  const struct {
    const char* what;
    int senders, datagrams;
    std::string text;
    int ahead;  // newcomers that came before it
  } rows[] = {
      {"70 busy senders", 70, 3, eight, 0},
      {"the queue's datagrams all taken", Remote::kQueuedInAll / share, share, eight, 0},
      {"the queue's bytes all taken", static_cast<int>(Remote::kQueuedBytes / junk.size()) / share,
       share, junk, 0},
      // 44 of them find no place at first and come back as newcomers, and
      // so does the one served last, whose place the first of them takes.
      {"more senders than the queue holds", Remote::kQueuedInAll + 44, 1, eight, 45},
  };
  auto from = [](int i) { return NetAddr{0x7F000001u, static_cast<uint16_t>(20000 + i)}; };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const uint64_t dropped = r.droppedTotal;
    for (int d = 0; d < row.datagrams; ++d) {
      for (int i = 0; i < row.senders; ++i) r.RemoteQueue(row.text, from(i));
    }
    // Each queued sender has its turn: busy senders, no longer new.
    const int queued = std::min(row.senders, Remote::kQueuedInAll);
    for (int done = 0; done < queued;) done += r.RemoteWork(budget, 1e18);
    for (int i = 0; i < row.senders; ++i) r.RemoteQueue(row.text, from(i));
    const NetAddr late{0x7F000003u, 43000};
    r.RemoteQueue("txtGalilPort;", late);
    rig_.net.ClearSent();
    EXPECT_EQ(r.RemoteWork(budget, 1e18), budget);
    const auto& sent = rig_.net.sent;
    const auto it = std::find_if(sent.begin(), sent.end(),
                                 [&](const FakeTransport::Sent& m) { return m.to == late; });
    ASSERT_NE(it, sent.end());
    EXPECT_EQ(it - sent.begin(), row.ahead);
    EXPECT_EQ(it->bytes.rfind("txtGalilPort=", 0), 0u) << it->bytes;
    // The full queue made room for it by dropping someone else's.
    EXPECT_GT(r.droppedTotal, dropped);
    for (int n = 0; r.RemoteWaiting() && n < 100000; ++n) r.RemoteWork(budget, 1e18);
    EXPECT_FALSE(r.RemoteWaiting());
  }
}

// The summary's pairs as a map; a pair that appears twice is a fault.
std::map<std::string, std::string> SummaryPairs(const std::string& reply) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < reply.size()) {
    const size_t semi = reply.find(';', pos);
    if (semi == std::string::npos) {
      ADD_FAILURE() << "unended pair in " << reply;
      break;
    }
    const std::string pair = reply.substr(pos, semi - pos);
    const size_t eq = pair.find('=');
    EXPECT_NE(eq, std::string::npos) << pair;
    EXPECT_TRUE(out.emplace(pair.substr(0, eq), pair.substr(eq + 1)).second) << pair;
    pos = semi + 1;
  }
  return out;
}

TEST_F(RemoteTest, SummaryIsOneDatagramOfWhatTheConsoleShows) {
  auto summary = [&] {
    const Replies r = Ask("Summary;");
    EXPECT_EQ(r.size(), 1u);
    EXPECT_EQ(r.empty() ? "" : r[0].substr(0, 10), "summary=1;");
    return r.empty() ? std::map<std::string, std::string>{} : SummaryPairs(r[0]);
  };
  Control& cmb = Main()["cmbPresets"];
  cmb.AddItem("race;wet");
  cmb.AddItem("a|b=c");
  // An error window waits for its OK, and the button the summary names
  // is the one a remote write closes it with.
  rig_.st->ReportError("Socket trouble; try=again");
  auto s = summary();
  EXPECT_EQ(s["window"], "frmErrorDisp");
  EXPECT_EQ(s["windowText"], "Socket trouble%3B try%3Dagain");
  EXPECT_EQ(s["buttons"], "cmdErrorDismiss:OK");
  Ask("frmErrorDisp.cmdErrorDismiss=;");
  s = summary();
  EXPECT_EQ(s["window"], "");
  EXPECT_EQ(s["buttons"], "");
  // Separators inside a value cannot split it.
  EXPECT_EQ(s["presets"], "race%3Bwet|a%7Cb%3Dc");
  EXPECT_EQ(s["stop"], "0");
  EXPECT_EQ(s["stops"], "0");
  EXPECT_EQ(s["faults"], "0");

  // The stop: latched, said, and counted once however often it is pressed.
  Ask("cmdEmergencyManualKill=;");
  Ask("cmdEmergencyManualKill=;");
  s = summary();
  EXPECT_EQ(s["state"], "STOPPED");
  EXPECT_EQ(s["tone"], "fault");
  EXPECT_EQ(s["stop"], "1");
  EXPECT_NE(s["causes"].find("STOP LATCHED"), std::string::npos) << s["causes"];
  EXPECT_EQ(s["stops"], "1");

  // A lock is counted when it comes, not while it holds.
  rig_.st->DoState(false, MS_LOCK);
  rig_.st->DoState(false, MS_LOCK);
  rig_.st->DoState(false, MS_IDLE);
  rig_.st->DoState(false, MS_LOCK);
  EXPECT_EQ(summary()["faults"], "2");

  // The open fault window with the buttons that take a click now.
  Form& fault = rig_.st->forms.frmEncoderFault;
  fault["lblStrut"].SetCaption("Left Encoder");
  fault.Show(false, &Main());
  s = summary();
  EXPECT_EQ(s["window"], "frmEncoderFault");
  EXPECT_EQ(s["windowTitle"], "Encoder Fault");
  EXPECT_NE(s["windowText"].find("Left Encoder"), std::string::npos) << s["windowText"];
  EXPECT_EQ(s["buttons"], "cmdContinue:Continue|cmdExit:Exit");
  fault["cmdExit"].SetEnabled(false);
  EXPECT_EQ(summary()["buttons"], "cmdContinue:Continue");
  // Every name the venue reads is there, and nothing it does not know of.
  for (const std::string_view name : summary_key::kAll) {
    EXPECT_EQ(s.count(std::string(name)), 1u) << name;
  }
  EXPECT_EQ(s.size(), std::size(summary_key::kAll));
}

// A value cut to fit stays a value: whole characters, whole escapes, and
// "..." to say it was cut.
TEST(SummaryEscapeTest, CutsBetweenCharactersAndEscapes) {
  const struct {
    const char* value;
    size_t max;
    const char* out;
  } rows[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc..."},
      {"abc;def", 6, "abc..."},
      {"ab;cdef", 6, "ab..."},
      {"a;bcdef", 6, "a..."},
      {"a\xC3\xA9"
       "bcdefg",
       5, "a..."},
      {"a;b", 9, "a%3Bb"},
      {"abcdef", 2, ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SummaryEscape(r.value, r.max), r.out) << r.value << " " << r.max;
  }
}

// However many presets the station has, the summary is one datagram that a
// venue reads whole: the list is cut after the last name that fits, in the
// list's order (so an index a client takes from it is the box's index), and
// presetsCut says how many it left out. Long texts are cut too.
TEST_F(RemoteTest, SummaryIsBoundedWhateverThePresetsAndTexts) {
  Control& cmb = Main()["cmbPresets"];
  auto name = [](int i) { return "Preset|" + std::to_string(100000 + i); };
  for (int presets : {0, 40, 3500}) {
    SCOPED_TRACE(presets);
    cmb.ClearItems();
    for (int i = 0; i < presets; ++i) cmb.AddItem(name(i));
    const Replies r = Ask("summary;");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_LE(r[0].size(), kSummaryMaxBytes);
    auto s = SummaryPairs(r[0]);
    std::vector<std::string> listed;
    for (size_t at = 0; !s["presets"].empty();) {
      const size_t bar = s["presets"].find('|', at);
      listed.push_back(s["presets"].substr(at, bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    const int cut = std::stoi(s["presetsCut"]);
    EXPECT_EQ(static_cast<int>(listed.size()) + cut, presets);
    for (size_t i = 0; i < listed.size(); ++i) {
      ASSERT_EQ(listed[i], SummaryEscape(name(static_cast<int>(i)))) << i;
    }
    if (presets == 3500) {
      EXPECT_GT(cut, 0);
      // The list takes what the rest leaves of the datagram, not a fixed few.
      EXPECT_GT(r[0].size(), kSummaryMaxBytes - 100);
    } else {
      EXPECT_EQ(cut, 0);
    }
  }
  // An error text of any length: its window's text is cut, the reply still
  // one datagram with the window and its button.
  rig_.st->ReportError(std::string(20000, 'x') + ";");
  const Replies r = Ask("summary;");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_LE(r[0].size(), kSummaryMaxBytes);
  auto s = SummaryPairs(r[0]);
  EXPECT_EQ(s["window"], "frmErrorDisp");
  EXPECT_EQ(s["buttons"], "cmdErrorDismiss:OK");
  EXPECT_EQ(s["windowText"].size(), kSummaryWindowTextMax);
  EXPECT_EQ(s["windowText"].substr(kSummaryWindowTextMax - 3), "...");
  EXPECT_GT(std::stoi(s["presetsCut"]), 0);
}

}  // namespace
}  // namespace rv
