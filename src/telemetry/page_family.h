// Inside the shared-memory readers: what they share. Not for use outside
// src/telemetry/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry/family.h"
#include "telemetry/pages.h"

namespace rv::telemetry {

std::unique_ptr<PageReader> MakeIRacingReader();
std::unique_ptr<PageReader> MakeAcReader();
std::unique_ptr<PageReader> MakeR3eReader();
std::unique_ptr<PageReader> MakeRFactor2Reader();
std::unique_ptr<PageReader> MakeLmuReader();

// How often a reader copies again when the game wrote during the copy
// before it gives the poll up as torn (the SDK of one of them tries twice).
inline constexpr int kCopyTries = 3;

// Little-endian reads of a copy the caller has checked the length of.
inline uint32_t PageU32(std::span<const uint8_t> b, std::size_t at) {
  return PacketReader(b).U32(at);
}
inline int32_t PageS32(std::span<const uint8_t> b, std::size_t at) {
  return PacketReader(b).S32(at);
}
// A whole number read straight from the live page; nullopt when outside it.
std::optional<uint32_t> LiveU32(const PageView& v, std::size_t at);
// Bytes [at, at + n) of the live page, or nullopt when outside it.
std::optional<std::vector<uint8_t>> Copy(const PageView& v, std::size_t at, std::size_t n);

// What the readers keep between polls and how every poll ends: a new
// moment, the neutral seat at the last heading, or nothing new.
class PageReaderBase : public PageReader {
 public:
  void Reset() override;

 protected:
  // The game says nobody is driving. The neutral seat is given on every
  // poll so the caller can keep the station's watchdog fed; it carries the
  // counter so the caller can tell a pause that goes on from a new one.
  PageFrame Neutral(uint64_t counter, std::optional<uint32_t> timestampMs);
  // A verified copy of a driven moment with counter `counter`.
  PageFrame Moment(uint64_t counter, const VehicleSample& s);
  // Same counter as the last moment delivered.
  bool Seen(uint64_t counter) const { return haveLast_ && counter == last_; }
  static PageFrame Absent(std::string why);
  static PageFrame Torn();
  static PageFrame NoNews();
  virtual void Forget() {}

 private:
  bool haveLast_ = false;
  uint64_t last_ = 0;
  double heading_ = 0;
};

// rFactor 2's vehicle telemetry (TelemInfoV01), shared by its plug-in's
// mapping and Le Mans Ultimate's own: bytes from the start of one vehicle.
inline constexpr std::size_t kTelemInfoSize = 1888;
// Through mLocalRotAccel: all a reader uses.
inline constexpr std::size_t kTelemInfoUsed = 352;
// nullopt when a value is not a finite number.
std::optional<VehicleSample> DecodeTelemInfo(std::span<const uint8_t> vehicle);

// The motion of a car whose local frame is +x left, +y up, +z backwards
// (left-handed, +x pitching the nose up, +y yawing right, +z rolling the
// right side down), as rFactor 2 and RaceRoom give it, into the station's
// convention. The attitude is each reader's own.
void SetFromLeftHandedZBack(VehicleSample& s, const Vec3& acc, const Vec3& vel, const Vec3& rate);

}  // namespace rv::telemetry
