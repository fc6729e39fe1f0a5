// Game telemetry in: the decoder, the receive poll and the game watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>

#include "harness.h"
#include "motion_test_util.h"

namespace rv::test {
namespace {

constexpr int32_t kDirt = 1094938452;

// The receive poll and the address text need the real socket layer; until
// it is part of this build these cases cannot observe anything.

TEST(GameDecoder, TurnsWorldAccelerationsIntoTheVehicleFrame) {
  struct Case {
    const char* what;
    GameFields g;
    float lateral, longitudinal, roll;
  } cases[] = {
      {"heading 0", {.heading = 0, .ax = 2, .ay = 3}, 2, 3, 0},
      {"heading pi/2", {.heading = std::numbers::pi_v<float> / 2, .ax = 1, .ay = 0}, 0, -1, 0},
      {"heading pi", {.heading = std::numbers::pi_v<float>, .ax = 2, .ay = 3}, -2, -3, 0},
      // Already in the vehicle frame: no rotation whatever the heading.
      {"id 31337", {.heading = 1.0f, .ax = 2, .ay = 3, .id = 31337}, -3, 2, 0},
      // Roll measured from the vertical: 0 becomes pi/2.
      {"id DIRT", {.roll = 0, .id = kDirt}, 0, 0, std::numbers::pi_v<float> / 2},
      {"id DIRT, roll 0.5",
       {.roll = 0.5f, .id = kDirt},
       0,
       0,
       std::numbers::pi_v<float> / 2 - 0.5f},
  };
  for (const Case& k : cases) {
    Rig rig;
    GameInput& g = rig.st->game;
    ASSERT_TRUE(g.Decode(Datagram(k.g))) << k.what;
    EXPECT_NEAR(g.sample.vehicle.lateral, k.lateral, 1e-6) << k.what;
    EXPECT_NEAR(g.sample.vehicle.longitudinal, k.longitudinal, 1e-6) << k.what;
    EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.roll), k.roll) << k.what;
  }
}

TEST(GameDecoder, SampleFieldsTheCueingReads) {
  Rig rig;
  rig.clock.SetNow(12345);
  GameInput& g = rig.st->game;
  ASSERT_TRUE(g.Decode(Datagram({.yawRate = 0.5f,
                                 .heading = -2.5f,
                                 .pitch = 0.1f,
                                 .roll = -0.2f,
                                 .az = -9.5f,
                                 .vx = -1,
                                 .vy = 2,
                                 .vz = -3,
                                 .altYawRate = -0.75f,
                                 .id = 101})));
  EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.vertical), -9.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.pitch), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.roll), -0.2f);
  EXPECT_FLOAT_EQ(g.sample.speed, 6);
  EXPECT_EQ(g.sample.lastSampleTime, 12345u);
  EXPECT_FLOAT_EQ(CueInputOf(g.sample).yawRate, 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.heading), -2.5f);
  EXPECT_FLOAT_EQ(CueInputOf(g.sample).altYawRate, -0.75f);
  EXPECT_EQ(g.sample.gameId, 101);
  EXPECT_EQ(GameInput::GameName(g.sample.gameId), "iRacing");
}

TEST(GameDecoder, OnlyWholeFiniteRecordsAreUsed) {
  Rig rig;
  GameInput& g = rig.st->game;
  ASSERT_TRUE(g.Decode(Datagram({.pitch = 0.3f, .id = 7})));
  const GameSample before = g.sample;
  rig.clock.SetNow(500);

  // One byte short: the rest of the record would be made up.
  EXPECT_FALSE(g.Decode(Datagram({.pitch = 0.9f, .id = 1}, 67)));
  // A NaN would stay in the cueing filters for good.
  EXPECT_FALSE(g.Decode(Datagram({.pitch = std::nanf(""), .id = 1})));
  EXPECT_FALSE(g.Decode(Datagram({.ax = INFINITY, .id = 1})));
  EXPECT_EQ(g.sample.vehicle.pitch, before.vehicle.pitch);
  EXPECT_EQ(g.sample.lastSampleTime, before.lastSampleTime);

  // Longer than a record: the first 68 bytes count, the rest is ignored.
  std::string big = Datagram({.pitch = 0.4f, .id = 1}, 1024);
  for (size_t i = 68; i < big.size(); ++i) big[i] = '\x7f';
  EXPECT_TRUE(g.Decode(big));
  EXPECT_FLOAT_EQ(static_cast<float>(g.sample.vehicle.pitch), 0.4f);
  EXPECT_EQ(g.sample.gameId, 1);
}

TEST(GameNames, TableAndFallback) {
  const std::pair<int32_t, const char*> names[] = {
      {0, "rFactor"},
      {1, "Live For Speed"},
      {2, "NASCAR 2003"},
      {3, "Richard Burns Rally"},
      {4, "F1 Championship Season"},
      {5, "Bumblebeast Rallycross"},
      {6, "Test Drive / Eden Games"},
      {7, "GTR"},
      {8, "Rollercoaster Tycoon"},
      {9, "rFactor/Unknown"},
      {10, "MSFS 2004"},
      {11, "Race Driver 2"},
      {101, "iRacing"},
      {31337, "rFactor/Unknown"},
      {kDirt, "DIRT"},
      {-1, "rFactor/Unknown"},
  };
  for (auto [id, name] : names) EXPECT_EQ(GameInput::GameName(id), name) << id;
}

TEST(GameWatchdog, FallsBackAfterFiveSecondsAndRecovers) {
  Rig rig;
  rig.Load();
  Station& st = *rig.st;
  Form& m = st.Main();
  st.streaming.rotationSpeed = 4000;
  rig.Run(40);  // no sample since start-up
  EXPECT_EQ(m["lblGName"].Caption(), "[ No simulation input ]");
  EXPECT_EQ(m["txtRemoteIP"].Text(), "Waiting...");
  EXPECT_EQ(st.streaming.rotationSpeed, 0);

  ASSERT_TRUE(st.game.Decode(Datagram({.id = kDirt})));
  rig.Run(20);
  EXPECT_EQ(m["lblGName"].Caption(), "DIRT");

  // Every tick up to 5000 ms after the sample still shows the game; the
  // first tick past 5000 ms falls back.
  st.streaming.rotationSpeed = 4000;
  rig.Run(4960);
  EXPECT_EQ(m["lblGName"].Caption(), "DIRT");
  EXPECT_EQ(st.streaming.rotationSpeed, 4000);
  rig.Run(40);
  EXPECT_EQ(m["lblGName"].Caption(), "[ No simulation input ]");
  EXPECT_EQ(m["txtRemoteIP"].Text(), "Waiting...");
  EXPECT_EQ(st.streaming.rotationSpeed, 0);

  ASSERT_TRUE(st.game.Decode(Datagram({.id = 3})));
  rig.Run(20);
  EXPECT_EQ(m["lblGName"].Caption(), "Richard Burns Rally");
}

TEST(GameWatchdog, SurvivesTheTickCountWrap) {
  Rig rig;
  Station& st = *rig.st;
  rig.clock.SetTickBase(0xFFFFFFFFull - 100);  // wraps 100 ms from now
  ASSERT_TRUE(st.game.Decode(Datagram({.id = 7})));
  rig.clock.Advance(3000);  // past the wrap, 3 s after the sample
  ASSERT_LT(rig.clock.TickCount(), st.game.sample.lastSampleTime);
  st.game.GameWatchdogTick();
  EXPECT_EQ(st.Main()["lblGName"].Caption(), "GTR");
  rig.clock.Advance(2001);
  st.game.GameWatchdogTick();
  EXPECT_EQ(st.Main()["lblGName"].Caption(), "[ No simulation input ]");
}

class ReceivePoll : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Load();
    OpenNetwork(*rig_.st, rig_.net);
  }
  Rig rig_;
};

TEST_F(ReceivePoll, LastOfSeveralDatagramsWinsAndItsSenderShows) {
  Station& st = *rig_.st;
  const NetAddr gameA{0x0A000005u, 5000}, gameB{0x0A000006u, 5001};
  rig_.net.Queue(Sock::Game, Datagram({.pitch = 0.1f, .id = 0}), gameA);
  rig_.net.Queue(Sock::Game, Datagram({.pitch = 0.2f, .id = 7}, 100), gameB);
  st.game.ProcessComm();
  EXPECT_FLOAT_EQ(static_cast<float>(st.game.sample.vehicle.pitch), 0.2f);
  EXPECT_EQ(st.record.debugSlot[4], "100");
  rig_.Run(20);
  EXPECT_EQ(st.Main()["lblGName"].Caption(), "GTR");
  EXPECT_EQ(st.Main()["txtRemoteIP"].Text(), "10.0.0.6");
}

TEST_F(ReceivePoll, ShortDatagramShowsItsLengthButMovesNothing) {
  Station& st = *rig_.st;
  rig_.net.Queue(Sock::Game, Datagram({.pitch = 0.1f, .id = 0}), {0x0A000005u, 5000});
  st.game.ProcessComm();
  rig_.net.Queue(Sock::Game, Datagram({.pitch = 0.9f, .id = 7}, 40), {0x0A000009u, 5000});
  st.game.ProcessComm();
  EXPECT_EQ(st.record.debugSlot[4], "40");
  EXPECT_FLOAT_EQ(static_cast<float>(st.game.sample.vehicle.pitch), 0.1f);
  rig_.Run(20);
  EXPECT_EQ(st.Main()["lblGName"].Caption(), "rFactor");
  EXPECT_EQ(st.Main()["txtRemoteIP"].Text(), "10.0.0.5");
}

TEST_F(ReceivePoll, OversizedDatagramEndsTheGameLoopForTheCycle) {
  Station& st = *rig_.st;
  rig_.net.Queue(Sock::Game, Datagram({.pitch = 0.3f}, 1025));
  rig_.net.Queue(Sock::Game, Datagram({.pitch = 0.4f}));
  st.game.ProcessComm();
  EXPECT_FLOAT_EQ(static_cast<float>(st.game.sample.vehicle.pitch), 0);
  st.game.ProcessComm();  // the next cycle takes the one behind it
  EXPECT_FLOAT_EQ(static_cast<float>(st.game.sample.vehicle.pitch), 0.4f);
}

// What one cycle takes from each socket is bounded, so no sender can keep
// the cycle from its heartbeat and supervisor; nothing is lost by the bound.
std::vector<FakeTransport::Sent> RemoteReplies(FakeTransport& net) {
  std::vector<FakeTransport::Sent> out;
  for (const auto& s : net.sent) {
    if (s.sock == Sock::Remote) out.push_back(s);
  }
  net.ClearSent();
  return out;
}

TEST_F(ReceivePoll, ALongRemoteDatagramIsAnsweredOverCyclesInOrderWhileAnotherSenderTakesTurns) {
  Station& st = *rig_.st;
  const NetAddr first{0x7F000001u, 40001}, second{0x7F000002u, 40002};
  std::string many;
  for (int i = 0; i < 150; ++i) many += "n" + std::to_string(i) + ";";
  rig_.net.Queue(Sock::Remote, many, first);
  rig_.net.Queue(Sock::Remote, "lblState;", second);
  const int per = GameInput::kRemoteRequestsPerCycle;
  int next = 0, answered = 0;
  for (int cycle = 0; cycle < 3; ++cycle) {
    st.game.ProcessComm();
    const auto replies = RemoteReplies(rig_.net);
    ASSERT_EQ(static_cast<int>(replies.size()), std::min(per, 151 - answered)) << "cycle " << cycle;
    for (size_t k = 0; k < replies.size(); ++k) {
      const auto& r = replies[k];
      if (r.to == second) {
        // Its one request waits for one turn of the long datagram, not all.
        EXPECT_EQ(r.bytes, "lblState=MS_IDLE;");
        EXPECT_EQ(cycle * per + static_cast<int>(k), 1);
      } else {
        EXPECT_EQ(r.to, first);
        EXPECT_EQ(r.bytes, "n" + std::to_string(next++) + "=;");
      }
    }
    answered += static_cast<int>(replies.size());
  }
  EXPECT_EQ(next, 150);
  st.game.ProcessComm();
  EXPECT_TRUE(RemoteReplies(rig_.net).empty());
}

TEST_F(ReceivePoll, SendersThatAreNotHeardAreDroppedABoundedNumberPerCycle) {
  Station& st = *rig_.st;
  const int per = GameInput::kRemoteReadsPerCycle;
  for (int i = 0; i < per + 10; ++i) {
    rig_.net.Queue(Sock::Remote, "lblState;", {0x0A000009u, 4000});
  }
  rig_.net.Queue(Sock::Remote, "lblState;", {0x7F000001u, 4001});
  int cycles = 0;
  while (RemoteReplies(rig_.net).empty() && cycles < 10) {
    st.game.ProcessComm();
    ++cycles;
  }
  // A cycle reads so many datagrams, heard or not: the loopback one is read
  // in the second.
  EXPECT_EQ(cycles, 2);
}

// The stop goes before everything else a client sent: it is taken out of
// the datagram as the socket is emptied and carried out in that cycle,
// before any queued request, whatever the queue holds and whatever window
// is open.
TEST(RemoteStop, ActsInTheCycleItArrivesBeforeAnythingQueued) {
  const NetAddr flooder{0x7F000001u, 41000}, client{0x7F000002u, 42000};
  const std::string junk(1024, ';');
  struct Case {
    const char* what;
    std::function<void(Rig&)> setup;
    std::vector<std::pair<NetAddr, std::string>> datagrams;
    bool stops;
  };
  std::vector<std::pair<NetAddr, std::string>> flood;
  for (int i = 0; i < Remote::kQueuedPerSender + 4; ++i) flood.emplace_back(flooder, junk);
  auto with = [&](std::vector<std::pair<NetAddr, std::string>> d, NetAddr from, std::string text) {
    d.emplace_back(from, std::move(text));
    return d;
  };
  auto none = [](Rig&) {};
  auto disabled = [](Rig& r) { r.st->Main().SetEnabled(false); };
  auto fault = [](Rig& r) {
    r.st->forms.frmEncoderFault.Show(false, &r.st->Main());
    r.st->Main().SetEnabled(false);
  };
  const Case cases[] = {
      {"behind a flood that fills the queue", none,
       with(flood, client, "lblState;cmdEmergencyManualKill=;lblState;"), true},
      {"in a datagram the full queue drops", none,
       with(flood, flooder, "cmdEmergencyManualKill=;" + junk.substr(0, 900)), true},
      {"main window disabled", disabled, {{client, "cmdEmergencyManualKill=;"}}, true},
      {"under a fault window", fault, with(flood, client, "cmdEmergencyManualKill=;"), true},
      {"stop window's button, window closed", none, {{client, "frmBAES.cmdBAES=;"}}, true},
      {"name as a client may write it",
       disabled,
       {{client, " CMDemergency Manual KILL (2) =x;"}},
       true},
      {"main window named", none, {{client, "frmMain.cmdEmergencyManualKill=;"}}, true},
      {"a read", none, {{client, "cmdEmergencyManualKill;"}}, false},
      {"not ended by ;", none, {{client, "cmdEmergencyManualKill="}}, false},
      {"another window has no such button",
       none,
       {{client, "frmEncoderFault.cmdEmergencyManualKill=;"}},
       false},
      {"index without its )", none, {{client, "cmdEmergencyManualKill(1=;"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.Load();
    OpenNetwork(*rig.st, rig.net);
    c.setup(rig);
    for (const auto& [from, text] : c.datagrams) rig.net.Queue(Sock::Remote, text, from);
    rig.st->game.ProcessComm();
    const auto& sent = rig.net.sent;
    auto first = [&](auto pred) {
      return std::find_if(sent.begin(), sent.end(), pred) - sent.begin();
    };
    const auto stopAt = first([](const FakeTransport::Sent& m) { return m.bytes == "CB7\r"; });
    const auto replyAt = first([](const FakeTransport::Sent& m) { return m.sock == Sock::Remote; });
    if (!c.stops) {
      EXPECT_EQ(stopAt, static_cast<long>(sent.size()));
      continue;
    }
    EXPECT_LT(stopAt, replyAt);
    const auto cmds = rig.Commands();
    for (const char* cmd : {"CB7", "TL*=0", "MO"}) {
      EXPECT_NE(std::find(cmds.begin(), cmds.end(), cmd), cmds.end()) << cmd;
    }
    // Carried out once, also when the datagram is worked off later.
    rig.net.ClearSent();
    rig.Cycles(3);
    const auto later = rig.Commands();
    EXPECT_EQ(std::find(later.begin(), later.end(), "CB7"), later.end());
  }
}

// One sender cannot starve another: each has its share of the queue and
// they take turns, a request at a time. What does not fit is dropped,
// counted and said in the status log, at most once a second.
TEST_F(ReceivePoll, SendersTakeTurnsAndAFullShareDropsAndSaysSoOnceASecond) {
  Station& st = *rig_.st;
  const NetAddr a{0x7F000001u, 41000}, b{0x7F000002u, 42000};
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "a;";
  const int share = Remote::kQueuedPerSender;
  for (int i = 0; i < share + 3; ++i) rig_.net.Queue(Sock::Remote, hundred, a);
  for (int i = 0; i < 5; ++i) rig_.net.Queue(Sock::Remote, "b" + std::to_string(i) + ";", b);
  st.game.ProcessComm();
  const auto replies = RemoteReplies(rig_.net);
  ASSERT_EQ(static_cast<int>(replies.size()), GameInput::kRemoteRequestsPerCycle);
  for (size_t k = 0; k < replies.size(); ++k) {
    // a, b, a, b ... until b has nothing left.
    const bool bTurn = k < 10 && k % 2 == 1;
    EXPECT_EQ(replies[k].to, bTurn ? b : a) << k;
    EXPECT_EQ(replies[k].bytes, bTurn ? "b" + std::to_string(k / 2) + "=;" : "a=;") << k;
  }
  EXPECT_EQ(st.remote.droppedTotal, 3u);
  EXPECT_EQ(rig_.CountLogged("Remote control: 3 datagrams dropped (queue full)."), 1);

  // More within the second are counted, and said once the second is over.
  for (int i = 0; i < 2; ++i) rig_.net.Queue(Sock::Remote, hundred, a);
  st.game.ProcessComm();
  EXPECT_EQ(st.remote.droppedTotal, 5u);
  EXPECT_FALSE(rig_.Logged("Remote control: 2 datagrams dropped (queue full)."));
  rig_.Run(1100);
  EXPECT_EQ(rig_.CountLogged("Remote control: 2 datagrams dropped (queue full)."), 1);
  EXPECT_FALSE(st.remote.RemoteWaiting());  // worked off meanwhile
}

TEST_F(ReceivePoll, ASenderNewToAFullQueueStillGetsATurn) {
  Station& st = *rig_.st;
  const std::string junk(1024, ';');
  // Full shares of long datagrams fill the queue's bytes.
  const int senders =
      static_cast<int>(Remote::kQueuedBytes / junk.size()) / Remote::kQueuedPerSender;
  for (int i = 0; i < senders; ++i) {
    const NetAddr from{0x7F000001u, static_cast<uint16_t>(41000 + i)};
    for (int k = 0; k < Remote::kQueuedPerSender; ++k) rig_.net.Queue(Sock::Remote, junk, from);
  }
  const NetAddr late{0x7F000002u, 42000};
  rig_.net.Queue(Sock::Remote, "lblState;", late);
  st.game.ProcessComm();
  // One of the full shares gave up its newest datagram for it.
  EXPECT_EQ(st.remote.droppedTotal, 1u);
  const auto replies = RemoteReplies(rig_.net);
  const auto it = std::find_if(replies.begin(), replies.end(),
                               [&](const FakeTransport::Sent& r) { return r.to == late; });
  ASSERT_NE(it, replies.end());
  EXPECT_EQ(it->bytes, "lblState=MS_IDLE;");
  EXPECT_LE(it - replies.begin(), senders);  // within the first round
}

TEST_F(ReceivePoll, AGameFloodIsReadUpToTheLimitAndTheRestNextCycle) {
  Station& st = *rig_.st;
  const int limit = GameInput::kGameReadsPerCycle;
  for (int i = 1; i <= limit + 10; ++i) {
    rig_.net.Queue(Sock::Game, Datagram({.pitch = static_cast<float>(i)}));
  }
  st.game.ProcessComm();
  EXPECT_FLOAT_EQ(static_cast<float>(st.game.sample.vehicle.pitch), static_cast<float>(limit));
  st.game.ProcessComm();
  EXPECT_FLOAT_EQ(static_cast<float>(st.game.sample.vehicle.pitch), static_cast<float>(limit + 10));
}

}  // namespace
}  // namespace rv::test
