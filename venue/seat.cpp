#include "seat.h"

#include <QDateTime>
#include <QHostInfo>
#include <QJsonArray>
#include <QUrl>
#include <algorithm>

namespace rv::venue {

namespace {

// Figures that move on every answer; the tile is pushed again only when
// something else changes (or once a second with the cycle figures).
const char* const kRestless[] = {"clock", "gameAge", "recordAge"};
// Time left for the word to reach the page once the venue decided.
constexpr qint64 kPushAllowanceMs = 100;

QString Unescape(const QString& v) {
  if (!v.contains('%')) return v;
  return QUrl::fromPercentEncoding(v.toLatin1());
}

}  // namespace

std::optional<Pairs> DecodeSummary(const QByteArray& datagram) {
  // The wire is one byte per character.
  const QString text = QString::fromLatin1(datagram);
  if (!text.startsWith("summary=")) return std::nullopt;
  Pairs out;
  for (const QString& piece : text.split(';', Qt::SkipEmptyParts)) {
    const qsizetype eq = piece.indexOf('=');
    if (eq <= 0) continue;
    const QString name = piece.left(eq);
    // Lists stay escaped item by item, so "|" inside a name survives.
    const QString value = piece.mid(eq + 1);
    out[name] = (name == "presets" || name == "buttons") ? value : Unescape(value);
  }
  if (out.value("summary") != "1") return std::nullopt;
  return out;
}

QStringList SplitList(const QString& escaped) {
  QStringList out;
  if (escaped.isEmpty()) return out;
  for (const QString& item : escaped.split('|')) out << Unescape(item);
  return out;
}

std::optional<ActionPlan> PlanAction(const QString& action, const QString& value, const Pairs& now,
                                     QString* why) {
  ActionPlan p;
  const bool active = now.value("active") == "1";
  if (action == "estop") {
    // Never refused: the stop acts whatever the seat shows.
    p.request = "cmdEmergencyManualKill=;";
    p.what = "STOP";
    p.confirm = [](const Pairs& s) { return s.value("stop") == "1" && s.value("active") == "0"; };
    return p;
  }
  if (action == "run" || action == "stop") {
    // The console's one RUN | STOP button toggles; the venue sends it only
    // when it does what the attendant asked, so a double click cannot undo it.
    const bool run = action == "run";
    if (run == active) {
      *why = run ? "already running" : "not running";
      return std::nullopt;
    }
    if (now.value("run") != "1") {
      *why = "RUN | STOP is not available now";
      return std::nullopt;
    }
    p.request = "cmdAutoReact=;";
    p.what = run ? "RUN" : "STOP (RUN | STOP)";
    p.confirm = [run](const Pairs& s) { return (s.value("active") == "1") == run; };
    return p;
  }
  if (action == "reset") {
    if (now.value("resetStop") != "1") {
      *why = now.value("stop") == "1" ? "the stop cannot be reset yet (e-stop still pressed?)"
                                      : "no stop to reset";
      return std::nullopt;
    }
    p.request = "cmdResetStop=;";
    p.what = "Reset Stop";
    p.confirm = [](const Pairs& s) { return s.value("stop") == "0"; };
    return p;
  }
  if (action == "parked") {
    if (now.value("parked") != "1") {
      *why = "the seat does not ask for it";
      return std::nullopt;
    }
    p.request = "cmdZeroParked=;";
    p.what = "Seat Is Parked";
    p.confirm = [](const Pairs& s) { return s.value("zero") == "0"; };
    return p;
  }
  if (action == "button") {
    // "frmAmpFault.cmdContinue": only a button of the window open now.
    const QString window = now.value("window");
    const qsizetype dot = value.indexOf('.');
    const QString button = value.mid(dot + 1);
    bool offered = false;
    for (const QString& b : SplitList(now.value("buttons"))) {
      if (b.section(':', 0, 0) == button) offered = true;
    }
    if (window.isEmpty() || value.left(dot) != window || !offered) {
      *why = "that window or button is not open on the seat";
      return std::nullopt;
    }
    p.request = (value + "=;").toLatin1();
    p.what = window + " " + button;
    p.confirm = [window](const Pairs& s) { return s.value("window") != window; };
    return p;
  }
  if (action == "preset") {
    const int i = static_cast<int>(SplitList(now.value("presets")).indexOf(value));
    if (i < 0) {
      *why = "no preset called " + value;
      return std::nullopt;
    }
    p.request = QString("cmbPresets=%1;").arg(i).toLatin1();
    p.what = "preset " + value;
    p.confirm = [value](const Pairs& s) { return s.value("preset") == value; };
    return p;
  }
  *why = "unknown action " + action;
  return std::nullopt;
}

Seat::Seat(int index, SeatConfig cfg, const VenueConfig& venue, QObject* parent)
    : QObject(parent),
      index_(index),
      cfg_(std::move(cfg)),
      pollMs_(venue.pollMs),
      unreachableMs_(venue.unreachableMs),
      confirmMs_(venue.confirmMs) {
  address_ = QHostAddress(cfg_.station);
  if (address_.isNull()) {
    const QHostInfo info = QHostInfo::fromName(cfg_.station);
    for (const QHostAddress& a : info.addresses()) {
      if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        address_ = a;
        break;
      }
    }
  }
  connect(&sock_, &QUdpSocket::readyRead, this, &Seat::Read);
  connect(&pollTimer_, &QTimer::timeout, this, &Seat::Poll);
  fastTimer_.setInterval(40);
  connect(&fastTimer_, &QTimer::timeout, this, &Seat::CheckPending);
}

void Seat::Start() {
  // The station answers the address and port a request came from.
  const bool loopback = address_.isLoopback();
  sock_.bind(loopback ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4),
             0);
  sinceAnswer_.start();
  pollTimer_.start(pollMs_);
  Poll();
}

void Seat::Poll() {
  if (!address_.isNull())
    sock_.writeDatagram("summary;", address_, static_cast<quint16>(cfg_.remotePort));
  ++polls;
  // Decided at the last poll before the limit, so the page shows it within
  // the limit of silence.
  if (reachable_ && sinceAnswer_.elapsed() + pollMs_ + kPushAllowanceMs > unreachableMs_) {
    reachable_ = false;
    emit Changed(index_);
  }
}

void Seat::Read() {
  while (sock_.hasPendingDatagrams()) {
    QByteArray data(static_cast<int>(sock_.pendingDatagramSize()), 0);
    QHostAddress from;
    quint16 port = 0;
    const qint64 n = sock_.readDatagram(data.data(), data.size(), &from, &port);
    if (n < 0) continue;
    data.resize(static_cast<int>(n));
    if (port != cfg_.remotePort || !from.isEqual(address_, QHostAddress::TolerantConversion)) {
      continue;
    }
    std::optional<Pairs> s = DecodeSummary(data);
    if (!s) {
      // An older station answers the unknown name with "summary=;".
      if (!incompatible_) {
        incompatible_ = true;
        emit Changed(index_);
      }
      continue;
    }
    ++answers;
    sinceAnswer_.restart();
    lastAnswerEpochMs_ = QDateTime::currentMSecsSinceEpoch();
    pairs_ = std::move(*s);
    QString key;
    for (auto it = pairs_.cbegin(); it != pairs_.cend(); ++it) {
      if (std::find(std::begin(kRestless), std::end(kRestless), it.key()) != std::end(kRestless))
        continue;
      key += it.key() + '=' + it.value() + ';';
    }
    const bool changed = !reachable_ || incompatible_ || key != shownKey_;
    reachable_ = true;
    incompatible_ = false;
    shownKey_ = key;
    CheckPending();
    if (changed) emit Changed(index_);
  }
}

void Seat::Act(const ActionPlan& plan, Done done) {
  sock_.writeDatagram(plan.request, address_, static_cast<quint16>(cfg_.remotePort));
  Pending p{plan, std::move(done), {}, 0};
  p.since.start();
  pending_.push_back(std::move(p));
  lastAction = plan.what;
  lastActionResult = "sent";
  emit Changed(index_);
  // Read back sooner than the usual poll while an action waits.
  fastTimer_.start();
}

void Seat::CheckPending() {
  if (pending_.empty()) {
    fastTimer_.stop();
    return;
  }
  bool answered = reachable_ && sinceAnswer_.elapsed() < 100;
  std::vector<Pending> still;
  for (Pending& p : pending_) {
    // Only an answer that came after the request can confirm it.
    const bool fresh = answered && sinceAnswer_.elapsed() < p.since.elapsed();
    if (fresh && p.plan.confirm(pairs_)) {
      lastActionResult = "done";
      p.done(true, p.plan.what + ": done");
    } else if (p.since.elapsed() > confirmMs_) {
      lastActionResult = "failed";
      p.done(false, p.plan.what + (reachable_ ? ": not confirmed by the seat"
                                              : ": the seat does not answer"));
    } else {
      still.push_back(std::move(p));
      continue;
    }
    emit Changed(index_);
  }
  pending_ = std::move(still);
  if (!pending_.empty()) {
    sock_.writeDatagram("summary;", address_, static_cast<quint16>(cfg_.remotePort));
    ++polls;
  } else {
    fastTimer_.stop();
  }
}

QString Seat::StateWord() const {
  if (!reachable_) return "UNREACHABLE";
  return pairs_.value("state");
}

QJsonObject Seat::ToJson() const {
  QJsonObject o;
  o["index"] = index_;
  o["name"] = cfg_.name;
  o["reachable"] = reachable_;
  o["incompatible"] = incompatible_;
  o["lastAnswer"] = static_cast<double>(lastAnswerEpochMs_);
  o["lastAction"] = lastAction;
  o["lastActionResult"] = lastActionResult;
  QJsonObject s;
  for (auto it = pairs_.cbegin(); it != pairs_.cend(); ++it) {
    if (it.key() == "presets" || it.key() == "buttons") {
      s[it.key()] = QJsonArray::fromStringList(SplitList(it.value()));
    } else {
      s[it.key()] = it.value();
    }
  }
  o["summary"] = s;
  o["state"] = StateWord();
  return o;
}

}  // namespace rv::venue
