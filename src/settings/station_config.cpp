/*
 * Loads and saves the station's own settings file, "ZK2Control.ini" in the data folder, through
 * the shared Settings object. PreLoad reads the Main and Telemetry keys into cfg and onto window
 * controls, then flags the cueing settings for re-reading and checks the preset file.
 * SaveStationConfig first copies the current choices from the main window into cfg, then writes
 * everything in one batch, so the file is replaced once. Both set SettingsFilePath first, because
 * Settings works on whichever file that field names.
 */
#include "settings/station_config.h"

#include "core/error_policy.h"
#include "core/numeric.h"
#include "station/station.h"

namespace rv {

namespace {}  // namespace

std::string JoinDataPath(const std::string& folder, const std::string& name) {
  // A folder that already ends in a separator is used as is: "data/" and "data" both give
  // "data/ZK2Control.ini".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string Config::ConfigPath() const {
  return JoinDataPath(st_.opt.dataDir, "ZK2Control.ini");
}

void Config::PreLoad() {
  Settings& s = st_.settings;
  Form& m = st_.Main();
  Form& a = st_.forms.frmACuing;
  // Every read below goes to this path, so it must be set before the first one.
  s.SettingsFilePath = ConfigPath();
  auto text = [&](const char* key) { return s.ReadSetting("Main", key); };
  // One wrapper per key, so a throw while reading or converting one value abandons only that
  // assignment and the rest still load.
  SkipOnError([&] { cfg.cIndex = TextToLong(text("cIndex")); });
  SkipOnError([&] { cfg.GAddress = text("GAddress"); });
  SkipOnError([&] { cfg.GPort = text("GPort"); });
  SkipOnError([&] { cfg.RPort = text("RPort"); });
  SkipOnError([&] { cfg.CONPort = text("CONPort"); });
  SkipOnError([&] { cfg.ControlPort = text("ControlPort"); });
  SkipOnError([&] { cfg.ControlAddress = text("ControlAddress"); });
  SkipOnError([&] { cfg.LastPreset = TextToLong(text("LastPreset")); });
  SkipOnError([&] { cfg.ShowDebug = TextToLong(text("ShowDebug")); });
  SkipOnError([&] { cfg.ShowMotion = TextToLong(text("ShowMotion")); });
  // The three recent entries live under keys pC0, pC1 and pC2.
  for (int i = 0; i < 3; ++i) {
    SkipOnError([&] { cfg.recent[i] = text(("pC" + std::to_string(i)).c_str()); });
  }
  for (int i = 0; i < 3; ++i) st_.UpdateStatus(cfg.recent[i]);
  for (int i = 0; i < StationConfig::kTelemetryRows; ++i) {
    SkipOnError(
        [&] { cfg.telemetry[i] = s.ReadSetting("Telemetry", "Source" + std::to_string(i + 1)); });
  }
  for (int i = 0; i < 3; ++i) {
    SkipOnError([&] { m("lblRPresets", i).SetTag(text(("pT" + std::to_string(i)).c_str())); });
  }
  for (int i = 0; i < 3; ++i) st_.UpdateStatus(m("lblRPresets", i).Tag());
  SkipOnError([&] {
    // SetValue answers false for a value the slider rejects; the throw turns that into a failure
    // of this one step.
    if (!a["sldPitchServoAcceleration"].SetValue(TextToLong(text("PitchAccel")))) {
      throw RuntimeError("Invalid property value");
    }
  });
  SkipOnError([&] {
    if (!a["sldRollServoAcceleration"].SetValue(TextToLong(text("RollAccel")))) {
      throw RuntimeError("Invalid property value");
    }
  });
  // The cycle's settings step re-reads scaling and advanced cueing on its next pass while these
  // flags are set.
  st_.cueing.scalingChanged = true;
  st_.cueing.advancedChanged = true;
  SkipOnError([&] { st_.presets.CheckPresetFile(); });
  st_.UpdateStatus("Preset load.");
}

void Config::SaveStationConfig() {
  Settings& s = st_.settings;
  Form& m = st_.Main();
  Form& a = st_.forms.frmACuing;
  s.SettingsFilePath = ConfigPath();
  SkipOnError([&] { cfg.LastPreset = m["cmbPresets"].ListIndex(); });
  SkipOnError([&] { cfg.ShowDebug = m["chkZK2DebugActive"].Value(); });
  // Until Commit, each write changes only the in-memory copy of the file.
  SettingsBatch batch(s);
  auto put = [&](const std::string& key, const std::string& value) {
    SkipOnError([&] { s.WriteSetting("Main", key, value); });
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
    put("pC" + std::to_string(i), m("lblRPresets", i).Caption());
  }
  put("PitchAccel", std::to_string(a["sldPitchServoAcceleration"].Value()));
  put("RollAccel", std::to_string(a["sldRollServoAcceleration"].Value()));
  // A file that never had a source keeps the shape it always had.
  bool anySource = false;
  for (const std::string& t : cfg.telemetry) anySource = anySource || !t.empty();
  if (anySource) {
    for (int i = 0; i < StationConfig::kTelemetryRows; ++i) {
      SkipOnError(
          [&] { s.WriteSetting("Telemetry", "Source" + std::to_string(i + 1), cfg.telemetry[i]); });
    }
  }
  // The result is not checked here; Settings reports a failed write itself.
  batch.Commit();
  st_.UpdateStatus("Wrote preset / config file.");
}

}  // namespace rv
