// Axis physics: the profiler, the servo loop and the mechanics of three
// struts and the rotation axis, one millisecond at a time.
#include <algorithm>
#include <cmath>

#include "sim/controller.h"

namespace sim {

namespace {

constexpr double kDt = 0.001;
// Servo loop: the actual position chases the commanded one with this gain
// (1/s), so a strut running at 10000 counts/s trails by about 170 counts.
constexpr double kLoopGain = 60;
// Torque model, volts: the seat's weight on a strut (pushing up is negative),
// friction, and how much acceleration one volt buys.
constexpr double kStrutLoad = -2.0;
constexpr double kFriction = 0.3;
constexpr double kAccelPerVolt = 500000;

double Sgn(double v) {
  return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

}  // namespace

void Controller::BeginPosition(size_t i, double target) {
  AxisState& a = axes_[i];
  a.target = std::clamp(target, a.bl, a.fl);
  if (a.motorOn && a.target != a.cmd) a.mode = AxisState::Mode::Position;
}

void Controller::AbortMotion() {
  for (auto& a : axes_) {
    a.mode = AxisState::Mode::Idle;
    a.cmdVel = 0;
    a.target = a.cmd;
  }
}

void Controller::StepAxis(size_t i) {
  AxisState& a = axes_[i];
  const bool strut = i < 3;
  using Mode = AxisState::Mode;

  // Profiler.
  if (!a.motorOn) {
    a.mode = Mode::Idle;
    a.cmdVel = 0;
  }
  if (strut && ReverseLimit(static_cast<int>(i)) && a.cmdVel < 0 &&
      (a.mode == Mode::Position || a.mode == Mode::Jog)) {
    a.mode = Mode::Stop;  // the switch stops motion towards it
  }
  auto approach = [&](double vdes) {
    bool speeding =
        (a.cmdVel == 0) || (Sgn(vdes) == Sgn(a.cmdVel) && std::fabs(vdes) > std::fabs(a.cmdVel));
    double rate = (speeding ? a.ac : a.dc) * kDt;
    a.cmdVel += std::clamp(vdes - a.cmdVel, -rate, rate);
  };
  switch (a.mode) {
    case Mode::Idle:
      break;
    case Mode::Position: {
      double d = a.target - a.cmd;
      double vdes = Sgn(d) * std::min(a.sp, std::sqrt(2 * a.dc * std::fabs(d)));
      approach(vdes);
      double next = a.cmd + a.cmdVel * kDt;
      if (std::fabs(d) < 0.5 || (d > 0 && next >= a.target) || (d < 0 && next <= a.target)) {
        a.cmd = a.target;
        a.cmdVel = 0;
        a.mode = Mode::Idle;
      } else {
        a.cmd = next;
      }
      break;
    }
    case Mode::Jog: {
      approach(a.jog);
      double next = a.cmd + a.cmdVel * kDt;
      if (next < a.bl || next > a.fl) {
        a.mode = Mode::Stop;
      } else {
        a.cmd = next;
      }
      break;
    }
    case Mode::Stop:
      approach(0);
      a.cmd += a.cmdVel * kDt;
      if (a.cmdVel == 0) a.mode = Mode::Idle;
      break;
  }

  // Servo loop and mechanics.
  const bool released = strut ? BrakeReleased(i) : Output(4);
  const bool free = a.motorOn && released && !a.jammed;
  const double load = strut ? kStrutLoad : 0.0;
  const double e = a.cmd - a.act;
  if (!a.motorOn) {
    a.torque = 0;
    a.actVel = 0;
    a.cmd = a.act;  // the commanded position follows a motor that is off
  } else {
    double vdes = kLoopGain * e;
    double accel = (vdes - a.actVel) / kDt;
    double moving = free ? Sgn(a.actVel != 0 ? a.actVel : vdes) : 0;
    double need = (released ? load : 0) + accel / kAccelPerVolt + kFriction * moving;
    double t = std::clamp(need, -a.tl, a.tl);
    a.torque = t;
    if (free) {
      if (t != need) accel = (t - load - kFriction * moving) * kAccelPerVolt;
      a.actVel += accel * kDt;
      a.act += a.actVel * kDt;
      if (strut) {
        double h = a.base - a.act;
        if (h < 0) {
          a.act = a.base;
          a.actVel = 0;
        } else if (h > kTopStop) {
          a.act = a.base - kTopStop;
          a.actVel = 0;
        }
      }
    } else {
      a.actVel = 0;
    }
  }

  // Velocity filter over the last quarter second of encoder steps.
  int64_t enc = std::llround(a.act);
  int32_t stepCounts =
      static_cast<int32_t>(std::clamp<int64_t>(enc - a.lastEnc, -1000000, 1000000));
  a.lastEnc = enc;
  a.velSum += stepCounts - a.velRing[a.velIdx];
  a.velRing[a.velIdx] = stepCounts;
  a.velIdx = (a.velIdx + 1) % a.velRing.size();
}

}  // namespace sim
