// rigvane-tune: replays a recorded lap through the station's own cueing
// with a preset, reports what the preset did to the struts and the
// rotation, and proposes the scaling that uses the stroke without hitting
// the limits.

#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/csv.h"
#include "lib/drives.h"
#include "lib/lap.h"
#include "lib/replay.h"
#include "lib/telemetry.h"
#include "lib/tool_main.h"
#include "telemetry/formats.h"
#include "tune/tuning.h"
#include "ui/tune_plot.h"

namespace {

using rigvane::tools::InputError;
using rigvane::tools::UsageError;
namespace fs = std::filesystem;

// The exit statuses listed here are the ones ToolMain is handed through Parse and RunCatching.
constexpr const char* kUsage =
    "Usage: rigvane-tune LAP [--preset NAME] [--data-dir DIR] [OPTION]...\n"
    "  or:  rigvane-tune --scenario lap [--track FILE.csv] [--preset NAME] [OPTION]...\n"
    "Replays a recorded lap through the station's own cueing with a preset, reports\n"
    "per strut and for the rotation what the preset did (stroke used, cycles at a\n"
    "limit, the rotation speed against its largest, the largest step between\n"
    "cycles), and proposes the scaling that brings the struts' p99 stroke to 85-90 %\n"
    "of their travel with a limit reached in under 0.5 % of cycles and the\n"
    "rotation's p99 speed under its largest, changing as few values as it can.\n"
    "\n"
    "LAP is one of:\n"
    "  a station recording (recordings/*.csv of the data folder),\n"
    "  a replay file of rigvane-game (--rate applies),\n"
    "  a game's own packets stored back to back (--format, --rate, --packet-size).\n"
    "\n"
    "Options:\n"
    "  --preset NAME       the preset of DIR/Presets.ini to tune (default: the\n"
    "                      console's values with no preset chosen)\n"
    "  --data-dir DIR      the station's data folder (default: the folder of this\n"
    "                      program)\n"
    "  --scenario lap      rigvane-game's lap (built-in circuit, or --track FILE.csv)\n"
    "                      instead of a file\n"
    "  --rate HZ           samples per second of a replay file, a capture or the\n"
    "                      lap (default 100; 60 for a capture)\n"
    "  --format F          the capture's game format (forza, f1, beamng, xplane, lfs,\n"
    "                      codemasters, wrc, pcars2, ac, gt7)\n"
    "  --packet-size N     the capture's packet length where the format has several\n"
    "  --write NAME        store the proposal as preset NAME in DIR/Presets.ini\n"
    "  --force             with --write: replace a preset of that name\n"
    "  --plot FILE.png     draw the strut targets and the rotation speed over the lap,\n"
    "                      current and proposal, with the limits\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "Exit status: 0 reported, 1 unusable input or a file not written, 2 bad\n"
    "arguments.\n";

// Filled by Parse. An empty string means not given. rate stays unset so ReadLap can pick 100 or 60
// by input kind, and packetSize 0 means the format's fixed size.
struct Options {
  std::string lap;
  bool scenarioLap = false;
  std::string track;
  std::string preset;
  std::string dataDir;
  std::optional<double> rate;
  std::string format;
  size_t packetSize = 0;
  std::string write;
  bool force = false;
  std::string plot;
};

// Resolves the Linux /proc/self/exe link to the program's folder, falling back to "." when the
// link cannot be read.
std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

double Positive(const std::string& opt, const std::string& v) {
  char* end = nullptr;
  // The whole string must be a number: "60" passes, while "60hz", "" and "0" fail. !(d > 0) also
  // rejects NaN, and values above 100000 are refused.
  const double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end != '\0' || !(d > 0) || d > 100000) {
    throw UsageError(opt + " needs a number above 0");
  }
  return d;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // value() advances i, so an option's value is never read again as the LAP argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--preset") {
      o.preset = value();
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (a == "--scenario") {
      const std::string s = value();
      if (s != "lap") throw UsageError("--scenario takes only lap");
      o.scenarioLap = true;
    } else if (a == "--track") {
      o.track = value();
    } else if (a == "--rate") {
      o.rate = Positive(a, value());
    } else if (a == "--format") {
      o.format = value();
      if (rv::telemetry::FindFormat(o.format) == nullptr) {
        throw UsageError("unknown format \"" + o.format + "\"");
      }
    } else if (a == "--packet-size") {
      // A fractional size is truncated, e.g. 1500.7 becomes 1500.
      o.packetSize = static_cast<size_t>(Positive(a, value()));
    } else if (a == "--write") {
      o.write = value();
      if (o.write.empty()) throw UsageError("--write needs a preset name");
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--plot") {
      o.plot = value();
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else if (o.lap.empty()) {
      o.lap = a;
    } else {
      throw UsageError("one lap at a time (" + o.lap + ", " + a + ")");
    }
  }
  // The comparison is true both when neither or both of a LAP file and --scenario lap are given,
  // so exactly one must be present.
  if (o.scenarioLap == !o.lap.empty()) throw UsageError("give a LAP file or --scenario lap");
  if (!o.track.empty() && !o.scenarioLap) throw UsageError("--track goes with --scenario lap");
  if (o.force && o.write.empty()) throw UsageError("--force goes with --write");
  if (!o.format.empty() && o.scenarioLap) throw UsageError("--format is for a capture file");
  if (o.packetSize != 0 && o.format.empty()) throw UsageError("--packet-size goes with --format");
  // The data folder defaults to the program's own folder only after all other checks pass.
  if (o.dataDir.empty()) o.dataDir = ProgramFolder();
  return o;
}

std::string ReadAll(const std::string& path) {
  // Opened in binary mode so capture bytes reach the parsers unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw InputError(path + ": read error");
  return ss.str();
}

// Steps the drive at a fixed period until Next returns false and encodes each sample as a
// datagram. For example, rate 100 gives periodNs 10000000, so tick 3 has tNs 30000000 and
// timestampMs 30.
std::vector<std::string> Encoded(rigvane::tools::Drive& drive, double rate, bool hasStamp) {
  std::vector<std::string> out;
  // Truncated to whole nanoseconds: rate 60 gives 16666666.
  const auto periodNs = static_cast<std::int64_t>(1e9 / rate);
  for (std::int64_t tick = 0;; ++tick) {
    const std::int64_t tNs = tick * periodNs;
    rigvane::tools::GameSample g;
    g.timestampMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(tNs / 1'000'000));
    if (!drive.Next(tNs, g)) break;
    (void)hasStamp;
    const auto bytes = rigvane::tools::EncodeDatagram(g);
    out.emplace_back(bytes.begin(), bytes.end());
    // A replay ends with its file; a lap with its lap time.
    if (out.size() > 10'000'000) break;
  }
  return out;
}

// Picks the reader in this order: scenario lap, a given --format (native capture), a NUL byte
// (refused), station recording, and otherwise a replay CSV.
rv::tune::Lap ReadLap(const Options& o) {
  using namespace rigvane::tools;
  if (o.scenarioLap) {
    std::vector<Point> pts;
    if (o.track.empty()) {
      pts = BuiltinTrack();
    } else {
      std::ifstream in(o.track);
      if (!in) throw InputError(o.track + ": cannot open: " + std::strerror(errno));
      pts = ReadTrackCsv(in, o.track);
    }
    LapDrive drive(LapModel(std::move(pts)), false);
    const double rate = o.rate.value_or(100);
    return rv::tune::LapOfDatagrams(Encoded(drive, rate, false), rate, "lap");
  }
  const std::string bytes = ReadAll(o.lap);
  if (!o.format.empty()) {
    const rv::telemetry::FormatInfo& fi = *rv::telemetry::FindFormat(o.format);
    // --packet-size wins; otherwise the format's fixed size is used.
    const size_t size = o.packetSize != 0 ? o.packetSize : rv::tune::FixedPacketSize(fi.format);
    return rv::tune::ReadNativeCapture(bytes, fi, size, o.rate.value_or(60), o.lap);
  }
  // A NUL byte marks binary data, which only the --format path can read.
  if (bytes.find('\0') != std::string::npos) {
    throw InputError(o.lap + ": not text: for a game's own packets give --format");
  }
  if (rv::tune::IsStationRecording(bytes)) {
    // A recording is read without a rate, so --rate is refused rather than silently ignored.
    if (o.rate) throw UsageError("--rate does not apply to a station recording");
    return rv::tune::ReadStationRecording(bytes, o.lap);
  }
  std::istringstream in(bytes);
  ReplayDrive drive(ReadReplayCsv(in, o.lap), false, true);
  const double rate = o.rate.value_or(100);
  return rv::tune::LapOfDatagrams(Encoded(drive, rate, true), rate, o.lap);
}

int Run(const Options& o) {
  // Everything that can fail on the input fails before anything is written.
  const rv::tune::Lap lap = ReadLap(o);
  // The preset and the write target are checked before the search, so a bad name fails before any
  // time is spent tuning.
  rv::tune::OfflineStation station(o.dataDir);
  if (!o.preset.empty()) station.LoadPreset(o.preset);
  if (!o.write.empty()) station.CheckWritable(o.write, o.force);
  rv::tune::Tuning tuning(station, lap);
  // Only the search itself is timed for the "searched in" line.
  const auto t0 = std::chrono::steady_clock::now();
  const rv::tune::TuneResult r = tuning.Run();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fputs(rv::tune::Report(r, o.preset).c_str(), stdout);
  std::printf("(searched in %.2f s)\n", s);
  if (!o.plot.empty()) {
    // The offscreen platform is set only when the user chose none, so the plot can be drawn
    // without a display. QGuiApplication is created only when plotting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Local argc and argv must outlive app, since QGuiApplication keeps references to them.
    int argc = 1;
    char name[] = "rigvane-tune";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    std::string error;
    // A failed plot throws before the preset write below, so no preset is stored.
    if (!rv::ui::SaveTunePlot(r, o.plot, &error)) throw InputError(error);
    std::printf("Plot: %s\n", o.plot.c_str());
  }
  if (!o.write.empty()) {
    // The proposed knobs replace the station's current ones, and SavePreset stores them under
    // --write's name.
    station.SetKnobs(r.proposal.proposed);
    station.SavePreset(o.write, o.force);
    std::printf("Wrote preset \"%s\" to %s\n", o.write.c_str(), station.PresetPath().c_str());
  }
  return 0;
}

int RunCatching(const Options& o) {
  try {
    // A TuneError is rethrown as an InputError, so tuning failures are reported like unusable
    // input.
    return Run(o);
  } catch (const rv::tune::TuneError& e) {
    throw InputError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return rigvane::tools::ToolMain({"rigvane-tune", RIGVANE_VERSION, kUsage}, argc, argv, Parse,
                                  RunCatching);
}
