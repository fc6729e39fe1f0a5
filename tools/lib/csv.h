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
std::vector<std::string_view> SplitCsvLine(std::string_view line);

// A whole field as a finite number, or nothing.
std::optional<double> ParseNumber(std::string_view field);

// "name:line: what" for InputError texts.
std::string Where(std::string_view source, std::size_t line, std::string_view what);

// Strips a trailing carriage return so files written on Windows read alike.
std::string_view TrimLineEnd(std::string_view line);

// Calls row(fields, lineNo) for every line that is neither blank nor a "#"
// comment; a stream that fails to read is an InputError naming `source`.
template <typename Row>
void ForEachCsvRow(std::istream& in, std::string_view source, Row row) {
  std::string raw;
  std::size_t lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string_view line = TrimLineEnd(raw);
    if (line.empty() || line.front() == '#') continue;
    row(SplitCsvLine(line), lineNo);
  }
  if (in.bad()) throw InputError(std::string(source) + ": read error");
}

// A data row must have as many fields as the header named.
void RequireFieldCount(std::size_t found, std::size_t expected, std::string_view source,
                       std::size_t lineNo);

}  // namespace rigvane::tools
