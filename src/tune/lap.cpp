/*
 * Builds a Lap of timed game datagrams from one of three sources: a station recording, a native
 * capture, or a list of datagrams. A station recording is comma-separated text whose first
 * non-empty line names the columns. Each later row is one control cycle, holding the cue targets,
 * the rotation command and the datagrams received in hexadecimal. A native capture is packets of
 * one fixed size laid end to end and timed by a given rate. Every error throws TuneError naming
 * the source, and the line where there is one.
 */
#include "tune/lap.h"

#include <cmath>
#include <optional>

#include "core/numeric.h"

namespace rv::tune {

namespace {

std::string At(const std::string& source, size_t line, const std::string& what) {
  return source + ":" + std::to_string(line) + ": " + what;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// No quoting: "a,,b" gives three fields with an empty middle one, and an empty line gives one
// empty field.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t c = line.find(',');
    out.push_back(Trim(line.substr(0, c)));
    if (c == std::string_view::npos) return out;
    line.remove_prefix(c + 1);
  }
}

// Lines with their numbers; the last may lack its line end (a file cut
// short is found by its fields, not by the missing end).
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  // Blank lines are counted too, so the numbers in errors match the file's lines; Trim drops a
  // trailing '\r' from CRLF files.
  size_t lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    ++lineNo;
    f(Trim(text.substr(0, nl)), lineNo);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text ParseDouble accepts is still refused when it is infinite or NaN.
bool Number(std::string_view s, double* v) {
  return ParseDouble(std::string(s), v) && std::isfinite(*v);
}

}  // namespace

bool IsStationRecording(std::string_view text) {
  bool found = false;
  bool done = false;
  ForEachLine(text, [&](std::string_view line, size_t) {
    // Only the first non-empty line is looked at, and it must name both time_ms and datagrams.
    if (done || line.empty()) return;
    done = true;
    bool t = false, d = false;
    for (std::string_view f : Fields(line)) {
      t = t || f == "time_ms";
      d = d || f == "datagrams";
    }
    found = t && d;
  });
  return found;
}

Lap ReadStationRecording(std::string_view text, const std::string& source) {
  Lap lap;
  lap.source = source;
  enum Col { kTime, kState, kServo, kLeft, kRight, kBack, kRot, kData, kCols };
  static constexpr const char* kNames[kCols] = {"time_ms",       "state",     "servo_active",
                                                "cue_left",      "cue_right", "cue_back",
                                                "rot_speed_cmd", "datagrams"};
  size_t col[kCols] = {};
  size_t columns = 0;
  // When each datagram reached the station: recordings since the column
  // came have it; older ones time a datagram by its cycle's end.
  std::optional<size_t> arrivalCol;
  ForEachLine(text, [&](std::string_view line, size_t lineNo) {
    if (line.empty()) return;
    const std::vector<std::string_view> f = Fields(line);
    // The first non-empty line is the header. Every name in kNames must be in it, extra columns
    // are allowed, and for a repeated name the first one wins.
    if (columns == 0) {
      for (int c = 0; c < kCols; ++c) {
        bool have = false;
        for (size_t i = 0; i < f.size() && !have; ++i) {
          if (f[i] == kNames[c]) {
            col[c] = i;
            have = true;
          }
        }
        if (!have) {
          throw TuneError(
              At(source, lineNo,
                 "not a station recording: the header has no column " + std::string(kNames[c])));
        }
      }
      for (size_t i = 0; i < f.size(); ++i) {
        // datagram_ms is optional; when it is repeated the last one wins.
        if (f[i] == "datagram_ms") arrivalCol = i;
      }
      columns = f.size();
      return;
    }
    // Each row must have exactly as many fields as the header.
    if (f.size() != columns) {
      throw TuneError(At(source, lineNo,
                         std::to_string(f.size()) + " fields where the header names " +
                             std::to_string(columns) + " (a file cut short?)"));
    }
    RecordedCycle c;
    if (!Number(f[col[kTime]], &c.timeMs)) {
      throw TuneError(At(source, lineNo, "time_ms is not a number"));
    }
    // Equal times are allowed; only a step back is refused.
    if (!lap.cycles.empty() && c.timeMs < lap.cycles.back().timeMs) {
      throw TuneError(At(source, lineNo, "time_ms runs backwards"));
    }
    // A cycle counts as followed only when state is exactly MS_REACT and servo_active is exactly
    // "1".
    c.following = f[col[kState]] == "MS_REACT" && f[col[kServo]] == "1";
    // kLeft, kRight and kBack are consecutive, so i indexes the three cue columns and cue[0..2]
    // together.
    for (int i = 0; i < 3; ++i) {
      double v = 0;
      if (!Number(f[col[kLeft + i]], &v)) {
        throw TuneError(At(source, lineNo, std::string(kNames[kLeft + i]) + " is not a number"));
      }
      c.cue[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    if (!Number(f[col[kRot]], &c.rotCmd)) {
      throw TuneError(At(source, lineNo, "rot_speed_cmd is not a number"));
    }
    // The cycle's index is taken before the push, so it names this row's cycle.
    const long cycle = static_cast<long>(lap.cycles.size());
    lap.cycles.push_back(c);
    std::string_view cell = f[col[kData]];
    std::string_view times = arrivalCol ? f[*arrivalCol] : std::string_view{};
    while (!cell.empty()) {
      const size_t sp = cell.find(' ');
      const std::string_view hex = cell.substr(0, sp);
      cell = sp == std::string_view::npos ? std::string_view{} : cell.substr(sp + 1);
      // Doubled spaces leave empty pieces, which are skipped without using up a time.
      if (hex.empty()) continue;
      LapPacket p;
      p.arrivedMs = c.timeMs;
      p.cycle = cycle;
      // Times are taken one per datagram, in step: a cell "0a0b 0c" with times "12.5 13" gives two
      // bytes arriving at 12.5 and one at 13. Surplus times are ignored.
      if (arrivalCol) {
        const size_t tsp = times.find(' ');
        if (times.empty() || !Number(times.substr(0, tsp), &p.arrivedMs)) {
          throw TuneError(At(source, lineNo, "datagram_ms does not time every datagram"));
        }
        times = tsp == std::string_view::npos ? std::string_view{} : times.substr(tsp + 1);
      }
      if (hex.size() % 2 != 0) {
        throw TuneError(At(source, lineNo, "a datagram is not whole bytes of hexadecimal"));
      }
      for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
          throw TuneError(At(source, lineNo, "a datagram is not whole bytes of hexadecimal"));
        }
        // Two digits make one byte: "0a" gives 10.
        p.bytes += static_cast<char>(hi * 16 + lo);
      }
      lap.packets.push_back(std::move(p));
    }
  });
  // A file of blank lines also ends here, since no header was ever read.
  if (columns == 0) throw TuneError(source + ": empty file");
  // A recording whose rows carry no datagram at all is refused too.
  if (lap.packets.empty()) throw TuneError(source + ": no game datagrams in this recording");
  return lap;
}

// Zero marks a format whose packets vary in length, which ReadNativeCapture refuses unless the
// caller gives a size.
std::size_t FixedPacketSize(telemetry::Format f) {
  using telemetry::Format;
  switch (f) {
    case Format::Codemasters:
      return 264;
    case Format::Ac:
      return 328;
    case Format::Wrc:
      return 237;
    case Format::BeamNG:
      return 88;
    case Format::Gt7:
      return 296;
    default:
      return 0;
  }
}

Lap ReadNativeCapture(std::string_view bytes, const telemetry::FormatInfo& format,
                      std::size_t packetSize, double rateHz, const std::string& source) {
  if (packetSize == 0) {
    throw TuneError(source + ": " + std::string(format.name) +
                    " packets differ in length: give the capture's packet size");
  }
  // Written as !(rateHz > 0) so that a NaN rate is refused as well.
  if (!(rateHz > 0)) throw TuneError(source + ": the packet rate must be above 0");
  if (bytes.empty()) throw TuneError(source + ": empty file");
  if (bytes.size() % packetSize != 0) {
    throw TuneError(source + ": " + std::to_string(bytes.size()) +
                    " bytes are not whole packets of " + std::to_string(packetSize) +
                    " (a file cut short, or another format?)");
  }
  Lap lap;
  lap.source = source;
  lap.native = &format;
  const size_t n = bytes.size() / packetSize;
  lap.packets.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    LapPacket p;
    // Packets are timed from 0 at even spacing: at 60 Hz packet 3 arrives at 50 ms.
    p.arrivedMs = static_cast<double>(i) * 1000.0 / rateHz;
    p.bytes = std::string(bytes.substr(i * packetSize, packetSize));
    lap.packets.push_back(std::move(p));
  }
  return lap;
}

Lap LapOfDatagrams(std::vector<std::string> datagrams, double rateHz, const std::string& source) {
  if (!(rateHz > 0)) throw TuneError(source + ": the datagram rate must be above 0");
  if (datagrams.empty()) throw TuneError(source + ": no datagrams");
  Lap lap;
  lap.source = source;
  lap.packets.reserve(datagrams.size());
  for (size_t i = 0; i < datagrams.size(); ++i) {
    // Timed as in ReadNativeCapture: at 50 Hz the datagrams come at 0, 20 and 40 ms, and so on.
    lap.packets.push_back({static_cast<double>(i) * 1000.0 / rateHz, std::move(datagrams[i]), -1});
  }
  return lap;
}

}  // namespace rv::tune
