/*
 * Turns rigvane-forward's command-line words into Args, checking each value as it is read and
 * stopping at the first unusable one with a message for the user in error. ParseArgs walks the
 * words once; an option that needs a value takes the next word through its value helper, and --to
 * is split into host and port by ParseTo. A repeated option overwrites the earlier one, and --to
 * is demanded only when neither --help nor --version was given. Usage lists the games from
 * telemetry::PageGames.
 */
#include "forward/args.h"

#include <charconv>
#include <cmath>

#include "telemetry/inversions.h"

namespace rv::forward {
namespace {

// Faster than any of these games writes its pages (RaceRoom's physics runs
// at 400 Hz); slower than one poll a second would miss a pause.
constexpr double kMinRate = 1, kMaxRate = 1000;

// Splits at the last colon, so "::1:9000" gives host "::1" and port 9000; an empty host (":9000")
// or a port that is empty, has trailing text, is 0 or is above 65535 is refused, and a is changed
// only after both parts pass.
bool ParseTo(std::string_view s, Args& a, std::string& error) {
  const auto colon = s.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "--to wants HOST:PORT, not '" + std::string(s) + "'";
    return false;
  }
  const std::string_view port = s.substr(colon + 1);
  unsigned v = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
  if (ec != std::errc() || end != port.data() + port.size() || v == 0 || v > 65535) {
    error = "--to: '" + std::string(port) + "' is not a port (1-65535)";
    return false;
  }
  a.host = std::string(s.substr(0, colon));
  a.port = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

// Game names are joined with | in PageGames order.
std::string Usage() {
  std::string games;
  for (const auto& g : telemetry::PageGames()) {
    if (!games.empty()) games += "|";
    games += g.name;
  }
  return "Usage: rigvane-forward --to HOST:PORT [--rate HZ] [--game " + games +
         "]\n"
         "                       [--invert LIST] [--once]\n"
         "       rigvane-forward --help | --version\n"
         "Reads the motion a racing sim publishes in shared memory on this PC and\n"
         "sends it to a Rigvane station as its 68-byte game datagram.\n"
         "  --to HOST:PORT  the station's game port (required)\n"
         "  --rate HZ       how often the game's pages are read, default 120 (1-1000)\n"
         "  --game NAME     follow only this game (acc is the same as ac); without it\n"
         "                  every game is tried in turn, again every second\n"
         "  --invert LIST   flip signs the game has the other way round, any of\n"
         "                  lateral,longitudinal,vertical,pitch,roll,yaw (comma separated)\n"
         "  --once          send the first frame of the game found, then exit\n"
         "Exit status: 0 done, 1 network error, 2 bad arguments.\n";
}

std::optional<Args> ParseArgs(const std::vector<std::string_view>& argv, std::string& error) {
  Args a;
  bool haveTo = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string_view k = argv[i];
    // Moves i past the value so it is not read again as an option; a next word starting with -- is
    // taken as the value too.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argv.size()) {
        error = std::string(k) + " needs a value";
        return std::nullopt;
      }
      return argv[++i];
    };
    // --help and --version do not stop parsing, so an unknown word after them still fails.
    if (k == "--help" || k == "-h") {
      a.help = true;
    } else if (k == "--version") {
      a.version = true;
    } else if (k == "--once") {
      a.once = true;
    } else if (k == "--to") {
      auto v = value();
      if (!v || !ParseTo(*v, a, error)) return std::nullopt;
      haveTo = true;
    } else if (k == "--rate") {
      auto v = value();
      if (!v) return std::nullopt;
      double r = 0;
      // The whole word must parse: "120hz" fails, "1e2" gives 100, and inf or nan are refused by
      // isfinite; both bounds are allowed.
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), r);
      if (ec != std::errc() || end != v->data() + v->size() || !std::isfinite(r) || r < kMinRate ||
          r > kMaxRate) {
        error = "--rate: '" + std::string(*v) + "' is not a rate from 1 to 1000 Hz";
        return std::nullopt;
      }
      a.rateHz = r;
    } else if (k == "--invert") {
      auto v = value();
      if (!v) return std::nullopt;
      const auto mask = telemetry::ParseInversions(*v);
      if (!mask) {
        error = "--invert takes names from " + std::string(telemetry::InversionNames()) +
                ", got '" + std::string(*v) + "'";
        return std::nullopt;
      }
      a.invert = *mask;
    } else if (k == "--game") {
      auto v = value();
      if (!v) return std::nullopt;
      const auto* g = telemetry::FindPageGame(*v);
      if (!g) {
        error = "--game: unknown game '" + std::string(*v) + "'";
        return std::nullopt;
      }
      a.game = g->game;
    } else {
      error = "unknown argument '" + std::string(k) + "'";
      return std::nullopt;
    }
  }
  if (!a.help && !a.version && !haveTo) {
    error = "--to HOST:PORT is required";
    return std::nullopt;
  }
  return a;
}

}  // namespace rv::forward
