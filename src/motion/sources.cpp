// The lowering and lifting sources. Neither plans a trajectory: each aborts
// the motion in progress, slows the axes down, waits 80 cycles for the
// platform to settle, sets one set of targets and lets the stream carry
// them; from the 100th cycle on it hands its request to the supervisor.
#include "motion/sources.h"

#include "station/station.h"

namespace rv {

namespace {

constexpr int32_t kTargetCall = 80, kDoneCall = 100;

// The restart shared by both sources: slow accelerations, the source's own
// speeds, abort, and the new settings out in this very cycle.
void Restart(Station& st, float left, float back, float right, float rot) {
  Streaming& s = st.streaming;
  const int32_t reset = static_cast<int32_t>(st.vars.accelReset.raw / 10000);
  for (int32_t& a : s.accel) a = reset;
  s.speed[SpLeft] = left;
  s.speed[SpBack] = back;
  s.speed[SpRight] = right;
  s.speed[SpRot] = rot;
  st.SendG("AB1\r");
  s.ServoUpdate();
  st.sm.stateChanged = false;
}

TargetUpdate Targets(const Station& st, float length) {
  TargetUpdate t;
  t.struts = std::array<float, 3>{length, length, length};
  // The continuously turning axis simply stops; only a positioned rotation
  // axis (not this machine) would get a position target here.
  if (st.vars.constantRotation) t.rotationSpeed = 0.0;
  return t;
}

}  // namespace

TargetUpdate Sources::DoLower() {
  TargetUpdate out;
  if (st_.sm.stateChanged) {
    Restart(st_, 10000, 15000, 10000, 15000);
    lowerCounter = 0;
  }
  if (lowerCounter < kDoneCall) ++lowerCounter;
  if (lowerCounter == kTargetCall) out = Targets(st_, 0.0f);
  if (lowerCounter == kDoneCall) {
    Streaming& s = st_.streaming;
    if (lowerThenDeactivate) {
      lowerThenDeactivate = false;
      s.AutoDeactivateRequest = true;
    }
    // No automatic start survives while the platform is held down.
    s.AutoReactRequest = false;
  }
  return out;
}

TargetUpdate Sources::DoLift() {
  TargetUpdate out;
  ControllerStatus& cs = st_.Cs();
  if (st_.sm.stateChanged) {
    Restart(st_, 15000, 10000, 15000, 15000);
    liftCounter = 0;
    if (!cs.ButtonReadyRequest) plainLift = true;
  }
  if (liftCounter < kDoneCall) ++liftCounter;
  if (liftCounter == kTargetCall) out = Targets(st_, st_.vars.strutNeutral);
  if (liftCounter == kDoneCall) {
    Streaming& s = st_.streaming;
    // A lift from the seat's button goes on into motion; any other stops at
    // the ready position.
    if (cs.ButtonReadyRequest) {
      cs.ButtonReadyRequest = false;
      s.AutoReactRequest = true;
    }
    if (plainLift) {
      plainLift = false;
      s.AutoReadyRequest = true;
    }
  }
  return out;
}

}  // namespace rv
