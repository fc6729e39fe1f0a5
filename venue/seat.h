// One seat as the venue sees it: its station polled with the one-datagram
// summary read, its answers decoded, and the attendant's actions sent as the
// console's own controls and confirmed by what the seat reports back.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <optional>

#include "config.h"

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

class Seat : public QObject {
  Q_OBJECT
 public:
  Seat(int index, SeatConfig cfg, const VenueConfig& venue, QObject* parent = nullptr);
  void Start();

  int index() const { return index_; }
  const SeatConfig& config() const { return cfg_; }
  bool reachable() const { return reachable_; }
  // An answer came, but not a summary this venue understands.
  bool incompatible() const { return incompatible_; }
  const Pairs& pairs() const { return pairs_; }
  qint64 lastAnswerEpochMs() const { return lastAnswerEpochMs_; }
  // The tile's state word: the seat's own, or UNREACHABLE.
  QString StateWord() const;
  QJsonObject ToJson() const;

  // Sends the action now; `done(ok, detail)` once the seat shows it or the
  // time is up.
  using Done = std::function<void(bool ok, const QString& detail)>;
  void Act(const ActionPlan& plan, Done done);

  uint64_t polls = 0, answers = 0;
  QString lastAction, lastActionResult;  // shown on the tile

 signals:
  // Something the tile shows changed (not merely the ages).
  void Changed(int index);

 private:
  void Poll();
  void Read();
  void CheckPending();
  int index_;
  SeatConfig cfg_;
  int pollMs_, unreachableMs_, confirmMs_;
  QHostAddress address_;
  QUdpSocket sock_;
  QTimer pollTimer_;
  QElapsedTimer sinceAnswer_;
  bool reachable_ = false, incompatible_ = false;
  Pairs pairs_;
  QString shownKey_;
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

}  // namespace rv::venue
