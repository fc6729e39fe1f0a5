// The controller's record text on its own, free of the station, so the
// reading can be tested and fuzzed alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

// The controller's text taken apart, without the station. Controller text is
// never trusted to be whole: a line counts only when its carriage return
// arrived, and every field is read on its own, so a damaged line changes
// only what it carries.
//
// The complete lines of `data`; what follows the last carriage return is not
// a line yet. The lines are views into `data`.
std::vector<std::string_view> CompleteRecordLines(std::string_view data);

// One line cut at its blanks. A field that is missing or no number reads as
// nothing; so does a whole number that does not fit.
// The fields are views into the line, which must outlive them: a record
// arrives every few cycles and is read where it lies.
class RecordFields {
 public:
  enum class Kind { Other, Inp, Syn };
  explicit RecordFields(std::string_view line);
  Kind LineKind() const;
  size_t Size() const { return f_.size(); }
  std::string_view Text(size_t k) const { return f_[k]; }
  std::optional<double> Num(size_t k) const;
  std::optional<int32_t> Long(size_t k) const;  // rounded half to even
  std::optional<uint8_t> Byte(size_t k) const;  // 0..255 only

 private:
  std::vector<std::string_view> f_;
};

}  // namespace rv
