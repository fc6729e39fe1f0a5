#include "telemetry/pages.h"

#include <algorithm>
#include <cstring>

#include "telemetry/page_family.h"

namespace rv::telemetry {
namespace {

constexpr PageGameInfo kPageGames[] = {
    {PageGame::IRacing, "iracing", "iRacing", {"Local\\IRSDKMemMapFileName"}, 1},
    // Both Kunos games share the names and the layout of everything read.
    {PageGame::Ac,
     "ac",
     "Assetto Corsa / Assetto Corsa Competizione",
     {"Local\\acpmf_physics", "Local\\acpmf_graphics", "Local\\acpmf_static"},
     2},
    {PageGame::R3e, "r3e", "RaceRoom Racing Experience", {"$R3E"}, 1},
    {PageGame::RFactor2,
     "rf2",
     "rFactor 2 / Le Mans Ultimate (rF2 Shared Memory Map plug-in)",
     {"$rFactor2SMMP_Telemetry$", "$rFactor2SMMP_Scoring$"},
     2},
    {PageGame::Lmu, "lmu", "Le Mans Ultimate", {"LMU_Data"}, 1},
};

}  // namespace

std::span<const PageGameInfo> PageGames() {
  return kPageGames;
}

const PageGameInfo& InfoOf(PageGame g) {
  for (const auto& i : kPageGames)
    if (i.game == g) return i;
  return kPageGames[0];
}

const PageGameInfo* FindPageGame(std::string_view name) {
  if (name == "acc") name = "ac";
  for (const auto& i : kPageGames)
    if (i.name == name) return &i;
  return nullptr;
}

std::string_view PageStateName(PageState s) {
  switch (s) {
    case PageState::Live:
      return "live";
    case PageState::Neutral:
      return "neutral";
    case PageState::NoNews:
      return "no news";
    case PageState::Torn:
      return "torn";
    case PageState::Absent:
      return "absent";
  }
  return "?";
}

bool BufferPage::Read(std::size_t at, std::span<uint8_t> out) const {
  if (at > bytes_.size() || out.size() > bytes_.size() - at) return false;
  std::memcpy(out.data(), bytes_.data() + at, out.size());
  return true;
}

std::unique_ptr<PageReader> MakePageReader(PageGame g) {
  switch (g) {
    case PageGame::IRacing:
      return MakeIRacingReader();
    case PageGame::Ac:
      return MakeAcReader();
    case PageGame::R3e:
      return MakeR3eReader();
    case PageGame::RFactor2:
      return MakeRFactor2Reader();
    case PageGame::Lmu:
      return MakeLmuReader();
  }
  return nullptr;
}

std::optional<uint32_t> LiveU32(const PageView& v, std::size_t at) {
  std::array<uint8_t, 4> b{};
  if (!v.Read(at, b)) return std::nullopt;
  return PageU32(b, 0);
}

std::optional<std::vector<uint8_t>> Copy(const PageView& v, std::size_t at, std::size_t n) {
  std::vector<uint8_t> b(n);
  if (!v.Read(at, b)) return std::nullopt;
  return b;
}

void PageReaderBase::Reset() {
  haveLast_ = false;
  last_ = 0;
  Forget();
}

PageFrame PageReaderBase::Neutral(uint64_t counter, std::optional<uint32_t> timestampMs) {
  PageFrame f;
  f.state = PageState::Neutral;
  f.counter = counter;
  f.sample = EmitPaused(heading_, timestampMs).sample;
  // The last moment stays the last: a drive that resumes waits for the
  // game's next one rather than getting the one before the pause again.
  return f;
}

PageFrame PageReaderBase::Moment(uint64_t counter, const VehicleSample& s) {
  if (!Finite(s)) return Torn();
  PageFrame f;
  f.state = PageState::Live;
  f.counter = counter;
  f.sample = s;
  haveLast_ = true;
  last_ = counter;
  heading_ = s.heading;
  return f;
}

PageFrame PageReaderBase::Absent(std::string why) {
  PageFrame f;
  f.state = PageState::Absent;
  f.why = std::move(why);
  return f;
}

PageFrame PageReaderBase::Torn() {
  PageFrame f;
  f.state = PageState::Torn;
  return f;
}

PageFrame PageReaderBase::NoNews() {
  PageFrame f;
  f.state = PageState::NoNews;
  return f;
}

void SetFromLeftHandedZBack(VehicleSample& s, const Vec3& acc, const Vec3& vel, const Vec3& rate) {
  s.longitudinal = -acc.z;
  s.lateral = -acc.x;
  s.vertical = acc.y;
  s.velForward = -vel.z;
  s.velRight = -vel.x;
  s.velUp = vel.y;
  s.pitchRate = rate.x;
  s.yawRate = -rate.y;
  s.rollRate = rate.z;
}

// rFactor 2's local frame: +x left, +y up (roof), +z backwards, a
// left-handed frame; +x pitches the nose up, +y yaws right, +z rolls the
// right side down. The orientation's rows give a local vector's world
// components, in a left-handed world with +y up.
std::optional<VehicleSample> DecodeTelemInfo(std::span<const uint8_t> vehicle) {
  if (vehicle.size() < kTelemInfoUsed) return std::nullopt;
  PacketReader r(vehicle);
  const double elapsed = r.F64(12);
  const Vec3 vel = r.F64Vec(184), acc = r.F64Vec(208), rot = r.F64Vec(304);
  const Vec3 row0 = r.F64Vec(232), row1 = r.F64Vec(256), row2 = r.F64Vec(280);
  if (!r.AllFinite()) return std::nullopt;
  // Local forward is -z, local right is -x: minus the third and the first
  // column of the orientation.
  const Vec3 forward{-row0.z, -row1.z, -row2.z};
  const Vec3 right{-row0.x, -row1.x, -row2.x};
  VehicleSample s;
  if (auto axes = AxesFromVectors(forward, right)) {
    s.heading = axes->heading;
    s.pitch = axes->pitch;
    s.roll = axes->roll;
  }
  SetFromLeftHandedZBack(s, acc, vel, rot);
  s.timestampMs = MsFromSeconds(elapsed);
  return s;
}

}  // namespace rv::telemetry
