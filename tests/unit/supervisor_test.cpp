// The link and fault supervisor, one pass at a time, fed as the receive
// poll would feed it.
#include <gtest/gtest.h>

#include "link_rig.h"

namespace rv::test {
namespace {

// Label fore colours the tests expect: kGreen on a link label that is up, kRed on one that is lost
// or reports the wrong code version.
constexpr uint32_t kGreen = 0x00C000, kRed = 0xFF0000;

// LinkRig booted at construction, plus three flags that pick which answers each Pass feeds, so a
// test can silence one link while the others keep answering.
struct SupRig : LinkRig {
  SupRig() { Boot(); }
  // udp and tcp gate the ":" answer on their channel and records gates the Inp/Syn pair; clearing
  // one flag lets only that link go silent.
  bool udp = true, tcp = true, records = true;
  // Fields of the Inp record every pass sends; a test edits version, inputs or fault fields here
  // and the next Pass carries them.
  InpFields inp;

  // `finishReset` false leaves a servo reset a pass starts to its timer.
  void Pass(int n = 1, bool finishReset = true) {
    Station& s = *st;
    // One iteration is one supervisor pass: the feeds are parsed first, so Supervise always judges
    // a pass with that pass's answers already recorded.
    for (int i = 0; i < n; ++i) {
      if (records) {
        // Both records go through DoGalil's UDP path (second argument false), the rig's Inp fields
        // before Syn.
        s.record.DoGalil(Inp(inp), false);
        s.record.DoGalil(Syn(), false);
      }
      // The same ":" answer is fed once per channel, false for UDP and true for TCP; a cleared
      // flag leaves that channel silent for the pass, which is what the 300-pass loss count
      // counts.
      if (udp) s.record.DoGalil(":", false);
      if (tcp) s.record.DoGalil(":", true);
      // Supervise runs after the feeds, so a link that answered this pass is never counted as
      // silent in it.
      s.supervisor.Supervise();
      // A pass has no time of its own: a servo reset it starts has its
      // pause pass at once.
      if (finishReset) FinishServoReset();
    }
  }
  // Past the start-up wait with every link alive; log and capture emptied.
  void Connect() {
    // The start-up test below shows the servo code connecting only between passes 100 and 102, so
    // 120 passes leaves every later test past the start and its reset.
    Pass(120);
    lines.clear();
    net.ClearSent();
  }
  // Maps a window name to its form; any name other than the first two falls back to frmBrakeFault.
  Form& Fault(const char* name) {
    Forms& w = st->forms;
    return std::string(name) == "frmAmpFault"       ? w.frmAmpFault
           : std::string(name) == "frmEncoderFault" ? w.frmEncoderFault
                                                    : w.frmBrakeFault;
  }
};

// Start-up: after 100 passes both channels are announced but the code link is not and NetFault
// still shows; two passes later the code connects and doStart runs once.
TEST(Supervisor, StartUpWaitsThenAnnouncesEveryLinkAndResets) {
  SupRig rig;
  rig.Pass(100);
  EXPECT_FALSE(rig.Logged("Connected with servo code."));
  EXPECT_TRUE(rig.st->supervisor.NetFault);
  EXPECT_TRUE(rig.Logged("Got UDP connection."));
  EXPECT_TRUE(rig.Logged("Got TCP connection."));
  rig.Pass(2);
  EXPECT_EQ(rig.CountLogged("Connected with servo code."), 1);
  EXPECT_EQ(rig.CountLogged("Safety into doStart"), 1);
  EXPECT_EQ(rig.CountLogged("Safety out of doStart"), 1);
  EXPECT_TRUE(rig.Logged("Servo reset."));
  Form& m = rig.Main();
  const std::vector<std::pair<const char*, const char*>> labels = {
      {"lblGActiveU", "UDP Connected"},
      {"lblGActiveT", "TCP Connected"},
      {"lblGCActive", "Servo Code On"}};
  for (const auto& [name, text] : labels) {
    EXPECT_EQ(m[name].Caption(), text);
    EXPECT_EQ(m[name].ForeColor(), kGreen) << name;
  }
  EXPECT_FALSE(rig.st->supervisor.NetFault);
  EXPECT_FALSE(m("lblNetFault", 0).Visible());
  // 300 more passes with every link alive must not run doStart again: the start-up start happens
  // once.
  rig.Pass(300);
  EXPECT_EQ(rig.CountLogged("Safety into doStart"), 1);
}

// One link per case; channel is a member pointer to the SupRig flag that silences it, so one loop
// body covers UDP, TCP and the records.
struct LossCase {
  const char* name;
  bool SupRig::*channel;
  const char* lost;
  const char* got;
  const char* label;
  const char* lostText;
};

TEST(Supervisor, EachLinkIsLostAfter300SilentPassesAndComesBack) {
  const std::vector<LossCase> cases = {
      {"udp", &SupRig::udp, "Lost UDP connection.", "Got UDP connection.", "lblGActiveU",
       "UDP Disconnected"},
      {"tcp", &SupRig::tcp, "Lost TCP connection.", "Got TCP connection.", "lblGActiveT",
       "TCP Disconnected"},
      {"records", &SupRig::records, "Lost connection with servo code.",
       "Connected with servo code.", "lblGCActive", "Servo Code Off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SupRig rig;
    rig.Connect();
    // Clears only this case's flag through the member pointer; the other two links keep answering.
    rig.*c.channel = false;
    // 300 silent passes still count as connected; the loss, its red label and NetFault come on the
    // 301st pass.
    rig.Pass(300);
    EXPECT_FALSE(rig.Logged(c.lost));
    EXPECT_FALSE(rig.st->supervisor.NetFault);
    rig.Pass(1);
    EXPECT_EQ(rig.CountLogged(c.lost), 1);
    EXPECT_EQ(rig.Main()[c.label].Caption(), c.lostText);
    EXPECT_EQ(rig.Main()[c.label].ForeColor(), kRed);
    EXPECT_TRUE(rig.st->supervisor.NetFault);
    EXPECT_TRUE(rig.Main()("lblNetFault", 0).Visible());
    // The lock follows the loss one pass later, disabling cmdAutoReact.
    rig.Pass(1);
    EXPECT_TRUE(rig.Logged("Safety: ActiveDisable Lock"));
    EXPECT_FALSE(rig.Main()["cmdAutoReact"].Enabled());
    // 200 more silent passes: the loss stays logged once and no doStart runs while the link is
    // down.
    rig.Pass(200);
    EXPECT_EQ(rig.CountLogged(c.lost), 1);
    EXPECT_FALSE(rig.Logged("Safety into doStart"));

    // One answering pass is enough for the return: announced once, doStart once, NetFault cleared.
    rig.*c.channel = true;
    rig.Pass(1);
    EXPECT_EQ(rig.CountLogged(c.got), 1);
    EXPECT_EQ(rig.CountLogged("Safety into doStart"), 1);
    EXPECT_FALSE(rig.st->supervisor.NetFault);
    EXPECT_TRUE(rig.Main()["cmdAutoReact"].Enabled());
    // Announced once: the reset the return started re-announces nothing.
    rig.Pass(20);
    EXPECT_EQ(rig.CountLogged(c.got), 1);
  }
}

// The link's return starts the servo reset; the lock of the loss holds
// until the reset's commands are out, so idle means a start may come.
TEST(Supervisor, ALinksReturnLiftsTheLockWhenItsServoResetIsOut) {
  SupRig rig;
  rig.Connect();
  rig.tcp = false;
  // 301 silent passes lose TCP and one more brings MS_LOCK.
  rig.Pass(302);
  ASSERT_EQ(rig.st->sm.currentState, MS_LOCK);
  rig.tcp = true;
  // finishReset false leaves the reset the return starts pending, so the lock and the disabled
  // cmdAutoReact can be seen holding during it.
  rig.Pass(5, false);
  ASSERT_TRUE(rig.st->start.doStartBusy);
  EXPECT_EQ(rig.st->sm.currentState, MS_LOCK);
  EXPECT_FALSE(rig.Main()["cmdAutoReact"].Enabled());
  rig.lines.clear();
  // Finishing the reset is what moves the state from MS_LOCK to MS_IDLE, in the three lines
  // checked below.
  rig.FinishServoReset();
  EXPECT_EQ(rig.st->sm.currentState, MS_IDLE);
  EXPECT_TRUE(rig.Main()["cmdAutoReact"].Enabled());
  EXPECT_EQ(rig.lines,
            (std::vector<std::string>{"Servo reset.", "Changing state MS_IDLE", "Dostart out."}));
}

TEST(Supervisor, WrongVersionIsReportedOnceAndKeepsTheNetFault) {
  SupRig rig;
  // The record reports 432, which the station rejects; 433 below is accepted.
  rig.inp.version = 432;
  rig.Pass(400);
  EXPECT_EQ(rig.CountLogged("Wrong servo code. ReWrite."), 1);
  EXPECT_EQ(rig.Main()["lblGCActive"].Caption(), "Servo Code Wrong Version");
  EXPECT_EQ(rig.Main()["lblGCActive"].ForeColor(), kRed);
  EXPECT_TRUE(rig.st->supervisor.NetFault);
  EXPECT_FALSE(rig.Logged("Safety into doStart"));
  // While the code is not right the station keeps asking for the records.
  rig.net.ClearSent();
  rig.Pass(1);
  // While the version is wrong each pass sends CFI then CW2 over UDP.
  EXPECT_EQ(rig.SentOn(Sock::ControllerUdp), (std::vector<std::string>{"CFI\r", "CW2\r"}));

  rig.inp.version = 433;
  rig.Pass(1);
  EXPECT_EQ(rig.CountLogged("Connected with servo code."), 1);
  EXPECT_TRUE(rig.Logged("Safety into doStart"));
  rig.net.ClearSent();
  rig.Pass(5);
  // Once the version is right those requests stop: nothing goes out by UDP in five passes.
  EXPECT_TRUE(rig.SentOn(Sock::ControllerUdp).empty());
}

// DoStart sets linkRecheck; the next pass re-announces TCP and the code link, clears the flag, and
// the pass after announces nothing again.
TEST(Supervisor, DoStartMakesTheNextPassReannounceTheLinks) {
  SupRig rig;
  rig.Connect();
  rig.st->start.DoStart();
  rig.FinishServoReset();
  rig.lines.clear();
  rig.Pass(1);
  EXPECT_EQ(rig.CountLogged("Got TCP connection."), 1);
  EXPECT_EQ(rig.CountLogged("Connected with servo code."), 1);
  // UDP is re-shown but its line is only for a link that was lost.
  EXPECT_FALSE(rig.Logged("Got UDP connection."));
  EXPECT_FALSE(rig.st->start.linkRecheck);
  rig.Pass(1);
  EXPECT_EQ(rig.CountLogged("Got TCP connection."), 1);
}

TEST(Supervisor, LostTcpIsReopenedOncePerDetectionOrFailedSend) {
  SupRig rig;
  rig.Connect();
  Sockets& s = rig.st->sockets;
  rig.tcp = false;
  // 301 silent passes lose TCP and arm the reopen with its countdown.
  rig.Pass(301);
  ASSERT_TRUE(rig.Logged("Lost TCP connection."));
  EXPECT_TRUE(s.TcpRestorePending);
  EXPECT_EQ(s.TcpRestoreCountdown, 3000);
  const int connects = rig.net.connects;
  rig.Pass(300);
  EXPECT_EQ(rig.net.connects, connects);
  // The reconnect comes on the 301st pass after the loss, not the 300th, and only once however
  // long the link stays down.
  rig.Pass(1);
  EXPECT_EQ(rig.net.connects, connects + 1);
  EXPECT_FALSE(s.TcpRestorePending);
  rig.Pass(1000);
  EXPECT_EQ(rig.net.connects, connects + 1);

  // A failed send re-arms it, once. (Records are stopped: each one is
  // answered with "TC0", which would fail and re-arm as well.)
  rig.records = false;
  rig.net.failSend[static_cast<int>(Sock::ControllerTcp)] = true;
  // Sends fail on TCP from here, and each failed SendG may re-arm the reopen.
  rig.st->SendG("TC0\r");
  rig.Pass(100);
  // The second failure, 100 passes after the first, does not restart the wait: 100 + 201 = 301
  // passes after the first send brings exactly one more connect.
  rig.st->SendG("TC0\r");
  rig.Pass(201);
  EXPECT_EQ(rig.net.connects, connects + 2);
  rig.Pass(600);
  EXPECT_EQ(rig.net.connects, connects + 2);
}

TEST(Supervisor, EstopAndDoorBeltLogOncePerTransitionAndLock) {
  struct Case {
    int bit;
    const char* indicator;
    const char* on;
    const char* off;
  };
  // Each case ORs its bit into kInputsIdle for 100 passes, then clears it for 100; each transition
  // logs once and the lock lasts only while the bit is set.
  for (const Case& c :
       {Case{kInputEstop, "lblEstop", "E-Stop triggered.", "E-Stop released."},
        Case{kInputDoorBelt, "lblDoorBelt", "Door or belt opened.", "Door and belt latched."}}) {
    SCOPED_TRACE(c.on);
    SupRig rig;
    rig.Connect();
    rig.inp.inputs = kInputsIdle | c.bit;
    rig.Pass(100);
    EXPECT_EQ(rig.CountLogged(c.on), 1);
    EXPECT_TRUE(rig.Main()(c.indicator, 0).Visible());
    EXPECT_TRUE(rig.st->supervisor.SafetyLock);
    EXPECT_TRUE(rig.Logged("Safety: ActiveDisable Lock"));
    EXPECT_FALSE(rig.Main()["cmdOverride"].Enabled());
    rig.inp.inputs = kInputsIdle;
    rig.Pass(100);
    EXPECT_EQ(rig.CountLogged(c.off), 1);
    EXPECT_EQ(rig.CountLogged(c.on), 1);
    EXPECT_FALSE(rig.Main()(c.indicator, 0).Visible());
    EXPECT_FALSE(rig.st->supervisor.SafetyLock);
  }
}

TEST(Supervisor, ALockStopsTheMotionBeforeTheStateChangesOnBothChannels) {
  SupRig rig;
  rig.Connect();
  rig.st->DoState(true, MS_REACT);
  rig.net.ClearSent();
  size_t sentAtLock = 0;
  auto log = rig.st->log.onLine;
  // Wraps the log hook to note how many messages had gone out when MS_LOCK is logged; the old hook
  // is still called so lines keep being recorded.
  rig.st->log.onLine = [&](const std::string& l) {
    if (l.find("Changing state MS_LOCK") != std::string::npos) sentAtLock = rig.net.sent.size();
    log(l);
  };
  // The door: the e-stop would latch the stop and send its own sequence first.
  rig.inp.inputs = kInputsIdle | kInputDoorBelt;
  // Two passes: the door bit is parsed and acted on, then the lock takes effect.
  rig.Pass(2);
  ASSERT_EQ(rig.st->sm.currentState, MS_LOCK);
  ASSERT_GT(sentAtLock, 0u);
  // What went out before the state changed: the reaction stop, then the
  // rest, each on TCP and UDP.
  std::vector<std::pair<Sock, std::string>> before;
  for (size_t i = 0; i < sentAtLock; ++i) {
    // The record parser's own error query is not part of the lock.
    if (rig.net.sent[i].bytes != "TC0\r")
      before.push_back({rig.net.sent[i].sock, rig.net.sent[i].bytes});
  }
  // Expected order: AB1 twice, then brakes on, then motor off, each sent on TCP before UDP.
  const std::vector<std::pair<Sock, std::string>> want = {
      {Sock::ControllerTcp, "AB1\r"},
      {Sock::ControllerUdp, "AB1\r"},
      {Sock::ControllerTcp, "AB1\r"},
      {Sock::ControllerUdp, "AB1\r"},
      {Sock::ControllerTcp, "CB1;CB2;CB3;CB4\r"},
      {Sock::ControllerUdp, "CB1;CB2;CB3;CB4\r"},
      {Sock::ControllerTcp, "MO\r"},
      {Sock::ControllerUdp, "MO\r"}};
  EXPECT_EQ(before, want);
  // The reaction stop leaves every acceleration at 100000, as in the streaming tests.
  for (int32_t a : rig.st->streaming.accel) EXPECT_EQ(a, 100000);
}

// One fault kind: the record fields that raise it, the acknowledgement when inactive and when
// active, and the window and strut caption it shows.
struct FaultCase {
  const char* name;
  InpFields inp;
  bool unbypass;  // servo and general faults are bypassed on this machine
  const char* idleLine;
  const char* idleAck;
  const char* activeAck;
  const char* window;  // nullptr: no window, a status line instead
  const char* strut;
};

// Builds default InpFields with one or two int fields set through member pointers; a null field2
// skips the second.
InpFields With(int InpFields::*field, int v, int InpFields::*field2 = nullptr, int v2 = 0) {
  InpFields f;
  f.*field = v;
  if (field2 != nullptr) f.*field2 = v2;
  return f;
}

// Built once on first call and shared by both fault tests.
const std::vector<FaultCase>& FaultCases() {
  static const std::vector<FaultCase> kCases = {
      {"amp", With(&InpFields::ampAxis, 2, &InpFields::ampError, 30000), false,
       "Detected amp fault.", "I7=0", "I7=0;I14=0", "frmAmpFault", "Back Strut; Value 30000"},
      {"encoder", With(&InpFields::encoderId, 6), false, "Detected encoder fault.", "I13=0",
       "I13=0", "frmEncoderFault", "Right Encoder"},
      {"servo", With(&InpFields::servoFault, 1), true, "Detected servo fault.", "I5=0", "I5=0",
       "frmBrakeFault", nullptr},
      {"general", With(&InpFields::generalId, 3), true, "Detected general fault. POSERR L", "I12=0",
       "I12=0", nullptr, nullptr},
  };
  return kCases;
}

// Inactive: two passes log the fault and send its acknowledgement once, leave nothing pending and
// open no window; only the encoder case marks a homing encoder error.
TEST(Supervisor, FaultWhileInactiveIsLoggedAndAcknowledgedOnce) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.name);
    SupRig rig;
    rig.Connect();
    if (c.unbypass) rig.st->vars.ServoFaultBypass = rig.st->vars.GeneralFaultBypass = false;
    rig.st->forms.frmDebug["chkDataLog"].SetValue(1);
    rig.st->record.DoGalil(Inp(c.inp), false);
    rig.st->supervisor.Supervise();
    rig.st->supervisor.Supervise();
    EXPECT_EQ(rig.CountLogged(c.idleLine), 1);
    EXPECT_EQ(rig.CountCommand(c.idleAck), 1);
    const ControllerStatus& cs = rig.st->Cs();
    EXPECT_FALSE(cs.AmpFaultPending || cs.EncoderFaultPending || cs.ServoFaultPending ||
                 cs.GeneralFaultPending);
    EXPECT_FALSE(rig.st->forms.frmAmpFault.Visible() || rig.st->forms.frmEncoderFault.Visible() ||
                 rig.st->forms.frmBrakeFault.Visible());
    EXPECT_EQ(rig.st->zero.homingEncoderError, std::string(c.name) == "encoder");
  }
}

// Active: one pass sends the active acknowledgement instead of the idle line and opens the window,
// which disables the main window until it is answered.
TEST(Supervisor, FaultWhileActiveOpensItsWindowUntilAnswered) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.name);
    SupRig rig;
    rig.Connect();
    if (c.unbypass) rig.st->vars.ServoFaultBypass = rig.st->vars.GeneralFaultBypass = false;
    rig.st->sm.servoActive = true;
    rig.st->record.DoGalil(Inp(c.inp), false);
    rig.st->supervisor.Supervise();
    EXPECT_EQ(rig.CountCommand(c.activeAck), 1);
    EXPECT_FALSE(rig.Logged(c.idleLine));
    // The general fault has no window; it gives a status line with its id and name.
    if (c.window == nullptr) {
      EXPECT_TRUE(rig.Logged("Detected general fault ID 3. (POSERR L)"));
      continue;
    }
    Form& w = rig.Fault(c.window);
    EXPECT_TRUE(w.Visible());
    EXPECT_FALSE(rig.Main().Enabled());
    if (c.strut != nullptr) {
      EXPECT_EQ(w["lblStrut"].Caption(), c.strut);
    }
    const bool amp = std::string(c.name) == "amp";
    EXPECT_EQ(rig.Main()("lblAmp", 0).Visible(), amp);
    // Each fault has its lamp, and its window says when it came.
    const std::string window = c.window;
    // Each window's lamp on the main window; the amp lamp is checked alone above, since only the
    // amp case lights it.
    const char* lamp = window == "frmAmpFault"       ? "lblAmp"
                       : window == "frmEncoderFault" ? "lblEncoder"
                                                     : "lblBrakeFault";
    EXPECT_TRUE(rig.Main()(lamp, 0).Visible()) << lamp;
    EXPECT_EQ(w["lblWhen"].Caption().rfind("At ", 0), 0u) << w["lblWhen"].Caption();

    // The lock that follows does not give the main window back while the
    // window waits for its answer.
    rig.st->sm.servoActive = false;
    // Two passes inactive bring the lock, yet the main window stays disabled while the fault
    // window is open.
    rig.st->supervisor.Supervise();
    rig.st->supervisor.Supervise();
    EXPECT_TRUE(w.Visible());
    EXPECT_FALSE(rig.Main().Enabled());

    // Whichever of cmdOK or cmdContinue the window has answers it, closing it, clearing its lamp
    // and every pending or shown flag.
    w[w.Find("cmdOK") != nullptr ? "cmdOK" : "cmdContinue"].Click();
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(rig.Main().Enabled());
    EXPECT_FALSE(rig.Main()("lblAmp", 0).Visible());
    EXPECT_FALSE(rig.Main()(lamp, 0).Visible()) << lamp;
    const ControllerStatus& cs = rig.st->Cs();
    EXPECT_FALSE(cs.AmpFaultPending || cs.EncoderFaultPending || cs.ServoFaultPending);
    EXPECT_FALSE(rig.st->supervisor.AmpFaultShown || rig.st->supervisor.EncoderFaultShown ||
                 rig.st->supervisor.ServoFaultShown);
  }
}

// cmdExit on the amp or encoder window closes it and marks the program exited.
TEST(Supervisor, FaultWindowExitEndsTheProgram) {
  for (const char* window : {"frmAmpFault", "frmEncoderFault"}) {
    SCOPED_TRACE(window);
    SupRig rig;
    rig.Connect();
    rig.st->sm.servoActive = true;
    rig.st->record.DoGalil(
        Inp(std::string(window) == "frmAmpFault" ? With(&InpFields::ampAxis, 1)
                                                 : With(&InpFields::encoderId, 4)),
        false);
    rig.st->supervisor.Supervise();
    Form& w = rig.Fault(window);
    ASSERT_TRUE(w.Visible());
    rig.st->sm.servoActive = false;
    w["cmdExit"].Click();
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(rig.st->life.exited);
  }
}

TEST(Supervisor, AxisFaultExitEndsTheProgram) {
  SupRig rig;
  rig.Connect();
  Form& w = rig.st->forms.frmAxisFault;
  w.Show(false, &rig.Main());
  w["cmdExit"].Click();
  EXPECT_FALSE(w.Visible());
  EXPECT_TRUE(rig.st->life.exited);
}

TEST(Supervisor, ApplyAndBurnHoldOffs) {
  SupRig rig;
  rig.Connect();
  Form& m = rig.Main();
  // DoApply holds cmdApply off for 200 passes; it comes back on the 201st.
  rig.st->life.DoApply();  // hold-off 200
  rig.Pass(200);
  EXPECT_FALSE(m["cmdApply"].Enabled());
  rig.Pass(1);
  EXPECT_TRUE(m["cmdApply"].Enabled());

  // The burn hold-off works the same way but holds the whole main window as well as cmdBurn and
  // cmdErase.
  rig.st->supervisor.BurnHoldoff = 200;
  rig.Pass(200);
  EXPECT_FALSE(m["cmdBurn"].Enabled());
  EXPECT_FALSE(m["cmdErase"].Enabled());
  EXPECT_FALSE(m.Enabled());
  rig.Pass(1);
  EXPECT_TRUE(m["cmdBurn"].Enabled());
  EXPECT_TRUE(m["cmdErase"].Enabled());
  EXPECT_TRUE(m.Enabled());

  // An active machine disables both Apply and Burn at once, without a hold-off.
  rig.st->sm.servoActive = true;
  rig.st->supervisor.Supervise();
  EXPECT_FALSE(m["cmdApply"].Enabled());
  EXPECT_FALSE(m["cmdBurn"].Enabled());
  rig.st->sm.servoActive = false;

  // With TCP lost, Burn and Erase stay disabled but Apply does not.
  rig.tcp = false;
  rig.Pass(310);
  EXPECT_FALSE(m["cmdBurn"].Enabled());
  EXPECT_FALSE(m["cmdErase"].Enabled());
  EXPECT_TRUE(m["cmdApply"].Enabled());
}

TEST(Supervisor, AutomaticRequestsWaitForTheTargets) {
  SupRig rig;
  rig.Connect();
  Streaming& s = rig.st->streaming;
  // Back is 5000 counts from where the records put it, so the automatic request waits; at 83001 it
  // is 1999 away and counts as at the targets.
  for (int& c : s.commanded) c = 85000;  // where the records put the struts
  s.commanded[AxBack] = 80000;
  s.AutoDeactivateRequest = true;
  rig.st->sm.servoActive = true;
  rig.Pass(1);
  EXPECT_FALSE(rig.st->supervisor.AtTargets);
  EXPECT_DOUBLE_EQ(rig.st->supervisor.targetDistance[1], 5000.0);  // Back
  EXPECT_TRUE(s.AutoDeactivateRequest);
  s.commanded[AxBack] = 83001;
  rig.st->sm.servoActive = true;
  rig.Pass(1);
  EXPECT_TRUE(rig.st->supervisor.AtTargets);
  EXPECT_TRUE(rig.Logged("Auto Deactivate"));
  EXPECT_FALSE(s.AutoDeactivateRequest);

  // Requests of an inactive machine are dropped.
  rig.st->sm.servoActive = false;
  // Set together while inactive; one pass drops both without logging them.
  s.AutoReactRequest = s.AutoReadyRequest = true;
  rig.Pass(1);
  EXPECT_FALSE(s.AutoReactRequest || s.AutoReadyRequest);
  EXPECT_FALSE(rig.Logged("Auto React") || rig.Logged("Auto Ready"));
}

// Ids without a name, here 1 and 13, give UNKNOWN.
TEST(Supervisor, FaultIdNames) {
  EXPECT_EQ(Supervisor::FaultIdName(2), "HANDSHAKE");
  EXPECT_EQ(Supervisor::FaultIdName(8), "LIMSWI R");
  EXPECT_EQ(Supervisor::FaultIdName(12), "ENCODER FAILURE R");
  EXPECT_EQ(Supervisor::FaultIdName(13), "UNKNOWN");
  EXPECT_EQ(Supervisor::FaultIdName(1), "UNKNOWN");
}

}  // namespace
}  // namespace rv::test
