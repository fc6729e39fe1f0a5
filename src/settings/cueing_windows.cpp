/*
 * Connects the cueing controls of the main and advanced cueing windows to handlers that update
 * their labels and raise the scalingChanged or advancedChanged flag, which ScalingRead and
 * AdvancedRead clear after turning the controls into parameters. The slider table gives each
 * slider its window, label and flag. The preset combo box, the three recent-preset labels and the
 * preset display window are wired here too. PresetChosen and RecentLabelClick share
 * fromRecentLabel_ so a selection made through a recent label leaves the recent list alone.
 */
#include "settings/cueing_windows.h"

#include "core/error_policy.h"
#include "core/numeric.h"
#include "station/station.h"

namespace rv {

namespace {

enum class Group { Scaling, Advanced };

// One slider with its caption label; advancedWindow picks frmACuing over frmMain, and group picks
// the flag its changes raise.
struct SliderEntry {
  bool advancedWindow;
  const char* slider;
  const char* label;
  Group group;
};

constexpr SliderEntry kSliders[] = {
    {false, "scrOverall", "lblOverall", Group::Scaling},
    {false, "scrSustained", "lblSustained", Group::Scaling},
    {false, "scrInstant", "lblInstant", Group::Scaling},
    {false, "scrChassis", "lblChassis", Group::Scaling},
    {false, "scrPFA", "lblPFA", Group::Scaling},
    {false, "scrRFA", "lblRFA", Group::Scaling},
    {false, "scrZFA", "lblZFA", Group::Scaling},
    {false, "scrROTFA", "lblROTFA", Group::Scaling},
    {true, "sldMaxRotSpeedCR", "lblMaxRotSpeedCR", Group::Scaling},
    {true, "sldRotMulCR", "lblRotMulCR", Group::Scaling},
    {true, "sldPitchCOR", "lblPitch", Group::Scaling},
    {true, "sldSpeedFade", "lblSpeedFade", Group::Scaling},
    {true, "sldLngAccel", "lblLngScale", Group::Advanced},
    {true, "sldAccelBoost", "lblAccelBoost", Group::Advanced},
    {true, "sldDecelBoost", "lblDecelBoost", Group::Advanced},
    {true, "sldLatAccel", "lblLatScale", Group::Advanced},
    {true, "sldRollServoAcceleration", "lblRollServo", Group::Advanced},
    {true, "sldPitchServoAcceleration", "lblPitchServo", Group::Advanced},
};

constexpr const char* kCheckBoxes[] = {"chkUseAngularVelocity", "chkIsLFS", "chkInvertRot",
                                       "chkDisableRotation", "chkLowSpeedFade"};

// Background colours of the recent-preset labels: the clicked one and the other two.
constexpr uint32_t kRecentChosen = 0xFFFFFF;
constexpr uint32_t kRecentOther = 0xE0E0E0;

}  // namespace

void CueingWindows::Wire() {
  Form& m = st_.Main();
  Form& a = st_.forms.frmACuing;
  Cueing& cue = st_.cueing;

  for (const SliderEntry& entry : kSliders) {
    Form& f = entry.advancedWindow ? a : m;
    Control& slider = f[entry.slider];
    Control& label = f[entry.label];
    const std::string name = entry.slider;
    const bool overall = name == "scrOverall";
    // The filters and the rotation sliders show their reach as a band
    // from the minimum to the value.
    const bool band = name == "scrPFA" || name == "scrRFA" || name == "scrZFA" ||
                      name == "scrROTFA" || name == "sldMaxRotSpeedCR" || name == "sldRotMulCR";
    const Group group = entry.group;
    // The band starts at the minimum and spans value minus minimum, so minimum 0 and value 40
    // select 0..40; it is drawn once here and again on each change.
    if (band) slider.SetSelection(slider.Min(), slider.Value() - slider.Min());
    // The closure keeps references to the controls and the cueing state, so these must outlive the
    // handler.
    slider.onChange = [&slider, &label, &cue, overall, band, group] {
      const int v = slider.Value();
      label.SetCaption(std::to_string(v));
      if (band) slider.SetSelection(slider.Min(), v - slider.Min());
      // The label moves with the number's width: 5 puts it at 370, 50 at 220, 150 at 30.
      if (overall) {
        // Keeps the number next to its "%" whatever its width.
        label.SetLeft(v >= 100 ? 30 : v >= 10 ? 220 : 370);
      }
      if (group == Group::Scaling) {
        cue.scalingChanged = true;
      } else {
        cue.advancedChanged = true;
      }
    };
  }

  for (const char* name : kCheckBoxes) {
    Control& box = a[name];
    // Every checkbox raises scalingChanged because ScalingRead is what reads the checkboxes.
    box.onClick = [&box, &a, &cue] {
      cue.scalingChanged = true;
      // The telemetry of that game carries no usable heading.
      if (box.Name() == "chkIsLFS" && box.Value() == 1) a["chkUseAngularVelocity"].SetValue(1);
    };
  }

  a["Command2"].onClick = [&a, &cue] {
    a["sldMaxRotSpeedCR"].SetValue(8600);
    a["sldRotMulCR"].SetValue(10165);
    cue.scalingChanged = true;
  };
  // 50 is the slider value ScalingRead turns into a pitchCOR of 0.
  a["cmdResetRotationCenter"].onClick = [&a] { a["sldPitchCOR"].SetValue(50); };
  a["cmdScaleDefault"].onClick = [&a, &cue] {
    for (const char* n : {"sldLngAccel", "sldAccelBoost", "sldDecelBoost", "sldLatAccel"}) {
      a[n].SetValue(100);
    }
    cue.advancedChanged = true;
  };
  a["cmdResetServoAccel"].onClick = [&a, &cue] {
    // AdvancedRead turns 800 into 800000 by its multiply by 1000.
    a["sldRollServoAcceleration"].SetValue(800);
    a["sldPitchServoAcceleration"].SetValue(800);
    cue.advancedChanged = true;
  };
  a["cmdOK"].onClick = [&a] { a.Hide(); };

  m["cmbPresets"].onClick = [this] { PresetChosen(); };
  for (int i = 0; i < 3; ++i) m("lblRPresets", i).onClick = [this, i] { RecentLabelClick(i); };

  Form& d = st_.forms.frmPresetDisplay;
  d.onLoad = [this] { ShowPresetParams(); };
  d["cmdUpdate"].onClick = [this] { ShowPresetParams(); };
  d["cmdForceDefaults"].onClick = [this] {
    st_.cueing.params = defaultParams;
    ShowPresetParams();
  };
  d["cmdOK"].onClick = [&d] { d.Unload(); };
}

void CueingWindows::PresetChosen() {
  Form& m = st_.Main();
  Control& cmb = m["cmbPresets"];
  // Unless the choice came from a recent label, the names shift down one place, the oldest drops
  // off and the chosen name goes first.
  if (!fromRecentLabel_) {
    StationConfig& c = st_.config.cfg;
    c.recent[2] = c.recent[1];
    c.recent[1] = c.recent[0];
    c.recent[0] = cmb.Text();
    // Each label's tag holds its combo index as text and moves with its caption, so
    // RecentLabelClick can select the matching entry.
    m("lblRPresets", 2).SetTag(m("lblRPresets", 1).Tag());
    m("lblRPresets", 1).SetTag(m("lblRPresets", 0).Tag());
    m("lblRPresets", 0).SetTag(std::to_string(cmb.ListIndex()));
    for (int i = 0; i < 3; ++i) m("lblRPresets", i).SetCaption(c.recent[i]);
  }
  st_.presets.LoadPreset(cmb.Text());
}

void CueingWindows::RecentLabelClick(int index) {
  Form& m = st_.Main();
  for (int i = 0; i < 3; ++i) {
    m("lblRPresets", i).SetBackColor(i == index ? kRecentChosen : kRecentOther);
  }
  Control& label = m("lblRPresets", index);
  SkipOnError([&] { st_.presets.LoadPreset(label.Caption()); });
  fromRecentLabel_ = true;
  SkipOnError([&] {
    double idx = 0;
    // A tag that is not a number, or an index the combo refuses, raises an error instead of
    // selecting an entry.
    if (!ParseDouble(label.Tag(), &idx)) throw RuntimeError("Type mismatch");
    if (!m["cmbPresets"].SetListIndex(CLng(idx))) throw RuntimeError("Invalid property value");
  });
  // Cleared once the selection attempt is over, so later combo choices shift the recent list
  // again.
  fromRecentLabel_ = false;
}

void CueingWindows::ShowPresetParams() {
  Form& d = st_.forms.frmPresetDisplay;
  struct Box {
    Control& box;
    const CueingParams& p;
  };
  // Box 1 shows the current parameters and box 0 the defaultParams record.
  const Box boxes[] = {{d("txtPresetList", 1), st_.cueing.params},
                       {d("txtPresetList", 0), defaultParams}};
  for (const Box& b : boxes) b.box.SetText("");
  for (const Box& b : boxes) {
    const std::pair<const char*, float> lines[] = {
        {"Center Offset X", b.p.centerOffsetX},
        {"Pitch CoR", b.p.pitchCOR},
        {"Pitch Filter", b.p.PFA},
        {"Roll Filter", b.p.RFA},
        {"Rotation Filter", b.p.ROTFA},
        {"Z Filter", b.p.ZFA},
    };
    // All lines at once: a pause per line would only animate the box, at
    // the price of control cycles run inside the click.
    std::string text;
    for (const auto& [name, value] : lines) {
      // Each line is name, colon and the value in its shortest decimal form, ended by CR LF.
      text += std::string(name) + ": " + ShortestDecimal(value) + "\r\n";
    }
    b.box.SetText(text);
  }
}

}  // namespace rv
