#include "drives.h"

#include <cmath>
#include <numbers>

namespace rigvane::tools {

namespace {
constexpr double kPi = std::numbers::pi;
}

bool SineDrive::Next(std::int64_t tNs, GameSample& out) {
  const double t = static_cast<double>(tNs) * 1e-9;
  const double w = 2 * kPi / (periodMs_ * 1e-3);
  const double a = amplitude_;
  const double lng = 2.0 * a * std::sin(w * t);
  const double lat = 2.0 * a * std::cos(w * t);
  const double h = WrapAngle(0.5 * a * std::sin(0.25 * w * t));
  const double hRate = 0.5 * a * 0.25 * w * std::cos(0.25 * w * t);
  const double speed = 20.0;
  const double fx = -std::sin(h), fy = std::cos(h), rx = std::cos(h), ry = std::sin(h);
  out.heading = static_cast<float>(h);
  out.angVelZ = static_cast<float>(hRate);
  out.altYawRate = out.angVelZ;
  out.pitch = static_cast<float>(0.05 * a * std::sin(w * t));
  out.roll = static_cast<float>(0.05 * a * std::sin(w * t + kPi / 2));
  // Roll rate about x (offset 4), pitch rate about y (offset 8).
  out.angVelX = static_cast<float>(0.05 * a * w * std::cos(w * t + kPi / 2));
  out.angVelY = static_cast<float>(0.05 * a * w * std::cos(w * t));
  out.accelX = static_cast<float>(lng * fx + lat * rx);
  out.accelY = static_cast<float>(lng * fy + lat * ry);
  out.accelZ = static_cast<float>(0.5 * a * std::sin(2 * w * t));
  out.velX = static_cast<float>(speed * fx);
  out.velY = static_cast<float>(speed * fy);
  return true;
}

bool TurnDrive::Next(std::int64_t tNs, GameSample& out) {
  // The heading from the send time, not summed sample by sample, so a
  // skipped tick leaves no kink in the turn.
  const double t = static_cast<double>(tNs) * 1e-9;
  const double h = WrapAngle(yawRate_ * t);
  const double speed = 20.0;
  // Counter-clockwise (a left turn) pulls to the left: negative lateral.
  const double lat = -speed * yawRate_;
  const double fx = -std::sin(h), fy = std::cos(h), rx = std::cos(h), ry = std::sin(h);
  out.heading = static_cast<float>(h);
  out.angVelZ = static_cast<float>(yawRate_);
  out.altYawRate = out.angVelZ;
  out.accelX = static_cast<float>(lat * rx);
  out.accelY = static_cast<float>(lat * ry);
  out.velX = static_cast<float>(speed * fx);
  out.velY = static_cast<float>(speed * fy);
  return true;
}

bool LapDrive::Next(std::int64_t tNs, GameSample& out) {
  const double t = static_cast<double>(tNs) * 1e-9;
  if (!loop_ && t >= model_.LapTime()) return false;
  GameSample g = model_.Sample(t);
  g.timestampMs = out.timestampMs;
  g.gameId = out.gameId;
  // Pitch and roll rates from the previous sent sample: the model's pitch
  // and roll are what the chassis does, their rates follow from them.
  if (prevT_ && tNs > *prevT_) {
    const double dt = static_cast<double>(tNs - *prevT_) * 1e-9;
    g.angVelX = static_cast<float>((g.roll - prevRoll_) / dt);
    g.angVelY = static_cast<float>((g.pitch - prevPitch_) / dt);
  }
  prevT_ = tNs;
  prevPitch_ = g.pitch;
  prevRoll_ = g.roll;
  out = g;
  return true;
}

bool StepDrive::Next(std::int64_t tNs, GameSample& out) {
  const std::int64_t level = tNs / periodNs_;
  if (level > steps_) return false;
  justTaken_ = level != lastLevel_ ? static_cast<int>(level) : 0;
  lastLevel_ = level;
  value_ = level % 2 == 1 ? high_ : low_;
  out.*field_.member = value_;
  return true;
}

bool ReplayDrive::Next(std::int64_t, GameSample& out) {
  if (row_ >= data_.rows.size()) {
    if (!loop_) return false;
    row_ = 0;
  }
  GameSample g = data_.rows[row_++];
  if (!data_.hasTimestamp) g.timestampMs = out.timestampMs;
  if (!data_.hasGameId || keepGameId_) g.gameId = out.gameId;
  out = g;
  return true;
}

}  // namespace rigvane::tools
