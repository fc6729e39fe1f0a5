// rFactor 2 (and Le Mans Ultimate) through the rF2 Shared Memory Map
// plug-in, and Le Mans Ultimate's own "LMU_Data" page. Both carry the
// game's vehicle telemetry (TelemInfoV01, decoded in pages.cpp) for every
// car and the scoring that says which car is the player's and whether the
// game runs in real time, is paused or replays.
//
// The plug-in's pages start with a version written before and after each
// update: equal and unchanged across the copy, the copy is whole. Le Mans
// Ultimate's page has no such counter: the player's vehicle is copied
// twice and kept when both copies agree, and its elapsed time is the
// counter.
#include <bit>
#include <cstring>

#include "telemetry/page_family.h"

namespace rv::telemetry {
namespace {

// The scoring block (ScoringInfoV01), from its start, and the size of each
// vehicle's scoring (VehicleScoringInfoV01) that follows it.
constexpr std::size_t kNumVehicles = 104, kGamePhase = 108, kInRealtime = 115;
constexpr std::size_t kVehicleScoringSize = 584;
constexpr std::size_t kIsPlayer = 196, kControl = 197;
constexpr uint8_t kPhasePaused = 9;
constexpr int8_t kControlLocalPlayer = 0;

// What the scoring says about the player.
struct Scoring {
  bool inRealtime = false, paused = false, found = false;
  int32_t playerId = -1;
  int8_t control = -1;
  bool Driving() const { return found && inRealtime && !paused && control == kControlLocalPlayer; }
};

// The scoring block at `at`, its vehicles' at `vehiclesAt`.
Scoring ReadScoring(std::span<const uint8_t> b, std::size_t at, std::size_t vehiclesAt,
                    int maxVehicles) {
  Scoring s;
  const int32_t n = PageS32(b, at + kNumVehicles);
  s.paused = b[at + kGamePhase] == kPhasePaused;
  s.inRealtime = b[at + kInRealtime] != 0;
  for (int32_t i = 0; i < std::min(n, maxVehicles); ++i) {
    const std::size_t v = vehiclesAt + kVehicleScoringSize * static_cast<std::size_t>(i);
    if (v + kVehicleScoringSize > b.size()) break;
    if (b[v + kIsPlayer] == 0) continue;
    s.found = true;
    s.playerId = PageS32(b, v);
    s.control = static_cast<int8_t>(b[v + kControl]);
    break;
  }
  return s;
}

// The plug-in's mappings: after the two versions and a size hint, the
// telemetry's vehicle count and vehicles, the scoring block and its
// vehicles.
constexpr std::size_t kVehiclesAt = 16, kScoringAt = 12, kVehicleScoringAt = 560;
constexpr int kPluginSlots = 128;

class RFactor2 : public PageReaderBase {
 public:
  PageFrame Poll(std::span<const PageView* const> views) override {
    if (views.size() < 2 || !views[0] || !views[1]) return Absent("no rF2 plug-in mapping");
    const PageView &telemetry = *views[0], &scoring = *views[1];
    UpdateScoring(scoring);
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
      const auto head = Copy(telemetry, 0, kVehiclesAt);
      if (!head) return Absent("the rF2 telemetry page is too short");
      const uint32_t begin = PageU32(*head, 0), end = PageU32(*head, 4);
      if (begin != end) continue;
      const int32_t n = std::min(PageS32(*head, 12), kPluginSlots);
      std::optional<std::vector<uint8_t>> vehicle;
      for (int32_t i = 0; i < n && !vehicle; ++i) {
        const std::size_t at = kVehiclesAt + kTelemInfoSize * static_cast<std::size_t>(i);
        const auto id = LiveU32(telemetry, at);
        if (!id) break;
        if (static_cast<int32_t>(*id) == scoring_.playerId)
          vehicle = Copy(telemetry, at, kTelemInfoUsed);
      }
      const auto b2 = LiveU32(telemetry, 0), e2 = LiveU32(telemetry, 4);
      if (!b2 || !e2 || *b2 != begin || *e2 != begin) continue;
      if (!scoring_.Driving() || !vehicle) return Neutral(begin, stamp_);
      if (Seen(begin)) return NoNews();
      auto s = DecodeTelemInfo(*vehicle);
      if (!s) return Torn();
      stamp_ = s->timestampMs;
      return Moment(begin, *s);
    }
    return Torn();
  }

 private:
  // Scoring comes five times a second; a copy caught in an update keeps
  // the last whole one.
  void UpdateScoring(const PageView& v) {
    const auto begin = LiveU32(v, 0), end = LiveU32(v, 4);
    if (!begin || !end || *begin != *end || (haveScoring_ && *begin == scoringVersion_)) return;
    const std::size_t size =
        std::min(v.Size(), kVehicleScoringAt + kVehicleScoringSize * kPluginSlots);
    auto b = Copy(v, 0, size);
    const auto b2 = LiveU32(v, 0), e2 = LiveU32(v, 4);
    if (!b || size < kVehicleScoringAt || !b2 || !e2 || *b2 != *begin || *e2 != *begin) return;
    scoring_ = ReadScoring(*b, kScoringAt, kVehicleScoringAt, kPluginSlots);
    scoringVersion_ = *begin;
    haveScoring_ = true;
  }

  void Forget() override { haveScoring_ = false, scoring_ = {}; }

  Scoring scoring_;
  bool haveScoring_ = false;
  uint32_t scoringVersion_ = 0;
  std::optional<uint32_t> stamp_;
};

// Le Mans Ultimate's own page: its scoring block is followed by 12 bytes
// before the vehicles' scoring.
constexpr std::size_t kLmuScoring = 1632, kLmuVehicleScoring = 560;
constexpr std::size_t kLmuTelemetry = 128464, kLmuVehicles = 128468;
constexpr int kLmuSlots = 104;
constexpr std::size_t kLmuSize = kLmuVehicles + kTelemInfoSize * kLmuSlots;

class Lmu : public PageReaderBase {
 public:
  PageFrame Poll(std::span<const PageView* const> views) override {
    if (views.empty() || !views[0]) return Absent("no LMU_Data mapping");
    const PageView& v = *views[0];
    if (v.Size() < kLmuSize) return Absent("the LMU_Data page is too short");
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
      auto scoring = Copy(v, kLmuScoring, kLmuVehicleScoring + kVehicleScoringSize * kLmuSlots);
      auto head = Copy(v, kLmuTelemetry, 4);
      if (!scoring || !head) return Absent("the LMU_Data page is too short");
      const Scoring sc = ReadScoring(*scoring, 0, kLmuVehicleScoring, kLmuSlots);
      const uint8_t index = (*head)[1];
      const bool hasVehicle = (*head)[2] != 0;
      if (!hasVehicle || index >= kLmuSlots || !sc.Driving()) return Neutral(last_, stamp_);
      const std::size_t at = kLmuVehicles + kTelemInfoSize * index;
      auto one = Copy(v, at, kTelemInfoUsed), two = Copy(v, at, kTelemInfoUsed);
      auto headAfter = Copy(v, kLmuTelemetry, 4);
      if (!one || !two || !headAfter || *one != *two || *headAfter != *head) continue;
      const uint64_t counter = std::bit_cast<uint64_t>(PacketReader(*one).F64(12));
      if (Seen(counter)) return NoNews();
      auto s = DecodeTelemInfo(*one);
      if (!s) return Torn();
      last_ = counter;
      stamp_ = s->timestampMs;
      return Moment(counter, *s);
    }
    return Torn();
  }

 private:
  uint64_t last_ = 0;
  std::optional<uint32_t> stamp_;
};

}  // namespace

std::unique_ptr<PageReader> MakeRFactor2Reader() {
  return std::make_unique<RFactor2>();
}

std::unique_ptr<PageReader> MakeLmuReader() {
  return std::make_unique<Lmu>();
}

}  // namespace rv::telemetry
