// The recording file: CSV, one row per control cycle under a header row.
// The last column holds the game datagrams the cycle's receive poll read,
// as hexadecimal, so `rigvane-game --scenario replay:FILE` can send them
// again at their receive times (the `time_ms` column); the one before it
// holds when each reached the station (`datagram_ms`, station clock), so
// `rigvane-tune` can replay the cueing exactly as it ran.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "record/ring.h"

namespace rv {

struct RecordingCsv {
  // The header row, without its line end.
  static std::string Header();
  // Appends the rows for `cycles` (oldest first) with the datagrams whose
  // cycleSeq matches. `wallAt` is the wall-clock time of station time
  // `monoAtMs`; every row's wall time is reckoned back from it.
  static void AppendRows(std::string& out, const std::vector<CycleSample>& cycles,
                         const std::vector<DatagramSample>& datagrams,
                         std::chrono::system_clock::time_point wallAt, double monoAtMs);
  // "SafetyLock|EncoderFault"; "" when no flag is set.
  static std::string FaultNames(uint32_t faults);
};

}  // namespace rv
