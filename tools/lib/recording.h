#pragma once
// Station recordings (recordings/*.csv in the station's data folder) as a
// replay source: the game datagrams the station received, each with the
// time its control cycle read it (`time_ms`), sent again byte for byte.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace rigvane::tools {

struct RecordedDatagram {
  std::int64_t tNs = 0;  // since the first datagram of the recording
  std::string bytes;
};

// True when the first header line (after blank and '#' lines) of `text`
// names a `datagrams` column: a station recording, not a channel replay.
bool IsRecording(std::string_view text);

// Throws InputError naming the source and line.
std::vector<RecordedDatagram> ReadRecording(std::istream& in, std::string_view source);

}  // namespace rigvane::tools
