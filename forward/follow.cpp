/*
 * Keeps the forwarder on one running sim and turns its frames into datagrams, one poll per Step.
 * While nothing is followed, Step tries each game in PageGames order, or only options.only, at
 * most once per recheckMs, and Attach probes its mappings with a fresh reader. While following,
 * Step reopens the mappings every recheckMs to notice a quit game, then polls and maps the frame's
 * state to a datagram or none. lastAbsent_, neutral_ and driving_ hold what say_ last reported, so
 * each change is said once.
 */
#include "forward/follow.h"

#include "telemetry/inversions.h"

namespace rv::forward {

using telemetry::PageGame;
using telemetry::PageGameInfo;
using telemetry::PageState;

Follower::Follower(Mappings& mappings, FollowOptions options,
                   std::function<void(const std::string&)> say)
    : mappings_(mappings), options_(options), say_(std::move(say)) {}

// CloseAll comes first because views from an earlier open stay valid only until then; a missing
// later mapping stays nullptr in views_.
bool Follower::OpenViews(const PageGameInfo& g) {
  mappings_.CloseAll();
  views_.assign(g.mappingCount, nullptr);
  for (std::size_t i = 0; i < g.mappingCount; ++i) views_[i] = mappings_.Open(g.mappings[i]);
  // The first mapping is the one whose presence says the game runs; the
  // others may come a moment later.
  return views_[0] != nullptr;
}

bool Follower::Attach(const PageGameInfo& g, uint64_t nowMs) {
  if (!OpenViews(g)) return false;
  auto reader = telemetry::MakePageReader(g.game);
  const telemetry::PageFrame f = reader->Poll(views_);
  if (f.state == PageState::Absent) {
    // Said once per reason, not every second.
    const std::string line = std::string(g.displayName) + ": " + f.why;
    if (line != lastAbsent_) say_("found " + line + "; waiting");
    lastAbsent_ = line;
    mappings_.CloseAll();
    return false;
  }
  // The probe's frame is not sent: the next poll reads the game afresh.
  reader->Reset();
  reader_ = std::move(reader);
  game_ = &g;
  lastCheckMs_ = nowMs;
  neutral_ = false;
  driving_ = false;
  lastAbsent_.clear();
  say_("following " + std::string(g.displayName));
  return true;
}

void Follower::Lose(const std::string& why) {
  say_("lost " + std::string(game_->displayName) + ": " + why + "; searching");
  ++counts_.lost;
  game_ = nullptr;
  reader_.reset();
  views_.clear();
  mappings_.CloseAll();
}

std::optional<std::array<uint8_t, telemetry::kDatagram68Size>> Follower::Step(uint64_t nowMs) {
  // The first call is always due; after that a check falls due once recheckMs has passed since the
  // last, e.g. at 0, then at 1000 or later.
  const bool due = !checked_ || nowMs - lastCheckMs_ >= options_.recheckMs;
  if (!game_) {
    if (!due) return std::nullopt;
    checked_ = true;
    lastCheckMs_ = nowMs;
    for (const PageGameInfo& g : telemetry::PageGames()) {
      if (options_.only && g.game != *options_.only) continue;
      if (Attach(g, nowMs)) break;
    }
    if (!game_) return std::nullopt;
  } else if (due) {
    lastCheckMs_ = nowMs;
    // Held views would keep a quit game's pages alive and frozen.
    if (!OpenViews(*game_)) {
      Lose("its mapping is gone");
      return std::nullopt;
    }
  }

  telemetry::PageFrame f = reader_->Poll(views_);
  telemetry::ApplyInversions(f.sample, options_.invert);
  switch (f.state) {
    case PageState::Live:
      ++counts_.live;
      if (neutral_ || !driving_) say_(std::string(game_->displayName) + ": driving");
      neutral_ = false;
      driving_ = true;
      return telemetry::Encode68(f.sample, telemetry::kGameIdVehicleFrame,
                                 static_cast<uint32_t>(nowMs));
    case PageState::Neutral:
      // The first neutral frame goes at once, then at most one per neutralEveryMs: with 100, a
      // poll 60 ms after the last one sent gives nothing; counts_.neutral counts only frames sent.
      if (neutral_ && nowMs - lastNeutralMs_ < options_.neutralEveryMs) return std::nullopt;
      if (!neutral_) say_(std::string(game_->displayName) + ": paused, in a menu or a replay");
      neutral_ = true;
      lastNeutralMs_ = nowMs;
      ++counts_.neutral;
      return telemetry::Encode68(f.sample, telemetry::kGameIdVehicleFrame,
                                 static_cast<uint32_t>(nowMs));
    case PageState::Torn:
      ++counts_.torn;
      return std::nullopt;
    case PageState::NoNews:
      return std::nullopt;
    case PageState::Absent:
      Lose(f.why);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace rv::forward
