#include "settings/station_config.h"

#include "core/numeric.h"
#include "core/station.h"

namespace rv {

namespace {

// A failing step of the configuration procedures is skipped and the next one runs.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// The conversion the file's numbers go through: blanks allowed, fractions
// rounded half to even, anything else (including an empty text) refused.
int32_t ToLong(const std::string& text) {
  double d = 0;
  if (!ParseDouble(text, &d)) throw RuntimeError("Type mismatch");
  return CLng(d);
}

}  // namespace

std::string JoinDataPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string Config::ConfigPath() const {
  return JoinDataPath(st_.opt.dataDir, "ZK2Control.ini");
}

void Config::PreLoad() {
  Settings& s = st_.settings;
  Form& m = st_.main();
  Form& a = st_.forms.frmACuing;
  s.SettingsFilePath = ConfigPath();
  auto text = [&](const char* key) { return s.ReadSetting("Main", key); };
  Step([&] { cfg.cIndex = ToLong(text("cIndex")); });
  Step([&] { cfg.GAddress = text("GAddress"); });
  Step([&] { cfg.GPort = text("GPort"); });
  Step([&] { cfg.RPort = text("RPort"); });
  Step([&] { cfg.CONPort = text("CONPort"); });
  Step([&] { cfg.ControlPort = text("ControlPort"); });
  Step([&] { cfg.ControlAddress = text("ControlAddress"); });
  Step([&] { cfg.LastPreset = ToLong(text("LastPreset")); });
  Step([&] { cfg.ShowDebug = ToLong(text("ShowDebug")); });
  Step([&] { cfg.ShowMotion = ToLong(text("ShowMotion")); });
  for (int i = 0; i < 3; ++i) {
    Step([&] { cfg.recent[i] = text(("pC" + std::to_string(i)).c_str()); });
  }
  for (int i = 0; i < 3; ++i) st_.UpdateStatus(cfg.recent[i]);
  for (int i = 0; i < 3; ++i) {
    Step([&] { m("lblRPresets", i).SetTag(text(("pT" + std::to_string(i)).c_str())); });
  }
  for (int i = 0; i < 3; ++i) st_.UpdateStatus(m("lblRPresets", i).tag());
  Step([&] {
    if (!a["sldPitchServoAcceleration"].SetValue(ToLong(text("PitchAccel")))) {
      throw RuntimeError("Invalid property value");
    }
  });
  Step([&] {
    if (!a["sldRollServoAcceleration"].SetValue(ToLong(text("RollAccel")))) {
      throw RuntimeError("Invalid property value");
    }
  });
  st_.cueing.scalingChanged = true;
  st_.cueing.advancedChanged = true;
  Step([&] { st_.presets.CheckPresetFile(); });
  st_.UpdateStatus("Preset load.");
}

void Config::SaveStationConfig() {
  Settings& s = st_.settings;
  Form& m = st_.main();
  Form& a = st_.forms.frmACuing;
  s.SettingsFilePath = ConfigPath();
  Step([&] { cfg.LastPreset = m["cmbPresets"].listIndex(); });
  Step([&] { cfg.ShowDebug = m["chkZK2DebugActive"].value(); });
  SettingsBatch batch(s);
  auto put = [&](const std::string& key, const std::string& value) {
    Step([&] { s.WriteSetting("Main", key, value); });
  };
  put("cDebug", "0");
  put("cIndex", std::to_string(cfg.cIndex));
  put("GAddress", cfg.GAddress);
  put("GPort", cfg.GPort);
  put("RPort", cfg.RPort);
  put("CONPort", cfg.CONPort);
  put("ControlAddress", cfg.ControlAddress);
  put("ControlPort", cfg.ControlPort);
  put("LastPreset", std::to_string(cfg.LastPreset));
  put("ShowDebug", std::to_string(cfg.ShowDebug));
  for (int i = 0; i < 3; ++i) {
    put("pC" + std::to_string(i), m("lblRPresets", i).caption());
  }
  put("PitchAccel", std::to_string(a["sldPitchServoAcceleration"].value()));
  put("RollAccel", std::to_string(a["sldRollServoAcceleration"].value()));
  batch.Commit();
  st_.UpdateStatus("Wrote preset / config file.");
}

}  // namespace rv
