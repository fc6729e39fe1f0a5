// The socket layer: opening from the network settings, sends, sender checks.
#include <gtest/gtest.h>

#include "link_rig.h"

namespace rv::test {
namespace {

// Tests the Sockets layer on a LinkRig whose fake network records opens, binds, connects and
// sends. Apply opens each socket from the main form's fields. A bad port, or a failed create or
// bind, closes only the affected socket and logs a non-fatal error. A failed TCP send arms one
// restore, and the data log takes only sends not marked hidden. Receive filters senders:
// controller text is taken only from the controller's address and port, and remote requests only
// from the configured peer or this computer, with ignored datagrams counted and reported at a
// limited rate.
TEST(Sockets, ApplyOpensEverySocketFromTheSettings) {
  LinkRig rig;
  rig.Boot();
  rig.lines.clear();
  rig.Apply();
  // Every socket of its own; the telemetry sources stay closed until one is set.
  for (int i = 0; i < kSockCount; ++i) {
    const Sock s = static_cast<Sock>(i);
    // Sockets ordered before Telemetry0 in the enum must be open and all after it closed, so this
    // check leans on that order.
    EXPECT_EQ(rig.net.IsOpen(s), s < Sock::Telemetry0) << i;
  }
  EXPECT_EQ(rig.net.boundPort[static_cast<int>(Sock::Game)], 25010);
  EXPECT_EQ(rig.net.boundPort[static_cast<int>(Sock::ControllerUdp)], 3137);
  EXPECT_EQ(rig.net.boundPort[static_cast<int>(Sock::Remote)], 2007);
  // TCP connects to port 3138, one above the 3137 typed, while the stored controller address keeps
  // 3137.
  EXPECT_EQ(rig.net.connectedTo, (NetAddr{kControllerIp, 3138}));
  EXPECT_EQ(rig.st->sockets.controllerAddr, kController);
  EXPECT_EQ(rig.lines,
            (std::vector<std::string>{"Galil connection init.", "Trying TCP connection."}));
}

TEST(Sockets, LocalControllerPortOptionMovesOnlyTheBinding) {
  StationOptions opt = TestOptions();
  opt.controllerLocalPort = 4137;
  LinkRig rig(opt);
  rig.Boot();
  // The option moves only the local binding to 4137; datagrams still go to the controller at 3137.
  EXPECT_EQ(rig.net.boundPort[static_cast<int>(Sock::ControllerUdp)], 4137);
  rig.st->SendGFast("CFI\r");
  ASSERT_EQ(rig.net.sent.size(), 1u);
  EXPECT_EQ(rig.net.sent[0].to, kController);
}

struct PortCase {
  const char* field;
  const char* text;
  const char* error;
  std::vector<Sock> closed;
};

TEST(Sockets, PortFieldOutsideOneTo65535KeepsOnlyThatSocketClosed) {
  const std::vector<PortCase> cases = {
      {"txtRemotePort", "abc", "Game port must be a whole number from 1 to 65535.", {Sock::Game}},
      {"txtRemotePort", "0", "Game port must be a whole number from 1 to 65535.", {Sock::Game}},
      {"txtRemotePort", "", "Game port must be a whole number from 1 to 65535.", {Sock::Game}},
      {"txtGalilPort",
       "70000",
       "Controller port must be a whole number from 1 to 65535.",
       {Sock::ControllerUdp, Sock::ControllerTcp}},
      {"txtGalilPort",
       "31.5",
       "Controller port must be a whole number from 1 to 65535.",
       {Sock::ControllerUdp, Sock::ControllerTcp}},
      {"txtlPort",
       "-1",
       "Remote control listen port must be a whole number from 1 to 65535.",
       {Sock::Remote}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.text);
    LinkRig rig;
    rig.Boot();
    // A full Apply first leaves every socket open, so after the bad field's Apply only the sockets
    // of that field can be closed.
    rig.Apply();
    rig.lines.clear();
    rig.Main()[c.field].SetText(c.text);
    rig.st->life.DoApply();
    EXPECT_EQ(rig.CountLogged(std::string(c.error) + " - Fatal: False"), 1);
    EXPECT_EQ(rig.st->forms.frmErrorDisp["txtErrorDesc"].Text(), c.error);
    for (int i = 0; i < static_cast<int>(Sock::Telemetry0); ++i) {
      const Sock s = static_cast<Sock>(i);
      const bool shouldBeClosed = std::find(c.closed.begin(), c.closed.end(), s) != c.closed.end();
      EXPECT_EQ(rig.net.IsOpen(s), !shouldBeClosed) << i;
    }
    // The field keeps what the operator typed; the logs of the other opens remain.
    EXPECT_EQ(rig.Main()[c.field].Text(), c.text);
    EXPECT_TRUE(rig.Logged("Galil connection init."));
    EXPECT_TRUE(rig.Logged("Trying TCP connection."));
  }
}

struct FailCase {
  Sock sock;
  bool bindFails;  // else creation fails
  const char* error;
  bool openAfter;
};

TEST(Sockets, FailureTextsAndTheOtherSocketsStillOpen) {
  const std::vector<FailCase> cases = {
      {Sock::Game, false, "Creation of Game Listen Socket failed...  bad port maybe?", false},
      {Sock::Game, true, "Failed to bind Game Socket, port in use?", true},
      {Sock::ControllerUdp, false, "Creation of Galil UDP Socket failed...  bad port maybe?",
       false},
      {Sock::ControllerUdp, true, "Failed to bind Galil Socket, port in use?", true},
      {Sock::ControllerTcp, false, "Creation of Galil TCP Socket failed...  bad port maybe?",
       false},
      {Sock::Remote, false, "Creation of Remote Control Socket failed...  bad port maybe?", false},
      {Sock::Remote, true, "Failed to bind Remote Control Socket, port in use?", true},
      {Sock::Control, false, "Creation of Control Socket failed...  bad port maybe?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    LinkRig rig;
    rig.Boot();
    rig.lines.clear();
    (c.bindFails ? rig.net.failBind : rig.net.failCreate)[static_cast<int>(c.sock)] = true;
    rig.Apply();
    EXPECT_EQ(rig.CountLogged(std::string(c.error) + " - Fatal: False"), 1);
    // A failed bind still leaves the created socket open; a failed creation leaves it closed.
    EXPECT_EQ(rig.net.IsOpen(c.sock), c.openAfter);
    EXPECT_TRUE(rig.Logged("Galil connection init."));
    // This line appears only when creating the TCP socket fails.
    EXPECT_EQ(rig.Logged("TCP connection failed; check port."), c.sock == Sock::ControllerTcp);
    for (Sock other : {Sock::Game, Sock::ControllerUdp, Sock::ControllerTcp, Sock::Remote}) {
      if (other != c.sock) {
        EXPECT_TRUE(rig.net.IsOpen(other)) << static_cast<int>(other);
      }
    }
  }
}

TEST(Sockets, FailedSendArmsOneRestore) {
  LinkRig rig;
  rig.Boot();
  Sockets& s = rig.st->sockets;
  s.TcpRestorePending = false;
  s.TcpRestoreCountdown = 0;
  rig.net.failSend[static_cast<int>(Sock::ControllerTcp)] = true;
  rig.st->SendG("MO\r");
  EXPECT_TRUE(s.TcpRestorePending);
  // The first failed TCP send arms the restore with a countdown of 3000.
  EXPECT_EQ(s.TcpRestoreCountdown, 3000);
  // Later failures before the restore neither re-arm nor push it back.
  s.TcpRestoreCountdown = 1500;
  rig.st->SendG("MO\r");
  EXPECT_EQ(s.TcpRestoreCountdown, 1500);
  // A failing UDP send never arms it.
  s.TcpRestorePending = false;
  s.TcpRestoreCountdown = 0;
  rig.net.failSend[static_cast<int>(Sock::ControllerUdp)] = true;
  rig.st->SendGFast("CFI\r");
  // SendGFast goes by UDP, so its failure never touches the TCP restore.
  EXPECT_FALSE(s.TcpRestorePending);
}

TEST(Sockets, RestoreReconnectsToTheStoredAddress) {
  LinkRig rig;
  rig.Boot();
  const int before = rig.net.connects;
  rig.st->sockets.RestoreTCPSocket();
  EXPECT_EQ(rig.net.connects, before + 1);
  EXPECT_EQ(rig.net.connectedTo, (NetAddr{kControllerIp, 3138}));
  EXPECT_TRUE(rig.net.IsOpen(Sock::ControllerTcp));
  EXPECT_TRUE(rig.lines.empty());
}

TEST(Sockets, DataLogTakesOnlyLoggedCommands) {
  LinkRig rig;
  rig.Boot();
  rig.st->forms.frmDebug["chkDataLog"].SetValue(1);
  for (const char* c : {"A1\r", "A2\r", "A3\r", "A4\r"}) {
    // The last argument hides a send from the data log: only the four A commands, sent with false,
    // may appear in its box.
    rig.st->SendG(c, false);
    rig.st->SendGFast("HIDDEN\r", true);
    rig.st->SendG("HIDDEN\r", true);
  }
  const std::string& box = rig.st->forms.frmDebug["txtDataLog"].Text();
  EXPECT_NE(box.find("A4"), std::string::npos);
  EXPECT_EQ(box.find("HIDDEN"), std::string::npos);
  // The layer adds nothing to the text.
  EXPECT_EQ(rig.SentOn(Sock::ControllerTcp)[0], "A1\r");
}

// The receive poll's loop for one socket: everything Receive hands out.
std::vector<std::string> Drain(LinkRig& rig, Sock s, std::vector<NetAddr>* from = nullptr) {
  std::vector<std::string> out;
  std::string data;
  NetAddr f{};
  // Receive returns above zero while it hands out a datagram; rejected datagrams never appear in
  // out, and the loop ends at zero or below.
  while (rig.st->sockets.Receive(s, data, &f) > 0) {
    out.push_back(data);
    if (from != nullptr) from->push_back(f);
  }
  return out;
}

TEST(Sockets, ControllerTextOnlyFromTheControllerAddressAndPort) {
  LinkRig rig;
  rig.Boot();
  InpFields pressed;
  pressed.inputs = 0;
  // Another host, and other programs on the controller's own host (its TCP
  // port too, as a stray stream's peer).
  for (NetAddr stranger :
       {NetAddr{0x0A000042u, 3137}, NetAddr{kControllerIp, 40000}, NetAddr{kControllerIp, 3138}}) {
    rig.net.Queue(Sock::ControllerUdp, Inp(pressed), stranger);
  }
  rig.net.Queue(Sock::ControllerUdp, "real\r", kController);
  rig.net.Queue(Sock::ControllerUdp, Inp(pressed), {kControllerIp, 40001});
  std::vector<std::string> got = Drain(rig, Sock::ControllerUdp);
  EXPECT_EQ(got, std::vector<std::string>{"real\r"});
  // The strangers' pressed-button lines never reach DoGalil, so nothing latches.
  for (auto& d : got) rig.st->record.DoGalil(d, false);
  EXPECT_FALSE(rig.st->Cs().ButtonLatched);
  EXPECT_FALSE(rig.Logged("Button Pressed, Activating."));
  EXPECT_EQ(rig.st->sockets.controllerIgnored, 4u);
  // Said at once, then at most once a second, naming the last sender.
  EXPECT_TRUE(
      rig.Logged("Controller link: datagram from 10.0.0.66:3137 ignored (not the controller)."));
  rig.Run(1100);
  EXPECT_EQ(rig.CountLogged("Controller link: 3 datagrams ignored, the last from 10.0.0.5:40001 "
                            "(not the controller)."),
            1);
  int said = 0;
  for (const auto& l : rig.lines) said += l.rfind("Controller link:", 0) == 0 ? 1 : 0;
  EXPECT_EQ(said, 2);
}

TEST(Sockets, ControllerAddressMustBeOneHost) {
  // Empty, malformed, everyone or no one: refused by name, nothing sent to
  // anybody, nothing heard from anybody.
  for (const char* bad : {"", "255.255.255.255", "10.0.0", "10.0.0.5x", "0.0.0.0", "0.1.2.3",
                          "224.0.0.1", "controller.local"}) {
    SCOPED_TRACE(bad);
    LinkRig rig;
    rig.Load();
    // Load without Boot; any shown error is dismissed so the bad address's own message can be
    // found.
    rig.st->log.DismissError();
    rig.lines.clear();
    rig.Apply(bad);
    bool named = false;
    for (const auto& l : rig.lines) {
      named = named || l.rfind("Motion Platform address must be", 0) == 0;
    }
    EXPECT_TRUE(named);
    rig.net.ClearSent();
    // A refused address leaves no destination: half a second of timers sends no command, and a
    // datagram from the old controller address is not heard.
    rig.Run(500);  // heartbeats, the supervisor's CFI, the switch-off
    EXPECT_EQ(rig.Commands(), std::vector<std::string>{});
    rig.net.Queue(Sock::ControllerUdp, ":", kController);
    EXPECT_EQ(Drain(rig, Sock::ControllerUdp).size(), 0u);
  }
}

TEST(Sockets, RemoteRequestsOnlyFromTheConfiguredPeer) {
  LinkRig rig;
  rig.Boot();
  const NetAddr lan{0xC0A80109u, 5000};  // 192.168.1.9
  const NetAddr local{0x7F000001u, 6000};
  // No peer configured: this computer only.
  rig.net.Queue(Sock::Remote, "from lan", lan);
  rig.net.Queue(Sock::Remote, "from here", local);
  rig.net.Queue(Sock::Remote, "from lan again", lan);
  EXPECT_EQ(Drain(rig, Sock::Remote), std::vector<std::string>{"from here"});
  EXPECT_EQ(rig.st->sockets.remoteSender, local);

  rig.Main()["txtControlIP"].SetText("192.168.1.9");
  rig.st->life.DoApply();
  rig.net.Queue(Sock::Remote, "from here", local);
  rig.net.Queue(Sock::Remote, "from lan", lan);
  // Once the peer is set, only that peer is heard and loopback is refused; the reply then goes to
  // the last sender accepted.
  EXPECT_EQ(Drain(rig, Sock::Remote), std::vector<std::string>{"from lan"});
  rig.net.ClearSent();
  rig.st->sockets.SendRemote("reply");
  ASSERT_EQ(rig.net.sent.size(), 1u);
  EXPECT_EQ(rig.net.sent[0].sock, Sock::Remote);
  EXPECT_EQ(rig.net.sent[0].to, lan);
}

TEST(Sockets, GameSenderIsReported) {
  LinkRig rig;
  rig.Boot();
  const NetAddr game{0xC0A80120u, 7000};
  // A 68-byte packet; Drain reports its sender through from.
  rig.net.Queue(Sock::Game, std::string(68, '\0'), game);
  std::vector<NetAddr> from;
  EXPECT_EQ(Drain(rig, Sock::Game, &from).size(), 1u);
  EXPECT_EQ(from, std::vector<NetAddr>{game});
}

TEST(Sockets, AddressConversions) {
  EXPECT_EQ(Sockets::AddressFromText("10.1.2.3"), 0x0A010203u);
  // Unreadable text gives 0xFFFFFFFF and all-zero text gives 0, so the two results stay apart.
  EXPECT_EQ(Sockets::AddressFromText("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(Sockets::AddressFromText("000.000.000.000"), 0u);
  EXPECT_EQ(Sockets::TextFromAddress(0xC0A80001u), "192.168.0.1");
  LinkRig rig;
  rig.net.hosts["station-pc"] = 0xC0A80007u;
  // A dotted address comes back unchanged, a known name as its dotted address, and an unknown name
  // as empty text.
  EXPECT_EQ(rig.st->sockets.ResolveHost("10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(rig.st->sockets.ResolveHost("station-pc"), "192.168.0.7");
  EXPECT_EQ(rig.st->sockets.ResolveHost("nowhere"), "");
}

}  // namespace
}  // namespace rv::test
