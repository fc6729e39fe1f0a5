// One seat as the venue sees it: its station polled with the one-datagram
// summary read, its answers decoded, and the attendant's actions sent as the
// console's own controls and confirmed by what the seat reports back. Every
// seat's datagrams go through one Poller.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "config.h"
#include "station_names.h"

namespace rv::venue {

using Pairs = QMap<QString, QString>;

// "summary=1;state=IDLE;..." into its pairs, values unescaped; nothing
// when the datagram is not a summary this venue reads.
std::optional<Pairs> DecodeSummary(const QByteArray& datagram);
// The escaped list of a pair ("a|b%7Cc") as its items.
QStringList SplitList(const QString& escaped);

// What an action sends and when it counts as done.
struct ActionPlan {
  QByteArray request;                         // the console's control, "cmdResetStop=;"
  std::function<bool(const Pairs&)> confirm;  // the seat's state read back
  QString what;                               // for the tile and the journal
};
// The plan for `action` (run, stop, estop, reset, parked, button, preset)
// on a seat in state `now`; nothing and a reason when it cannot be done.
std::optional<ActionPlan> PlanAction(const QString& action, const QString& value, const Pairs& now,
                                     QString* why);

class Poller;

class Seat : public QObject {
  Q_OBJECT
 public:
  Seat(int index, SeatConfig cfg, const VenueConfig& venue, Poller* poller,
       QObject* parent = nullptr);

  int Index() const { return index_; }
  const SeatConfig& Config() const { return cfg_; }
  bool Reachable() const { return reachable_; }
  // An answer came, but not a summary this venue understands.
  bool Incompatible() const { return incompatible_; }
  const Pairs& SummaryPairs() const { return pairs_; }
  qint64 LastAnswerEpochMs() const { return lastAnswerEpochMs_; }
  // The tile's state word: the seat's own, or UNREACHABLE.
  QString StateWord() const;
  QJsonObject ToJson() const;

  // Sends the action now; `done(ok, detail)` once the seat shows it or the
  // time is up.
  using Done = std::function<void(bool ok, const QString& detail)>;
  void Act(const ActionPlan& plan, Done done);

  // The station's IPv4 address; null when it has none (never answers).
  const QHostAddress& Address() const { return address_; }
  quint16 RemotePort() const { return static_cast<quint16>(cfg_.remotePort); }
  // From the poller: a poll is due; false when this seat is not asked this
  // time. One datagram came from the station.
  bool Polled();
  void Answer(QByteArrayView datagram);

  uint64_t polls = 0, answers = 0;
  QString lastAction, lastActionResult;  // shown on the tile

 signals:
  // Something the tile shows changed (not merely the ages).
  void Changed(int index);

 private:
  void CheckPending();
  int index_;
  SeatConfig cfg_;
  int pollMs_, unreachableMs_, confirmMs_;
  Poller* poller_;
  QHostAddress address_;
  QElapsedTimer sinceAnswer_;
  // Reads sent since the last answer, and when the last one went out.
  int unanswered_ = 0;
  QElapsedTimer sinceAsked_;
  bool reachable_ = false, incompatible_ = false;
  Pairs pairs_;
  // The last summary without its restless pairs, as it came: an answer with
  // the same bytes changes nothing on the tile and is not decoded again.
  QByteArray steady_, scratch_;
  qint64 lastAnswerEpochMs_ = 0;
  struct Pending {
    ActionPlan plan;
    Done done;
    QElapsedTimer since;
    int resends = 0;
  };
  std::vector<Pending> pending_;
  QTimer fastTimer_;
};

// Every seat's summary reads and answers through one UDP socket: a poll of
// all seats is one system call, and a wake-up reads every answer waiting.
// Answers are told apart by the station's address and port; one from
// anywhere else is dropped.
class Poller : public QObject {
  Q_OBJECT
 public:
  // Every seat is polled at once each `pollMs`: one wake-up for all of
  // them costs less than one per seat spread over the period.
  explicit Poller(int pollMs, QObject* parent = nullptr);
  ~Poller() override;
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;
  void Add(Seat* seat);
  // Opens the socket and polls from now on; false and a reason when it cannot.
  bool Start(QString* error);
  // One request to the seat's station.
  void Send(const Seat& seat, QByteArrayView request);
  // The local port the stations answer (0 before Start).
  quint16 Port() const { return port_; }
  // Answers dropped for coming from no seat's station, or too large.
  uint64_t strays = 0;

 private:
  void Tick();
  void Read();
  int pollMs_;
  int fd_ = -1;
  quint16 port_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer timer_;
  std::vector<Seat*> seats_;
  std::unordered_map<quint64, Seat*> byPeer_;
  // Reused for every read and every poll.
  std::vector<char> buffers_;
  std::vector<mmsghdr> messages_;
  std::vector<iovec> vectors_;
  std::vector<sockaddr_in> peers_;
};

}  // namespace rv::venue
