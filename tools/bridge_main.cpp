// rigvane-bridge: receives a game's native motion telemetry and sends each
// sample on at once as the station's 68-byte game datagram. For a game that
// sends only when asked, it also does the asking (telemetry/session.h),
// from the socket it listens on, since the game answers the asking address.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/bridge.h"
#include "lib/net.h"
#include "lib/telemetry.h"
#include "lib/tool_main.h"
#include "telemetry/session.h"

namespace {

using namespace rigvane::tools;

// Builds the help text at run time because the list of formats comes from FormatNames(). main
// hands the result to ToolMain together with the version, Parse and Run.
std::string Usage() {
  return "Usage: rigvane-bridge --from FORMAT --listen [ADDR:]PORT --to HOST:PORT [OPTION]...\n"
         "Receives a game's native motion telemetry and sends each sample on at once as\n"
         "the station's 68-byte game datagram; for a game that sends only when asked, it\n"
         "does the asking. Once listening it prints its ready line on stderr.\n"
         "\n"
         "Options:\n"
         "  --from FORMAT         the game's telemetry: " +
         FormatNames() +
         "\n"
         "                        (outsim: lfs)\n"
         "  --listen [ADDR:]PORT  where the game sends to (ADDR default 0.0.0.0: any;\n"
         "                        PORT 0 picks a free port, named on the ready line;\n"
         "                        gt7: 33740, GT Sport 33340, the ports the console sends to)\n"
         "  --to HOST:PORT        the station's game port\n"
         "  --game HOST[:PORT]    the game's machine, for the formats that send only when\n"
         "                        asked (ac, gt7); PORT default: ac 9996, gt7 33739\n"
         "                        (GT Sport: 33339)\n"
         "  --game-id N           game ID sent to the station (default 31337, vehicle-frame\n"
         "                        accelerations; lfs: 1, Live For Speed)\n"
         "  --invert LIST         flip signs the game has the other way round, any of\n"
         "                        lateral,longitudinal,vertical,pitch,roll,yaw\n"
         "  --stats               print the statistics every second (SIGUSR1: at once)\n"
         "  -h, --help            print this help and exit\n"
         "  --version             print the version and exit\n"
         "\n"
         "Wrong-sized or non-finite packets are dropped and counted; the statistics go\n"
         "to stderr at exit, as with --stats.\n"
         "\n"
         "Exit status: 0 after SIGINT or SIGTERM, 1 on a network error, 2 on bad\n"
         "arguments.\n";
}

// Filled by Parse and read by Run. Once Parse returns, format names a known format, info points at
// its table entry and is not null, listenPort and to are set, and game is set exactly when the
// format needs a handshake. A repeated option overwrites the earlier value.
struct Options {
  std::string format;
  const rv::telemetry::FormatInfo* info = nullptr;
  std::string listenAddr = "0.0.0.0";
  std::optional<std::uint16_t> listenPort;
  std::optional<HostPort> to;
  std::optional<HostPort> game;  // port 0: the format's own
  std::optional<std::int32_t> gameId;
  // Bit mask from ParseInversions, handed to ApplyInversions for every decoded sample before it is
  // encoded.
  unsigned invert = 0;
  bool stats = false;
};

// Takes plain decimal digits only. from_chars on an unsigned refuses a sign or leading space,
// reports an overlong number as out of range, and the end check refuses trailing text such as
// "80x". The message names --listen because that option is its only caller.
std::uint16_t ParsePort(std::string_view text) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v > 65535)
    throw UsageError("--listen needs a port from 0 to 65535, got '" + std::string(text) + "'");
  return static_cast<std::uint16_t>(v);
}

// Options may come in any order. The checks that need several options together, such as the
// required ones and --game against the format's handshake, run after the loop, once every argument
// has parsed.
Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Moves i past the value, so the value is not looked at as an option itself. For example,
    // "--to --stats" takes "--stats" as the HOST:PORT text rather than setting stats.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) throw UsageError(std::string(a) + " needs a value");
      return args[++i];
    };
    if (a == "--from") {
      o.format = value();
      o.info = rv::telemetry::FindFormat(o.format);
      if (!o.info) throw UsageError("unknown format '" + o.format + "'; formats: " + FormatNames());
    } else if (a == "--listen") {
      const std::string_view v = value();
      const auto colon = v.rfind(':');
      if (colon == std::string_view::npos) {
        o.listenPort = ParsePort(v);
      } else {
        o.listenAddr = v.substr(0, colon);
        o.listenPort = ParsePort(v.substr(colon + 1));
      }
      // Checking the address here makes a bad one a usage error. Run converts it again without
      // looking at the result and relies on this check.
      in_addr probe{};
      if (inet_pton(AF_INET, o.listenAddr.c_str(), &probe) != 1)
        throw UsageError("--listen needs an IPv4 address, got '" + o.listenAddr + "'");
    } else if (a == "--to") {
      const std::string_view v = value();
      o.to = ParseHostPort(v);
      if (!o.to) throw UsageError("--to needs HOST:PORT, got '" + std::string(v) + "'");
    } else if (a == "--game") {
      const std::string_view v = value();
      // A bare host gets port 0, which Run replaces with session.GamePort(). An empty value sets
      // nothing.
      if (v.find(':') == std::string_view::npos) {
        if (!v.empty()) o.game = HostPort{std::string(v), 0};
      } else {
        o.game = ParseHostPort(v);
      }
      if (!o.game) throw UsageError("--game needs HOST or HOST:PORT, got '" + std::string(v) + "'");
    } else if (a == "--game-id") {
      const std::string_view v = value();
      long long id = 0;
      // Parsed into long long first, so a value outside the 32-bit range is caught by the
      // comparisons below. from_chars' own overflow leads to the same message.
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
      if (v.empty() || ec != std::errc{} || end != v.data() + v.size() ||
          id < std::numeric_limits<std::int32_t>::min() ||
          id > std::numeric_limits<std::int32_t>::max())
        throw UsageError("--game-id needs a 32-bit whole number, got '" + std::string(v) + "'");
      o.gameId = static_cast<std::int32_t>(id);
    } else if (a == "--invert") {
      const std::string_view v = value();
      const auto mask = ParseInversions(v);
      if (!mask)
        throw UsageError("--invert takes names from " + std::string(InversionNames()) + ", got '" +
                         std::string(v) + "'");
      o.invert = *mask;
    } else if (a == "--stats") {
      o.stats = true;
    } else {
      throw UsageError("unknown argument '" + std::string(a) + "'");
    }
  }
  if (o.format.empty()) throw UsageError("--from FORMAT is required");
  if (!o.listenPort) throw UsageError("--listen [ADDR:]PORT is required");
  if (!o.to) throw UsageError("--to HOST:PORT is required");
  // The format's handshake flag decides which way --game can be wrong: it is required for formats
  // that must be asked and refused for formats that send by themselves.
  if (o.info->handshake && !o.game)
    throw UsageError("--game HOST[:PORT] is required: " + o.format +
                     " sends only to a receiver that asks it");
  if (!o.info->handshake && o.game)
    throw UsageError("--game is only for formats that have to be asked; " + o.format +
                     " sends by itself");
  return o;
}

// Set only by the signal handlers and read and cleared by the main loop. volatile sig_atomic_t is
// the type a handler may write.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gReport = 0;
extern "C" void OnStop(int) {
  gStop = 1;
}
extern "C" void OnReport(int) {
  gReport = 1;
}

// Uses CLOCK_MONOTONIC, so a change of the wall clock moves neither the statistics schedule, nor
// the session's timing, nor the timestamps sent to the station.
double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Converts a wait in milliseconds into a timespec for ppoll. A negative wait, meaning a deadline
// already past, is clamped to zero so ppoll only checks the socket. For 1500.5 ms, whole is 1 and
// the remainder is 500.5 ms, giving {1 s, 500500000 ns}.
timespec FromMs(double ms) {
  ms = std::max(ms, 0.0);
  const double whole = std::floor(ms / 1000.0);
  return {static_cast<time_t>(whole), static_cast<long>((ms - whole * 1000.0) * 1e6)};
}

// Runs until SIGINT or SIGTERM. Each pass reports statistics when due, lets the session send what
// is due, and waits in ppoll for a datagram or the session's next deadline. It then feeds the
// datagram to the session and the decoder and forwards any decoded sample to the station at once.
// Returns 0 on a stop; a network failure leaves as NetError.
int Run(const Options& o) {
  rv::telemetry::Decoder decoder(o.info->format);
  rv::telemetry::Session session(o.info->format);
  // A --game-id given on the command line wins over the format's own game ID.
  const std::int32_t gameId = o.gameId.value_or(o.info->gameId);
  const sockaddr_in dest = ResolveIPv4(*o.to);
  HostPort gameAt;
  sockaddr_in game{};
  if (o.game) {
    // Port 0, from a bare --game HOST, means the session's default port for this format.
    gameAt = {o.game->host, o.game->port ? o.game->port : session.GamePort()};
    game = ResolveIPv4(gameAt);
  }

  UdpSocket in;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(*o.listenPort);
  // The result is not checked here because Parse has already refused an address inet_pton cannot
  // read.
  inet_pton(AF_INET, o.listenAddr.c_str(), &local.sin_addr);
  if (::bind(in.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0)
    throw NetError("cannot listen on " + o.listenAddr + ":" + std::to_string(*o.listenPort) + ": " +
                   std::strerror(errno));
  // Reads back the bound address, so the ready line shows the port the system chose when --listen
  // gave port 0.
  socklen_t len = sizeof local;
  ::getsockname(in.Fd(), reinterpret_cast<sockaddr*>(&local), &len);
  // A second socket, used only for the station's datagrams.
  UdpSocket out;

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnStop;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = OnReport;
  sigaction(SIGUSR1, &sa, nullptr);
  // The signals stay blocked except inside ppoll, so one that comes between
  // the flag checks and the wait still ends the wait.
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  // waiting receives the mask that was in force before blocking. Removing the three signals from
  // it gives ppoll a mask under which these signals can be delivered during the wait.
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGTERM);
  sigdelset(&waiting, SIGUSR1);

  std::string gameText;
  if (o.game) gameText = " game=" + gameAt.host + ":" + std::to_string(gameAt.port);
  std::fprintf(stderr, "rigvane-bridge ready from=%s listen=%s:%u to=%s:%u%s game-id=%d\n",
               o.format.c_str(), o.listenAddr.c_str(), ntohs(local.sin_port), o.to->host.c_str(),
               o.to->port, gameText.c_str(), gameId);
  // Only a warning: the bridge still runs on the chosen port.
  if (o.info->format == rv::telemetry::Format::Gt7 && ntohs(local.sin_port) != 33740 &&
      ntohs(local.sin_port) != 33340)
    std::fprintf(stderr,
                 "rigvane-bridge: note: the console sends to port 33740 (GT Sport 33340) "
                 "whichever port asked\n");

  const double start = MonotonicSeconds();
  auto nowMs = [&] { return (MonotonicSeconds() - start) * 1000.0; };
  // nextStats is on the MonotonicSeconds scale and moves on by exactly one second per report.
  // After a stall, the reports catch up one per loop pass instead of drifting.
  double nextStats = start + 1.0;
  BridgeStats stats;
  stats.talksToGame = session.TalksFirst();
  auto report = [&] {
    std::fprintf(stderr, "rigvane-bridge: %s\n", stats.Line(MonotonicSeconds() - start).c_str());
  };
  // Each way's first failure is told once; the counters have the rest.
  bool toldGameError = false, toldStationError = false;
  // Sends each datagram the session produced, one by one, to the resolved game address. A failed
  // send is counted, and the remaining datagrams are still tried.
  auto tellGame = [&](const std::vector<std::string>& datagrams) {
    for (const auto& d : datagrams) {
      if (::sendto(in.Fd(), d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&game),
                   sizeof game) < 0) {
        ++stats.sendErrors;
        if (!std::exchange(toldGameError, true))
          std::fprintf(stderr, "rigvane-bridge: sending to the game failed: %s (continuing)\n",
                       std::strerror(errno));
      } else {
        ++stats.toGame;
      }
    }
  };
  // Large enough for any IPv4 UDP payload.
  std::vector<std::uint8_t> buf(65536);
  while (!gStop) {
    // A SIGUSR1 report is checked at the top of each pass, so it prints as soon as the signal has
    // ended ppoll.
    if (gReport) {
      gReport = 0;
      report();
    }
    if (o.stats && MonotonicSeconds() >= nextStats) {
      report();
      nextStats += 1.0;
    }
    // Called every pass with the current time. The session decides whether anything is due, and an
    // empty list sends nothing.
    tellGame(session.Outgoing(nowMs()));
    // Wake for the statistics and for whatever the session has to say next.
    double waitMs = session.NextMs() - nowMs();
    // With --stats the wait is capped at 200 ms, so the once-a-second report comes at most about
    // 200 ms late even when the session has nothing scheduled.
    if (o.stats) waitMs = std::min(waitMs, 200.0);
    // A positive infinity from NextMs means nothing is scheduled. ppoll then gets a null timeout
    // and waits until a datagram or a signal arrives.
    const bool forever = std::isinf(waitMs) && waitMs > 0;
    const timespec wait = FromMs(forever ? 0 : waitMs);
    pollfd p{in.Fd(), POLLIN, 0};
    const int rc = ::ppoll(&p, 1, forever ? nullptr : &wait, &waiting);
    if (rc < 0) {
      // EINTR is how one of the three signals ends the wait; the loop goes back to test gStop and
      // gReport.
      if (errno == EINTR) continue;
      throw NetError(std::string("poll: ") + std::strerror(errno));
    }
    // A timeout means the session's deadline or the statistics are due, and both are handled at
    // the top of the loop.
    if (rc == 0) continue;
    // MSG_TRUNC gives the datagram's real length, so an oversized one is
    // counted as the wrong size rather than read cut short.
    const ssize_t n = ::recv(in.Fd(), buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
      // A refusal would be the ICMP answer to a request sent before the
      // game listened, not a fault of this socket: the next datagram may
      // well arrive.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED)
        continue;
      throw NetError(std::string("recv: ") + std::strerror(errno));
    }
    const std::size_t size = static_cast<std::size_t>(n);
    std::optional<VehicleSample> sample;
    // Counted in the decoder's statistics as a size drop; the session does not see it.
    if (size > buf.size()) {
      stats.decode.Count(rv::telemetry::Outcome::Dropped, rv::telemetry::DropReason::Size);
    } else {
      // The session sees each datagram that fits, before the decoder runs and whether or not the
      // decoder accepts it.
      session.OnDatagram(nowMs(), buf.data(), size);
      sample = decoder.Decode(buf.data(), size, stats.decode);
    }
    // A paused sample is the neutral seat; it goes on like any other, so the
    // station settles rather than waiting out its game watchdog.
    if (!sample) continue;
    ApplyInversions(*sample, o.invert);
    // Milliseconds since start, cut to 32 bits through uint64, so the stamp starts again from zero
    // after 2^32 ms, about 49.7 days.
    const auto ms = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>((MonotonicSeconds() - start) * 1000.0));
    const auto bytes = rv::telemetry::Encode68(*sample, gameId, ms);
    if (::sendto(out.Fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&dest),
                 sizeof dest) < 0) {
      ++stats.sendErrors;
      if (!std::exchange(toldStationError, true))
        std::fprintf(stderr, "rigvane-bridge: send failed: %s (continuing)\n",
                     std::strerror(errno));
    } else {
      ++stats.forwarded;
    }
  }
  // Leaving: a game that keeps a subscription is told to stop sending.
  tellGame(session.Closing());
  // The final statistics are printed at every normal exit, with or without --stats.
  report();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return rigvane::tools::ToolMain({"rigvane-bridge", RIGVANE_VERSION, Usage()}, argc, argv, Parse,
                                  Run);
}
