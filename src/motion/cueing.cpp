#include "motion/cueing.h"

#include "station/station.h"

namespace rv {

Cueing::Cueing(Station& st) : st_(st) {}

void Cueing::HeadingSample(float heading, uint32_t stampMs, double arrivedMs) {
  state.AddSample(heading, stampMs, arrivedMs);
}

CueingParams Cueing::Params() const {
  CueingParams p = params;
  const Vars& v = st_.vars;
  p.speedFadeMax = st_.forms.frmACuing["sldSpeedFade"].Max();
  p.strutNeutral = v.strutNeutral;
  p.strutMin = v.strutMin;
  p.strutMax = v.strutMax;
  p.machineModel = v.MachineModel;
  return p;
}

void Cueing::DoCuing() {
  const VehicleSample& s = st_.game.sample;
  CueInput in;
  in.lateral = s.lateral;
  in.longitudinal = s.longitudinal;
  in.vertical = s.vertical;
  in.pitch = s.pitch;
  in.roll = s.roll;
  in.speed = s.speed;
  in.yawRate = st_.game.YawRate();
  in.altYawRate = st_.game.AltYawRate();
  const CueTargets t = Cue(Params(), in, state, st_.clock.NowMs());
  Streaming& out = st_.streaming;
  if (t.struts) {
    out.strutLength[AxLeft] = (*t.struts)[0];
    out.strutLength[AxRight] = (*t.struts)[1];
    out.strutLength[AxBack] = (*t.struts)[2];
  }
  if (t.rotationSpeed) out.rotationSpeed = *t.rotationSpeed;
  if (!t.error.empty()) throw RuntimeError(t.error);
}

}  // namespace rv
