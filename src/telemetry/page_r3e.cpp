// RaceRoom's "$R3E" page, packed to one byte, in the layout of its major
// version (3 since September 2025, 2 before: the player block moved by four
// bytes). The player block carries the physics in doubles with its own
// simulation tick (1/400 s): copied between two reads of the tick.
//
// Axes: the page's local frame is +x left, +y up, +z back (its one explicit
// statement, on the local acceleration), a left-handed frame. Its angles
// and rates (x pitch, y yaw, z roll, as read by the community) are taken to
// turn the way a left-handed frame turns them: x lifts the nose, y swings
// the nose right, z lowers the right side (assumed).
#include <cmath>
#include <string>

#include "telemetry/page_family.h"

namespace rv::telemetry {
namespace {

struct Layout {
  int32_t major;
  std::size_t paused, inMenus, inReplay, inGarage, player;  // inGarage 0: none
  std::size_t ticksInPlayer;
};
// The player block's fields after the tick sit at the same distance from
// it in both versions.
constexpr Layout kLayouts[] = {
    {3, 20, 24, 28, 36, 40, 4},
    {2, 16, 20, 24, 0, 36, 0},
};
// From the tick through the local angular velocity.
constexpr std::size_t kPlayerUsed = 252;

class R3e : public PageReaderBase {
 public:
  PageFrame Poll(std::span<const PageView* const> views) override {
    if (views.empty() || !views[0]) return Absent("no RaceRoom mapping");
    const PageView& v = *views[0];
    const auto major = LiveU32(v, 0);
    if (!major) return Absent("the RaceRoom page is too short");
    const Layout* l = nullptr;
    for (const auto& k : kLayouts)
      if (k.major == static_cast<int32_t>(*major)) l = &k;
    if (!l)
      return Absent("RaceRoom's page has layout version " +
                    std::to_string(static_cast<int32_t>(*major)) + ", not 2 or 3");
    const std::size_t tickAt = l->player + l->ticksInPlayer;
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
      const auto before = LiveU32(v, tickAt);
      auto head = Copy(v, 0, tickAt + kPlayerUsed);
      const auto after = LiveU32(v, tickAt);
      if (!before || !head || !after) return Absent("the RaceRoom page is too short");
      if (*before != *after || PageU32(*head, tickAt) != *before) continue;
      return Decode(*l, *head, *before);
    }
    return Torn();
  }

 private:
  PageFrame Decode(const Layout& l, const std::vector<uint8_t>& b, uint32_t ticks) {
    PacketReader r(b);
    const std::size_t p = l.player + l.ticksInPlayer;  // the tick
    const double time = r.F64(p + 4);
    const auto stamp = std::isfinite(time) ? MsFromSeconds(time) : std::nullopt;
    const bool garage = l.inGarage != 0 && r.S32(l.inGarage) > 0;
    if (r.S32(l.paused) > 0 || r.S32(l.inMenus) > 0 || r.S32(l.inReplay) > 0 || garage)
      return Neutral(ticks, stamp);
    if (Seen(ticks)) return NoNews();
    const Vec3 vel = r.F64Vec(p + 60), acc = r.F64Vec(p + 108), ori = r.F64Vec(p + 132);
    const Vec3 rate = r.F64Vec(p + 228);
    if (!r.AllFinite()) return Torn();
    VehicleSample s;
    SetFromLeftHandedZBack(s, acc, vel, rate);
    s.pitch = ori.x;
    s.heading = -ori.y;
    s.roll = ori.z;
    s.timestampMs = stamp;
    return Moment(ticks, s);
  }
};

}  // namespace

std::unique_ptr<PageReader> MakeR3eReader() {
  return std::make_unique<R3e>();
}

}  // namespace rv::telemetry
