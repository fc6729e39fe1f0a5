// The shared-memory readers on pages written from the published layouts:
// every format gives the station's conventions back, never a torn copy,
// never the same moment twice, and the neutral seat when nobody drives.
#include "telemetry/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

#include "forward/page_layouts.h"

namespace rv::telemetry {

// Test names and failures name the game, not its bytes.
void PrintTo(PageGame g, std::ostream* os) {
  *os << InfoOf(g).name;
}

namespace {

using forward::test::Motion;
namespace L = forward::test;

// A page the game writes to while it is read: before the reader's n-th
// read, `write(n)` may change the bytes.
class LivePage : public PageView {
 public:
  explicit LivePage(std::vector<uint8_t>& b) : b_(b) {}
  std::size_t Size() const override { return b_.size(); }
  bool Read(std::size_t at, std::span<uint8_t> out) const override {
    if (write) write(reads_);
    ++reads_;
    return BufferPage(b_).Read(at, out);
  }
  std::function<void(int)> write;

 private:
  std::vector<uint8_t>& b_;
  mutable int reads_ = 0;
};

// One game's pages and how its game updates them.
struct Game {
  PageGame game;
  std::vector<std::vector<uint8_t>> pages;
  std::vector<std::unique_ptr<LivePage>> live;
  std::vector<const PageView*> views;
  bool hasClock = true;
  uint32_t scoringVersion = 0;
  // Publishes moment `counter` driven, or with nobody driving.
  std::function<void(Game&, int32_t counter, const Motion&, bool driving)> publish;

  void Open() {
    live.clear();
    views.clear();
    for (auto& p : pages) {
      live.push_back(std::make_unique<LivePage>(p));
      views.push_back(live.back().get());
    }
  }
};

Game MakeGame(PageGame g) {
  Game x{g, {}, {}, {}, true, 0, {}};
  switch (g) {
    case PageGame::IRacing:
      x.pages = {L::iracing::Mapping()};
      x.publish = [](Game& s, int32_t n, const Motion& m, bool driving) {
        L::iracing::Publish(s.pages[0], n, m, driving);
      };
      break;
    case PageGame::Ac:
      x.hasClock = false;
      x.pages = {std::vector<uint8_t>(L::ac::kPhysicsSize),
                 std::vector<uint8_t>(L::ac::kGraphicsSize)};
      x.publish = [](Game& s, int32_t n, const Motion& m, bool driving) {
        L::ac::WritePhysics(s.pages[0], n, m);
        L::ac::WriteGraphics(s.pages[1], n, driving ? L::ac::kLive : L::ac::kPause);
      };
      break;
    case PageGame::R3e:
      x.pages = {std::vector<uint8_t>(L::r3e::kSize)};
      x.publish = [](Game& s, int32_t n, const Motion& m, bool driving) {
        L::r3e::Flags f;
        f.paused = !driving;
        L::r3e::Write(s.pages[0], n, m, f);
      };
      break;
    case PageGame::RFactor2:
      x.pages = {std::vector<uint8_t>(L::rf2::kTelemetrySize),
                 std::vector<uint8_t>(L::rf2::kScoringSize)};
      x.publish = [](Game& s, int32_t n, const Motion& m, bool driving) {
        L::rf2::Scoring sc;
        sc.phase = driving ? 5 : 9;
        // The scoring page has versions of its own.
        L::rf2::WriteScoring(s.pages[1], ++s.scoringVersion, 3, sc);
        L::rf2::WriteTelemetry(s.pages[0], static_cast<uint32_t>(n), 3, m);
      };
      break;
    case PageGame::Lmu:
      x.pages = {std::vector<uint8_t>(L::lmu::kSize)};
      x.publish = [](Game& s, int32_t, const Motion& m, bool driving) {
        L::rf2::Scoring sc;
        sc.phase = driving ? 5 : 9;
        L::lmu::Write(s.pages[0], m, sc);
      };
      break;
  }
  x.Open();
  return x;
}

void ExpectMotion(const VehicleSample& s, const Motion& m, bool clock) {
  constexpr double kTol = 1e-5;
  EXPECT_NEAR(s.lateral, m.lateral, kTol);
  EXPECT_NEAR(s.longitudinal, m.longitudinal, kTol);
  EXPECT_NEAR(s.vertical, m.vertical, kTol);
  EXPECT_NEAR(s.heading, m.heading, kTol);
  EXPECT_NEAR(s.yawRate, m.yawRate, kTol);
  EXPECT_NEAR(s.pitchRate, m.pitchRate, kTol);
  EXPECT_NEAR(s.rollRate, m.rollRate, kTol);
  EXPECT_NEAR(s.velForward, m.velForward, kTol);
  EXPECT_NEAR(s.velRight, m.velRight, kTol);
  EXPECT_NEAR(s.velUp, m.velUp, kTol);
  EXPECT_FALSE(s.paused);
  if (clock) {
    ASSERT_TRUE(s.timestampMs.has_value());
    EXPECT_EQ(*s.timestampMs, static_cast<uint32_t>(m.time * 1000));
  } else {
    EXPECT_FALSE(s.timestampMs.has_value());
  }
}

class EveryGame : public testing::TestWithParam<PageGame> {};

// A left-hand corner under braking: lateral negative, longitudinal
// negative, yaw rate positive, whatever the game's own axes.
TEST_P(EveryGame, ALeftTurnUnderBrakingComesOutInTheStationsConventions) {
  Game g = MakeGame(GetParam());
  auto reader = MakePageReader(g.game);
  const Motion m = L::LeftTurnBraking();
  g.publish(g, 7, m, true);
  const PageFrame f = reader->Poll(g.views);
  ASSERT_EQ(f.state, PageState::Live) << f.why;
  ExpectMotion(f.sample, m, g.hasClock);
  // rFactor's angles come from its orientation matrix.
  EXPECT_NEAR(f.sample.pitch, m.pitch, 1e-6);
  EXPECT_NEAR(f.sample.roll, m.roll, 1e-6);
}

TEST_P(EveryGame, AMomentIsDeliveredOnceAndAPauseGivesTheNeutralSeatAtTheLastHeading) {
  Game g = MakeGame(GetParam());
  auto reader = MakePageReader(g.game);
  Motion m = L::LeftTurnBraking(10.0);
  g.publish(g, 1, m, true);
  ASSERT_EQ(reader->Poll(g.views).state, PageState::Live);
  // Nothing written since: no news, however often it is asked.
  EXPECT_EQ(reader->Poll(g.views).state, PageState::NoNews);
  EXPECT_EQ(reader->Poll(g.views).state, PageState::NoNews);

  Motion later = L::LeftTurnBraking(10.02);
  later.heading = 0.8;
  g.publish(g, 2, later, true);
  PageFrame f = reader->Poll(g.views);
  ASSERT_EQ(f.state, PageState::Live);
  EXPECT_NEAR(f.sample.heading, 0.8, 1e-6);

  // Paused: the game keeps the motion it had in its pages, and its counter
  // stands (iRacing's ticks run on); the seat gets level and still at the
  // heading it had, on every poll.
  const bool ticksRunOn = g.game == PageGame::IRacing;
  g.publish(g, ticksRunOn ? 3 : 2, later, false);
  for (int i = 0; i < 2; ++i) {
    f = reader->Poll(g.views);
    ASSERT_EQ(f.state, PageState::Neutral);
    EXPECT_TRUE(f.sample.paused);
    EXPECT_NEAR(f.sample.heading, 0.8, 1e-6);
    for (double v :
         {f.sample.lateral, f.sample.longitudinal, f.sample.vertical, f.sample.pitch, f.sample.roll,
          f.sample.yawRate, f.sample.pitchRate, f.sample.rollRate, f.sample.velForward})
      EXPECT_EQ(v, 0.0);
  }
  // Driving again: the moment before the pause, still in the pages, is not
  // news; the game's next one is.
  if (!ticksRunOn) {
    g.publish(g, 2, later, true);
    EXPECT_EQ(reader->Poll(g.views).state, PageState::NoNews);
  }
  g.publish(g, 4, L::LeftTurnBraking(10.1), true);
  EXPECT_EQ(reader->Poll(g.views).state, PageState::Live);
}

TEST_P(EveryGame, AGameThatWritesDuringEveryCopyGivesNothing) {
  Game g = MakeGame(GetParam());
  auto reader = MakePageReader(g.game);
  const Motion m = L::LeftTurnBraking();
  g.publish(g, 5, m, true);
  // The game writes between any two reads of the reader, so fast that no
  // copy is ever whole: iRacing's sim has to go round all its buffers for
  // that.
  const int lap = g.game == PageGame::IRacing ? L::iracing::kNumBuf : 1;
  int32_t n = 5;
  Motion wild = m;
  for (auto& p : g.live)
    p->write = [&](int) {
      for (int i = 0; i < lap; ++i) {
        wild.lateral = -wild.lateral;
        g.publish(g, ++n, wild, true);
      }
    };
  const PageFrame f = reader->Poll(g.views);
  EXPECT_EQ(f.state, PageState::Torn);
}

TEST_P(EveryGame, AWriteAnywhereInAPollGivesOneWholeMoment) {
  const Motion m = L::LeftTurnBraking();
  Motion next = m;
  next.lateral = -3;
  next.velForward = 31;
  next.time = m.time + 0.02;
  // The game's next moment lands before the reader's r-th read of its
  // first page: before, during or after the copy.
  for (int r = 0; r < 8; ++r) {
    Game g = MakeGame(GetParam());
    auto reader = MakePageReader(g.game);
    g.publish(g, 5, m, true);
    g.live[0]->write = [&](int n) {
      if (n == r) g.publish(g, 6, next, true);
    };
    const PageFrame f = reader->Poll(g.views);
    ASSERT_EQ(f.state, PageState::Live) << "write before read " << r;
    const bool isNext = std::fabs(f.sample.lateral - next.lateral) < 0.01;
    SCOPED_TRACE("write before read " + std::to_string(r));
    ExpectMotion(f.sample, isNext ? next : m, g.hasClock);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryGame,
                         testing::Values(PageGame::IRacing, PageGame::Ac, PageGame::R3e,
                                         PageGame::RFactor2, PageGame::Lmu),
                         [](const auto& p) { return std::string(InfoOf(p.param).name); });

TEST(IRacingPage, ReadsTheNewestBufferAndNeverTheOneBeingWritten) {
  auto b = L::iracing::Mapping();
  BufferPage page(b);
  const PageView* views[] = {&page};
  auto reader = MakePageReader(PageGame::IRacing);
  const Motion m = L::LeftTurnBraking();
  L::iracing::Publish(b, 4, m);
  L::iracing::Publish(b, 5, m);
  // The sim fills the oldest buffer (tick 3's place) before it gives it a
  // tick: half a line of nonsense that must not come out.
  Motion junk;
  junk.lateral = 99;
  L::iracing::WriteLine(b, 6 % 3, junk);
  PageFrame f = reader->Poll(views);
  ASSERT_EQ(f.state, PageState::Live);
  EXPECT_EQ(f.counter, 5u);
  ExpectMotion(f.sample, m, true);
  // The sim restarted: its ticks begin again lower, and are news.
  const auto fresh = L::iracing::Mapping();
  std::copy(fresh.begin(), fresh.end(), b.begin());
  L::iracing::Publish(b, 1, L::LeftTurnBraking(0.5));
  f = reader->Poll(views);
  ASSERT_EQ(f.state, PageState::Live);
  EXPECT_EQ(f.counter, 1u);
}

TEST(IRacingPage, NotConnectedOrWithoutAMotionVariableIsNoGame) {
  auto b = L::iracing::Mapping();
  BufferPage page(b);
  const PageView* views[] = {&page};
  L::iracing::Publish(b, 1, L::LeftTurnBraking());
  L::PutS32(b, 4, 0);  // status: not connected
  EXPECT_EQ(MakePageReader(PageGame::IRacing)->Poll(views).state, PageState::Absent);
  L::PutS32(b, 4, 1);
  // YawRate renamed away.
  for (int i = 0; i < L::iracing::kNumVars; ++i)
    if (L::iracing::kVars[i].name == "YawRate")
      b[static_cast<std::size_t>(112 + 144 * i + 16)] = 'X';
  const PageFrame f = MakePageReader(PageGame::IRacing)->Poll(views);
  EXPECT_EQ(f.state, PageState::Absent);
  EXPECT_NE(f.why.find("YawRate"), std::string::npos) << f.why;
}

TEST(IRacingPage, AReplayOrACarOffTheTrackIsNeutral) {
  auto b = L::iracing::Mapping();
  BufferPage page(b);
  const PageView* views[] = {&page};
  auto reader = MakePageReader(PageGame::IRacing);
  L::iracing::Publish(b, 1, L::LeftTurnBraking(), true, true);
  EXPECT_EQ(reader->Poll(views).state, PageState::Neutral);
  L::iracing::Publish(b, 2, L::LeftTurnBraking(), false, false);
  EXPECT_EQ(reader->Poll(views).state, PageState::Neutral);
}

// A game that puts the packetId first and the fields after it, with the
// reader's reads falling between the two: the new id must never go out
// with the last moment's fields (that moment would be sent twice).
// Written in the middle of a poll, the fields land between its copies.
TEST(AcPage, AnIdWrittenBeforeItsFieldsNeverCarriesTheLastMoment) {
  const Motion m = L::LeftTurnBraking();
  Motion next = m;
  next.lateral = -3;
  next.velForward = 31;
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE("id written before read " + std::to_string(r));
    Game g = MakeGame(PageGame::Ac);
    auto reader = MakePageReader(g.game);
    g.publish(g, 5, m, true);
    ASSERT_EQ(reader->Poll(g.views).state, PageState::Live);
    g.live[0]->write = [&](int n) {
      if (n == r) L::PutS32(g.pages[0], 0, 6);
      if (n == r + 2) L::ac::WritePhysics(g.pages[0], 6, next);
    };
    for (int poll = 0; poll < 3; ++poll) {
      const PageFrame f = reader->Poll(g.views);
      if (f.state != PageState::Live) continue;
      EXPECT_EQ(f.counter, 6u);
      EXPECT_NEAR(f.sample.velForward, next.velForward, 1e-4);
    }
  }
}

TEST(AcPage, EveryStateButLiveIsNeutral) {
  for (int32_t status : {L::ac::kOff, L::ac::kReplay, L::ac::kPause}) {
    std::vector<uint8_t> phys(L::ac::kPhysicsSize), gfx(L::ac::kGraphicsSize);
    L::ac::WritePhysics(phys, 3, L::LeftTurnBraking());
    L::ac::WriteGraphics(gfx, 3, status);
    BufferPage p(phys), g(gfx);
    const PageView* views[] = {&p, &g};
    EXPECT_EQ(MakePageReader(PageGame::Ac)->Poll(views).state, PageState::Neutral) << status;
  }
}

TEST(R3ePage, ReadsLayoutTwoAndRefusesAnUnknownOne) {
  std::vector<uint8_t> b(L::r3e::kSize);
  BufferPage page(b);
  const PageView* views[] = {&page};
  const Motion m = L::LeftTurnBraking();
  L::r3e::Write(b, 40, m, {}, 2);
  const PageFrame f = MakePageReader(PageGame::R3e)->Poll(views);
  ASSERT_EQ(f.state, PageState::Live) << f.why;
  ExpectMotion(f.sample, m, true);
  for (bool menus : {true, false}) {
    L::r3e::Flags fl;
    fl.menus = menus;
    fl.garage = !menus;
    L::r3e::Write(b, 41, m, fl, 3);
    EXPECT_EQ(MakePageReader(PageGame::R3e)->Poll(views).state, PageState::Neutral);
  }
  L::PutS32(b, 0, 4);
  EXPECT_EQ(MakePageReader(PageGame::R3e)->Poll(views).state, PageState::Absent);
}

TEST(RFactor2Page, AnUpdateInProgressIsNeverRead) {
  std::vector<uint8_t> tel(L::rf2::kTelemetrySize), sc(L::rf2::kScoringSize);
  BufferPage t(tel), s(sc);
  const PageView* views[] = {&t, &s};
  auto reader = MakePageReader(PageGame::RFactor2);
  L::rf2::WriteScoring(sc, 1, 3);
  L::rf2::WriteTelemetry(tel, 10, 3, L::LeftTurnBraking());
  ASSERT_EQ(reader->Poll(views).state, PageState::Live);
  // The plug-in has begun the next update and not finished it.
  L::PutU32(tel, 0, 11);
  EXPECT_EQ(reader->Poll(views).state, PageState::Torn);
  L::PutU32(tel, 4, 11);
  EXPECT_EQ(reader->Poll(views).state, PageState::Live);
}

TEST(RFactor2Page, TheScoringSaysWhoDrives) {
  struct Case {
    const char* what;
    L::rf2::Scoring scoring;
    PageState expected;
  } cases[] = {
      {"at the monitor", {false, 5, 0}, PageState::Neutral},
      {"paused", {true, 9, 0}, PageState::Neutral},
      {"a replay", {true, 5, 3}, PageState::Neutral},
      {"the AI drives", {true, 5, 1}, PageState::Neutral},
      {"the player drives", {true, 5, 0}, PageState::Live},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> tel(L::rf2::kTelemetrySize), sc(L::rf2::kScoringSize);
    BufferPage t(tel), s(sc);
    const PageView* views[] = {&t, &s};
    L::rf2::WriteScoring(sc, 1, 3, c.scoring);
    L::rf2::WriteTelemetry(tel, 10, 3, L::LeftTurnBraking());
    EXPECT_EQ(MakePageReader(PageGame::RFactor2)->Poll(views).state, c.expected) << c.what;
  }
}

TEST(LmuPage, NoPlayerVehicleIsNeutral) {
  std::vector<uint8_t> b(L::lmu::kSize);
  BufferPage page(b);
  const PageView* views[] = {&page};
  L::lmu::Write(b, L::LeftTurnBraking(), {}, false);
  EXPECT_EQ(MakePageReader(PageGame::Lmu)->Poll(views).state, PageState::Neutral);
  // A page shorter than the layout is not this game's.
  std::vector<uint8_t> shorter(L::lmu::kSize - 1);
  BufferPage p2(shorter);
  const PageView* v2[] = {&p2};
  EXPECT_EQ(MakePageReader(PageGame::Lmu)->Poll(v2).state, PageState::Absent);
}

}  // namespace
}  // namespace rv::telemetry
