/*
 * Reads a station recording: IsRecording tells one apart by its header, and ReadRecording turns
 * each row's datagrams cell into byte strings. The header row fixes where the time and datagram
 * columns sit and how many fields each later row must have. All datagrams in one cell share the
 * row's time, measured from the first row that carries any datagram.
 */
#include "recording.h"

#include <cmath>

#include "csv.h"

namespace rigvane::tools {

namespace {

// Accepts both letter cases; -1 marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The station reads at most 1024 bytes of a datagram.
constexpr std::size_t kMaxDatagram = 1024;

}  // namespace

// Only the first line that is neither blank nor a '#' comment decides; empty text gives false.
bool IsRecording(std::string_view text) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = TrimLineEnd(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    for (auto f : SplitCsvLine(line))
      if (f == "datagrams") return true;
    return false;
  }
  return false;
}

std::vector<RecordedDatagram> ReadRecording(std::istream& in, std::string_view source) {
  std::vector<RecordedDatagram> out;
  std::size_t timeCol = 0, dataCol = 0, columns = 0;
  bool haveHeader = false;
  bool haveFirst = false;
  double firstMs = 0, lastMs = 0;
  ForEachCsvRow(in, source, [&](const std::vector<std::string_view>& fields, std::size_t lineNo) {
    if (!haveHeader) {
      bool t = false, d = false;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // If a name appears twice, the later column is used.
        if (fields[i] == "time_ms") timeCol = i, t = true;
        if (fields[i] == "datagrams") dataCol = i, d = true;
      }
      if (!t || !d)
        throw InputError(
            Where(source, lineNo, "a recording needs the columns time_ms and datagrams"));
      columns = fields.size();
      haveHeader = true;
      return;
    }
    // Rows with an empty datagrams cell are skipped before their time is parsed, so their time is
    // never checked and never becomes the zero point.
    RequireFieldCount(fields.size(), columns, source, lineNo);
    std::string_view cell = fields[dataCol];
    if (cell.empty()) return;
    auto ms = ParseNumber(fields[timeCol]);
    if (!ms || *ms < 0) throw InputError(Where(source, lineNo, "time_ms is not a time"));
    if (haveFirst && *ms < lastMs)
      throw InputError(Where(source, lineNo, "time_ms runs backwards"));
    // Example: a first time of 1000.5 ms and a later one of 1002.0 ms give tNs 1500000 for the
    // later row's datagrams.
    if (!haveFirst) firstMs = *ms, haveFirst = true;
    lastMs = *ms;
    while (!cell.empty()) {
      const auto sp = cell.find(' ');
      std::string_view hex = cell.substr(0, sp);
      cell = sp == std::string_view::npos ? std::string_view{} : cell.substr(sp + 1);
      // Repeated spaces give empty pieces, which are skipped.
      if (hex.empty()) continue;
      // Two hex digits make one byte, so a piece may hold at most 2048 digits; an odd count cannot
      // be whole bytes.
      if (hex.size() % 2 != 0 || hex.size() / 2 > kMaxDatagram)
        throw InputError(Where(source, lineNo, "a datagram is not whole bytes of hexadecimal"));
      RecordedDatagram d;
      d.tNs = std::llround((*ms - firstMs) * 1e6);
      d.bytes.reserve(hex.size() / 2);
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
          throw InputError(Where(source, lineNo, "a datagram is not whole bytes of hexadecimal"));
        d.bytes += static_cast<char>(hi * 16 + lo);
      }
      out.push_back(std::move(d));
    }
  });
  // Both checks run after every row has been read, so a file holding only comments reports a
  // missing header instead of missing datagrams.
  if (!haveHeader) throw InputError(std::string(source) + ": no header line");
  if (out.empty()) throw InputError(std::string(source) + ": no game datagrams in this recording");
  return out;
}

}  // namespace rigvane::tools
