/*
 * Runs a station headless on a virtual clock, scheduler and fake transport, so the tuning can use
 * its preset store and cueing without sockets or timers. Knob values live on the main form's
 * sliders or, where a knob is advanced, on the advanced cueing form. SetKnobs pushes them into the
 * cueing's parameters through the cue window's reads. Preset names are read straight from the
 * preset file through the station's settings. Saving goes through the station's preset store, and
 * success is judged from the log lines collected in lines_.
 */
#include "tune/offline.h"

#include <filesystem>

#include "core/numeric.h"
#include "station/station.h"
#include "tune/lap.h"

namespace rv::tune {

OfflineStation::OfflineStation(const std::string& dataDir) {
  StationOptions o;
  o.dataDir = dataDir;
  o.headless = true;
  // No claim file is read or written: nothing here talks to a controller.
  o.claimToken = 1;
  st_ = std::make_unique<Station>(clock_, sched_, net_, o);
  // Log lines are collected so SavePreset can tell from them whether the store wrote the file.
  st_->log.onLine = [this](const std::string& line) { lines_.push_back(line); };
  // Reads the controls' starting values into the cueing, so its parameters match the sliders from
  // the start.
  SetKnobs(KnobValues());
}

OfflineStation::~OfflineStation() = default;

std::string OfflineStation::PresetPath() const {
  return st_->presets.PresetPath();
}

std::vector<std::string> OfflineStation::PresetNames() {
  const std::string path = PresetPath();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw TuneError(path + ": no preset file (the station writes it when a preset is saved)");
  }
  Settings& s = st_->settings;
  // The path stays set on the station's settings after this call.
  s.SettingsFilePath = path;
  if (s.ReadSetting("Main", "fVersion") != "2") {
    throw TuneError(path + ": not a preset file of this station's version");
  }
  std::vector<std::string> names;
  int32_t n = 0;
  try {
    n = TextToLong(s.ReadSetting("Main", "pNum"));
  } catch (const std::exception&) {
    throw TuneError(path + ": the preset count (pNum) is not a number");
  }
  // A large pNum reads at most 32767 names; zero or a negative count gives an empty list.
  for (int32_t i = 1; i <= n && i <= 32767; ++i) {
    names.push_back(s.ReadSetting("Main", "pName" + std::to_string(i)));
  }
  return names;
}

void OfflineStation::LoadPreset(const std::string& name) {
  std::string listed;
  std::string all;
  for (const std::string& n : PresetNames()) {
    // The first case-insensitive match wins, and the store is asked for the file's spelling: "wet"
    // loads "Wet". `all` lists every name for the error text.
    if (listed.empty() && EqualNoCase(n, name)) listed = n;
    all += (all.empty() ? "" : ", ") + n;
  }
  if (listed.empty()) {
    throw TuneError(
        PresetPath() + ": no preset \"" + name + "\"" +
        (all.empty() ? std::string(" (the file holds none)") : " (it holds: " + all + ")"));
  }
  st_->presets.LoadPreset(listed);
  // The store changed the sliders, so their values are read into the cueing again.
  SetKnobs(KnobValues());
}

Setting OfflineStation::KnobValues() {
  Setting s{};
  for (size_t k = 0; k < kKnobs; ++k) {
    const KnobInfo& i = Knobs()[k];
    s[k] = (i.advanced ? st_->forms.frmACuing : st_->Main())[i.control].Value();
  }
  return s;
}

Ranges OfflineStation::KnobRanges() {
  Ranges r{};
  for (size_t k = 0; k < kKnobs; ++k) {
    const KnobInfo& i = Knobs()[k];
    const Control& c = (i.advanced ? st_->forms.frmACuing : st_->Main())[i.control];
    r[k] = {static_cast<int32_t>(c.Min()), static_cast<int32_t>(c.Max())};
  }
  return r;
}

void OfflineStation::SetKnobs(const Setting& s) {
  for (size_t k = 0; k < kKnobs; ++k) {
    const KnobInfo& i = Knobs()[k];
    Control& c = (i.advanced ? st_->forms.frmACuing : st_->Main())[i.control];
    // Only changed values are set. A refusal throws with the earlier knobs already set and the
    // cueing not yet re-read.
    if (c.Value() != s[k] && !c.SetValue(s[k])) {
      throw TuneError(std::string(i.control) + ": " + std::to_string(s[k]) +
                      " is outside the control's range");
    }
  }
  st_->cueWin.ScalingRead();
  st_->cueWin.AdvancedRead();
}

void OfflineStation::SavePreset(const std::string& name, bool force) {
  CheckWritable(name, force);
  // Only this save's lines are scanned; `why` ends as the last line logged.
  lines_.clear();
  st_->presets.CheckPresetFile();
  st_->presets.SavePreset(name);
  bool wrote = false;
  std::string why;
  for (const std::string& l : lines_) {
    if (l.find("Wrote presets.") != std::string::npos) wrote = true;
    why = l;
  }
  if (!wrote) throw TuneError(PresetPath() + ": preset not written: " + why);
}

void OfflineStation::CheckWritable(const std::string& name, bool force) {
  if (name.empty()) throw TuneError("a preset needs a name");
  const std::string problem = Presets::NameProblem(name);
  if (!problem.empty()) throw TuneError(problem);
  std::error_code ec;
  // A failing check counts as no file instead of throwing.
  const bool present = std::filesystem::exists(PresetPath(), ec);
  // A file of another version would be renamed to Presets.bak by the store;
  // that is the station's business at its start, not the tuning's.
  if (present) {
    for (const std::string& n : PresetNames()) {
      if (EqualNoCase(n, name) && !force) {
        throw TuneError(PresetPath() + ": a preset \"" + n + "\" exists already");
      }
    }
  }
}

}  // namespace rv::tune
