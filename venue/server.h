// The venue's web side: the page, its updates over a WebSocket, the
// attendant's actions, the login and /metrics, on Qt's HTTP server in the
// same event loop as the seats' polls.
#pragma once

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QThreadPool>
#include <QWebSocket>
#include <list>
#include <memory>
#include <vector>

#include "auth.h"
#include "config.h"
#include "metrics.h"
#include "seat.h"

namespace rv::venue {

class VenueServer : public QAbstractHttpServer {
  Q_OBJECT
 public:
  explicit VenueServer(VenueConfig cfg, QObject* parent = nullptr);
  // Waits for the password checks still running: none outlives the server.
  ~VenueServer() override;
  VenueServer(const VenueServer&) = delete;
  VenueServer& operator=(const VenueServer&) = delete;
  // Starts listening and polling; false and a reason when it cannot.
  bool Start(QString* error);
  quint16 Port() const { return port_; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Client {
    std::unique_ptr<QWebSocket> ws;
    QString session;  // empty: not logged in (read-only view, or waiting for its token)
    bool live = false;
  };
  void Route(const QHttpServerRequest& rq, QHttpServerResponder& r);
  void Action(const QHttpServerRequest& rq, QHttpServerResponder& r, const Session& s);
  void StopAll(const QString& who);
  void NewWebSocket();
  void Broadcast(const QJsonObject& msg);
  void SeatChanged(int index);
  void Journal(const QString& seat, const QString& who, const QString& what);
  const Session* SessionOf(const QHttpServerRequest& rq);
  bool SameOrigin(const QHttpServerRequest& rq) const;
  qint64 Now() const { return clock_.elapsed(); }

  VenueConfig cfg_;
  Auth auth_;
  Poller poller_;  // before the seats: they send through it until they go
  std::vector<std::unique_ptr<Seat>> seats_;
  std::list<Client> clients_;
  QElapsedTimer clock_;
  QFile journal_;
  quint16 port_ = 0;
  bool tls_ = false;
  QTcpSocket* socketOf_ = nullptr;  // the connection of the request being routed
  VenueFigures figures_;
  // The password checks, off the thread that polls the seats.
  QThreadPool checks_;
};

}  // namespace rv::venue
