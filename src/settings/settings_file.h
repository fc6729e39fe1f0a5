// Access to settings files in the profile format: sections, key=value lines,
// names matched without regard to case.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rv {

class Station;

namespace profile {
class ProfileText;
}

class Settings {
 public:
  explicit Settings(Station& st);
  ~Settings();
  // The file the next read, write or delete works on.
  std::string SettingsFilePath;
  std::string ReadSetting(const std::string& section, const std::string& key);
  // Several keys of one section from one read of the file: a long preset
  // list would otherwise read the whole file once per name.
  std::vector<std::string> ReadSettings(const std::string& section,
                                        const std::vector<std::string>& keys);
  bool WriteSetting(const std::string& section, const std::string& key, const std::string& value);
  bool DeleteFromFile(const std::string& section);

  // Between BeginBatch and the matching EndBatch, reads and writes of a file
  // work on a copy in memory and the file is replaced once at the end: a
  // preset save is one flush to disk instead of twenty-three, which keeps
  // the control cycle on time, and it lands whole or not at all. EndBatch is
  // false (and the failure reported) when the file could not be written.
  void BeginBatch();
  bool EndBatch();

 private:
  struct Pending;
  // Applies `change` to the file's text; `change` answers whether it changed anything.
  bool Edit(const std::function<bool(profile::ProfileText&)>& change);
  bool Flush();
  void ReportWriteFailure(const std::string& path, const std::string& reason);
  Station& st_;
  int batchDepth_ = 0;
  std::unique_ptr<Pending> pending_;
};

// Commits a batch of settings writes when it goes out of scope, unless
// Commit() already did.
class SettingsBatch {
 public:
  explicit SettingsBatch(Settings& s) : s_(s) { s_.BeginBatch(); }
  ~SettingsBatch() {
    if (!done_) s_.EndBatch();
  }
  SettingsBatch(const SettingsBatch&) = delete;
  SettingsBatch& operator=(const SettingsBatch&) = delete;
  bool Commit() {
    done_ = true;
    return s_.EndBatch();
  }

 private:
  Settings& s_;
  bool done_ = false;
};

}  // namespace rv
