// The seats' figures in Prometheus' text format, for venues that keep
// their figures in their own monitoring.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <vector>

namespace rv::venue {

struct SeatFigures {
  QString name;
  bool reachable = false;
  QMap<QString, QString> pairs;  // the seat's last summary
  double answerAgeSeconds = -1;  // < 0: never answered
  uint64_t polls = 0, answers = 0;
};

struct VenueFigures {
  QMap<QString, uint64_t> requests;  // by kind: page, api, action, login, metrics, websocket
  QMap<QString, uint64_t> actions;   // by result: done, failed, refused
  uint64_t failedLogins = 0;
  int websockets = 0;
};

// The words a seat's state can take, in the tile's terms.
extern const char* const kStateWords[];
extern const int kStateWordCount;
// Each lock cause, as the station names it.
extern const char* const kCauseNames[];
extern const int kCauseNameCount;

QByteArray FormatMetrics(const std::vector<SeatFigures>& seats, const VenueFigures& venue);

}  // namespace rv::venue
