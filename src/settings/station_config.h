// "ZK2Control.ini": network settings, last preset, selected tab, servo accelerations.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

struct StationConfig {
  std::string recent[3];
  std::string GAddress, GPort, RPort, CONPort, ControlAddress, ControlPort;
  int32_t LastPreset = 0, ShowDebug = 0, ShowMotion = 0, cIndex = 0;
  // Games' native telemetry, one source per row as "format,port,game,on";
  // "" where a row is unused (and in every settings file from before).
  static constexpr int kTelemetryRows = 4;
  std::string telemetry[kTelemetryRows];
};

class Config {
 public:
  explicit Config(Station& st) : st_(st) {}
  void PreLoad();
  void SaveStationConfig();
  std::string ConfigPath() const;

  StationConfig cfg;

 private:
  Station& st_;
};

// Folder + name, without a doubled separator when the folder already ends in one.
std::string JoinDataPath(const std::string& folder, const std::string& name);

}  // namespace rv
