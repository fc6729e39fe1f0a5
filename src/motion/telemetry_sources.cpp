#include "motion/telemetry_sources.h"

#include <exception>

#include "core/error_policy.h"
#include "station/station.h"
#include "telemetry/datagram68.h"
#include "telemetry/formats.h"
#include "telemetry/session.h"

namespace rv {

namespace {

// The largest native datagram the families send is well under this (F1's
// motion packets are about 1.4 KB); anything larger is not telemetry.
constexpr size_t kMaxNative = 2048;
// As for the station's own datagram: far above one datagram per frame.
constexpr int kReadsPerCycle = 64;

std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(',', start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool PortOf(const std::string& text, uint16_t* port) {
  long long v = 0;
  if (!ParseInt(text, &v) || v < 1 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

// The combo's item for a format name: 1 + its row in the table, 0 for none.
int ItemOf(const std::string& name) {
  const telemetry::FormatInfo* fi = telemetry::FindFormat(name);
  if (fi == nullptr) return 0;
  int i = 1;
  for (const telemetry::FormatInfo& f : telemetry::Formats()) {
    if (f.format == fi->format) return i;
    ++i;
  }
  return 0;
}

std::string NameOfItem(int item) {
  const auto formats = telemetry::Formats();
  if (item < 1 || static_cast<size_t>(item) > formats.size()) return "";
  return std::string(formats[static_cast<size_t>(item - 1)].name);
}

static_assert(kTelemetrySources == StationConfig::kTelemetryRows);

}  // namespace

std::string TelemetrySource::ToSetting() const {
  if (format.empty() && port.empty() && game.empty() && !on) return "";
  return format + "," + port + "," + game + "," + (on ? "1" : "0");
}

TelemetrySource TelemetrySource::FromSetting(const std::string& text) {
  TelemetrySource s;
  const std::vector<std::string> f = SplitComma(text);
  if (!f.empty()) s.format = Trim(f[0]);
  if (f.size() > 1) s.port = Trim(f[1]);
  if (f.size() > 2) s.game = Trim(f[2]);
  if (f.size() > 3) s.on = Trim(f[3]) == "1";
  return s;
}

struct TelemetrySources::Live {
  explicit Live(telemetry::Format f) : decoder(f), session(f) {}
  telemetry::Decoder decoder;
  telemetry::DecodeStats stats;
  // Formats that send only when asked (a handshake, a heartbeat): the
  // requests go to the game from the listening socket, whose port the game
  // answers, and only the game's own datagrams count.
  telemetry::Session session;
  NetAddr game{};
  Sock sock = Sock::Telemetry0;
};

TelemetrySources::TelemetrySources(Station& st) : st_(st), live_(kTelemetrySources) {}

TelemetrySources::~TelemetrySources() = default;

void TelemetrySources::ShowRows() {
  Form& m = st_.Main();
  for (int i = 0; i < kTelemetrySources; ++i) {
    SkipOnError([&] {
      const TelemetrySource s = TelemetrySource::FromSetting(st_.config.cfg.telemetry[i]);
      if (!s.format.empty() && ItemOf(s.format) == 0) {
        st_.ReportError("Telemetry source " + std::to_string(i + 1) + ": unknown format \"" +
                        s.format + "\" in the settings file.");
      }
      m("cmbTelFormat", i).SetListIndex(ItemOf(s.format));
      m("txtTelPort", i).SetText(s.port);
      m("txtTelGame", i).SetText(s.game);
      m("chkTelOn", i).SetValue(s.on ? 1 : 0);
    });
  }
}

void TelemetrySources::Apply() {
  Close();
  Form& m = st_.Main();
  for (int i = 0; i < kTelemetrySources; ++i) {
    SkipOnError([&] {
      TelemetrySource s;
      s.format = NameOfItem(m("cmbTelFormat", i).ListIndex());
      s.port = m("txtTelPort", i).Text();
      s.game = m("txtTelGame", i).Text();
      s.on = m("chkTelOn", i).Value() == 1;
      // A format picked with no port listens where that game sends by default.
      if (!s.format.empty() && Trim(s.port).empty()) {
        s.port = std::to_string(telemetry::FindFormat(s.format)->defaultPort);
        m("txtTelPort", i).SetText(s.port);
      }
      st_.config.cfg.telemetry[i] = s.ToSetting();
      Open(i, s);
    });
  }
}

void TelemetrySources::Open(int row, const TelemetrySource& src) {
  if (!src.on || src.format.empty()) return;
  const std::string which = "Telemetry source " + std::to_string(row + 1);
  const telemetry::FormatInfo* fi = telemetry::FindFormat(src.format);
  if (fi == nullptr) {
    st_.ReportError(which + ": unknown format \"" + src.format + "\".");
    return;
  }
  uint16_t port = 0;
  if (!PortOf(Trim(src.port), &port)) {
    st_.ReportError(which + " port must be a whole number from 1 to 65535.");
    return;
  }
  NetAddr game{};
  if (fi->handshake) {
    // HOST or HOST:PORT; the game's own port where none is given.
    std::string host = Trim(src.game);
    uint16_t gamePort = telemetry::Session(fi->format).GamePort();
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
      if (!PortOf(host.substr(colon + 1), &gamePort)) host.clear();
      host = host.substr(0, colon);
    }
    uint32_t ip = 0;
    if (host.empty() || !st_.net.LookupHost(host, &ip) || ip == 0) {
      st_.ReportError(which + " (" + std::string(fi->displayName) +
                      ") needs the game's address: the station asks the game for its telemetry.");
      return;
    }
    game = {ip, gamePort};
  }
  const Sock sock = TelemetrySock(row);
  if (!st_.net.Create(sock)) {
    st_.ReportError("Creation of " + which + " socket failed.");
    return;
  }
  // Only the newest sample matters, as on the game port.
  st_.net.SetRecvBuffer(sock, 0);
  if (!st_.net.Bind(sock, port)) {
    st_.ReportError("Failed to bind " + which + " (" + std::string(fi->name) + ", port " +
                    std::to_string(port) + "), port in use?");
    st_.net.Close(sock);
    return;
  }
  auto live = std::make_unique<Live>(fi->format);
  live->sock = sock;
  live->game = game;
  live_[static_cast<size_t>(row)] = std::move(live);
  st_.UpdateStatus(which + ": listening for " + std::string(fi->displayName) + " on port " +
                   std::to_string(port) + ".");
}

void TelemetrySources::Close() {
  for (int i = 0; i < kTelemetrySources; ++i) {
    if (!live_[static_cast<size_t>(i)]) continue;
    Live& l = *live_[static_cast<size_t>(i)];
    // A game that was asked is told to stop sending.
    if (l.session.TalksFirst()) {
      for (const std::string& d : l.session.Closing()) {
        SkipOnError([&] { st_.net.SendTo(l.sock, d, l.game); });
      }
    }
    st_.net.Close(live_[static_cast<size_t>(i)]->sock);
    live_[static_cast<size_t>(i)].reset();
  }
}

void TelemetrySources::Poll(unsigned ready) {
  std::string buf;
  const double now = st_.clock.NowMs();
  for (auto& live : live_) {
    if (!live) continue;
    const bool talks = live->session.TalksFirst();
    if (talks && live->session.NextMs() <= now) {
      for (const std::string& d : live->session.Outgoing(now)) {
        SkipOnError([&] { st_.net.SendTo(live->sock, d, live->game); });
      }
    }
    if ((ready & (1u << static_cast<int>(live->sock))) == 0) continue;
    for (int n = 0; n < kReadsPerCycle; ++n) {
      NetAddr from{};
      const int got = st_.net.Recv(live->sock, buf, kMaxNative, &from);
      if (got == 0) break;
      if (got < 0) continue;  // an oversized or failed datagram ends nothing
      if (talks) {
        // Only the game that was asked is heard.
        if (from.ip != live->game.ip) continue;
        live->session.OnDatagram(now, reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
      }
      SkipOnError([&] {
        const auto sample = live->decoder.Decode(reinterpret_cast<const uint8_t*>(buf.data()),
                                                 buf.size(), live->stats);
        // A value past single precision would be dropped by the datagram too.
        if (!sample || !telemetry::Finite(*sample)) return;
        const telemetry::FormatInfo& fi = live->decoder.Info();
        // A game without a clock of its own is stamped with the datagram's
        // arrival, not with the cycle that read it: the stamps time the
        // heading's rate, and the cycle's would bring its 9 ms steps back.
        const double arrived = st_.clock.NowMs() - st_.net.LastRecvWaitMs(live->sock);
        const uint32_t stamp = sample->timestampMs.value_or(st_.clock.TickCountAt(arrived));
        // The flight recorder keeps the station's own datagram, so a
        // recording replays through rigvane-game whatever game it came from.
        const auto rec = telemetry::Encode68(*sample, fi.gameId, stamp);
        st_.recorder.Datagram(std::string(rec.begin(), rec.end()), arrived);
        GameInput& g = st_.game;
        g.Accept(*sample, fi.gameId, stamp, arrived);
        g.sender = from;
        g.sourceName = std::string(fi.displayName);
      });
    }
  }
}

const telemetry::DecodeStats* TelemetrySources::Stats(int row) const {
  if (row < 0 || row >= kTelemetrySources || !live_[static_cast<size_t>(row)]) return nullptr;
  return &live_[static_cast<size_t>(row)]->stats;
}

}  // namespace rv
