// The profile ("INI") text format and the file operations beneath the
// settings procedures. Kept free of the station so it can be tested alone.
#pragma once

#include <string>
#include <vector>

#include "core/numeric.h"

namespace rv::profile {

// A profile file held line by line: lines the station does not touch
// (comments, other sections and keys, their order and the file's own line
// ends) come back out exactly as they went in.
class ProfileText {
 public:
  ProfileText() = default;
  explicit ProfileText(const std::string& content);

  // The value of `key` in the first section named `section` (names without
  // regard to case), blanks around it removed. False when absent.
  bool Get(const std::string& section, const std::string& key, std::string* value) const;
  // Replaces the key's line, or adds it at the end of the section, or adds
  // the section at the end of the file.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // Removes every section of that name with all its lines. False when none.
  bool RemoveSection(const std::string& section);

  std::string Serialize() const;

 private:
  // Index of the header line of the first matching section, or npos.
  size_t FindSection(const std::string& section) const;
  size_t SectionEnd(size_t header) const;
  std::vector<std::string> lines_;
  std::string bom_;
  std::string eol_ = "\r\n";
};

enum class ReadResult { Ok, Missing, Failed };
// Reads the whole file; `reason` gets the system's text on failure.
ReadResult ReadFileText(const std::string& path, std::string* content, std::string* reason);
// Replaces the file with `content` atomically: a temporary file in the same
// folder is written, flushed to disk and renamed over the old one, so a
// failure or crash leaves either the old file or the new one, never a torn one.
bool ReplaceFile(const std::string& path, const std::string& content, std::string* reason);
// Removes the temporary files ReplaceFile leaves beside `path` when the
// process dies between creating and renaming one. Only for a caller that
// knows no other writer of `path` is running. Returns how many went.
int RemoveStaleTemporaries(const std::string& path);

}  // namespace rv::profile
