/*
 * Splits comma-separated lines into trimmed fields, reads whole fields as finite numbers, and
 * builds "source:line: message" texts for InputError. There is no quoting, so every comma
 * separates fields.
 */
#include "csv.h"

#include <charconv>
#include <cmath>

namespace rigvane::tools {

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

// An empty line gives one empty field, and "a,,b" gives three fields with an empty middle one. The
// views point into the caller's line, so that line must outlive them.
std::vector<std::string_view> SplitCsvLine(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    auto comma = line.find(',');
    out.push_back(Trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return out;
}

std::optional<double> ParseNumber(std::string_view field) {
  // A single leading '+' is dropped before parsing, and a lone "+" becomes empty and is rejected.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // Rejects partly parsed fields such as "1.5x", and also infinities and NaN that from_chars would
  // accept.
  if (ec != std::errc{} || end != field.data() + field.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string Where(std::string_view source, std::size_t line, std::string_view what) {
  std::string s(source);
  s += ':';
  s += std::to_string(line);
  s += ": ";
  s += what;
  return s;
}

std::string_view TrimLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void RequireFieldCount(std::size_t found, std::size_t expected, std::string_view source,
                       std::size_t lineNo) {
  // For example, found 3 with expected 4 throws "name:12: expected 4 fields, found 3".
  if (found != expected) {
    throw InputError(
        Where(source, lineNo,
              "expected " + std::to_string(expected) + " fields, found " + std::to_string(found)));
  }
}

}  // namespace rigvane::tools
