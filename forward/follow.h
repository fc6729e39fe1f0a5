// The forwarder's loop, without Windows: find the running game among the
// shared-memory sims (or the one named), follow it through its reader and
// turn each frame into the station's datagram. The Windows program opens
// the mappings and sends; the tests hand in buffers and read what comes out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/datagram68.h"
#include "telemetry/pages.h"

namespace rv::forward {

// Named mappings of the machine the forwarder runs on.
class Mappings {
 public:
  virtual ~Mappings() = default;
  // The live view of a mapping, or nullptr when no such mapping exists. A
  // view stays valid until CloseAll.
  virtual const telemetry::PageView* Open(std::string_view name) = 0;
  // Lets go of every view: a game that has quit has its mappings removed
  // only when nobody holds them any more.
  virtual void CloseAll() = 0;
};

struct FollowOptions {
  // Only this game; otherwise every one is tried in turn.
  std::optional<telemetry::PageGame> only;
  // How often the mappings are let go of and opened again, so a game that
  // quit is noticed, and how often a missing game is looked for.
  uint32_t recheckMs = 1000;
  // While the game is paused the neutral seat is repeated this often, so the
  // station's game watchdog sees a game that is there.
  uint32_t neutralEveryMs = 100;
  // Signs flipped in every frame (telemetry/inversions.h).
  unsigned invert = 0;
};

struct FollowCounts {
  uint64_t live = 0, neutral = 0, torn = 0, lost = 0;
};

class Follower {
 public:
  Follower(Mappings& mappings, FollowOptions options, std::function<void(const std::string&)> say);

  // One poll at nowMs (the forwarder's own clock, also the time stamp of a
  // game with none): the datagram to send, if there is one.
  std::optional<std::array<uint8_t, telemetry::kDatagram68Size>> Step(uint64_t nowMs);

  // The game followed, or nullptr while searching.
  const telemetry::PageGameInfo* Following() const { return game_; }
  const FollowCounts& Counts() const { return counts_; }

 private:
  bool Attach(const telemetry::PageGameInfo& g, uint64_t nowMs);
  bool OpenViews(const telemetry::PageGameInfo& g);
  void Lose(const std::string& why);

  Mappings& mappings_;
  FollowOptions options_;
  std::function<void(const std::string&)> say_;
  const telemetry::PageGameInfo* game_ = nullptr;
  std::unique_ptr<telemetry::PageReader> reader_;
  std::vector<const telemetry::PageView*> views_;
  uint64_t lastCheckMs_ = 0, lastNeutralMs_ = 0;
  bool checked_ = false, neutral_ = false, driving_ = false;
  std::string lastAbsent_;
  FollowCounts counts_;
};

}  // namespace rv::forward
