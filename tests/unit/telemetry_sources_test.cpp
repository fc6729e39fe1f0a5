// Games' native telemetry read by the station itself: the sources from the
// settings file onto the Connection page and into listening sockets, a
// decoded sample entering the game input as the station's own datagram
// does, and the errors an operator can make.
#include <gtest/gtest.h>

#include "link_rig.h"
#include "telemetry/formats.h"
#include "telemetry_fixtures.h"

namespace rv::test {
namespace {

using telemetry::test::ForzaCorner;
using telemetry::test::Packet;

constexpr Sock kFirst = Sock::Telemetry0;

std::string Bytes(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

struct SourcesRig : LinkRig {
  explicit SourcesRig(const std::string& telemetrySection) {
    dir.Write("ZK2Control.ini", "[Main]\r\nRPort=25010\r\n" + telemetrySection);
    Boot();
  }
};

TEST(TelemetrySources, TheSettingsFileFillsThePageAndOpensTheListeners) {
  SourcesRig rig("[Telemetry]\r\nSource1=forza,,,1\r\nSource2=f1,20777,,0\r\n");
  Form& m = rig.Main();
  // A format with no port listens on that game's default.
  EXPECT_EQ(m("cmbTelFormat", 0).Text(), "Forza Motorsport");
  EXPECT_EQ(m("txtTelPort", 0).Text(), "5400");
  EXPECT_EQ(m("chkTelOn", 0).Value(), 1);
  EXPECT_EQ(m("cmbTelFormat", 1).ListIndex(), 2);  // the table's second format, f1
  EXPECT_EQ(m("chkTelOn", 1).Value(), 0);
  EXPECT_TRUE(rig.net.IsOpen(kFirst));
  EXPECT_EQ(rig.net.boundPort[static_cast<int>(kFirst)], 5400);
  EXPECT_FALSE(rig.net.IsOpen(TelemetrySock(1)));  // off
  EXPECT_FALSE(rig.net.IsOpen(TelemetrySock(2)));  // no source

  // Kept as the operator left them, in the settings' own section.
  rig.st->config.SaveStationConfig();
  const std::string file = rig.dir.Read("ZK2Control.ini");
  EXPECT_NE(file.find("[Telemetry]\r\nSource1=forza,5400,,1\r\nSource2=f1,20777,,0\r\n"
                      "Source3=\r\nSource4=\r\n"),
            std::string::npos)
      << file;
}

TEST(TelemetrySources, ANativeSampleIsTheGamesSampleAndNamesTheGame) {
  SourcesRig rig("[Telemetry]\r\nSource1=forza,5400,,1\r\n");
  Station& st = *rig.st;
  Form& m = rig.Main();
  rig.net.Queue(kFirst, Bytes(Packet(232, ForzaCorner(1.2, 1))), {0x7F000001u, 50000});
  rig.net.Queue(kFirst, "short", {0x7F000001u, 50000});
  rig.Run(100);
  EXPECT_EQ(m["lblGName"].Caption(), "Forza Motorsport");
  EXPECT_GT(st.game.sample.speed, 1.0f);
  EXPECT_NE(st.game.sample.vehicle.lateral, 0.0);
  EXPECT_EQ(st.game.sender.port, 50000);
  ASSERT_NE(st.telemetry.Stats(0), nullptr);
  EXPECT_EQ(st.telemetry.Stats(0)->samples, 1u);
  EXPECT_EQ(st.telemetry.Stats(0)->DroppedTotal(), 1u);

  // The station's own datagram on the game port is named by its game ID again.
  std::string own(68, '\0');
  own[64] = 101;  // iRacing
  rig.net.Queue(Sock::Game, own);
  rig.Run(100);
  EXPECT_EQ(m["lblGName"].Caption(), "iRacing");
}

TEST(TelemetrySources, MistakesAreReportedAndListenNowhere) {
  struct Case {
    const char* name;
    const char* section;
    bool failBind;
    const char* error;
  };
  const Case cases[] = {
      {"port not a number", "[Telemetry]\r\nSource1=forza,abc,,1\r\n", false,
       "Telemetry source 1 port must be a whole number from 1 to 65535."},
      {"unknown format", "[Telemetry]\r\nSource1=nope,5400,,1\r\n", false,
       "Telemetry source 1: unknown format \"nope\" in the settings file."},
      {"port in use", "[Telemetry]\r\nSource1=pcars2,5606,,1\r\n", true,
       "Failed to bind Telemetry source 1 (pcars2, port 5606), port in use?"},
      {"a game that must be asked, without its address", "[Telemetry]\r\nSource1=ac,9997,,1\r\n",
       false,
       "Telemetry source 1 (Assetto Corsa) needs the game's address: the station asks the game "
       "for its telemetry."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.dir.Write("ZK2Control.ini", std::string("[Main]\r\nRPort=25010\r\n") + c.section);
    rig.net.failBind[static_cast<int>(kFirst)] = c.failBind;
    rig.Load();
    rig.Apply();
    EXPECT_TRUE(rig.Logged(std::string(c.error) + " - Fatal: False"));
    EXPECT_FALSE(rig.net.IsOpen(kFirst));
    // The station's own game port is not disturbed by a bad source.
    EXPECT_TRUE(rig.net.IsOpen(Sock::Game));
  }
}

// Assetto Corsa sends only to whoever asked: the station asks from the
// source's own socket, hears only that game, and says goodbye on Apply.
TEST(TelemetrySources, AGameThatMustBeAskedIsAskedHeardAndDismissed) {
  LinkRig rig;
  rig.dir.Write("ZK2Control.ini",
                "[Main]\r\nRPort=25010\r\n[Telemetry]\r\nSource1=ac,9997,acpc,1\r\n");
  constexpr uint32_t kGamePc = 0x0A000007u;
  rig.net.hosts["acpc"] = kGamePc;
  rig.Boot();
  rig.Run(50);
  std::vector<FakeTransport::Sent> asked;
  for (const auto& m : rig.net.sent) {
    if (m.sock == kFirst) asked.push_back(m);
  }
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().to, (NetAddr{kGamePc, 9996}));
  EXPECT_EQ(asked.front().bytes.size(), 12u);  // the handshake

  // Another computer's datagram on the same port is not the game.
  rig.net.Queue(kFirst, std::string(408, 'x'), {0x0A000009u, 9996});
  rig.Run(50);
  ASSERT_NE(rig.st->telemetry.Stats(0), nullptr);
  EXPECT_EQ(rig.st->telemetry.Stats(0)->in, 0u);

  rig.net.ClearSent();
  rig.Apply();  // listeners opened anew: the game is told to stop first
  bool dismissed = false;
  for (const auto& m : rig.net.sent) {
    dismissed = dismissed || (m.sock == kFirst && m.to == NetAddr{kGamePc, 9996} &&
                              m.bytes.size() == 12 && m.bytes[8] == 3);
  }
  EXPECT_TRUE(dismissed);
}

}  // namespace
}  // namespace rv::test
