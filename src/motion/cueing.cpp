/*
 * Each cycle, the game's latest sample and the heading samples gathered in `state` run through
 * `Cue` on parameters refreshed from the station's current variables and slider range.
 */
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

void Cueing::DoCuing(TargetUpdate& out) {
  const CueTargets t = Cue(Params(), CueInputOf(st_.game.sample), state, st_.clock.NowMs());
  out.struts = t.struts;
  out.rotationSpeed = t.rotationSpeed;
  // The targets are copied into `out` before an error is raised.
  if (!t.error.empty()) throw RuntimeError(t.error);
}

}  // namespace rv
