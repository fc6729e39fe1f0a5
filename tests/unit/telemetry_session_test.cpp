// Talking to the games that send only when asked, in virtual time: what
// goes out, in which order and when, for Assetto Corsa's handshake and
// subscription and Gran Turismo's heartbeat.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "telemetry/session.h"
#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

// Assetto Corsa's request: identifier 1, version 1, the operation, each a
// little-endian i32.
std::string AcOp(uint32_t op) {
  std::string d = {1, 0, 0, 0, 1, 0, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) d += static_cast<char>(op >> (8 * i));
  return d;
}
const std::string kHandshake = AcOp(0), kSubscribe = AcOp(1), kDismiss = AcOp(3);
using Sent = std::vector<std::string>;

void Reply(Session& s, double nowMs) {
  s.OnDatagram(nowMs, AcHandshakeReply());
}
void Update(Session& s, double nowMs) {
  s.OnDatagram(nowMs, AcPacket(AcMoment{}));
}

TEST(TelemetrySession, FormatsThatNeedNoTalkingSendNothing) {
  for (Format f : {Format::Forza, Format::F1, Format::BeamNG, Format::XPlane, Format::Lfs,
                   Format::Codemasters, Format::Wrc, Format::PCars2}) {
    Session s(f);
    EXPECT_FALSE(s.TalksFirst()) << s.Info().name;
    EXPECT_EQ(s.GamePort(), 0) << s.Info().name;
    EXPECT_EQ(s.NextMs(), std::numeric_limits<double>::infinity()) << s.Info().name;
    for (double t = 0; t < 5000; t += 250) {
      EXPECT_TRUE(s.Outgoing(t).empty()) << s.Info().name << " at " << t;
      s.OnDatagram(t + 1, std::vector<uint8_t>(408, 0));
    }
    EXPECT_TRUE(s.Closing().empty()) << s.Info().name;
  }
}

TEST(TelemetrySession, AssettoCorsaHandshakesThenSubscribesAndDismissesOnClosing) {
  Session s(Format::Ac);
  EXPECT_TRUE(s.TalksFirst());
  EXPECT_EQ(s.GamePort(), 9996);
  // Nothing said yet: closing has nothing to undo.
  EXPECT_TRUE(s.Closing().empty());

  // An update from before any handshake (a subscription of an earlier
  // run) changes nothing: the talk starts with the handshake.
  Update(s, -10);
  EXPECT_EQ(s.Outgoing(0), Sent{kHandshake});
  // Something that is neither reply nor update does not count as either:
  // the session waits for the reply.
  EXPECT_TRUE(s.Outgoing(10).empty());
  s.OnDatagram(20, std::vector<uint8_t>(12, 0));
  EXPECT_TRUE(s.Outgoing(30).empty());
  Reply(s, 40);
  EXPECT_EQ(s.Outgoing(41), Sent{kSubscribe});
  EXPECT_TRUE(s.Outgoing(42).empty());
  // Updates every 3 ms for ten seconds: nothing more to say.
  for (double t = 50; t < 10050; t += 3) {
    Update(s, t);
    ASSERT_TRUE(s.Outgoing(t + 1).empty()) << t;
  }
  // A late reply changes nothing while updates come.
  Reply(s, 10050);
  EXPECT_TRUE(s.Outgoing(10051).empty());
  EXPECT_EQ(s.Closing(), Sent{kDismiss});
  // Closed: closing again says nothing, and starting again begins with the
  // handshake.
  EXPECT_TRUE(s.Closing().empty());
  EXPECT_EQ(s.Outgoing(20000), Sent{kHandshake});
  // Dismissed also while still waiting for a reply: the game may have
  // subscribed us before the reply was lost.
  EXPECT_EQ(s.Closing(), Sent{kDismiss});
}

// What one session sends over a stretch of virtual time, polled every
// millisecond, with the game's datagrams at the given moments.
struct Event {
  double atMs;
  bool reply;  // else an update
};
std::vector<std::pair<double, std::string>> Drive(Session& s, double untilMs,
                                                  const std::vector<Event>& game) {
  std::vector<std::pair<double, std::string>> out;
  std::size_t next = 0;
  for (double t = 0; t <= untilMs; t += 1) {
    for (; next < game.size() && game[next].atMs <= t; ++next)
      game[next].reply ? Reply(s, t) : Update(s, t);
    for (auto& d : s.Outgoing(t)) out.emplace_back(t, d);
  }
  return out;
}

TEST(TelemetrySession, AssettoCorsaAsksAgainWhenTheGameFallsSilent) {
  struct Case {
    const char* what;
    std::vector<Event> game;
    double untilMs;
    std::vector<std::pair<double, std::string>> sent;
  } cases[] = {
      // No game there: the handshake again every second, nothing else.
      {"no answer",
       {},
       3500,
       {{0, kHandshake}, {1000, kHandshake}, {2000, kHandshake}, {3000, kHandshake}}},
      // Subscribed at 100, updates to 1000, then silence: 1999 ms of it is
      // patience, 2000 asks again; the game answers and sends again.
      {"updates stop",
       {{50, true}, {200, false}, {600, false}, {1000, false}, {3050, true}, {3100, false}},
       6000,
       {{0, kHandshake},
        {50, kSubscribe},
        {3000, kHandshake},
        {3050, kSubscribe},
        {5100, kHandshake}}},
      // Subscribed, but not one update: the subscription counts as the
      // last sign of life.
      {"subscribed, never an update",
       {{10, true}},
       2500,
       {{0, kHandshake}, {10, kSubscribe}, {2010, kHandshake}}},
      // Asked again after a silence, but updates come back before any
      // reply: the subscription stands, nothing more to send.
      {"updates return without a reply",
       {{10, true}, {100, false}, {2200, false}, {2300, false}, {4000, false}},
       4500,
       {{0, kHandshake}, {10, kSubscribe}, {2100, kHandshake}}},
  };
  for (const auto& c : cases) {
    Session s(Format::Ac);
    EXPECT_EQ(Drive(s, c.untilMs, c.game), c.sent) << c.what;
  }
}

TEST(TelemetrySession, NextMsIsWhenOutgoingNextHasSomethingToSend) {
  // A receiver that polls only at NextMs() and when a datagram comes sends
  // the same at the same moments as one that polls every millisecond.
  const std::vector<Event> game = {
      {35, true}, {300, false}, {900, false}, {3500, true}, {3600, false}};
  for (Format f : {Format::Ac, Format::Gt7}) {
    Session everyMs(f);
    const auto want = Drive(everyMs, 8000, game);
    ASSERT_FALSE(want.empty());

    Session lazy(f);
    std::vector<std::pair<double, std::string>> got;
    std::size_t next = 0;
    double t = 0;
    while (t <= 8000) {
      for (auto& d : lazy.Outgoing(t)) got.emplace_back(t, d);
      const double due = lazy.NextMs();
      ASSERT_GT(due, t) << lazy.Info().name << " at " << t << ": due and not sent";
      if (next < game.size() && game[next].atMs <= due) {
        t = game[next].atMs;
        game[next].reply ? Reply(lazy, t) : Update(lazy, t);
        ++next;
      } else {
        t = std::ceil(due);
      }
    }
    EXPECT_EQ(got, want) << lazy.Info().name;
  }
}

TEST(TelemetrySession, GranTurismoHearsAHeartbeatWellWithinItsTimeOut) {
  Session s(Format::Gt7);
  EXPECT_TRUE(s.TalksFirst());
  EXPECT_EQ(s.GamePort(), 33739);
  // A minute, polled every 7 ms, with packets for the first half only:
  // the heartbeat goes on regardless, at once first, never more than a
  // second apart (the shortest re-send the published clients rely on is
  // 1.5 s) and not as a flood either.
  std::vector<double> beats;
  for (double t = 0; t <= 60000; t += 7) {
    if (t < 30000) s.OnDatagram(t, Gt7Packet(Gt7Moment{}));
    for (const auto& d : s.Outgoing(t)) {
      EXPECT_EQ(d, "A") << t;
      beats.push_back(t);
    }
  }
  ASSERT_FALSE(beats.empty());
  EXPECT_EQ(beats.front(), 0);
  EXPECT_GE(beats.back(), 59000);
  for (std::size_t i = 1; i < beats.size(); ++i) {
    EXPECT_LE(beats[i] - beats[i - 1], 1000) << "after " << beats[i - 1];
    EXPECT_GE(beats[i] - beats[i - 1], 250) << "after " << beats[i - 1];
  }
  // The console has nothing to unsubscribe from.
  EXPECT_TRUE(s.Closing().empty());
  // Started again: a heartbeat at once.
  EXPECT_EQ(s.Outgoing(60001), Sent{"A"});
}

}  // namespace
}  // namespace rv::telemetry::test
