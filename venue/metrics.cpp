/*
 * Builds the Prometheus text exposition from each seat's figures and the venue's own counters.
 * Writer collects the text, and FormatMetrics writes one metric family at a time: a HELP and TYPE
 * header, then one line per seat, per kind or per result. Seat values come from the pairs of the
 * seat's last summary, looked up by key name. While a seat is unreachable, the figures read from
 * its summary become NaN, but up, state, answer age and the poll and answer counts are still
 * written.
 */
#include "metrics.h"

#include <cmath>
#include <string_view>

#include "station_names.h"

namespace rv::venue {

// The order here is the order of each seat's state lines. A seat gets one line per word, with 1
// where the word equals its state, so a state outside this list gives 0 on every line.
const char* const kStateWords[] = {"IDLE",   "STARTING",  "LOWERING",   "LIFTING",
                                   "READY",  "FOLLOWING", "MANUAL",     "ZERO RESET",
                                   "LOCKED", "STOPPED",   "UNREACHABLE"};
const int kStateWordCount = static_cast<int>(std::size(kStateWords));
// Matched exactly against the items of the seat's comma-separated causes pair, so an item spelled
// differently turns no line to 1.
const char* const kCauseNames[] = {
    "E-STOP",         "CONTROLLER IN USE", "STOP LATCHED", "DOOR/BELT",     "NET FAULT",
    "POSITION ERROR", "ENCODER",           "BRAKE",        "POWER AT REST", "ZERO UNKNOWN"};
const int kCauseNameCount = static_cast<int>(std::size(kCauseNames));

namespace {

namespace key = summary_key;

// Escapes backslash, double quote and newline, as Prometheus label values require; for example a
// seat named `Bay "2"` becomes `Bay \"2\"`. It works on UTF-8 bytes, and multi-byte characters
// pass through untouched because none of their bytes equals these three.
QByteArray Label(const QString& v) {
  QByteArray out;
  for (char ch : v.toUtf8()) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\n') {
      out += "\\n";
    } else {
      out += ch;
    }
  }
  return out;
}

// A figure the station showed as text; NaN where it had none ("-").
QByteArray Number(const QString& text) {
  // For example "9.02" gives 9.02, while "-" fails the parse and gives NaN. The isfinite check
  // also turns an infinite parse into NaN. Up to 10 significant digits are kept.
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return "NaN";
  return QByteArray::number(v, 'g', 10);
}

// Only appends and does not check order, so the caller must write each family's Head before all of
// that family's Lines, keeping every family in one block.
class Writer {
 public:
  void Head(const char* name, const char* type, const char* help) {
    out_ += QByteArray("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void Line(const char* name, const QByteArray& labels, const QByteArray& value) {
    out_ += name;
    // A family without labels is written bare, for example "rigvane_venue_websockets 3".
    if (!labels.isEmpty()) out_ += "{" + labels + "}";
    out_ += " " + value + "\n";
  }
  const QByteArray& Text() const { return out_; }

 private:
  QByteArray out_;
};

}  // namespace

QByteArray FormatMetrics(const std::vector<SeatFigures>& seats, const VenueFigures& venue) {
  Writer w;
  auto seat = [](const SeatFigures& s) { return "seat=\"" + Label(s.name) + "\""; };
  auto flag = [](bool b) { return QByteArray(b ? "1" : "0"); };
  // The state word without the game's name ("FOLLOWING Spa" is FOLLOWING).
  auto word = [](const SeatFigures& s) {
    // Checked first, so a stale state left in the pairs of a silent seat never shows.
    if (!s.reachable) return QString("UNREACHABLE");
    const QString st = Value(s.pairs, key::kState);
    return st.startsWith("FOLLOWING") ? QString("FOLLOWING") : st;
  };

  w.Head("rigvane_seat_up", "gauge", "1 while the seat's station answers the venue's polls.");
  for (const auto& s : seats) w.Line("rigvane_seat_up", seat(s), flag(s.reachable));
  w.Head("rigvane_seat_state", "gauge", "1 for the state the seat's banner shows.");
  for (const auto& s : seats) {
    const QString now = word(s);
    for (int i = 0; i < kStateWordCount; ++i) {
      w.Line("rigvane_seat_state", seat(s) + ",state=\"" + kStateWords[i] + "\"",
             flag(now == kStateWords[i]));
    }
  }
  w.Head("rigvane_seat_lock_cause", "gauge", "1 while the cause holds the seat's machine.");
  for (const auto& s : seats) {
    // Skipping empty parts makes an empty causes pair an empty list, so every cause line reads 0.
    const QStringList causes = Value(s.pairs, key::kCauses).split(',', Qt::SkipEmptyParts);
    for (int i = 0; i < kCauseNameCount; ++i) {
      w.Line("rigvane_seat_lock_cause", seat(s) + ",cause=\"" + kCauseNames[i] + "\"",
             s.reachable ? flag(causes.contains(kCauseNames[i])) : "NaN");
    }
  }
  w.Head("rigvane_seat_stop_latched", "gauge", "1 while a stop waits for Reset Stop.");
  for (const auto& s : seats) {
    w.Line("rigvane_seat_stop_latched", seat(s),
           s.reachable ? flag(Value(s.pairs, key::kStop) == "1") : "NaN");
  }
  w.Head("rigvane_seat_link", "gauge", "The seat's link lamps: 1 green, 0 not.");
  for (const auto& s : seats) {
    // The link label is the summary key's own name, and each lamp is 1 only when its pair is
    // exactly "1".
    for (const std::string_view link : {key::kTcp, key::kUdp, key::kCode, key::kGameIn}) {
      w.Line("rigvane_seat_link", seat(s) + ",link=\"" + Latin1(link) + "\"",
             s.reachable ? flag(Value(s.pairs, link) == "1") : "NaN");
    }
  }
  // Table of gauges that all take one text figure per seat and go through Number.
  const struct {
    const char* metric;
    std::string_view pair;
    const char* help;
  } gauges[] = {
      {"rigvane_seat_cycle_period_ms", key::kPeriod,
       "Mean control-cycle period over the last minute."},
      {"rigvane_seat_cycle_jitter_p99_ms", key::kJitter,
       "p99 of |period - 9 ms| over the last minute."},
      {"rigvane_seat_cycle_work_p99_us", key::kWorkP99,
       "p99 of one cycle's work over the last minute."},
      {"rigvane_seat_game_sample_age_ms", key::kGameAge,
       "Time since the last game sample arrived."},
  };
  for (const auto& g : gauges) {
    w.Head(g.metric, "gauge", g.help);
    for (const auto& s : seats) {
      w.Line(g.metric, seat(s), s.reachable ? Number(Value(s.pairs, g.pair)) : "NaN");
    }
  }
  // The station's own counts since it started; a restart starts them again,
  // which Prometheus' rate() and increase() take as a counter reset.
  for (const auto& [metric, pair, help] :
       {std::tuple{"rigvane_seat_faults_total", key::kFaults, "Locks since the station started."},
        std::tuple{"rigvane_seat_stops_total", key::kStops,
                   "Stops latched since the station started."}}) {
    w.Head(metric, "counter", help);
    for (const auto& s : seats) {
      // Unlike the gauges, there is no reachable check here: a seat that stopped answering keeps
      // reporting the last counts its summary held. A seat whose summary lacks the pair gets no
      // line at all, rather than NaN.
      if (s.pairs.contains(Name(pair))) w.Line(metric, seat(s), Number(Value(s.pairs, pair)));
    }
  }
  w.Head("rigvane_seat_answer_age_seconds", "gauge", "Time since the seat last answered.");
  for (const auto& s : seats) {
    w.Line("rigvane_seat_answer_age_seconds", seat(s),
           s.answerAgeSeconds < 0 ? "NaN" : QByteArray::number(s.answerAgeSeconds, 'f', 3));
  }
  w.Head("rigvane_venue_polls_total", "counter", "Summary reads sent to the seat.");
  for (const auto& s : seats)
    w.Line("rigvane_venue_polls_total", seat(s), QByteArray::number(s.polls));
  w.Head("rigvane_venue_answers_total", "counter", "Summaries received from the seat.");
  for (const auto& s : seats) {
    w.Line("rigvane_venue_answers_total", seat(s), QByteArray::number(s.answers));
  }
  w.Head("rigvane_venue_requests_total", "counter", "HTTP requests served, by kind.");
  // Only the kinds already counted appear, in the QMap's key order.
  for (auto it = venue.requests.cbegin(); it != venue.requests.cend(); ++it) {
    w.Line("rigvane_venue_requests_total", "kind=\"" + Label(it.key()) + "\"",
           QByteArray::number(it.value()));
  }
  w.Head("rigvane_venue_actions_total", "counter", "Attendants' actions, by result.");
  // All three results are always written; a result never counted reads 0 because QMap::value
  // returns a default-constructed value.
  for (const char* r : {"done", "failed", "refused"}) {
    w.Line("rigvane_venue_actions_total", QByteArray("result=\"") + r + "\"",
           QByteArray::number(venue.actions.value(r)));
  }
  w.Head("rigvane_venue_failed_logins_total", "counter", "Wrong passwords.");
  w.Line("rigvane_venue_failed_logins_total", {}, QByteArray::number(venue.failedLogins));
  w.Head("rigvane_venue_websockets", "gauge", "Pages connected for updates.");
  w.Line("rigvane_venue_websockets", {}, QByteArray::number(venue.websockets));
  return w.Text();
}

}  // namespace rv::venue
