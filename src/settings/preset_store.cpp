#include "settings/preset_store.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/error_policy.h"
#include "core/numeric.h"
#include "settings/profile_file.h"
#include "station/station.h"

namespace rv {

namespace {

struct PresetKey {
  const char* key;
  bool advancedWindow;  // false: frmMain
  const char* control;
};

// The twenty settings of a preset, in the order they are read and written.
constexpr PresetKey kPresetKeys[] = {
    {"sInstant", false, "scrInstant"},
    {"sSustain", false, "scrSustained"},
    {"sChassis", false, "scrChassis"},
    {"sOverall", false, "scrOverall"},
    {"aX", false, "scrPFA"},
    {"aY", false, "scrRFA"},
    {"aZ", false, "scrZFA"},
    {"aR", false, "scrROTFA"},
    {"aCOR", true, "sldPitchCOR"},
    {"aM", true, "sldRotMulCR"},
    {"aS", true, "sldMaxRotSpeedCR"},
    {"aA", true, "chkUseAngularVelocity"},
    {"aL", true, "chkIsLFS"},
    {"aI", true, "chkInvertRot"},
    {"aDR", true, "chkDisableRotation"},
    {"AccelBoost", true, "sldAccelBoost"},
    {"DecelBoost", true, "sldDecelBoost"},
    {"LongitudinalScale", true, "sldLngAccel"},
    {"LateralScale", true, "sldLatAccel"},
    {"SpeedFade", true, "sldSpeedFade"},
};

// The list holds at most as many entries as a 16-bit list index reaches; a
// larger count in the file is not worth thousands of reads.
constexpr int32_t kMaxListEntries = 32767;

const char* const kMain = "Main";

}  // namespace

std::string Presets::PresetPath() const {
  return JoinDataPath(st_.opt.dataDir, "Presets.ini");
}

std::string Presets::NameProblem(const std::string& name) {
  if (name.size() > 255) return "Preset names cannot be longer than 255 characters.";
  const bool breaksFile = name.find_first_of("[]\r\n") != std::string::npos;
  const bool blankEnds =
      name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t';
  if (breaksFile || blankEnds) {
    return "Preset names cannot contain [ or ] or line breaks, or start or end with a blank.";
  }
  return "";
}

void Presets::CheckPresetFile() {
  Settings& s = st_.settings;
  Control& cmb = st_.Main()["cmbPresets"];
  const std::string path = PresetPath();
  s.SettingsFilePath = path;
  namespace fs = std::filesystem;
  std::error_code existsEc;
  // A first start simply has no file yet: start one without a warning.
  // Only a file that is there and of another version is news to the operator.
  const bool present = fs::exists(path, existsEc);
  if (!present) {
    SettingsBatch batch(s);
    SkipOnError([&] { s.WriteSetting(kMain, "fVersion", "2"); });
    SkipOnError([&] { s.WriteSetting(kMain, "pNum", "0"); });
  } else if (s.ReadSetting(kMain, "fVersion") != "2") {
    SkipOnError([&] {
      st_.log.ShowBlockingError(
          "Preset file is invalid for this version, renaming to Presets.bak and starting new "
          "file.");
    });
    const std::string bak = path.substr(0, path.size() - 3) + "bak";
    std::error_code ec;
    fs::remove(bak, ec);
    if (fs::exists(path, ec)) {
      fs::rename(path, bak, ec);
      if (ec) {
        // The old presets stay where they are; say so rather than let the
        // new index be written over them unnoticed.
        st_.ReportError("Can't rename " + path + " to " + bak + ": " + ec.message() + ".");
      }
    }
    SettingsBatch batch(s);
    SkipOnError([&] { s.WriteSetting(kMain, "fVersion", "2"); });
    SkipOnError([&] { s.WriteSetting(kMain, "pNum", "0"); });
  }
  const std::string pNum = s.ReadSetting(kMain, "pNum");
  if (pNum.empty()) return;
  cmb.ClearItems();
  SkipOnError([&] {
    const int32_t n = std::min(TextToLong(pNum), kMaxListEntries);
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= n; ++i) keys.push_back("pName" + std::to_string(i));
    for (const std::string& name : s.ReadSettings(kMain, keys)) cmb.AddItem(name);
  });
}

void Presets::LoadPreset(const std::string& name) {
  Settings& s = st_.settings;
  s.SettingsFilePath = PresetPath();
  for (const PresetKey& k : kPresetKeys) {
    SkipOnError([&] {
      Form& f = k.advancedWindow ? st_.forms.frmACuing : st_.Main();
      // A value the control refuses leaves it as it was.
      f[k.control].SetValue(TextToLong(s.ReadSetting(name, k.key)));
    });
  }
  st_.cueing.scalingChanged = true;
  st_.cueing.advancedChanged = true;
}

void Presets::SavePreset(const std::string& typed) {
  if (typed.empty()) {
    st_.ReportError("You must enter a name.");
    return;
  }
  const std::string problem = NameProblem(typed);
  if (!problem.empty()) {
    st_.ReportError(problem);
    return;
  }
  Settings& s = st_.settings;
  Control& cmb = st_.Main()["cmbPresets"];
  s.SettingsFilePath = PresetPath();
  // Sections of the file are found without regard to letter case, so
  // "race" and "Race" are one preset: a name already listed in another case
  // saves that preset under the name it has, rather than adding a second
  // entry that shares (and overwrites) its values.
  std::string name = typed;
  bool listed = false;
  for (const std::string& item : cmb.Items()) {
    if (!listed && EqualNoCase(item, typed)) {
      listed = true;
      name = item;
    }
  }
  SettingsBatch batch(s);
  if (!listed) {
    int32_t n = 0;
    SkipOnError([&] { n = TextToLong(s.ReadSetting(kMain, "pNum")); });
    if (n < 0 || n >= kMaxListEntries) n = 0;
    s.WriteSetting(kMain, "fVersion", "2");
    s.WriteSetting(kMain, "pNum", std::to_string(n + 1));
    s.WriteSetting(kMain, "pName" + std::to_string(n + 1), name);
  }
  for (const PresetKey& k : kPresetKeys) {
    const Form& f = k.advancedWindow ? st_.forms.frmACuing : st_.Main();
    SkipOnError([&] { s.WriteSetting(name, k.key, std::to_string(f[k.control].Value())); });
  }
  // The index and the values land in one replacement of the file; when the
  // system refuses it (reported), the list must not show a preset the file
  // does not hold.
  if (!batch.Commit()) return;
  if (!listed) cmb.AddItem(name);
  st_.UpdateStatus("Wrote presets.");
}

void Presets::DeletePreset(const std::string& name) {
  Settings& s = st_.settings;
  s.SettingsFilePath = PresetPath();
  int32_t n = 0;
  SkipOnError([&] { n = std::min(TextToLong(s.ReadSetting(kMain, "pNum")), kMaxListEntries); });
  std::vector<std::string> names;
  for (int32_t i = 1; i <= n; ++i)
    names.push_back(s.ReadSetting(kMain, "pName" + std::to_string(i)));
  // Every entry naming the section goes with it: a file from an older
  // station may list one preset under two spellings, and an entry left
  // behind would name values that are gone.
  const auto gone = std::remove_if(names.begin(), names.end(), [&](const std::string& listed) {
    return EqualNoCase(listed, name);
  });
  if (gone == names.end()) return;
  const auto removed = static_cast<int32_t>(names.end() - gone);
  names.erase(gone, names.end());
  SettingsBatch batch(s);
  s.DeleteFromFile(kMain);
  s.DeleteFromFile(name);
  SkipOnError([&] { s.WriteSetting(kMain, "fVersion", "2"); });
  SkipOnError([&] { s.WriteSetting(kMain, "pNum", std::to_string(n - removed)); });
  for (size_t i = 0; i < names.size(); ++i) {
    SkipOnError([&] { s.WriteSetting(kMain, "pName" + std::to_string(i + 1), names[i]); });
  }
  // Removing the index and writing it again is one replacement of the file,
  // so a crash in between cannot leave a file without its index.
  if (!batch.Commit()) return;
  SkipOnError([&] { CheckPresetFile(); });
  st_.UpdateStatus("Slaughtered preset.");
}

}  // namespace rv
