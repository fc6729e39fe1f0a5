// "Presets.ini": named sets of twenty cueing settings.
#pragma once

#include <string>

namespace rv {

class Station;

class Presets {
 public:
  explicit Presets(Station& st) : st_(st) {}
  void CheckPresetFile();
  void LoadPreset(const std::string& name);
  void SavePreset(const std::string& name);
  void DeletePreset(const std::string& name);
  std::string PresetPath() const;
  // Why a non-empty name cannot be stored in the file, or empty when it can.
  static std::string NameProblem(const std::string& name);

 private:
  Station& st_;
};

}  // namespace rv
