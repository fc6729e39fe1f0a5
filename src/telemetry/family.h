// Inside the decoders: what every game family's decoder shares. Not for
// use outside src/telemetry/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "telemetry/decoder.h"

namespace rv::telemetry {

inline constexpr double kG = 9.80665;

struct Result {
  Outcome outcome = Outcome::Dropped;
  DropReason reason = DropReason::Size;
  VehicleSample sample;
};

Result Drop(DropReason r);
Result Ignore();
// A sample with a value that does not fit the datagram is dropped whole.
Result Emit(const VehicleSample& s);
// The neutral seat: level, still, at the heading it had.
Result EmitPaused(double heading, std::optional<uint32_t> timestampMs = std::nullopt);

class FamilyDecoder {
 public:
  virtual ~FamilyDecoder() = default;
  virtual Result Decode(std::span<const uint8_t> p) = 0;
};

std::unique_ptr<FamilyDecoder> MakeForza();
std::unique_ptr<FamilyDecoder> MakeF1();
std::unique_ptr<FamilyDecoder> MakeBeamNG();
std::unique_ptr<FamilyDecoder> MakeXPlane();
std::unique_ptr<FamilyDecoder> MakeLfs();
std::unique_ptr<FamilyDecoder> MakeCodemasters();
std::unique_ptr<FamilyDecoder> MakeWrc();
std::unique_ptr<FamilyDecoder> MakePCars2();
std::unique_ptr<FamilyDecoder> MakeAc();
std::unique_ptr<FamilyDecoder> MakeGt7();

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// Little-endian field reads that remember whether any float read was not
// finite, so a decoder can refuse the datagram as a whole. Each family
// checks the length before it reads.
class PacketReader {
 public:
  explicit PacketReader(std::span<const uint8_t> b) : b_(b) {}
  std::size_t Size() const { return b_.size(); }
  uint8_t U8(std::size_t at) const { return b_[at]; }
  int8_t S8(std::size_t at) const { return static_cast<int8_t>(b_[at]); }
  uint16_t U16(std::size_t at) const;
  int16_t S16(std::size_t at) const;
  uint32_t U32(std::size_t at) const;
  int32_t S32(std::size_t at) const;
  double F32(std::size_t at);
  double F64(std::size_t at);
  // Three floats in a row: x, y, z.
  Vec3 F32Vec(std::size_t at) { return {F32(at), F32(at + 4), F32(at + 8)}; }
  Vec3 F64Vec(std::size_t at) { return {F64(at), F64(at + 8), F64(at + 16)}; }
  bool AllFinite() const { return finite_; }

 private:
  std::span<const uint8_t> b_;
  bool finite_ = true;
};

double Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
Vec3 Scale(const Vec3& a, double k);

double WrapPi(double a);

// The car's axes from its forward and right unit vectors given in a world
// whose Y is up. Whether the world's axes are left- or right-handed shows
// in the sign of (forward x right)·Y, and that fixes which way the heading
// turns: seen from above, +Z turning towards +X is clockwise in a
// left-handed world and counter-clockwise in a right-handed one. nullopt
// when the two vectors give no up at all.
struct CarAxes {
  Vec3 forward, right, up;
  // +1 in a left-handed world, -1 in a right-handed one: the heading is
  // -hand * atan2(forward X, forward Z).
  double hand = 1;
  double heading = 0;  // counter-clockwise from above
  double pitch = 0;    // asin(forward·Y)
  double roll = 0;     // right side down positive
};
std::optional<CarAxes> AxesFromVectors(const Vec3& forward, const Vec3& right);

// A rate built from a value's change between two samples and their own
// time stamps. A sample with the same time stamp as the last is the same
// moment sent again, so it keeps the rate it had; a gap backwards or of
// more than a second starts over.
class Differentiator {
 public:
  // wrap: the value is an angle, so a step across ±pi is the short way.
  explicit Differentiator(bool wrap) : wrap_(wrap) {}
  double Update(double value, double timeS);
  void Reset() { have_ = false, rate_ = 0; }

 private:
  bool wrap_;
  bool have_ = false;
  double last_ = 0, lastTime_ = 0, rate_ = 0;
};

// Milliseconds from a game's clock in seconds, where it fits.
std::optional<uint32_t> MsFromSeconds(double seconds);

}  // namespace rv::telemetry
