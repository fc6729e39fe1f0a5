#include "seat.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <QDateTime>
#include <QHostInfo>
#include <QJsonArray>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rv::venue {

namespace {

namespace key = summary_key;
namespace control = remote_control;

// Figures that move on every answer; the tile is pushed again only when
// something else changes (or once a second with the cycle figures).
constexpr QByteArrayView kRestless[] = {Bytes(key::kClock), Bytes(key::kGameAge),
                                        Bytes(key::kRecordAge)};
// The read of a seat's summary.
const QByteArray kSummaryRead = Latin1(key::kSummary) + ";";
// Time left for the word to reach the page once the venue decided: on a
// busy computer the push and the browser's redraw take a good part of it.
// How often a seat whose reads go unanswered is asked.
constexpr qint64 kSilentAskMs = 1000;
constexpr qint64 kPushAllowanceMs = 250;
// Answers read per system call, and the largest answer read (a summary is
// well under 1 KiB; a fault window's text makes it longer).
constexpr int kBatch = 32;
constexpr size_t kMaxAnswer = 16384;

quint64 PeerKey(quint32 ipv4, quint16 port) {
  return (quint64{ipv4} << 16) | port;
}

QString Unescape(const QString& v) {
  if (!v.contains('%')) return v;
  return QUrl::fromPercentEncoding(v.toLatin1());
}

// The pairs that hold a list keep their items escaped one by one.
bool IsList(const QString& name) {
  return name == Name(key::kPresets) || name == Name(key::kButtons);
}

// The request that presses one of the console's controls: "cmdResetStop=;".
QByteArray Press(std::string_view control) {
  return Latin1(control) + "=;";
}

}  // namespace

std::optional<Pairs> DecodeSummary(const QByteArray& datagram) {
  // The wire is one byte per character.
  const QString text = QString::fromLatin1(datagram);
  if (!text.startsWith(QString(Name(key::kSummary)) + '=')) return std::nullopt;
  Pairs out;
  for (const QString& piece : text.split(';', Qt::SkipEmptyParts)) {
    const qsizetype eq = piece.indexOf('=');
    if (eq <= 0) continue;
    const QString name = piece.left(eq);
    // Lists stay escaped item by item, so "|" inside a name survives.
    const QString value = piece.mid(eq + 1);
    out[name] = IsList(name) ? value : Unescape(value);
  }
  if (Value(out, key::kSummary) != QString::number(kSummaryVersion)) return std::nullopt;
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
  const bool active = Value(now, key::kActive) == "1";
  if (action == "estop") {
    // Never refused: the stop acts whatever the seat shows.
    p.request = Press(control::kEmergencyStop);
    p.what = "STOP";
    p.confirm = [](const Pairs& s) {
      return Value(s, key::kStop) == "1" && Value(s, key::kActive) == "0";
    };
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
    if (Value(now, key::kRun) != "1") {
      *why = "RUN | STOP is not available now";
      return std::nullopt;
    }
    p.request = Press(control::kRunStop);
    p.what = run ? "RUN" : "STOP (RUN | STOP)";
    p.confirm = [run](const Pairs& s) { return (Value(s, key::kActive) == "1") == run; };
    return p;
  }
  if (action == "reset") {
    if (Value(now, key::kResetStop) != "1") {
      *why = Value(now, key::kStop) == "1" ? "the stop cannot be reset yet (e-stop still pressed?)"
                                           : "no stop to reset";
      return std::nullopt;
    }
    p.request = Press(control::kResetStop);
    p.what = "Reset Stop";
    p.confirm = [](const Pairs& s) { return Value(s, key::kStop) == "0"; };
    return p;
  }
  if (action == "parked") {
    if (Value(now, key::kParked) != "1") {
      *why = "the seat does not ask for it";
      return std::nullopt;
    }
    p.request = Press(control::kZeroParked);
    p.what = "Seat Is Parked";
    p.confirm = [](const Pairs& s) { return Value(s, key::kZero) == "0"; };
    return p;
  }
  if (action == "button") {
    // "frmAmpFault.cmdContinue": only a button of the window open now.
    const QString window = Value(now, key::kWindow);
    const qsizetype dot = value.indexOf('.');
    const QString button = value.mid(dot + 1);
    bool offered = false;
    for (const QString& b : SplitList(Value(now, key::kButtons))) {
      if (b.section(':', 0, 0) == button) offered = true;
    }
    if (window.isEmpty() || value.left(dot) != window || !offered) {
      *why = "that window or button is not open on the seat";
      return std::nullopt;
    }
    p.request = (value + "=;").toLatin1();
    p.what = window + " " + button;
    p.confirm = [window](const Pairs& s) { return Value(s, key::kWindow) != window; };
    return p;
  }
  if (action == "preset") {
    const QStringList presets = SplitList(Value(now, key::kPresets));
    const int i = static_cast<int>(presets.indexOf(value));
    if (i < 0) {
      // A seat with more presets than its summary carries lists the first
      // ones only; the others are chosen at the seat.
      const QString cut = Value(now, key::kPresetsCut);
      *why = !cut.isEmpty() && cut != "0"
                 ? "no preset called " + value + " among the " + QString::number(presets.size()) +
                       " the seat lists (it left " + cut + " out)"
                 : "no preset called " + value;
      return std::nullopt;
    }
    p.request = Latin1(control::kPresets) + "=" + QByteArray::number(i) + ";";
    p.what = "preset " + value;
    p.confirm = [value](const Pairs& s) { return Value(s, key::kPreset) == value; };
    return p;
  }
  *why = "unknown action " + action;
  return std::nullopt;
}

Seat::Seat(int index, SeatConfig cfg, const VenueConfig& venue, Poller* poller, QObject* parent)
    : QObject(parent),
      index_(index),
      cfg_(std::move(cfg)),
      pollMs_(venue.pollMs),
      unreachableMs_(venue.unreachableMs),
      confirmMs_(venue.confirmMs),
      poller_(poller) {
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
  // The venue's one socket speaks IPv4.
  if (address_.protocol() != QAbstractSocket::IPv4Protocol) address_.clear();
  sinceAnswer_.start();
  fastTimer_.setInterval(40);
  connect(&fastTimer_, &QTimer::timeout, this, &Seat::CheckPending);
}

bool Seat::Polled() {
  // Decided at the last poll before the limit, so the page shows it within
  // the limit of silence.
  if (reachable_ && sinceAnswer_.elapsed() + pollMs_ + kPushAllowanceMs > unreachableMs_) {
    reachable_ = false;
    emit Changed(index_);
  }
  // A station that stops answering is mostly busy in a long step (a start
  // sequence, a fault window's wait) and queues what arrives until it is
  // done; a read every poll would fill its queue and have the station drop
  // and report them. Once two reads wait unanswered, ask once a second.
  if (unanswered_ >= 2 && sinceAsked_.isValid() && sinceAsked_.elapsed() < kSilentAskMs) {
    return false;
  }
  ++unanswered_;
  ++polls;
  sinceAsked_.restart();
  return true;
}

void Seat::Answer(QByteArrayView datagram) {
  unanswered_ = 0;
  // The answer without its restless pairs: most answers are the seat as it
  // was, and those cost a copy and a compare instead of a decoding.
  scratch_.clear();
  std::optional<QByteArrayView> restless[std::size(kRestless)];
  for (qsizetype at = 0; at < datagram.size();) {
    qsizetype end = datagram.indexOf(';', at);
    if (end < 0) end = datagram.size();
    const QByteArrayView piece = datagram.sliced(at, end - at);
    const qsizetype eq = piece.indexOf('=');
    const auto* r = eq < 0 ? std::end(kRestless)
                           : std::find(std::begin(kRestless), std::end(kRestless), piece.first(eq));
    if (r == std::end(kRestless)) {
      scratch_.append(piece).append(';');
    } else {
      restless[r - std::begin(kRestless)] = piece.sliced(eq + 1);
    }
    at = end + 1;
  }
  if (reachable_ && !incompatible_ && !steady_.isEmpty() && scratch_ == steady_) {
    ++answers;
    sinceAnswer_.restart();
    lastAnswerEpochMs_ = QDateTime::currentMSecsSinceEpoch();
    for (size_t i = 0; i < std::size(kRestless); ++i) {
      const QString name = QString::fromLatin1(kRestless[i]);
      if (restless[i]) {
        pairs_[name] = Unescape(QString::fromLatin1(*restless[i]));
      } else {
        pairs_.remove(name);
      }
    }
    if (!pending_.empty()) CheckPending();
    return;
  }
  std::optional<Pairs> s = DecodeSummary(datagram.toByteArray());
  if (!s) {
    // An older station answers the unknown name with "summary=;".
    steady_.clear();
    if (!incompatible_) {
      incompatible_ = true;
      emit Changed(index_);
    }
    return;
  }
  ++answers;
  sinceAnswer_.restart();
  lastAnswerEpochMs_ = QDateTime::currentMSecsSinceEpoch();
  pairs_ = std::move(*s);
  const bool changed = !reachable_ || incompatible_ || scratch_ != steady_;
  reachable_ = true;
  incompatible_ = false;
  steady_ = scratch_;
  CheckPending();
  if (changed) emit Changed(index_);
}

void Seat::Act(const ActionPlan& plan, Done done) {
  poller_->Send(*this, plan.request);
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
    poller_->Send(*this, kSummaryRead);
    ++polls;
  } else {
    fastTimer_.stop();
  }
}

QString Seat::StateWord() const {
  if (!reachable_) return "UNREACHABLE";
  return Value(pairs_, key::kState);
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
    if (IsList(it.key())) {
      s[it.key()] = QJsonArray::fromStringList(SplitList(it.value()));
    } else {
      s[it.key()] = it.value();
    }
  }
  o["summary"] = s;
  o["state"] = StateWord();
  return o;
}

Poller::Poller(int pollMs, QObject* parent) : QObject(parent), pollMs_(pollMs) {
  // A late poll is a late tile: the coarse timer may slip by 5 %.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(pollMs_);
  connect(&timer_, &QTimer::timeout, this, &Poller::Tick);
  buffers_.resize(kBatch * kMaxAnswer);
  messages_.resize(kBatch);
  vectors_.resize(kBatch);
  peers_.resize(kBatch);
}

Poller::~Poller() {
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void Poller::Add(Seat* seat) {
  seats_.push_back(seat);
  if (!seat->Address().isNull()) {
    byPeer_[PeerKey(seat->Address().toIPv4Address(), seat->RemotePort())] = seat;
  }
}

bool Poller::Start(QString* error) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = QString("cannot open the seats' UDP socket: %1").arg(std::strerror(errno));
    return false;
  }
  // The station answers the address and port a request came from; a venue
  // whose seats all run on this computer listens on loopback only.
  const bool loopback = std::all_of(seats_.begin(), seats_.end(), [](const Seat* s) {
    return s->Address().isNull() || s->Address().isLoopback();
  });
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
  socklen_t len = sizeof local;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    *error = QString("cannot bind the seats' UDP socket: %1").arg(std::strerror(errno));
    return false;
  }
  port_ = ntohs(local.sin_port);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &Poller::Read);
  timer_.start();
  Tick();
  return true;
}

void Poller::Send(const Seat& seat, QByteArrayView request) {
  if (fd_ < 0 || seat.Address().isNull()) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(seat.Address().toIPv4Address());
  to.sin_port = htons(seat.RemotePort());
  // A full send buffer loses this request; the next poll asks again.
  ::sendto(fd_, request.data(), static_cast<size_t>(request.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void Poller::Tick() {
  int n = 0;
  const auto flush = [this, &n] {
    if (n > 0) ::sendmmsg(fd_, messages_.data(), static_cast<unsigned>(n), 0);
    n = 0;
  };
  for (Seat* seat : seats_) {
    Seat& s = *seat;
    if (!s.Polled() || s.Address().isNull()) continue;
    const auto k = static_cast<size_t>(n);
    peers_[k] = sockaddr_in{};
    peers_[k].sin_family = AF_INET;
    peers_[k].sin_addr.s_addr = htonl(s.Address().toIPv4Address());
    peers_[k].sin_port = htons(s.RemotePort());
    vectors_[k] = iovec{const_cast<char*>(kSummaryRead.constData()),
                        static_cast<size_t>(kSummaryRead.size())};
    messages_[k] = mmsghdr{};
    messages_[k].msg_hdr.msg_name = &peers_[k];
    messages_[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    messages_[k].msg_hdr.msg_iov = &vectors_[k];
    messages_[k].msg_hdr.msg_iovlen = 1;
    if (++n == kBatch) flush();
  }
  // A request the socket could not take now is asked again at the next poll.
  flush();
}

void Poller::Read() {
  for (;;) {
    for (int i = 0; i < kBatch; ++i) {
      const auto k = static_cast<size_t>(i);
      vectors_[k] = iovec{buffers_.data() + k * kMaxAnswer, kMaxAnswer};
      messages_[k] = mmsghdr{};
      messages_[k].msg_hdr.msg_name = &peers_[k];
      messages_[k].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      messages_[k].msg_hdr.msg_iov = &vectors_[k];
      messages_[k].msg_hdr.msg_iovlen = 1;
    }
    const int n = ::recvmmsg(fd_, messages_.data(), kBatch, MSG_DONTWAIT, nullptr);
    if (n <= 0) return;  // nothing more waiting (or an error the next wake-up sees again)
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<size_t>(i);
      const mmsghdr& m = messages_[k];
      const sockaddr_in& from = peers_[k];
      const auto seat =
          from.sin_family == AF_INET
              ? byPeer_.find(PeerKey(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)))
              : byPeer_.end();
      if (seat == byPeer_.end() || (m.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
        ++strays;
        continue;
      }
      seat->second->Answer(QByteArrayView(buffers_.data() + k * kMaxAnswer, m.msg_len));
    }
    if (n < kBatch) return;
  }
}

}  // namespace rv::venue
