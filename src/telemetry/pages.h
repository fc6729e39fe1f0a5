// The sims that publish their motion only in Windows shared memory, read
// from a byte view of their mappings. Nothing here knows Windows: the
// forwarder on the game PC hands in views of the mapped pages, the tests
// hand in buffers they wrote themselves.
//
//   auto reader = telemetry::MakePageReader(telemetry::PageGame::R3e);
//   telemetry::PageFrame f = reader->Poll(views);
//   if (f.state == PageState::Live || f.state == PageState::Neutral) send(f.sample);
//
// A game writes its pages while we read them, so a reader never decodes the
// live memory: it copies what it needs and keeps the copy only when the
// game's own update counter says no write went on during the copy. A
// counter that has not moved since the last frame is no news, never the
// same frame sent again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/vehicle_sample.h"

namespace rv::telemetry {

enum class PageGame { IRacing, Ac, R3e, RFactor2, Lmu };

struct PageGameInfo {
  PageGame game;
  std::string_view name;         // the forwarder's --game
  std::string_view displayName;  // what the console says it follows
  // The mappings, in the order the reader takes their views; the first is
  // the one whose presence says the game runs.
  std::array<std::string_view, 3> mappings;
  std::size_t mappingCount;
};

std::span<const PageGameInfo> PageGames();
const PageGameInfo& InfoOf(PageGame g);
const PageGameInfo* FindPageGame(std::string_view name);

// The live memory of one mapping, written by the game while it is read.
class PageView {
 public:
  virtual ~PageView() = default;
  virtual std::size_t Size() const = 0;
  // Copies out.size() bytes from offset `at`; false (and nothing copied)
  // when they are not all inside the mapping.
  virtual bool Read(std::size_t at, std::span<uint8_t> out) const = 0;
};

enum class PageState {
  Live,     // a new moment of a driven car
  Neutral,  // the game is paused, in a menu or a replay: the level seat
  NoNews,   // nothing new since the last frame
  Torn,     // nothing usable: the game wrote during every copy tried, or
            // a value read is not a number
  Absent,   // the pages do not hold a running game of this format
};
std::string_view PageStateName(PageState s);

struct PageFrame {
  PageState state = PageState::Absent;
  // The game's own update counter of this frame (tick, packet id, version).
  uint64_t counter = 0;
  VehicleSample sample;
  // For Absent: why, for the console.
  std::string why;
};

// One reader follows one game: it keeps the last counter, the last heading
// (kept by the neutral seat) and what it looked up in the pages.
class PageReader {
 public:
  virtual ~PageReader() = default;
  // views: one per mapping of the game's PageGameInfo, in that order; a
  // mapping that is not there is nullptr.
  virtual PageFrame Poll(std::span<const PageView* const> views) = 0;
  // Forget the last counter and everything looked up (a new connection).
  virtual void Reset() = 0;
};

std::unique_ptr<PageReader> MakePageReader(PageGame g);

// A plain buffer as a page: the tests' fake games and the unit tests.
class BufferPage : public PageView {
 public:
  explicit BufferPage(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Size() const override { return bytes_.size(); }
  bool Read(std::size_t at, std::span<uint8_t> out) const override;

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace rv::telemetry
