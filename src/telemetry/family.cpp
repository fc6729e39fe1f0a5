/*
 * Shared by every family decoder: the Result builders each Decode returns through, a little-endian
 * PacketReader whose float reads remember any non-finite value, and the vector, angle, rate and
 * clock helpers that turn a game's fields into the station's heading, pitch, roll, rates and
 * millisecond stamps.
 */
#include "telemetry/family.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "telemetry/little_endian.h"

namespace rv::telemetry {

Result Drop(DropReason r) {
  Result d;
  d.outcome = Outcome::Dropped;
  d.reason = r;
  return d;
}

Result Ignore() {
  Result d;
  d.outcome = Outcome::Ignored;
  return d;
}

Result Emit(const VehicleSample& s) {
  // Routing through Drop records a bad sample as NonFinite, the same as a bad field.
  if (!Finite(s)) return Drop(DropReason::NonFinite);
  Result d;
  d.outcome = Outcome::Sample;
  d.sample = s;
  return d;
}

Result EmitPaused(double heading, std::optional<uint32_t> timestampMs) {
  Result d;
  d.outcome = Outcome::Paused;
  d.sample.heading = heading;
  d.sample.timestampMs = timestampMs;
  d.sample.paused = true;
  return d;
}

uint16_t PacketReader::U16(std::size_t at) const {
  return LoadLe<uint16_t>(b_.data() + at);
}

int16_t PacketReader::S16(std::size_t at) const {
  return std::bit_cast<int16_t>(U16(at));
}

uint32_t PacketReader::U32(std::size_t at) const {
  return LoadLe<uint32_t>(b_.data() + at);
}

int32_t PacketReader::S32(std::size_t at) const {
  return std::bit_cast<int32_t>(U32(at));
}

double PacketReader::F32(std::size_t at) {
  const float v = std::bit_cast<float>(U32(at));
  // The flag never resets: after one NaN or infinity, AllFinite stays false for this reader.
  if (!std::isfinite(v)) finite_ = false;
  return static_cast<double>(v);
}

double PacketReader::F64(std::size_t at) {
  const double v = std::bit_cast<double>(LoadLe<uint64_t>(b_.data() + at));
  if (!std::isfinite(v)) finite_ = false;
  return v;
}

double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Scale(const Vec3& a, double k) {
  return {a.x * k, a.y * k, a.z * k};
}

double WrapPi(double a) {
  // std::remainder gives a result in [-pi, pi], so 3pi/2 becomes -pi/2.
  return std::remainder(a, 2 * std::numbers::pi);
}

std::optional<CarAxes> AxesFromVectors(const Vec3& forward, const Vec3& right) {
  // Forward (0,0,1) with right (1,0,0) gives (0,1,0): hand 1 and heading 0. A zero or NaN y
  // returns nullopt.
  const Vec3 fxr = Cross(forward, right);
  // Straight up in a left-handed world, straight down in a right-handed
  // one, for a car on its wheels.
  if (!(fxr.y != 0)) return std::nullopt;
  const double hand = fxr.y > 0 ? 1.0 : -1.0;
  CarAxes a;
  a.forward = forward;
  a.right = right;
  a.hand = hand;
  a.up = Scale(fxr, hand);
  a.heading = -hand * std::atan2(forward.x, forward.z);
  a.pitch = std::asin(std::clamp(forward.y, -1.0, 1.0));
  // Using up.y as the second argument lets a car on its roof read near ±pi instead of folding back
  // towards 0.
  a.roll = std::atan2(-right.y, a.up.y);
  return a;
}

double Differentiator::Update(double value, double timeS) {
  const double dt = timeS - lastTime_;
  if (have_ && dt == 0) return rate_;
  if (have_ && dt > 0 && dt <= 1.0) {
    // Going from 3.1 rad at 0 s to -3.1 rad at 0.1 s, the wrapped change is about 0.083 rad, so
    // the rate is about 0.83 rad/s rather than -62.
    const double change = wrap_ ? WrapPi(value - last_) : value - last_;
    rate_ = change / dt;
  } else {
    // The first sample, a backward step or a gap over one second gives 0 and restarts from here.
    rate_ = 0;
  }
  have_ = true;
  last_ = value;
  lastTime_ = timeS;
  return rate_;
}

std::optional<uint32_t> MsFromSeconds(double seconds) {
  // 4294967 s is the last whole second whose milliseconds, 4294967000, still fit a uint32_t.
  // Negatives and NaN fail the test too.
  if (seconds >= 0 && seconds < 4294967.0) return static_cast<uint32_t>(seconds * 1000.0);
  return std::nullopt;
}

}  // namespace rv::telemetry
