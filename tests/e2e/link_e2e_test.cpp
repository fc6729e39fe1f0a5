// The controller link and its supervisor against the real simulator, as the
// operator sees them: status lines, the link labels of the Connection page,
// the machine state, and the remote client `rigvane-remote`.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace rv::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A record with every input low: input 6 low is the seat button pressed,
// and the servo code version is right, so the station would act on it.
// It carries the zero mark and a write number as the servo code's records do.
const std::string kButtonPressedRecord = "INP 0 0 0 0 0 0 0 433 0 0 0 1 1\r\n";

// Runs the real command-line client; its output and exit status.
struct RemoteRun {
  int status;
  std::string output;
};
RemoteRun RunRemote(const Rig& rig, const std::string& requests) {
  Process p({Bin("rigvane-remote"), "--timeout", "3000",
             "127.0.0.1:" + std::to_string(rig.remotePort), requests},
            rig.dir + "/remote.log");
  const int status = p.Wait(seconds(10));
  return {status, p.Output()};
}

bool Reads(Rig& rig, const std::string& name, const std::string& value, seconds timeout) {
  return WaitFor([&] { return rig.Read(name) == value; }, timeout);
}

// Waits until `text` has been logged more than `before` times.
bool LoggedAgain(Rig& rig, const std::string& text, int before, seconds timeout) {
  return WaitFor([&] { return rig.CountLogged(text) > before; }, timeout);
}

std::string SimVar(const Rig& rig, const std::string& key) {
  return SimState(rig.adminPort)[key];
}

// Issue 4: sockets, records both ways, game input, the remote client and
// the sender checks, on a station that accepts remote requests from
// 127.0.0.1 only.
TEST(LinkE2E, StationTalksToControllerGameAndRemoteClientAndIgnoresOtherSenders) {
  Rig rig;
  rig.StartSim();
  rig.StartStation("127.0.0.1");
  ASSERT_TRUE(rig.StationLogged("Galil connection init.", seconds(10))) << rig.station.Output();
  EXPECT_TRUE(rig.StationLogged("Trying TCP connection.", seconds(5)));
  // Both links answer: the heartbeat's replies come back on UDP and TCP.
  ASSERT_TRUE(Reads(rig, "lblGActiveU", "UDP Connected", seconds(15))) << rig.station.Output();
  ASSERT_TRUE(Reads(rig, "lblGActiveT", "TCP Connected", seconds(15))) << rig.station.Output();

  // The game's datagrams name the game.
  Process game({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(rig.gamePort),
                "--scenario", "idle", "--rate", "100", "--game-id", "101"},
               rig.dir + "/game.log");
  EXPECT_TRUE(Reads(rig, "lblGName", "iRacing", seconds(10))) << game.Output();
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(seconds(5)), 0);

  // With the servo code burnt the machine rests in MS_IDLE.
  ASSERT_TRUE(Reads(rig, "cmdBurn", "1", seconds(10)));
  rig.Write("cmdBurn=");
  ASSERT_TRUE(rig.StationLogged("Connected with servo code.", seconds(20))) << rig.station.Output();
  ASSERT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(10))) << rig.station.Output();
  ASSERT_TRUE(Reads(rig, "cmdBurn", "1", seconds(10)));  // the write's hold-off is over
  ASSERT_EQ(rig.ConfirmParked(), "");                    // a fresh controller's zero
  // Five seconds without a game datagram: the game is gone.
  EXPECT_TRUE(Reads(rig, "lblGName", "[ No simulation input ]", seconds(10)));

  // A request from another address than the configured peer is dropped:
  // neither its read is answered nor its write obeyed. The peer's own
  // request, sent after it, is answered, so the stranger's was handled first.
  const int inits = rig.CountLogged("Galil connection init.");
  UdpPeer stranger("127.0.0.2"), peer("127.0.0.1");
  ASSERT_TRUE(stranger.Ok() && peer.Ok());
  stranger.SendTo(rig.remotePort, "cmdApply=;lblState;");
  peer.SendTo(rig.remotePort, "lblState;");
  EXPECT_EQ(peer.Receive(1, seconds(5)), std::vector<std::string>{"lblState=MS_IDLE;"});
  EXPECT_TRUE(stranger.Receive(0, milliseconds(0)).empty());
  EXPECT_EQ(rig.CountLogged("Galil connection init."), inits);

  // The client's write presses "Apply": the link starts again.
  const RemoteRun apply = RunRemote(rig, "cmdApply=;");
  EXPECT_EQ(apply.status, 0) << apply.output;
  ASSERT_TRUE(LoggedAgain(rig, "Galil connection init.", inits, seconds(10)))
      << rig.station.Output();
  ASSERT_TRUE(Reads(rig, "lblGActiveT", "TCP Connected", seconds(15))) << rig.station.Output();
  ASSERT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(15))) << rig.station.Output();

  // Activated, the platform lowers to the load position (MS_HOME), and the
  // command-line client reads the Home box, which takes input there.
  ASSERT_TRUE(Reads(rig, "cmdBurn", "1", seconds(10)));  // Apply's hold-off is over
  rig.Write("chkActive=1");
  ASSERT_TRUE(Reads(rig, "lblState", "MS_HOME", seconds(10))) << rig.station.Output();
  const RemoteRun read = RunRemote(rig, "chkHome;");
  EXPECT_EQ(read.status, 0) << read.output;
  EXPECT_EQ(read.output, "chkHome=1;\n");

  // A pressed seat button would now lift the platform (MS_UNHOME).
  // A forged record from another address is not heard. The remote reply
  // proves the station has drained its controller socket since (it reads
  // the controller before the remote socket in every pass).
  UdpPeer forger("127.0.0.2");
  ASSERT_TRUE(forger.Ok());
  for (int i = 0; i < 5; ++i) forger.SendTo(rig.localPort, kButtonPressedRecord);
  EXPECT_EQ(rig.Read("lblState"), "MS_HOME");
  EXPECT_EQ(rig.CountLogged("Button Pressed, Activating."), 0) << rig.station.Output();

  // The same record from the controller itself is heard, so it is the
  // sender alone that kept the forged one out.
  PressSeatButton(rig.adminPort);
  EXPECT_TRUE(rig.StationLogged("Button Pressed, Activating.", seconds(5))) << rig.station.Output();
}

// Another program on the controller's own computer (here 127.0.0.1 on
// another port than the controller's) cannot speak for it: its "seat button
// pressed" records are not heard, and the seat neither powers up nor moves.
TEST(LinkE2E, RecordsFromTheControllersAddressOnAnotherPortAreNotHeard) {
  Rig rig;
  const std::string trace = rig.dir + "/trace.txt";
  ASSERT_EQ(rig.StartWithServoCode({"--trace", trace}), "") << rig.station.Output();
  // The forgery is as good as the controller's own record: the servo code's
  // version, the zero mark set, and the write's number as the station sent
  // it to the controller.
  std::string writeNumber;
  {
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find("WN=");
      if (at != std::string::npos) {
        writeNumber = line.substr(at + 3, line.find_first_of(";\r", at) - at - 3);
      }
    }
  }
  ASSERT_FALSE(writeNumber.empty());
  const std::string forged = "INP 000000 0 0 0 0 0 0 433 0 0 0 1 " + writeNumber + "\r\n";
  auto still = [&](std::map<std::string, std::string>& s) {
    for (const char* m : {"motorX", "motorY", "motorZ"}) EXPECT_EQ(s[m], "0") << m;
    for (const char* b : {"brake1", "brake2", "brake3"}) EXPECT_EQ(s[b], "applied") << b;
  };
  auto before = SimState(rig.adminPort);
  still(before);

  UdpPeer forger("127.0.0.1");
  ASSERT_TRUE(forger.Ok());
  for (int i = 0; i < 30; ++i) {
    forger.SendTo(rig.localPort, forged);
    std::this_thread::sleep_for(milliseconds(10));
  }
  // Heard, the first record would have started the lift within a cycle;
  // a second is ample for the motors to come on and the seat to rise.
  std::this_thread::sleep_for(seconds(1));
  auto after = SimState(rig.adminPort);
  still(after);
  for (const char* h : {"heightX", "heightY", "heightZ"}) {
    EXPECT_NEAR(std::strtod(after[h].c_str(), nullptr), std::strtod(before[h].c_str(), nullptr), 30)
        << h;
  }
  EXPECT_EQ(rig.Read("lblState"), "MS_IDLE");
  EXPECT_EQ(rig.CountLogged("Button Pressed, Activating."), 0) << rig.station.Output();
  // The station says who it did not hear.
  const std::string out = rig.station.Output();
  const size_t said = out.find("Controller link: datagram from 127.0.0.1:");
  ASSERT_NE(said, std::string::npos) << out;
  EXPECT_NE(out.find(" ignored (not the controller).", said), std::string::npos) << out;
}

// Issue 5: the supervisor keeps a simulated machine safe through a fresh
// controller, the servo code's write and erase, a network loss, an E-stop,
// fault latches and a power cycle.
TEST(SupervisorE2E, FreshControllerIsLockedUntilWrittenThenEveryLinkLossAndFaultIsHandled) {
  Rig rig;
  rig.StartSim();
  rig.StartStation();

  // No program in the controller: the links are alive but the machine is locked.
  ASSERT_TRUE(rig.StationLogged("Got UDP connection.", seconds(15))) << rig.station.Output();
  ASSERT_TRUE(rig.StationLogged("Got TCP connection.", seconds(15))) << rig.station.Output();
  ASSERT_TRUE(rig.StationLogged("Safety: ActiveDisable Lock", seconds(10))) << rig.station.Output();
  EXPECT_TRUE(Reads(rig, "lblState", "MS_LOCK", seconds(5)));
  EXPECT_EQ(SimVar(rig, "program_lines"), "0");

  // "Write" clicked through the command-line client burns the servo code.
  ASSERT_TRUE(Reads(rig, "cmdBurn", "1", seconds(10)));
  const RemoteRun burn = RunRemote(rig, "cmdBurn=;");
  EXPECT_EQ(burn.status, 0) << burn.output;
  ASSERT_TRUE(rig.StationLogged("Code burn done.", seconds(20))) << rig.station.Output();
  ASSERT_TRUE(rig.StationLogged("Connected with servo code.", seconds(10))) << rig.station.Output();
  EXPECT_EQ(rig.Read("lblGCActive"), "Servo Code On");
  EXPECT_EQ(rig.CountLogged("Wrong servo code. ReWrite."), 0);
  ASSERT_TRUE(rig.StationLogged("Safety into doStart", seconds(10))) << rig.station.Output();
  ASSERT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(10))) << rig.station.Output();
  EXPECT_NE(SimVar(rig, "program_lines"), "0");
  EXPECT_EQ(rig.Read("lblNetFault(0)"), "3");            // hidden
  ASSERT_TRUE(Reads(rig, "cmdBurn", "1", seconds(10)));  // the write's hold-off is over

  // E-stop: one line each way however long it is held.
  const int locks = rig.CountLogged("Safety: ActiveDisable Lock");
  ASSERT_EQ(Admin(rig.adminPort, "estop on").back(), "ok");
  ASSERT_TRUE(rig.StationLogged("E-Stop triggered.", seconds(5))) << rig.station.Output();
  EXPECT_TRUE(Reads(rig, "lblState", "MS_LOCK", seconds(5)));
  std::this_thread::sleep_for(seconds(1));  // many records with the E-stop held
  ASSERT_EQ(Admin(rig.adminPort, "estop off").back(), "ok");
  ASSERT_TRUE(rig.StationLogged("E-Stop released.", seconds(5))) << rig.station.Output();
  EXPECT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(10))) << rig.station.Output();

  // The network goes: all three links are lost, the net fault shows and
  // the machine locks.
  const int got[] = {rig.CountLogged("Got UDP connection."), rig.CountLogged("Got TCP connection."),
                     rig.CountLogged("Connected with servo code."),
                     rig.CountLogged("Safety into doStart"),
                     rig.CountLogged("Safety out of doStart")};
  ASSERT_EQ(Admin(rig.adminPort, "link down").back(), "ok");
  for (const char* lost :
       {"Lost connection with servo code.", "Lost UDP connection.", "Lost TCP connection."}) {
    EXPECT_TRUE(rig.StationLogged(lost, seconds(10))) << lost << "\n" << rig.station.Output();
  }
  EXPECT_TRUE(Reads(rig, "lblNetFault(0)", "Net Fault", seconds(5)));
  EXPECT_TRUE(LoggedAgain(rig, "Safety: ActiveDisable Lock", locks, seconds(5)));
  EXPECT_EQ(rig.Read("lblState"), "MS_LOCK");

  // It comes back: every link returns and the servo system is reset.
  ASSERT_EQ(Admin(rig.adminPort, "link up").back(), "ok");
  EXPECT_TRUE(LoggedAgain(rig, "Got UDP connection.", got[0], seconds(15)));
  EXPECT_TRUE(LoggedAgain(rig, "Got TCP connection.", got[1], seconds(15)));
  EXPECT_TRUE(LoggedAgain(rig, "Connected with servo code.", got[2], seconds(15)));
  EXPECT_TRUE(LoggedAgain(rig, "Safety into doStart", got[3], seconds(15)));
  EXPECT_TRUE(LoggedAgain(rig, "Safety out of doStart", got[4], seconds(15)))
      << rig.station.Output();
  EXPECT_TRUE(Reads(rig, "lblNetFault(0)", "3", seconds(5)));
  EXPECT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(10))) << rig.station.Output();
  // The E-stop was logged once each way, through all of that.
  EXPECT_EQ(rig.CountLogged("E-Stop triggered."), 1);
  EXPECT_EQ(rig.CountLogged("E-Stop released."), 1);

  // Fault latches set while the machine is inactive are logged and
  // acknowledged in the controller.
  struct Latch {
    const char* var;
    const char* value;
    const char* logged;
  };
  for (const Latch& l :
       {Latch{"I13", "5", "Detected encoder fault."}, Latch{"I7", "2", "Detected amp fault."}}) {
    ASSERT_EQ(Admin(rig.adminPort, std::string("var ") + l.var + " " + l.value).back(), "ok");
    EXPECT_TRUE(rig.StationLogged(l.logged, seconds(5))) << l.logged << "\n"
                                                         << rig.station.Output();
    EXPECT_TRUE(WaitFor([&] { return SimVar(rig, l.var) == "0"; }, seconds(5))) << l.var;
  }
  EXPECT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(10))) << rig.station.Output();

  // A power cycle keeps the burnt code. While the controller boots every
  // link is lost; then it starts its program again, is found again by
  // itself and the servo system is reset.
  const int before[] = {rig.CountLogged("Lost connection with servo code."),
                        rig.CountLogged("Connected with servo code."),
                        rig.CountLogged("Got TCP connection."),
                        rig.CountLogged("Safety out of doStart")};
  // It boots for longer than the station takes to miss its records (300
  // passes), even when this machine is busy and the passes come late.
  ASSERT_EQ(Admin(rig.adminPort, "power-cycle 5000").back(), "ok");
  EXPECT_TRUE(LoggedAgain(rig, "Lost connection with servo code.", before[0], seconds(10)))
      << rig.station.Output();
  EXPECT_TRUE(LoggedAgain(rig, "Connected with servo code.", before[1], seconds(20)))
      << rig.station.Output();
  EXPECT_TRUE(LoggedAgain(rig, "Got TCP connection.", before[2], seconds(20)))
      << rig.station.Output();
  EXPECT_TRUE(LoggedAgain(rig, "Safety out of doStart", before[3], seconds(20)))
      << rig.station.Output();
  EXPECT_TRUE(Reads(rig, "lblGCActive", "Servo Code On", seconds(10)));
  EXPECT_TRUE(Reads(rig, "lblState", "MS_IDLE", seconds(10))) << rig.station.Output();

  // "Erase" removes the code: the records stop.
  ASSERT_TRUE(Reads(rig, "cmdErase", "1", seconds(10)));
  const int lostCode = rig.CountLogged("Lost connection with servo code.");
  rig.Write("cmdErase=");
  EXPECT_TRUE(LoggedAgain(rig, "Lost connection with servo code.", lostCode, seconds(15)))
      << rig.station.Output();
  EXPECT_EQ(SimVar(rig, "program_lines"), "0");
  EXPECT_TRUE(Reads(rig, "lblState", "MS_LOCK", seconds(5)));
}

}  // namespace
}  // namespace rv::e2e
