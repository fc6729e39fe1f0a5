#pragma once
// Replay files: one datagram per row, columns named by a header line.

#include <istream>
#include <string_view>
#include <vector>

#include "telemetry.h"

namespace rigvane::tools {

struct ReplayData {
  std::vector<GameSample> rows;
  bool hasTimestamp = false;
  bool hasGameId = false;
};

// Blank lines and lines starting with '#' are skipped; the first other line
// is the header. Columns: timestamp_ms, game_id and the float channel names
// of FloatFields(), in any order, each at most once; a missing column is 0.
// Throws InputError naming the source and line.
ReplayData ReadReplayCsv(std::istream& in, std::string_view source);

}  // namespace rigvane::tools
