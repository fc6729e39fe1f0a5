// Motion cueing, one control cycle:
//   1 tilt angles      fold the game's pitch and roll back into ±1.57, cap at 30°
//   2 speed fade       scale the sustained pitch cues down at low speed
//   3-5 demands        pitch from braking/acceleration and chassis pitch,
//                      roll from cornering and chassis roll, heave from bumps
//   6 filters          first-order, at most 1/F strut units per cycle
//   7-9 limits         channel limits, combined-excursion scaling, overall scale
//   10 strut mapping   around the pitch centre of rotation, clamped to the stroke
//   11 rotation        yaw into a jog speed through a moving average; the
//                      heading's rate comes from the game's samples as they
//                      arrive (heading_rate.h), not from cycle to cycle
// A failing step (a zero filter value) abandons the rest of the call; what
// was written before stands and the next cycle starts again.
#include "motion/cue.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace rv {

namespace {

constexpr int32_t kRingSize = 100000;

// The station's clamp: first the upper bound, then the lower one.
template <typename T>
T Clamp(T v, T lo, T hi) {
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

// Double to single precision; out of range becomes an infinity.
float ToSingle(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// A single-precision result that overflowed would poison the filter states
// for good; it is the overflow error it is and abandons the call.
float Checked(double v) {
  const float f = ToSingle(v);
  if (!std::isfinite(f)) throw RuntimeError("Overflow");
  return f;
}

// Folds an angle past ±1.57 back (a car on its roof reads as tilted less),
// comparing in single precision and computing in double.
float Fold(float a) {
  if (a > 1.57f) return static_cast<float>(1.57 - (static_cast<double>(a) - 1.57));
  if (a < -1.57f) return static_cast<float>(-1.57 - (static_cast<double>(a) + 1.57));
  return a;
}

// One rate-limited first-order filter step: at most 1/F per cycle.
float Filter(float& state, float demand, float F) {
  const float step = Clamp(demand - state, -1.0f, 1.0f);
  state = Checked(static_cast<double>(state) + static_cast<double>(DivideF(step, F)));
  return state;
}

}  // namespace

CueState::CueState() : ring(kRingSize + 1, 0.0) {}

void CueState::AddSample(float heading, uint32_t stampMs, double arrivedMs) {
  headingRate.Add(static_cast<double>(heading) * 180.0 / std::numbers::pi + 180.0, stampMs,
                  arrivedMs);
}

namespace {

void CueSteps(const CueingParams& p, const CueInput& s, CueState& st, double nowMs,
              CueTargets& out) {
  // 1. Tilt angles.
  const double limit30 = std::numbers::pi / 180.0 * 30.0;
  auto tilt = [&](float a) {
    return static_cast<float>(Clamp(static_cast<double>(Fold(a)), -limit30, limit30));
  };
  const float tiltPitch = tilt(s.pitch);
  const float tiltRoll = tilt(s.roll);

  // 2. Speed fade.
  const double fadeMax = p.speedFadeMax;
  const double speed = Clamp(static_cast<double>(s.speed), 0.0, fadeMax);
  float fade = 1.0f;
  if (p.speedFade > 0) {
    const double threshold = p.speedFade;
    fade = static_cast<float>(Divide(Divide(threshold, fadeMax) * speed, threshold));
  }

  // 3. Pitch demand.
  float lng = Checked(static_cast<double>(s.longitudinal) * p.sustained * p.lngScale * fade);
  if (lng > 0) lng = Checked(static_cast<double>(lng) * p.accelBoost);
  if (lng < 0) lng = Checked(static_cast<double>(lng) * p.decelBoost);
  const float pitchDemand = Checked(static_cast<double>(tiltPitch) * p.chassis * fade + lng);

  // 4. Roll demand (not faded: cornering at a crawl still leans the seat).
  const float rollDemand = Checked(-(static_cast<double>(s.lateral) * p.sustained * p.latScale) +
                                   static_cast<double>(tiltRoll) * p.chassis);

  // 5. Heave demand.
  const float heaveDemand = Checked(static_cast<double>(s.vertical) * p.instant);

  // 6. Filters.
  float pitch = Filter(st.filtPitch, pitchDemand, p.PFA);
  float roll = Filter(st.filtRoll, rollDemand, p.RFA);
  float heave = Filter(st.filtHeave, heaveDemand, p.ZFA);

  // 7. Channel limits.
  pitch = Clamp(pitch, -8.0f, 8.0f);
  roll = Clamp(roll, -7.4f, 7.4f);
  heave = Clamp(heave, -3.0f, 3.0f);

  // 8. Combined excursion: a nose-down pitch that adds to a large roll or a
  // deep heave would run a strut into its end stop; pitch gives way.
  float k = (-pitch - 6.0f) + std::fabs(roll) - heave;
  if (k < 0) k = 0;
  k = k + 1.0f;
  pitch = pitch / (k / 8.0f + 1.0f);

  // 9. Overall scale.
  pitch *= p.overall;
  roll *= p.overall;
  heave *= p.overall;

  // 10. Strut mapping around the pitch centre of rotation.
  const float n = p.strutNeutral;
  const float c = static_cast<float>(static_cast<double>(p.pitchCOR) * 0.01);
  float left = n, right = n, back = n;
  if (c < 1.0f) {
    back = n - pitch;
    left = right = n - pitch * c;
  } else if (c > 1.0f) {
    back = n + (1.0f - (c - 1.0f)) * pitch;
    left = right = n + pitch;
  }
  left += roll;
  right -= roll;
  left += heave;
  right += heave;
  back += heave;
  // Lower ends first (Right, Left, Back), then the upper ends.
  for (float* len : {&right, &left, &back}) {
    if (*len < p.strutMin) *len = p.strutMin;
  }
  for (float* len : {&right, &left, &back}) {
    if (*len > p.strutMax) *len = p.strutMax;
  }
  out.struts = std::array<float, 3>{left, right, back};

  // 11. Rotation speed: the axis turns continuously only on model 1.
  if (p.machineModel != 1) return;
  if (p.useAngularVelocity != 0) {
    st.yawSample = static_cast<double>(p.isLFS != 0 ? s.yawRate : s.altYawRate);
  } else {
    // A cycle without a new sample has no news, not a standing car: the
    // rate of the last samples stands until the next.
    st.yawSample = st.headingRate.PerCycle(nowMs);
  }

  // The ring length follows the rotation filter, kept where the ring exists.
  const double wanted = RoundHalfEven(static_cast<double>(p.ROTFA));
  const int32_t N = !(wanted >= 1.0)     ? 1
                    : wanted > kRingSize ? kRingSize
                                         : static_cast<int32_t>(wanted);
  ++st.ringPos;
  if (st.ringPos > N || st.ringPos < 1) st.ringPos = 1;
  st.ring[static_cast<size_t>(st.ringPos)] = st.yawSample;
  double sum = 0;
  for (int32_t i = 1; i <= N; ++i) sum += st.ring[static_cast<size_t>(i)];
  const double average = sum / N;

  double rot = static_cast<double>(p.rotMul) * average * 10.0;
  if (p.invertRot != 0) rot = -rot;
  if (!std::isfinite(rot)) throw RuntimeError("Overflow");
  const float maxRot = p.maxRotSpeed * 10.0f;
  if (ToSingle(rot) > maxRot) rot = maxRot;
  if (ToSingle(rot) < -maxRot) rot = -maxRot;
  if (p.disableRotation != 0) rot = 0;
  out.rotationSpeed = rot;
}

}  // namespace

CueTargets Cue(const CueingParams& p, const CueInput& in, CueState& state, double nowMs) {
  CueTargets out;
  try {
    CueSteps(p, in, state, nowMs, out);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace rv
