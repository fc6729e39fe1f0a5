// A station that never runs: its console's sliders and advanced cueing
// window hold the preset, its preset store reads and writes Presets.ini,
// its game input decodes the lap's packets and its cueing replays them.
// Nothing of it opens a socket or starts a timer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "link/transport.h"
#include "tune/propose.h"

namespace rv {
class Station;
}

namespace rv::tune {

class OfflineStation {
 public:
  // `dataDir`: the station's data folder, where Presets.ini is.
  explicit OfflineStation(const std::string& dataDir);
  ~OfflineStation();
  OfflineStation(const OfflineStation&) = delete;
  OfflineStation& operator=(const OfflineStation&) = delete;

  Station& St() { return *st_; }
  VirtualClock& Clock() { return clock_; }
  std::string PresetPath() const;

  // The presets the file lists. Throws TuneError when the file is missing
  // or of another version (it is left alone).
  std::vector<std::string> PresetNames();
  // Puts the preset's values on the sliders and into the cueing's
  // parameters; throws TuneError when the file does not hold it.
  void LoadPreset(const std::string& name);

  Setting KnobValues();
  Ranges KnobRanges();
  // The values on the sliders, read into the cueing's parameters as the
  // station's cycle reads them.
  void SetKnobs(const Setting& s);

  // Stores the sliders' values as preset `name` through the station's
  // preset store. An existing preset of that name (in any letter case) is
  // replaced only with `force`. Throws TuneError when it is not written.
  void SavePreset(const std::string& name, bool force);
  // Throws the TuneError SavePreset would for the name (its form, a
  // preset that exists), before any work is done.
  void CheckWritable(const std::string& name, bool force);

 private:
  VirtualClock clock_;
  Scheduler sched_{clock_};
  FakeTransport net_;
  std::unique_ptr<Station> st_;
  std::vector<std::string> lines_;
};

}  // namespace rv::tune
