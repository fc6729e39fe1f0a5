// Games' native telemetry read by the station itself, with no second
// program: up to four sources (format, listen port, the game's address
// where the format needs one, on or off), set in the "Telemetry" part of
// the Connection page and kept in the settings file. A decoded sample
// enters the game input exactly as the station's own datagram does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/transport.h"
#include "telemetry/decoder.h"

namespace rv {

class Station;

// One source as the settings file keeps it: "forza,5400,,1".
struct TelemetrySource {
  std::string format;  // a format's name; "" = no source
  std::string port;    // the listen port as typed
  std::string game;    // the game's address, where the format talks first
  bool on = false;
  std::string ToSetting() const;
  static TelemetrySource FromSetting(const std::string& text);
};

class TelemetrySources {
 public:
  explicit TelemetrySources(Station& st);
  ~TelemetrySources();
  // The configuration into the console's rows (start-up).
  void ShowRows();
  // The console's rows into the configuration, then every listener opened
  // anew (Apply). A row that cannot listen is reported and left closed.
  void Apply();
  void Close();
  // Each cycle, inside the receive poll: every open source is drained,
  // decoded and handed to the game input.
  // `ready` is the receive pass's look at which sockets have data.
  void Poll(unsigned ready);
  // What a source has decoded so far (for the debug window and tests).
  const telemetry::DecodeStats* Stats(int row) const;

 private:
  struct Live;
  void Open(int row, const TelemetrySource& src);
  Station& st_;
  std::vector<std::unique_ptr<Live>> live_;
};

}  // namespace rv
