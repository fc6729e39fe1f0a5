// A recorded lap as the tuning replays it: every game packet with the time
// it reached the station, in arrival order, and (for the station's own
// recordings) the control cycles the station ran and what its cueing
// streamed in each.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/formats.h"

namespace rv::tune {

// Input the tuning cannot use: the text names the file and, where there is
// one, the line.
class TuneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LapPacket {
  double arrivedMs = 0;
  std::string bytes;
  // The station's own cycle that read it (an index into Lap::cycles), or -1
  // where the lap has no cycles of its own.
  long cycle = -1;
};

// One control cycle of a station recording.
struct RecordedCycle {
  double timeMs = 0;
  // Streaming the game's motion (the state that runs the cueing, servo
  // system active): only these cycles' targets are the cueing's.
  bool following = false;
  std::array<float, 3> cue{};  // Left, Right, Back
  double rotCmd = 0;
};

struct Lap {
  std::string source;
  // nullptr: the packets are the station's own 68-byte datagrams.
  const telemetry::FormatInfo* native = nullptr;
  std::vector<LapPacket> packets;
  std::vector<RecordedCycle> cycles;
};

// The flight recorder's CSV (its header names `time_ms` and `datagrams`).
bool IsStationRecording(std::string_view text);
Lap ReadStationRecording(std::string_view text, const std::string& source);

// Packets of one game format stored back to back, all of `packetSize`
// bytes, sent at `rateHz`.
Lap ReadNativeCapture(std::string_view bytes, const telemetry::FormatInfo& format,
                      std::size_t packetSize, double rateHz, const std::string& source);
// The one packet length a raw capture of this format can be cut at, or 0
// where the format has several.
std::size_t FixedPacketSize(telemetry::Format f);

// The station's own datagrams at `rateHz` (a sender's replay, a bridge's).
Lap LapOfDatagrams(std::vector<std::string> datagrams, double rateHz, const std::string& source);

}  // namespace rv::tune
