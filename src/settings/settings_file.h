// Access to settings files in the profile format: sections, key=value lines,
// names matched without regard to case.
#pragma once

#include <string>

namespace rv {

class Station;
class Control;

class Settings {
 public:
  explicit Settings(Station& st) : st_(st) {}
  // The file the next read, write or delete works on.
  std::string SettingsFilePath;
  std::string ReadSetting(const std::string& section, const std::string& key);
  bool WriteSetting(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteFromFile(const std::string& section);
  // Sizes bar element 1 inside frame element 0.
  static void MoveBarGauge(Control& frame, Control& bar, double value, int mode, double stroke);

 private:
  Station& st_;
};

}  // namespace rv
