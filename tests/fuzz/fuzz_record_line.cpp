// The controller's record text on its own, without a station: the input is
// what a datagram or a TCP chunk carries. Beyond not crashing, what comes out
// must be what went in: the lines and their fields put back together give
// the text again, and a field's readings agree with each other.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/record_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Read where it lies, as the station reads a datagram; the checks' own
  // strings are allocated once, so the run's time goes to the parser.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = rv::CompleteRecordLines(text);

  std::string joined, again;
  joined.reserve(size);
  again.reserve(size);
  for (const std::string_view line : lines) {
    joined += line;
    joined += '\r';

    const rv::RecordFields f(line);
    again.clear();
    for (size_t k = 0; k < f.Size(); ++k) {
      if (k > 0) again += ' ';
      again += f.Text(k);
    }
    if (again != line) std::abort();

    // One past the end too: a short record reads as missing fields.
    for (size_t k = 0; k <= f.Size(); ++k) {
      const auto num = f.Num(k);
      const auto whole = f.Long(k);
      const auto byte = f.Byte(k);
      if (num && !std::isfinite(*num)) std::abort();
      if (whole && (!num || std::fabs(*num - *whole) > 0.5)) std::abort();
      if (byte && (!whole || *whole != *byte)) std::abort();
      if (whole && *whole >= 0 && *whole <= 255 && !byte) std::abort();
    }
  }
  // Only the text after the last carriage return is left over.
  if (text.substr(0, joined.size()) != joined ||
      text.find('\r', joined.size()) != std::string_view::npos) {
    std::abort();
  }
  return 0;
}
