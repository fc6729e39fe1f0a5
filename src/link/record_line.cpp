/*
 * Cuts controller text into lines ended by a carriage return and each line into blank-separated
 * fields, kept as views into the caller's text. The readers build on each other: Num parses a
 * double, Long rounds it with CLng, and Byte keeps only 0..255. A missing, unreadable or
 * out-of-range field reads as nothing.
 */
#include "link/record_line.h"

#include <exception>

#include "core/numeric.h"

namespace rv {

namespace {

// Always pushes at least one piece. Adjacent separators give empty pieces, and an empty input
// gives one empty view.
void SplitAt(std::string_view s, char sep, std::vector<std::string_view>* out) {
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out->push_back(s.substr(start));
      return;
    }
    out->push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

}  // namespace

std::vector<std::string_view> CompleteRecordLines(std::string_view data) {
  std::vector<std::string_view> lines;
  SplitAt(data, '\r', &lines);
  // Drops the piece after the last carriage return, which is the unfinished line. For example,
  // "A\rB" splits to A and B and keeps only A.
  lines.pop_back();
  return lines;
}

RecordFields::RecordFields(std::string_view line) {
  // A SYN record has 29 fields; one allocation covers every record.
  f_.reserve(32);
  SplitAt(line, ' ', &f_);
}

RecordFields::Kind RecordFields::LineKind() const {
  // f_[0] always exists, because SplitAt pushes at least one field.
  if (f_[0].starts_with("INP")) return Kind::Inp;
  if (f_[0].starts_with("SYN")) return Kind::Syn;
  return Kind::Other;
}

std::optional<double> RecordFields::Num(size_t k) const {
  double v = 0;
  if (k >= f_.size() || !ParseDouble(f_[k], &v)) return std::nullopt;
  return v;
}

std::optional<int32_t> RecordFields::Long(size_t k) const {
  auto v = Num(k);
  if (!v) return std::nullopt;
  try {
    return CLng(*v);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<uint8_t> RecordFields::Byte(size_t k) const {
  auto v = Long(k);
  // For example, 256 or -1 reads as nothing.
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

}  // namespace rv
