#include "drives.h"

#include <cmath>
#include <numbers>

namespace rigvane::tools {

namespace {
constexpr double kPi = std::numbers::pi;
}

bool SineDrive::next(std::int64_t tNs, GameSample& out) {
  const double t = static_cast<double>(tNs) * 1e-9;
  const double w = 2 * kPi / (periodMs_ * 1e-3);
  const double a = amplitude_;
  const double lng = 2.0 * a * std::sin(w * t);
  const double lat = 2.0 * a * std::cos(w * t);
  const double h = wrapAngle(0.5 * a * std::sin(0.25 * w * t));
  const double hRate = 0.5 * a * 0.25 * w * std::cos(0.25 * w * t);
  const double speed = 20.0;
  const double fx = -std::sin(h), fy = std::cos(h), rx = std::cos(h), ry = std::sin(h);
  out.heading = static_cast<float>(h);
  out.ang_vel_z = static_cast<float>(hRate);
  out.alt_yaw_rate = out.ang_vel_z;
  out.pitch = static_cast<float>(0.05 * a * std::sin(w * t));
  out.roll = static_cast<float>(0.05 * a * std::sin(w * t + kPi / 2));
  out.ang_vel_x = static_cast<float>(0.05 * a * w * std::cos(w * t));
  out.ang_vel_y = static_cast<float>(0.05 * a * w * std::cos(w * t + kPi / 2));
  out.accel_x = static_cast<float>(lng * fx + lat * rx);
  out.accel_y = static_cast<float>(lng * fy + lat * ry);
  out.accel_z = static_cast<float>(0.5 * a * std::sin(2 * w * t));
  out.vel_x = static_cast<float>(speed * fx);
  out.vel_y = static_cast<float>(speed * fy);
  return true;
}

bool TurnDrive::next(std::int64_t tNs, GameSample& out) {
  // The heading from the send time, not summed sample by sample, so a
  // skipped tick leaves no kink in the turn.
  const double t = static_cast<double>(tNs) * 1e-9;
  const double h = wrapAngle(yawRate_ * t);
  const double speed = 20.0;
  // Counter-clockwise (a left turn) pulls to the left: negative lateral.
  const double lat = -speed * yawRate_;
  const double fx = -std::sin(h), fy = std::cos(h), rx = std::cos(h), ry = std::sin(h);
  out.heading = static_cast<float>(h);
  out.ang_vel_z = static_cast<float>(yawRate_);
  out.alt_yaw_rate = out.ang_vel_z;
  out.accel_x = static_cast<float>(lat * rx);
  out.accel_y = static_cast<float>(lat * ry);
  out.vel_x = static_cast<float>(speed * fx);
  out.vel_y = static_cast<float>(speed * fy);
  return true;
}

bool LapDrive::next(std::int64_t tNs, GameSample& out) {
  const double t = static_cast<double>(tNs) * 1e-9;
  if (!loop_ && t >= model_.lapTime()) return false;
  GameSample g = model_.sample(t);
  g.timestamp_ms = out.timestamp_ms;
  g.game_id = out.game_id;
  // Pitch and roll rates from the previous sent sample: the model's pitch
  // and roll are what the chassis does, their rates follow from them.
  if (prevT_ && tNs > *prevT_) {
    const double dt = static_cast<double>(tNs - *prevT_) * 1e-9;
    g.ang_vel_x = static_cast<float>((g.pitch - prevPitch_) / dt);
    g.ang_vel_y = static_cast<float>((g.roll - prevRoll_) / dt);
  }
  prevT_ = tNs;
  prevPitch_ = g.pitch;
  prevRoll_ = g.roll;
  out = g;
  return true;
}

bool StepDrive::next(std::int64_t tNs, GameSample& out) {
  const std::int64_t level = tNs / periodNs_;
  if (level > steps_) return false;
  justTaken_ = level != lastLevel_ ? static_cast<int>(level) : 0;
  lastLevel_ = level;
  value_ = level % 2 == 1 ? high_ : low_;
  out.*field_.member = value_;
  return true;
}

bool ReplayDrive::next(std::int64_t, GameSample& out) {
  if (row_ >= data_.rows.size()) {
    if (!loop_) return false;
    row_ = 0;
  }
  GameSample g = data_.rows[row_++];
  if (!data_.hasTimestamp) g.timestamp_ms = out.timestamp_ms;
  if (!data_.hasGameId || keepGameId_) g.game_id = out.game_id;
  out = g;
  return true;
}

}  // namespace rigvane::tools
