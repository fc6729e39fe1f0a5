// rigvane-game: sends game telemetry datagrams to the station at a fixed
// rate, from a synthetic drive, a channel step or a replay file.

#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge.h"
#include "lib/csv.h"
#include "lib/drives.h"
#include "lib/lap.h"
#include "lib/net.h"
#include "lib/recording.h"
#include "lib/replay.h"
#include "lib/telemetry.h"
#include "lib/tool_main.h"

namespace {

using namespace rigvane::tools;

constexpr const char* kUsage =
    "Usage: rigvane-game --to HOST:PORT --scenario SCENARIO [OPTION]...\n"
    "Sends the station's 68-byte game datagrams to HOST:PORT at a fixed rate, from\n"
    "a synthetic drive, a channel step or a replay file, until the scenario ends,\n"
    "--duration passes, or SIGINT or SIGTERM. On exit it prints the datagrams sent,\n"
    "the ticks missed and the send errors on stderr.\n"
    "\n"
    "Scenarios:\n"
    "  idle             a car standing still\n"
    "  sine             slow swaying of the accelerations, pitch, roll and heading\n"
    "                   [--period MS] [--amplitude SCALE] (default 4000 ms, 1.0)\n"
    "  turn             a steady turn at 20 m/s [--yaw-rate RAD_S] (default 0.4)\n"
    "  lap              a car on the limit round Spa [--track FILE.csv]\n"
    "  step             one channel stepping between two levels [--channel NAME]\n"
    "                   [--low V] [--amplitude A] [--period MS] [--steps N]\n"
    "                   [--log FILE] (default pitch, 0, 0.2, 500 ms, 10 steps); each\n"
    "                   step is logged as \"N <monotonic us> CHANNEL VALUE\" to FILE\n"
    "                   (default stdout)\n"
    "  replay:FILE.csv  a channel CSV, or a station recording (recordings/*.csv),\n"
    "                   whose datagrams go out byte for byte at their receive times\n"
    "                   (--rate does not apply)\n"
    "\n"
    "Options:\n"
    "  --to HOST:PORT   the station's game port (required)\n"
    "  --scenario S     one of the scenarios above (required)\n"
    "  --rate HZ        datagrams per second (default 100)\n"
    "  --duration S     stop after S seconds (default: end of scenario, or never)\n"
    "  --loop           repeat the lap or the replay file\n"
    "  --game-id N      game ID sent at offset 64 (default 0; overrides a replay\n"
    "                   file's)\n"
    "  --format F       station (default): 68-byte datagrams; forza-sled: the same\n"
    "                   motion as Forza \"Data Out\" Sled packets, for\n"
    "                   rigvane-bridge --from forza\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "An option that does not apply to the scenario is refused.\n"
    "\n"
    "Exit status: 0 when the run ended, 1 on an unreadable file or a network error,\n"
    "2 on bad arguments.\n";

// Filled by Parse and read by Run and ReplayRecording. An empty optional means the scenario's
// default, which Run applies with value_or. rateGiven and gameIdGiven tell a default apart from a
// value given on the command line: a recording refuses --rate, and a replay overwrites game IDs
// only when --game-id was given.
struct Options {
  std::optional<HostPort> to;
  double rate = 100;
  bool rateGiven = false;
  std::optional<double> duration;
  bool loop = false;
  std::int32_t gameId = 0;
  bool gameIdGiven = false;
  std::string scenario;
  std::string replayFile;
  std::optional<std::string> track;
  std::optional<double> periodMs;
  std::optional<double> amplitude;
  std::optional<double> yawRate;
  std::optional<std::string> channel;
  std::optional<double> low;
  std::optional<int> steps;
  std::optional<std::string> log;
  bool forzaSled = false;
};

// Wraps ParseNumber with a message that names the option. Range checks are left to the callers.
double Number(std::string_view opt, std::string_view text) {
  auto v = ParseNumber(text);
  if (!v) throw UsageError(std::string(opt) + " needs a number, got '" + std::string(text) + "'");
  return *v;
}

// Accepts an optional minus sign and decimal digits within the inclusive range lo..hi. The end
// check refuses trailing text, and from_chars' own overflow leads to the same message.
long long WholeNumber(std::string_view opt, std::string_view text, long long lo, long long hi) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v < lo || v > hi)
    throw UsageError(std::string(opt) + " needs a whole number from " + std::to_string(lo) +
                     " to " + std::to_string(hi) + ", got '" + std::string(text) + "'");
  return v;
}

// Parses in two stages. The loop reads each option's value and checks its own range. Afterwards
// the scenario is checked, and every scenario-specific option the scenario does not use is
// refused.
Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
      return args[++i];
    };
    if (a == "--to") {
      auto v = value();
      o.to = ParseHostPort(v);
      if (!o.to) throw UsageError("--to needs HOST:PORT, got '" + std::string(v) + "'");
    } else if (a == "--rate") {
      o.rate = Number(a, value());
      o.rateGiven = true;
      // Written as a negation so that a NaN, which fails every comparison, is refused along with
      // out-of-range rates.
      if (!(o.rate > 0 && o.rate <= 10000))
        throw UsageError("--rate must be above 0 and at most 10000");
    } else if (a == "--duration") {
      o.duration = Number(a, value());
      if (!(*o.duration > 0)) throw UsageError("--duration must be above 0");
    } else if (a == "--loop") {
      o.loop = true;
    } else if (a == "--game-id") {
      o.gameId = static_cast<std::int32_t>(WholeNumber(a, value(),
                                                       std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
      o.gameIdGiven = true;
    } else if (a == "--scenario") {
      o.scenario = value();
    } else if (a == "--track") {
      o.track = value();
    } else if (a == "--period") {
      o.periodMs = Number(a, value());
      if (!(*o.periodMs >= 1)) throw UsageError("--period must be at least 1 ms");
    } else if (a == "--amplitude") {
      o.amplitude = Number(a, value());
    } else if (a == "--yaw-rate") {
      o.yawRate = Number(a, value());
    } else if (a == "--channel") {
      o.channel = value();
    } else if (a == "--low") {
      o.low = Number(a, value());
    } else if (a == "--steps") {
      o.steps = static_cast<int>(WholeNumber(a, value(), 1, 1'000'000));
    } else if (a == "--log") {
      o.log = value();
    } else if (a == "--format") {
      const std::string_view f = value();
      if (f != "station" && f != "forza-sled")
        throw UsageError("--format is station or forza-sled, got '" + std::string(f) + "'");
      o.forzaSled = f == "forza-sled";
    } else {
      throw UsageError("unknown argument '" + std::string(a) + "'");
    }
  }
  if (!o.to) throw UsageError("--to HOST:PORT is required");
  if (o.scenario.empty()) throw UsageError("--scenario is required");
  std::string_view sc = o.scenario;
  // For "replay:FILE" the text after the seven-character prefix becomes the file name, and the
  // scenario becomes plain "replay", the name that only() and Run compare against. For example,
  // "replay:runs/a.csv" gives replayFile "runs/a.csv".
  if (sc.starts_with("replay:")) {
    o.replayFile = sc.substr(7);
    if (o.replayFile.empty()) throw UsageError("replay: needs a file name");
    o.scenario = "replay";
  } else if (sc != "idle" && sc != "sine" && sc != "turn" && sc != "lap" && sc != "step") {
    throw UsageError("unknown scenario '" + o.scenario + "'");
  }
  // An option the scenario ignores is almost always a typo in a test rig;
  // say so rather than run something other than what was asked.
  auto only = [&](bool given, std::string_view opt, std::initializer_list<std::string_view> ok) {
    if (!given) return;
    for (auto s : ok)
      if (s == o.scenario) return;
    throw UsageError(std::string(opt) + " does not apply to scenario " + o.scenario);
  };
  only(o.track.has_value(), "--track", {"lap"});
  only(o.periodMs.has_value(), "--period", {"sine", "step"});
  only(o.amplitude.has_value(), "--amplitude", {"sine", "step"});
  only(o.yawRate.has_value(), "--yaw-rate", {"turn"});
  only(o.channel.has_value(), "--channel", {"step"});
  only(o.low.has_value(), "--low", {"step"});
  only(o.steps.has_value(), "--steps", {"step"});
  only(o.log.has_value(), "--log", {"step"});
  only(o.loop, "--loop", {"lap", "replay"});
  // Checking the channel name here lets Run use FindFloatField's result for a given channel
  // without checking it again.
  if (o.channel && !FindFloatField(*o.channel)) {
    std::string names;
    for (const auto& f : FloatFields()) names += " " + std::string(f.name);
    throw UsageError("unknown channel '" + *o.channel + "'; channels:" + names);
  }
  return o;
}

// Set by OnSignal for SIGINT and SIGTERM, and tested by SleepUntil and the send loops.
volatile std::sig_atomic_t gStop = 0;
extern "C" void OnSignal(int) {
  gStop = 1;
}

// Nanoseconds as int64 on the monotonic clock, the same clock clock_nanosleep waits on in
// SleepUntil, so deadlines computed from it compare directly.
std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Sleeps to an absolute deadline so the send times never drift; false when a
// signal asked us to stop.
bool SleepUntil(std::int64_t deadlineNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
  while (!gStop) {
    // clock_nanosleep returns the error number rather than setting errno. After EINTR the loop
    // sleeps again to the same absolute deadline unless gStop was set. Any other error returns
    // true, so the caller sends without waiting.
    int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    if (rc == 0) return true;
    if (rc != EINTR) return true;
  }
  return false;
}

// Opens for reading and turns a failure into InputError carrying the system's reason.
std::ifstream OpenInput(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw InputError(path + ": cannot open: " + std::strerror(errno));
  return in;
}

// sa_flags stays zero, so SA_RESTART is not set. A stop signal therefore interrupts
// clock_nanosleep with EINTR, and SleepUntil sees gStop at once.
void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// A station recording goes out as it came in: the same bytes, at the times
// the station's cycles read them (so datagrams read in one cycle leave
// together). Only --game-id changes them.
int ReplayRecording(const Options& o, const std::vector<RecordedDatagram>& rec) {
  const sockaddr_in dest = ResolveIPv4(*o.to);
  UdpSocket sock;
  InstallStopHandlers();
  // Without --duration the limit is the largest int64, which no offset reaches.
  const std::int64_t durationNs =
      o.duration ? std::llround(*o.duration * 1e9) : std::numeric_limits<std::int64_t>::max();
  // One pass lasts until the last datagram plus one receive period.
  const std::int64_t passNs = rec.back().tNs + 10'000'000;
  const std::int64_t start = MonotonicNs();
  std::uint64_t sent = 0, sendErrors = 0;
  for (std::int64_t pass = 0; !gStop; ++pass) {
    bool done = false;
    for (const RecordedDatagram& d : rec) {
      // t is the offset from start. Comparing it with the duration stops the run at the first
      // datagram due at or after --duration, even in the middle of a pass.
      const std::int64_t t = pass * passNs + d.tNs;
      if (t >= durationNs) {
        done = true;
        break;
      }
      if (!SleepUntil(start + t)) break;
      std::string bytes = d.bytes;
      // Overwrites bytes 64 to 67 with the game ID, least significant byte first; --game-id 258
      // writes 02 01 00 00. Datagrams shorter than 68 bytes go out unchanged.
      if (o.gameIdGiven && bytes.size() >= 68) {
        const auto id = static_cast<std::uint32_t>(o.gameId);
        for (int i = 0; i < 4; ++i)
          bytes[64 + static_cast<std::size_t>(i)] = static_cast<char>(id >> (8 * i));
      }
      if (::sendto(sock.Fd(), bytes.data(), bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&dest), sizeof dest) < 0) {
        // The post-increment tests the old count, so only the first failure is printed.
        if (sendErrors++ == 0)
          std::fprintf(stderr, "rigvane-game: send failed: %s (continuing)\n",
                       std::strerror(errno));
      } else {
        ++sent;
      }
    }
    // A pass ends early on reaching --duration (done) or on a stop. Without --loop, one pass is
    // the whole run.
    if (done || !o.loop) break;
  }
  // There is no tick schedule here, so the missed count is always reported as 0.
  std::fprintf(stderr, "rigvane-game: sent %llu datagrams, 0 ticks missed, %llu send errors\n",
               static_cast<unsigned long long>(sent), static_cast<unsigned long long>(sendErrors));
  return 0;
}

// Builds the scenario's Drive, or hands a recording over to ReplayRecording, then sends one
// datagram per tick. Each tick sleeps to its absolute deadline, skips ticks lost to an overrun,
// asks the drive to fill a GameSample for the tick's time and encodes it in the chosen format. The
// run ends when the drive returns false, when --duration is reached or when a stop signal arrives.
int Run(const Options& o) {
  std::unique_ptr<Drive> drive;
  // A non-owning pointer to the StepDrive that drive owns, kept only for logging steps; it is null
  // for every other scenario.
  StepDrive* step = nullptr;
  const FloatField* stepField = nullptr;
  if (o.scenario == "idle") {
    drive = std::make_unique<IdleDrive>();
  } else if (o.scenario == "sine") {
    drive = std::make_unique<SineDrive>(o.periodMs.value_or(4000), o.amplitude.value_or(1.0));
  } else if (o.scenario == "turn") {
    drive = std::make_unique<TurnDrive>(o.yawRate.value_or(0.4));
  } else if (o.scenario == "lap") {
    std::vector<Point> pts;
    if (o.track) {
      auto in = OpenInput(*o.track);
      pts = ReadTrackCsv(in, *o.track);
    } else {
      pts = BuiltinTrack();
    }
    drive = std::make_unique<LapDrive>(LapModel(std::move(pts)), o.loop);
  } else if (o.scenario == "step") {
    // Without --channel, the step drives pitch.
    stepField = FindFloatField(o.channel.value_or("pitch"));
    const double low = o.low.value_or(0.0);
    // The high level is low + amplitude, and the period is rounded to whole milliseconds. For
    // example, --low 0.1 --amplitude 0.2 --period 250.4 gives levels 0.1 and about 0.3, stepping
    // every 250 ms.
    auto s = std::make_unique<StepDrive>(
        *stepField, static_cast<float>(low), static_cast<float>(low + o.amplitude.value_or(0.2)),
        std::llround(o.periodMs.value_or(500)), o.steps.value_or(10));
    step = s.get();
    drive = std::move(s);
  } else {
    auto file = OpenInput(o.replayFile);
    // The whole file is read into memory, so IsRecording can look at its content and the same
    // stream can then be parsed by either reader.
    std::stringstream in;
    in << file.rdbuf();
    if (IsRecording(in.view())) {
      // A recording keeps its own timing, so an explicit --rate is refused rather than ignored.
      if (o.rateGiven)
        throw UsageError("--rate does not apply to a recording: it replays at its receive times");
      return ReplayRecording(o, ReadRecording(in, o.replayFile));
    }
    drive = std::make_unique<ReplayDrive>(ReadReplayCsv(in, o.replayFile), o.loop, o.gameIdGiven);
  }

  // The step log goes to stdout unless --log names a file; Parse allows --log only with the step
  // scenario.
  std::FILE* log = stdout;
  if (o.log) {
    log = std::fopen(o.log->c_str(), "w");
    if (!log) throw InputError(*o.log + ": cannot open for writing: " + std::strerror(errno));
  }

  const sockaddr_in dest = ResolveIPv4(*o.to);
  UdpSocket sock;

  InstallStopHandlers();

  // Rounded to whole nanoseconds: 100 Hz gives 10,000,000 ns and 3 Hz gives 333,333,333 ns.
  const std::int64_t periodNs = std::llround(1e9 / o.rate);
  const std::int64_t durationNs =
      o.duration ? std::llround(*o.duration * 1e9) : std::numeric_limits<std::int64_t>::max();
  const std::int64_t start = MonotonicNs();
  std::int64_t tick = 0;
  std::uint64_t sent = 0, missed = 0, sendErrors = 0;
  for (;;) {
    // Checked before each sleep, so --duration 1 at 100 Hz sends at most ticks 0 to 99, which is
    // 100 datagrams.
    if (tick * periodNs >= durationNs) break;
    if (!SleepUntil(start + tick * periodNs)) break;
    // After an overrun, skip to the next deadline rather than sending a
    // burst: the station would only keep the last datagram of a burst.
    const std::int64_t late = MonotonicNs() - (start + tick * periodNs);
    // With a 10 ms period and a wake 25 ms late, skip is 2. tick moves on by 2, missed grows by 2,
    // and the datagram sent is for the later tick, whose deadline is only 5 ms past.
    if (late >= periodNs) {
      const std::int64_t skip = late / periodNs;
      tick += skip;
      missed += static_cast<std::uint64_t>(skip);
      if (tick * periodNs >= durationNs) break;
    }
    const std::int64_t tNs = tick * periodNs;
    GameSample g;
    // The stamp comes from the tick's scheduled time rather than the clock, so it follows the
    // schedule even when a send is late. It wraps in 32 bits.
    g.timestampMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(tNs / 1'000'000));
    g.gameId = o.gameId;
    // A false return means the drive has nothing more to send, and the run ends there.
    if (!drive->Next(tNs, g)) break;
    // Both buffers live to the end of the tick, so bytes, which views one of them, stays valid
    // through sendto.
    std::array<std::uint8_t, kDatagramSize> station{};
    std::array<std::uint8_t, kForzaSledSize> forza{};
    std::span<const std::uint8_t> bytes;
    if (o.forzaSled) {
      // For forza-sled, the GameSample is first converted to the telemetry library's sample with
      // FromDatagram68. It is then encoded as a Sled packet carrying the same timestamp.
      forza = EncodeForzaSled(rv::telemetry::FromDatagram68(g), g.timestampMs);
      bytes = forza;
    } else {
      station = EncodeDatagram(g);
      bytes = station;
    }
    // Stamped just before the send, so a latency measured against it never
    // leaves out the send itself.
    const std::int64_t sentAtUs = MonotonicNs() / 1000;
    if (::sendto(sock.Fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&dest),
                 sizeof dest) < 0) {
      // Nobody listening yet is normal while the station starts; keep going.
      if (sendErrors++ == 0)
        std::fprintf(stderr, "rigvane-game: send failed: %s (continuing)\n", std::strerror(errno));
    } else {
      ++sent;
    }
    // A non-zero StepJustTaken marks a step on this tick. The logged line carries that number, the
    // send time stamped just before sendto, the channel name and the new value to nine significant
    // digits.
    if (step && step->StepJustTaken() != 0) {
      std::fprintf(log, "%d %lld %s %.9g\n", step->StepJustTaken(),
                   static_cast<long long>(sentAtUs), std::string(stepField->name).c_str(),
                   static_cast<double>(step->Value()));
      // Flushed after each line, so a process reading the log sees each step as it happens.
      std::fflush(log);
    }
    ++tick;
  }
  // Closes only a file opened for --log; stdout is left open.
  if (log != stdout) std::fclose(log);
  std::fprintf(stderr, "rigvane-game: sent %llu datagrams, %llu ticks missed, %llu send errors\n",
               static_cast<unsigned long long>(sent), static_cast<unsigned long long>(missed),
               static_cast<unsigned long long>(sendErrors));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return rigvane::tools::ToolMain({"rigvane-game", RIGVANE_VERSION, kUsage}, argc, argv, Parse,
                                  Run);
}
