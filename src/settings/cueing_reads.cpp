// The cueing parameters read from the scaling sliders and the advanced
// cueing window, when either changed.
#include "settings/cueing_windows.h"
#include "station/station.h"

namespace rv {

void CueingWindows::ScalingRead() {
  Form& m = st_.Main();
  Form& a = st_.forms.frmACuing;
  CueingParams& p = st_.cueing.params;
  // Every slider value goes through double before its scale, and the result is narrowed to float
  // for the parameters.
  auto v = [](Control& c) { return static_cast<double>(c.Value()); };
  // A checkbox counts as on only at value 1, which gives -1.0f; any other value gives 0.
  auto flag = [](Control& c) { return c.Value() == 1 ? -1.0f : 0.0f; };
  // Sliders become factors this way: an overall slider at 150 gives 1.5.
  p.overall = static_cast<float>(v(m["scrOverall"]) * 0.01);
  p.sustained = static_cast<float>(v(m["scrSustained"]) * 0.03);
  p.instant = static_cast<float>(v(m["scrInstant"]) * 0.015);
  p.chassis = static_cast<float>(v(m["scrChassis"]) * 2);
  p.PFA = static_cast<float>(v(m["scrPFA"]));
  p.RFA = static_cast<float>(v(m["scrRFA"]));
  p.ZFA = static_cast<float>(v(m["scrZFA"]));
  p.ROTFA = static_cast<float>(v(m["scrROTFA"]));
  // The pitch centre maps as value times 2 minus 100: slider 50 gives 0, 0 gives -100, 100 gives
  // 100.
  p.pitchCOR = static_cast<float>(v(a["sldPitchCOR"]) * 2 - 100);
  p.maxRotSpeed = static_cast<float>(v(a["sldMaxRotSpeedCR"]));
  p.rotMul = static_cast<float>(v(a["sldRotMulCR"]));
  p.isLFS = flag(a["chkIsLFS"]);
  p.disableRotation = flag(a["chkDisableRotation"]);
  p.invertRot = flag(a["chkInvertRot"]);
  p.useAngularVelocity = flag(a["chkUseAngularVelocity"]);
  p.speedFade = static_cast<float>(v(a["sldSpeedFade"]));
  p.lowSpeedFade = a["chkLowSpeedFade"].Value() == 1;
  // Clearing the flag after every field is read marks the parameters as matching the controls
  // until a handler raises it again.
  st_.cueing.scalingChanged = false;
}

void CueingWindows::AdvancedRead() {
  Form& a = st_.forms.frmACuing;
  CueingParams& p = st_.cueing.params;
  p.accelBoost = static_cast<float>(a["sldAccelBoost"].Value() * 0.01);
  p.decelBoost = static_cast<float>(a["sldDecelBoost"].Value() * 0.01);
  p.latScale = static_cast<float>(a["sldLatAccel"].Value() * 0.01);
  p.lngScale = static_cast<float>(a["sldLngAccel"].Value() * 0.01);
  // Servo acceleration slider values are multiplied by 1000 as 64-bit integers before FromInt; 800
  // becomes 800000.
  p.pitchServoAccel =
      Fixed4::FromInt(static_cast<int64_t>(a["sldPitchServoAcceleration"].Value()) * 1000);
  p.rollServoAccel =
      Fixed4::FromInt(static_cast<int64_t>(a["sldRollServoAcceleration"].Value()) * 1000);
  Streaming& s = st_.streaming;
  // The same pitch and roll values fill both the Ac and Dc slots; the rotation targets come from
  // st_.vars, not from a slider.
  s.accelTarget[AcBack] = s.accelTarget[DcBack] = p.pitchServoAccel;
  s.accelTarget[AcLr] = s.accelTarget[DcLr] = p.rollServoAccel;
  s.accelTarget[AcRot] = st_.vars.rotAccelTarget;
  s.accelTarget[DcRot] = st_.vars.rotDecelTarget;
  st_.cueing.advancedChanged = false;
}

}  // namespace rv
