#include "link/record_line.h"

#include <exception>

#include "core/numeric.h"

namespace rv {

namespace {

std::vector<std::string> SplitAt(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    if (p == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

}  // namespace

std::vector<std::string> CompleteRecordLines(const std::string& data) {
  std::vector<std::string> lines = SplitAt(data, '\r');
  lines.pop_back();
  return lines;
}

RecordFields::RecordFields(const std::string& line) : f_(SplitAt(line, ' ')) {}

RecordFields::Kind RecordFields::kind() const {
  if (f_[0].rfind("INP", 0) == 0) return Kind::Inp;
  if (f_[0].rfind("SYN", 0) == 0) return Kind::Syn;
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
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

}  // namespace rv
