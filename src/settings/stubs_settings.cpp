// Placeholder bodies until the settings files land.
#include "core/station.h"

namespace rv {

// Every read yields an empty string, and every write and delete answers true without touching any
// file.
std::string Settings::ReadSetting(const std::string&, const std::string&) { return ""; }
bool Settings::WriteSetting(const std::string&, const std::string&, const std::string&) {
  return true;
}
bool Settings::DeleteFromFile(const std::string&) { return true; }

void Config::PreLoad() {}
void Config::SaveStationConfig() {}
std::string Config::ConfigPath() const { return JoinDataPath(st_.opt.dataDir, "ZK2Control.ini"); }
std::string JoinDataPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void Presets::CheckPresetFile() {}
void Presets::LoadPreset(const std::string&) {}
void Presets::SavePreset(const std::string&) {}
void Presets::DeletePreset(const std::string&) {}
// Joins like the settings code: a data folder of "data/" or "data" both give "data/Presets.ini".
std::string Presets::PresetPath() const { return JoinDataPath(st_.opt.dataDir, "Presets.ini"); }

void CueingWindows::Wire() {}

}  // namespace rv
