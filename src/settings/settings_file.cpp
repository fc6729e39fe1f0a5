#include "settings/settings_file.h"

#include "settings/profile_file.h"
#include "station/station.h"

namespace rv {

namespace {

constexpr size_t kMaxWrite = 255;
constexpr size_t kMaxRead = 254;

bool HasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

struct Settings::Pending {
  std::string path;
  std::string original;
  profile::ProfileText text;
};

Settings::Settings(Station& st) : st_(st) {}
Settings::~Settings() = default;

std::string Settings::ReadSetting(const std::string& section, const std::string& key) {
  return ReadSettings(section, {key}).front();
}

std::vector<std::string> Settings::ReadSettings(const std::string& section,
                                                const std::vector<std::string>& keys) {
  std::vector<std::string> values(keys.size());
  profile::ProfileText read;
  const profile::ProfileText* text = nullptr;
  if (pending_ && pending_->path == SettingsFilePath) {
    text = &pending_->text;
  } else {
    std::string content, reason;
    // A file that cannot be read is the same to every caller as a missing one.
    if (profile::ReadFileText(SettingsFilePath, &content, &reason) != profile::ReadResult::Ok) {
      return values;
    }
    read = profile::ProfileText(content);
    text = &read;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string& value = values[i];
    if (!text->Get(section, keys[i], &value)) value.clear();
    if (value.size() > kMaxRead) value.resize(kMaxRead);
  }
  return values;
}

bool Settings::WriteSetting(const std::string& section, const std::string& key,
                            const std::string& value) {
  if (key.size() > kMaxWrite || value.size() > kMaxWrite) {
    st_.ReportError("Can't write more than " + std::to_string(kMaxWrite) +
                    " characters for key or value.");
    return false;
  }
  // The format has no way to hold these; writing them would tear the
  // section apart on the next read.
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || section.find_first_of("[]") != std::string::npos ||
      key.find('=') != std::string::npos || key.front() == '[' || key.front() == ';') {
    st_.ReportError(
        "Can't write a section or key name that is empty or holds [ ] = or a line "
        "break, or a value with a line break, to " +
        SettingsFilePath + ".");
    return false;
  }
  return Edit([&](profile::ProfileText& t) {
    t.Set(section, key, value);
    return true;
  });
}

bool Settings::DeleteFromFile(const std::string& section) {
  if (section.empty()) {
    st_.ReportError("Null string parameter not allowed for DeleteFromFile.");
    return false;
  }
  return Edit([&](profile::ProfileText& t) { return t.RemoveSection(section); });
}

bool Settings::Edit(const std::function<bool(profile::ProfileText&)>& change) {
  // A batch that moves on to another file finishes the first one; its own
  // failure is reported there and does not stop this write.
  if (pending_ && pending_->path != SettingsFilePath) Flush();
  if (!pending_) {
    std::string content, reason;
    if (profile::ReadFileText(SettingsFilePath, &content, &reason) == profile::ReadResult::Failed) {
      // Writing now would replace a file we could not read with one holding
      // only the new key.
      st_.ReportError("Can't read settings file " + SettingsFilePath + ": " + reason + ".");
      return false;
    }
    pending_ = std::make_unique<Pending>(
        Pending{SettingsFilePath, content, profile::ProfileText(content)});
  }
  change(pending_->text);
  return batchDepth_ > 0 ? true : Flush();
}

bool Settings::Flush() {
  if (!pending_) return true;
  const std::unique_ptr<Pending> p = std::move(pending_);
  const std::string updated = p->text.Serialize();
  // A missing file with nothing to write in it stays missing.
  if (updated == p->original) return true;
  std::string reason;
  if (!profile::ReplaceFile(p->path, updated, &reason)) {
    ReportWriteFailure(p->path, reason);
    return false;
  }
  return true;
}

void Settings::ReportWriteFailure(const std::string& path, const std::string& reason) {
  st_.ReportError("Can't write settings file " + path + ": " + reason + ".");
}

void Settings::BeginBatch() {
  ++batchDepth_;
}

bool Settings::EndBatch() {
  if (batchDepth_ > 0) --batchDepth_;
  if (batchDepth_ > 0) return true;
  return Flush();
}

}  // namespace rv
