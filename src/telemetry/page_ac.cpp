// Assetto Corsa and Assetto Corsa Competizione: the physics page, written
// every step with its packetId, and the graphics page whose status says
// whether the car is driven (live), paused, in a replay or not on track.
// There is no lock: the physics page is copied twice between two reads of
// its packetId and thrown away when the ids or the copies differ. Nothing
// says in which order the game writes the id and the fields; a writer that
// puts the id first would pass a single copy with the last moment's fields
// under the new id, and that moment would be sent twice.
//
// The local vectors are indexed lateral, vertical, longitudinal. Read as
// the world's right-handed, y-up axes carried by the car, index 0 points to
// the car's left (the game's Remote Telemetry recordings give the lateral g
// positive to the left), so the rates turn by the right-hand rule: yaw
// (index 1) positive turning left, roll (index 2, about forward) positive
// with the right side going down, pitch (index 0, about left) positive with
// the nose going down. accG is in g without gravity; the heading, pitch and
// roll turn the same way as their rates (assumed: neither game's document
// gives the signs).
#include "telemetry/page_family.h"

namespace rv::telemetry {
namespace {

constexpr std::size_t kPhysicsUsed = 580;
constexpr int32_t kStatusLive = 2;

class Ac : public PageReaderBase {
 public:
  PageFrame Poll(std::span<const PageView* const> views) override {
    if (views.size() < 2 || !views[0] || !views[1]) return Absent("no Assetto Corsa mapping");
    const PageView &physics = *views[0], &graphics = *views[1];
    const auto status = LiveU32(graphics, 4);
    if (!status) return Absent("the Assetto Corsa graphics page is too short");
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
      const auto before = LiveU32(physics, 0);
      auto page = Copy(physics, 0, kPhysicsUsed);
      const auto again = Copy(physics, 0, kPhysicsUsed);
      const auto after = LiveU32(physics, 0);
      if (!before || !page || !again || !after) {
        return Absent("the Assetto Corsa physics page is too short");
      }
      if (*before != *after || PageU32(*page, 0) != *before || *page != *again) continue;
      const uint64_t counter = *before;
      if (static_cast<int32_t>(*status) != kStatusLive) return Neutral(counter, std::nullopt);
      if (Seen(counter)) return NoNews();
      return Decode(*page, counter);
    }
    return Torn();
  }

 private:
  PageFrame Decode(const std::vector<uint8_t>& page, uint64_t counter) {
    PacketReader r(page);
    const Vec3 accG = r.F32Vec(44);
    const double heading = r.F32(208), pitch = r.F32(212), roll = r.F32(216);
    const Vec3 rate = r.F32Vec(296), vel = r.F32Vec(568);
    if (!r.AllFinite()) return Torn();
    VehicleSample s;
    s.lateral = -accG.x * kG;
    s.vertical = accG.y * kG;
    s.longitudinal = accG.z * kG;
    s.heading = heading;
    s.pitch = -pitch;
    s.roll = roll;
    s.pitchRate = -rate.x;
    s.yawRate = rate.y;
    s.rollRate = rate.z;
    s.velRight = -vel.x;
    s.velUp = vel.y;
    s.velForward = vel.z;
    return Moment(counter, s);
  }
};

}  // namespace

std::unique_ptr<PageReader> MakeAcReader() {
  return std::make_unique<Ac>();
}

}  // namespace rv::telemetry
