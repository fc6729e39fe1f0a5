// The controller's record text on its own, free of the station, so the
// reading can be tested and fuzzed alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rv {

// The controller's text taken apart, without the station. Controller text is
// never trusted to be whole: a line counts only when its carriage return
// arrived, and every field is read on its own, so a damaged line changes
// only what it carries.
//
// The complete lines of `data`; what follows the last carriage return is not
// a line yet.
std::vector<std::string> CompleteRecordLines(const std::string& data);

// One line cut at its blanks. A field that is missing or no number reads as
// nothing; so does a whole number that does not fit.
class RecordFields {
 public:
  enum class Kind { Other, Inp, Syn };
  explicit RecordFields(const std::string& line);
  Kind kind() const;
  const std::vector<std::string>& all() const { return f_; }
  size_t size() const { return f_.size(); }
  const std::string& text(size_t k) const { return f_[k]; }
  std::optional<double> Num(size_t k) const;
  std::optional<int32_t> Long(size_t k) const;  // rounded half to even
  std::optional<uint8_t> Byte(size_t k) const;  // 0..255 only

 private:
  std::vector<std::string> f_;
};

}  // namespace rv
