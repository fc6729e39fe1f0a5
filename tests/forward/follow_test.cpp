// The forwarder's loop on fake mappings: it finds the game, sends each new
// moment once as the station's datagram, the neutral seat through a pause,
// and lets go of a game that has quit. And its command line.
#include "forward/follow.h"

#include <gtest/gtest.h>

#include <map>

#include "forward/args.h"
#include "forward/page_layouts.h"
#include "telemetry/inversions.h"

namespace rv::forward {
namespace {

namespace L = test;
using telemetry::PageGame;

// Stands in for the system's named mappings: each page is a byte vector keyed by its mapping name,
// Open returns nullptr for a name not in pages, so the follower finds no game there, and otherwise
// keeps a new BufferPage over that page in views, counting every open.
class FakeMappings : public Mappings {
 public:
  const telemetry::PageView* Open(std::string_view name) override {
    auto it = pages.find(std::string(name));
    if (it == pages.end()) return nullptr;
    views.push_back(std::make_unique<telemetry::BufferPage>(it->second));
    ++opens;
    return views.back().get();
  }
  // Dropping every view is what lets a quit game go entirely; the quit test expects views to be
  // empty once the game is lost.
  void CloseAll() override { views.clear(); }
  // The game quits: its mapping can no longer be opened, while a view
  // still held shows what it last wrote (as Windows keeps it).
  void Quit(const std::string& name) {
    // The name must already be a key in pages, since the found entry is used without a check.
    auto it = pages.find(name);
    // Moved, the bytes stay where the views see them.
    quit.push_back(std::make_unique<std::vector<uint8_t>>(std::move(it->second)));
    pages.erase(it);
  }
  std::map<std::string, std::vector<uint8_t>> pages;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> quit;
  std::vector<std::unique_ptr<telemetry::BufferPage>> views;
  int opens = 0;
};

// Decodes one datagram, checks that it carries the vehicle-frame game id, and hands back its
// timestamp in milliseconds when asked.
telemetry::VehicleSample Read(const std::array<uint8_t, telemetry::kDatagram68Size>& d,
                              uint32_t* stamp = nullptr) {
  const auto g = telemetry::DecodeDatagram68(d);
  EXPECT_EQ(g.gameId, telemetry::kGameIdVehicleFrame);
  if (stamp) *stamp = g.timestampMs;
  return telemetry::FromDatagram68(g);
}

// maps is declared before follower, so it is built first and is already there when the follower is
// constructed over it; every line the follower says lands in said.
struct Loop {
  FakeMappings maps;
  std::vector<std::string> said;
  Follower follower;
  explicit Loop(FollowOptions o = {})
      : follower(maps, o, [this](const std::string& s) { said.push_back(s); }) {}
  bool Said(std::string_view text) const {
    for (const auto& s : said)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST(Follow, FindsTheRunningGameAndSendsEachMomentOnce) {
  Loop loop;
  // Step takes the forwarder's clock in milliseconds and returns a datagram only when there is
  // something to send.
  EXPECT_FALSE(loop.follower.Step(0));
  EXPECT_EQ(loop.follower.Following(), nullptr);

  // RaceRoom starts.
  auto& page = loop.maps.pages["$R3E"];
  page.resize(L::r3e::kSize);
  L::r3e::Write(page, 100, L::LeftTurnBraking(12.5));
  // Not looked for again before a second has gone by.
  EXPECT_FALSE(loop.follower.Step(500));
  auto d = loop.follower.Step(1000);
  ASSERT_TRUE(d);
  ASSERT_NE(loop.follower.Following(), nullptr);
  EXPECT_EQ(loop.follower.Following()->game, PageGame::R3e);
  EXPECT_TRUE(loop.Said("following RaceRoom")) << loop.said.front();
  uint32_t stamp = 0;
  const auto s = Read(*d, &stamp);
  EXPECT_LT(s.lateral, -7.9);
  EXPECT_LT(s.longitudinal, -5.9);
  EXPECT_GT(s.yawRate, 0.59);
  // 12.5 s of game time gives 12500 ms.
  EXPECT_EQ(stamp, 12500u) << "the game's own clock";
  // No new tick: nothing, however often it polls.
  for (uint64_t t = 1008; t < 1100; t += 8) EXPECT_FALSE(loop.follower.Step(t));
  L::r3e::Write(page, 101, L::LeftTurnBraking(12.51));
  EXPECT_TRUE(loop.follower.Step(1100));
  // Two live moments: tick 100 and tick 101.
  EXPECT_EQ(loop.follower.Counts().live, 2u);
}

TEST(Follow, APauseGivesTheNeutralSeatAtOnceAndThenTenTimesASecond) {
  Loop loop;
  auto& phys = loop.maps.pages["Local\\acpmf_physics"];
  auto& gfx = loop.maps.pages["Local\\acpmf_graphics"];
  phys.resize(L::ac::kPhysicsSize);
  gfx.resize(L::ac::kGraphicsSize);
  L::ac::WritePhysics(phys, 1, L::LeftTurnBraking());
  L::ac::WriteGraphics(gfx, 1, L::ac::kLive);
  auto d = loop.follower.Step(0);
  ASSERT_TRUE(d);
  uint32_t stamp = 1;
  const double heading = Read(*d, &stamp).heading;
  // The physics page writes no game time, so the stamp is the step's own time, 0.
  EXPECT_EQ(stamp, 0u) << "a game without a clock gets the forwarder's";

  L::ac::WriteGraphics(gfx, 1, L::ac::kPause);
  int sent = 0;
  // Of 100 steps, 10 ms apart, one sends at once when the pause is first seen, at 10, and then one
  // every 100 ms (110, 210 … 910): ten in all.
  for (uint64_t t = 10; t <= 1000; t += 10) {
    if (auto n = loop.follower.Step(t)) {
      ++sent;
      const auto s = Read(*n, &stamp);
      EXPECT_EQ(stamp, t);
      EXPECT_NEAR(s.heading, heading, 1e-6);
      EXPECT_EQ(s.lateral, 0.0);
      EXPECT_EQ(s.yawRate, 0.0);
    }
  }
  EXPECT_EQ(sent, 10);
  EXPECT_TRUE(loop.Said("paused"));
}

TEST(Follow, AGameThatQuitsIsLetGoOfAndTheNextOneFound) {
  FollowOptions o;
  Loop loop(o);
  auto& page = loop.maps.pages["LMU_Data"];
  page.resize(L::lmu::kSize);
  L::lmu::Write(page, L::LeftTurnBraking(3.0));
  ASSERT_TRUE(loop.follower.Step(0));
  // The game quits: its mapping goes once nobody holds it.
  loop.maps.Quit("LMU_Data");
  // Every step through 990 still holds the old view; the mapping's absence is found only at the
  // look at 1000.
  for (uint64_t t = 10; t < 1000; t += 10) loop.follower.Step(t);
  EXPECT_NE(loop.follower.Following(), nullptr) << "noticed only at the next look";
  EXPECT_FALSE(loop.follower.Step(1000));
  EXPECT_EQ(loop.follower.Following(), nullptr);
  EXPECT_TRUE(loop.Said("lost Le Mans Ultimate"));
  EXPECT_TRUE(loop.maps.views.empty()) << "nothing of it is held";

  auto& ir = loop.maps.pages["Local\\IRSDKMemMapFileName"];
  // Mapping() gives the header and variable headers; Publish with tick 9 fills buffer 9 % 3 = 0.
  ir = L::iracing::Mapping();
  L::iracing::Publish(ir, 9, L::LeftTurnBraking());
  EXPECT_TRUE(loop.follower.Step(2000));
  EXPECT_EQ(loop.follower.Following()->game, PageGame::IRacing);
}

TEST(Follow, TheSignsAskedForAreFlipped) {
  FollowOptions o;
  // yaw flips both the yaw rate and the heading: 0.6 becomes -0.6 and 0.75 becomes -0.75, while
  // lateral -8 becomes 8.
  o.invert = *telemetry::ParseInversions("yaw,lateral");
  Loop loop(o);
  auto& page = loop.maps.pages["$R3E"];
  page.resize(L::r3e::kSize);
  L::r3e::Write(page, 100, L::LeftTurnBraking());
  auto d = loop.follower.Step(0);
  ASSERT_TRUE(d);
  const auto s = Read(*d);
  EXPECT_NEAR(s.lateral, 8.0, 1e-4);
  EXPECT_NEAR(s.yawRate, -0.6, 1e-4);
  EXPECT_NEAR(s.heading, -0.75, 1e-4);
  EXPECT_NEAR(s.longitudinal, -6.0, 1e-4) << "the rest as the game has it";
}

TEST(Follow, OnlyTheGameAskedForIsFollowed) {
  FollowOptions o;
  o.only = PageGame::RFactor2;
  Loop loop(o);
  auto& page = loop.maps.pages["$R3E"];
  page.resize(L::r3e::kSize);
  L::r3e::Write(page, 100, L::LeftTurnBraking());
  // A RaceRoom page is present, but rFactor 2 is the only game asked for, so it is never opened.
  EXPECT_FALSE(loop.follower.Step(0));
  EXPECT_EQ(loop.follower.Following(), nullptr);
}

TEST(Follow, AMappingWithoutAGameInItIsWaitedOnAndSaidOnce) {
  Loop loop;
  loop.maps.pages["$R3E"].resize(L::r3e::kSize);  // all zero: no layout yet
  // Fifty steps over five seconds never send anything, and RaceRoom is named in only one line.
  for (uint64_t t = 0; t < 5000; t += 100) EXPECT_FALSE(loop.follower.Step(t));
  int lines = 0;
  for (const auto& s : loop.said) lines += s.find("RaceRoom") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST(ForwardArgs, TheCommandLine) {
  std::string error;
  auto a = ParseArgs({"--to", "station.local:4123", "--rate", "60", "--game", "acc", "--once",
                      "--invert", "yaw,pitch"},
                     error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->host, "station.local");
  EXPECT_EQ(a->port, 4123);
  EXPECT_EQ(a->rateHz, 60);
  EXPECT_EQ(a->game, PageGame::Ac);
  EXPECT_TRUE(a->once);
  // The order of the names does not matter: yaw,pitch parses equal to pitch,yaw.
  EXPECT_EQ(a->invert, *telemetry::ParseInversions("pitch,yaw"));
  ASSERT_TRUE(ParseArgs({"--help"}, error));

  // Refused lines: no --to at all, a --to with no value or no port, a port outside 1 to 65535, an
  // empty host, a rate that is zero, not a number or nan, an unknown game, an unknown flag, or an
  // unknown axis to invert.
  const std::vector<std::vector<std::string_view>> bad = {
      {},
      {"--to"},
      {"--to", "host"},
      {"--to", "host:0"},
      {"--to", "host:65536"},
      {"--to", ":4000"},
      {"--to", "h:1", "--rate", "0"},
      {"--to", "h:1", "--rate", "fast"},
      {"--to", "h:1", "--rate", "nan"},
      {"--to", "h:1", "--game", "forza"},
      {"--to", "h:1", "--bogus"},
      {"--to", "h:1", "--invert", "sideways"},
  };
  for (const auto& b : bad) {
    error.clear();
    // A failure is labelled by the line's last argument.
    EXPECT_FALSE(ParseArgs(b, error)) << (b.empty() ? "(nothing)" : b.back());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace rv::forward
