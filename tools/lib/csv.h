#pragma once
// Small CSV helpers shared by the track and replay readers: both report the
// file and line of the first bad row, because that is what a person fixing a
// hand-edited file needs.

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rigvane::tools {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fields of one line split at commas, blanks around each field trimmed.
std::vector<std::string_view> splitCsvLine(std::string_view line);

// A whole field as a finite number, or nothing.
std::optional<double> parseNumber(std::string_view field);

// "name:line: what" for InputError texts.
std::string where(std::string_view source, std::size_t line, std::string_view what);

// Strips a trailing carriage return so files written on Windows read alike.
std::string_view trimLineEnd(std::string_view line);

}  // namespace rigvane::tools
