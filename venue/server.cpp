/*
 * Serves the venue's page files, a JSON API for the session, login, logout, the seat list and
 * actions, a /metrics text page, and WebSocket updates, all on one Qt HTTP server. handleRequest
 * passes each plain HTTP request to Route, which picks a branch by path and method and answers
 * through Send. A login checks the password on the checks_ pool and posts the verdict back to the
 * server's thread, which answers the request it kept. Actions go to Seat::Act with callbacks that
 * journal the outcome and Broadcast it. WebSocket pages sit in clients_, and Broadcast sends seat
 * changes and action results to the live ones.
 */
#include "server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTextStream>
#include <QUrl>
#include <cstdio>

namespace rv::venue {

namespace {

using Status = QHttpServerResponder::StatusCode;
// The session cookie's name: set on login, cleared on logout, read back by SessionOf.
constexpr char kCookie[] = "rvsession";

// Returns the first header whose name matches case-insensitively, so only the first of duplicate
// headers counts; an empty array means "not sent" to every caller.
QByteArray Header(const QHttpServerRequest& rq, const QByteArray& name) {
  for (const auto& [k, v] : rq.headers()) {
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  }
  return {};
}

// Every answer says not to cache it, not to frame it, and not to run
// anything from elsewhere.
void Send(QHttpServerResponder& r, Status status, const QByteArray& type, const QByteArray& body,
          const QList<QPair<QByteArray, QByteArray>>& extra = {}) {
  r.writeStatusLine(status);
  r.writeHeader("Content-Type", type);
  // The length is the byte size of the body as given, so it must not change after this.
  r.writeHeader("Content-Length", QByteArray::number(body.size()));
  r.writeHeader("Cache-Control", "no-store");
  r.writeHeader("X-Content-Type-Options", "nosniff");
  r.writeHeader("X-Frame-Options", "DENY");
  r.writeHeader("Referrer-Policy", "no-referrer");
  r.writeHeader("Content-Security-Policy",
                "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; "
                "frame-ancestors 'none'; form-action 'self'");
  // Extra headers such as Set-Cookie follow the fixed ones, before the body.
  for (const auto& [k, v] : extra) r.writeHeader(k, v);
  r.writeBody(body);
}

void SendJson(QHttpServerResponder& r, Status status, const QJsonObject& o,
              const QList<QPair<QByteArray, QByteArray>>& extra = {}) {
  Send(r, status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), extra);
}

// Errors always take the shape {"error": why}, which the page can read from any failed answer.
void SendError(QHttpServerResponder& r, Status status, const QString& why) {
  SendJson(r, status, QJsonObject{{"error", why}});
}

// Splits on ';', trims each part and matches the prefix "name="; for "a=1; rvsession=xyz" it
// returns "xyz". The first match wins, and the result is empty when the cookie is absent or has no
// value.
QString CookieValue(const QByteArray& header, const QByteArray& name) {
  for (const QByteArray& part : header.split(';')) {
    const QByteArray p = part.trimmed();
    if (p.startsWith(name + "=")) return QString::fromLatin1(p.mid(name.size() + 1));
  }
  return {};
}

}  // namespace

// auth_ gets a clock that returns Now(), the milliseconds since clock_ was started, so session and
// wait times never follow the wall clock.
VenueServer::VenueServer(VenueConfig cfg, QObject* parent)
    : QAbstractHttpServer(parent),
      cfg_(std::move(cfg)),
      auth_(cfg_.passwordHash, cfg_.sessionMinutes, [this] { return Now(); }),
      poller_(cfg_.pollMs) {
  clock_.start();
  // Seat i gets index i, which is the number the API's "seat" field and the broadcasts use. seats_
  // owns each seat, and the poller only gets a raw pointer.
  for (size_t i = 0; i < cfg_.seats.size(); ++i) {
    auto seat = std::make_unique<Seat>(static_cast<int>(i), cfg_.seats[i], cfg_, &poller_, this);
    poller_.Add(seat.get());
    connect(seat.get(), &Seat::Changed, this, &VenueServer::SeatChanged);
    seats_.push_back(std::move(seat));
  }
  connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &VenueServer::NewWebSocket);
}

VenueServer::~VenueServer() {
  // A check still running would post its verdict to a server that is gone.
  checks_.waitForDone();
  // Verdicts already posted are dropped now, while the connections they
  // would answer still exist.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

// Runs its steps in order: TLS (only when a certificate path is set), the journal file, listen,
// then the poller. The first failure fills *error and returns false.
bool VenueServer::Start(QString* error) {
  if (!cfg_.tlsCertificate.isEmpty()) {
    QFile certFile(cfg_.tlsCertificate), keyFile(cfg_.tlsKey);
    if (!certFile.open(QIODevice::ReadOnly)) {
      *error = cfg_.tlsCertificate + ": " + certFile.errorString();
      return false;
    }
    if (!keyFile.open(QIODevice::ReadOnly)) {
      *error = cfg_.tlsKey + ": " + keyFile.errorString();
      return false;
    }
    const QSslCertificate cert(&certFile, QSsl::Pem);
    // An RSA read is tried first. If it fails, the file is rewound, because that read consumed it,
    // and read again as EC.
    QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
      keyFile.seek(0);
      key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    }
    if (cert.isNull() || key.isNull()) {
      *error = "cannot read the TLS certificate or key (PEM expected)";
      return false;
    }
    sslSetup(cert, key);
    // tls_ decides the scheme in the origin checks and whether the cookie gets Secure.
    tls_ = true;
  }
  if (!cfg_.journal.isEmpty()) {
    journal_.setFileName(cfg_.journal);
    // Append keeps the lines of earlier runs.
    if (!journal_.open(QIODevice::Append | QIODevice::Text)) {
      *error = cfg_.journal + ": " + journal_.errorString();
      return false;
    }
  }
  // listen returns the bound port, or 0 on failure.
  port_ = listen(QHostAddress(cfg_.listen), static_cast<quint16>(cfg_.port));
  if (port_ == 0) {
    *error = QString("cannot listen on %1:%2").arg(cfg_.listen).arg(cfg_.port);
    return false;
  }
  return poller_.Start(error);
}

// Each line reads "<ISO time with ms> seat=<seat> who=<who> <what>". stdout is flushed after each
// line, and the file after each write when it is open, so a crash loses no line already
// journalled.
void VenueServer::Journal(const QString& seat, const QString& who, const QString& what) {
  const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + " seat=" + seat +
                       " who=" + who + " " + what;
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  if (journal_.isOpen()) {
    journal_.write((line + "\n").toUtf8());
    journal_.flush();
  }
}

// Null when the request carries no session cookie; otherwise whatever auth_.Find gives for that id
// at Now().
const Session* VenueServer::SessionOf(const QHttpServerRequest& rq) {
  const QString id = CookieValue(Header(rq, "Cookie"), kCookie);
  return id.isEmpty() ? nullptr : auth_.Find(id, Now());
}

bool VenueServer::SameOrigin(const QHttpServerRequest& rq) const {
  // A browser names the page a request comes from; only this venue's own
  // page may act. Tools without a browser (curl) send no Origin and still
  // need the session and its token.
  const QByteArray origin = Header(rq, "Origin");
  const QByteArray site = Header(rq, "Sec-Fetch-Site");
  if (!site.isEmpty() && site != "same-origin" && site != "none") return false;
  if (origin.isEmpty()) return true;
  const QByteArray host = Header(rq, "Host");
  return origin == QByteArray(tls_ ? "https://" : "http://") + host;
}

bool VenueServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // The page's WebSocket: saying "handled" without an answer lets Qt's
  // server take the connection over (any other path is refused).
  if (Header(request, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
    // A false here sends the request to missingHandler, which leaves upgrade requests unanswered.
    return request.url().path() == "/ws";
  }
  QHttpServerResponder r = makeResponder(request, socket);
  // Route's login branch reads this to keep a guarded pointer to the connection while the password
  // is checked.
  socketOf_ = socket;
  Route(request, r);
  return true;
}

void VenueServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  if (Header(request, "Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return;
  QHttpServerResponder r = makeResponder(request, socket);
  SendError(r, Status::NotFound, "not found");
}

// Each branch counts the request in figures_.requests before checking the method, so refused
// requests are counted too.
void VenueServer::Route(const QHttpServerRequest& rq, QHttpServerResponder& r) {
  const QString path = rq.url().path();
  const auto method = rq.method();
  const bool get = method == QHttpServerRequest::Method::Get;
  const bool post = method == QHttpServerRequest::Method::Post;

  if (path == "/metrics") {
    ++figures_.requests["metrics"];
    if (!get) return SendError(r, Status::MethodNotAllowed, "GET only");
    // Without a configured token, /metrics is open to anyone. With one, the header must be exactly
    // "Bearer <token>".
    if (!cfg_.metricsToken.isEmpty() &&
        Header(rq, "Authorization") != "Bearer " + cfg_.metricsToken.toUtf8()) {
      return SendError(r, Status::Unauthorized, "metrics token needed");
    }
    std::vector<SeatFigures> figs;
    for (const auto& s : seats_) {
      SeatFigures f;
      f.name = s->Config().name;
      f.reachable = s->Reachable();
      f.pairs = s->SummaryPairs();
      // -1 means the seat has never answered. Otherwise it is the wall time since its last answer:
      // 2500 ms ago gives 2.5.
      f.answerAgeSeconds =
          s->LastAnswerEpochMs() == 0
              ? -1
              : static_cast<double>(QDateTime::currentMSecsSinceEpoch() - s->LastAnswerEpochMs()) /
                    1000.0;
      f.polls = s->polls;
      f.answers = s->answers;
      figs.push_back(std::move(f));
    }
    // The auth counter and the client count are copied into figures_ just before formatting, so
    // they are current only at scrape time.
    figures_.failedLogins = auth_.failedLogins;
    figures_.websockets = static_cast<int>(clients_.size());
    return Send(r, Status::Ok, "text/plain; version=0.0.4", FormatMetrics(figs, figures_));
  }

  // Built once, on the first call; the files come from the program's Qt resources.
  static const QMap<QString, QPair<QString, QByteArray>> kFiles = {
      {"/", {":/web/index.html", "text/html; charset=utf-8"}},
      {"/app.js", {":/web/app.js", "text/javascript; charset=utf-8"}},
      {"/style.css", {":/web/style.css", "text/css; charset=utf-8"}},
  };
  if (kFiles.contains(path)) {
    ++figures_.requests["page"];
    if (!get) return SendError(r, Status::MethodNotAllowed, "GET only");
    QFile f(kFiles[path].first);
    f.open(QIODevice::ReadOnly);
    return Send(r, Status::Ok, kFiles[path].second, f.readAll());
  }

  // Only GET matches here; any other method falls through to the final 404.
  if (path == "/api/session" && get) {
    ++figures_.requests["api"];
    const Session* s = SessionOf(rq);
    QJsonObject o{{"loggedIn", s != nullptr}, {"readOnlyView", cfg_.readOnlyView}};
    // Readable only by this origin's page: a page elsewhere gets no CORS
    // permission to see the answer, so it never learns the token.
    if (s != nullptr) {
      // The page needs this token for X-Rigvane-Token on actions and as its first WebSocket
      // message.
      o["token"] = s->token;
      o["who"] = s->who;
    }
    return SendJson(r, Status::Ok, o);
  }
  if (path == "/api/login") {
    ++figures_.requests["login"];
    if (!post) return SendError(r, Status::MethodNotAllowed, "POST only");
    if (!SameOrigin(rq)) return SendError(r, Status::Forbidden, "not from this page");
    // A body that is not a JSON object becomes an empty object, so name and password become empty
    // strings.
    const QJsonObject body = QJsonDocument::fromJson(rq.body()).object();
    const QHostAddress from = rq.remoteAddress();
    // Any other verdict of Begin goes on to the password check.
    switch (auth_.Begin(from)) {
      case Auth::Login::TooSoon:
        return SendJson(r, Status::TooManyRequests,
                        QJsonObject{{"error", "too many wrong passwords: wait"},
                                    {"waitMs", static_cast<double>(auth_.WaitMs(from, Now()))}});
      case Auth::Login::NoPassword:
        return SendError(r, Status::Forbidden, "no password_hash configured: login is off");
      default:
        break;
    }
    // The hash is checked on the server's pool: the seats' polls and the
    // pages' updates go on meanwhile. The answer goes out when it is known.
    auto responder = std::make_shared<QHttpServerResponder>(std::move(r));
    // Becomes null if the connection is destroyed before the verdict arrives.
    QPointer<QTcpSocket> socket = socketOf_;
    const QString name = body.value("name").toString();
    // The hash and password are copied into the task, so the pool thread never touches auth_. The
    // password copy is zeroed once checked.
    checks_.start([this, hash = auth_.Hash(), password = body.value("password").toString().toUtf8(),
                   responder, socket, name, from]() mutable {
      const bool right = VerifyPassword(hash, password);
      password.fill('\0');
      // Queued onto this object's thread: auth_.Finish, Journal and the answer all run there.
      QMetaObject::invokeMethod(
          this,
          // The answer's only owner from here: it is used and let go on
          // the server's thread, never on the pool's.
          [this, right, responder = std::move(responder), socket = std::move(socket), name, from] {
            Session s;
            // Finish and the journal line run even when the page has gone, so every attempt is
            // still recorded.
            const Auth::Login verdict = auth_.Finish(right, name, from, &s);
            if (verdict == Auth::Login::Ok) {
              Journal("-", s.who, "logged in");
            } else {
              Journal("-", from.toString(), "wrong password");
            }
            if (socket.isNull()) return;  // the page went away meanwhile
            if (verdict != Auth::Login::Ok) {
              return SendError(*responder, Status::Unauthorized, "wrong password");
            }
            // Max-Age is in seconds: sessionMinutes 30 gives 1800.
            QByteArray cookie = QByteArray(kCookie) + "=" + s.id.toLatin1() +
                                "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                QByteArray::number(cfg_.sessionMinutes * 60);
            // A browser does not send a Secure cookie back over plain HTTP, so the flag is only
            // set with TLS.
            if (tls_) cookie += "; Secure";
            SendJson(*responder, Status::Ok, QJsonObject{{"token", s.token}, {"who", s.who}},
                     {{"Set-Cookie", cookie}});
          },
          Qt::QueuedConnection);
    });
    // No answer is sent here: the queued lambda answers when the verdict is known.
    return;
  }
  if (path == "/api/logout") {
    // Logouts are counted in the same bucket as logins.
    ++figures_.requests["login"];
    if (!post) return SendError(r, Status::MethodNotAllowed, "POST only");
    if (!SameOrigin(rq)) return SendError(r, Status::Forbidden, "not from this page");
    // Without a valid session the cookie is still cleared and the answer is still 200 with {}.
    const Session* s = SessionOf(rq);
    if (s != nullptr) {
      Journal("-", s->who, "logged out");
      auth_.Logout(s->id);
    }
    return SendJson(r, Status::Ok, {},
                    {{"Set-Cookie", QByteArray(kCookie) + "=; Path=/; HttpOnly; Max-Age=0"}});
  }
  if (path == "/api/seats") {
    ++figures_.requests["api"];
    if (!get) return SendError(r, Status::MethodNotAllowed, "GET only");
    // With readOnlyView, anyone may read the seat list without logging in.
    if (SessionOf(rq) == nullptr && !cfg_.readOnlyView) {
      return SendError(r, Status::Unauthorized, "log in first");
    }
    QJsonArray a;
    for (const auto& s : seats_) a.append(s->ToJson());
    return SendJson(r, Status::Ok,
                    QJsonObject{{"now", static_cast<double>(QDateTime::currentMSecsSinceEpoch())},
                                {"seats", a}});
  }
  if (path == "/api/action") {
    ++figures_.requests["action"];
    // Actions change a seat: never on GET, only from this venue's page,
    // only with the session's token.
    if (!post) return SendError(r, Status::MethodNotAllowed, "POST only");
    const Session* s = SessionOf(rq);
    // All three must hold. The token header is compared byte for byte with the session's token.
    if (!SameOrigin(rq) || s == nullptr || Header(rq, "X-Rigvane-Token") != s->token.toLatin1()) {
      ++figures_.actions["refused"];
      return SendError(r, Status::Forbidden, "refused: log in on this venue's page");
    }
    return Action(rq, r, *s);
  }
  SendError(r, Status::NotFound, "not found");
}

// Every answer except "stopall" needs a valid seat. toInt(-1) turns a missing or non-integer
// "seat" into -1, which gives "no such seat". PlanAction decides from the seat's current summary
// pairs, and a refusal is journalled and answered 409. An accepted plan is answered 202 before the
// seat finishes. The outcome comes later through the callback and Broadcast.
void VenueServer::Action(const QHttpServerRequest& rq, QHttpServerResponder& r, const Session& s) {
  const QJsonObject body = QJsonDocument::fromJson(rq.body()).object();
  const QString action = body.value("action").toString();
  const QString who = s.who;
  if (action == "stopall") {
    StopAll(who);
    return SendJson(r, Status::Accepted, QJsonObject{{"accepted", true}});
  }
  const int index = body.value("seat").toInt(-1);
  if (index < 0 || index >= static_cast<int>(seats_.size())) {
    ++figures_.actions["refused"];
    return SendError(r, Status::BadRequest, "no such seat");
  }
  Seat& seat = *seats_[static_cast<size_t>(index)];
  QString why;
  const std::optional<ActionPlan> plan =
      PlanAction(action, body.value("value").toString(), seat.SummaryPairs(), &why);
  if (!plan) {
    ++figures_.actions["refused"];
    Journal(seat.Config().name, who, action + " refused: " + why);
    return SendError(r, Status::Conflict, why);
  }
  Journal(seat.Config().name, who, plan->what + " sent");
  const QString name = seat.Config().name;
  // The callback copies the seat's name and index and holds no reference into seats_.
  seat.Act(*plan, [this, name, who, index](bool ok, const QString& detail) {
    ++figures_.actions[ok ? "done" : "failed"];
    Journal(name, who, detail);
    Broadcast(QJsonObject{{"type", "action"}, {"seat", index}, {"ok", ok}, {"detail", detail}});
  });
  SendJson(r, Status::Accepted, QJsonObject{{"accepted", true}, {"what", plan->what}});
}

// Plans an estop for each seat and counts down a shared report. The report is broadcast once, when
// the last callback arrives in any order: with 3 seats, waiting goes 3, 2, 1, 0. With no seats,
// nothing is broadcast.
void VenueServer::StopAll(const QString& who) {
  Journal("ALL", who, "STOP ALL sent");
  struct Report {
    QJsonArray seats;
    int waiting = 0;
  };
  auto report = std::make_shared<Report>();
  report->waiting = static_cast<int>(seats_.size());
  for (auto& seatPtr : seats_) {
    Seat& seat = *seatPtr;
    QString why;
    const std::optional<ActionPlan> plan = PlanAction("estop", {}, seat.SummaryPairs(), &why);
    const QString name = seat.Config().name;
    const int index = seat.Index();
    seat.Act(*plan, [this, report, name, who, index](bool ok, const QString& detail) {
      ++figures_.actions[ok ? "done" : "failed"];
      Journal(name, who, "STOP ALL: " + detail);
      report->seats.append(
          QJsonObject{{"seat", index}, {"name", name}, {"ok", ok}, {"detail", detail}});
      if (--report->waiting == 0) {
        Broadcast(QJsonObject{{"type", "stopall"}, {"report", report->seats}});
      }
    });
  }
}

// Drains every pending connection. The origin check runs only when both Origin and Host were sent.
void VenueServer::NewWebSocket() {
  while (hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> ws = nextPendingWebSocketConnection();
    if (!ws) continue;
    ++figures_.requests["websocket"];
    // The handshake carries the page's origin; another site's page gets
    // nothing, not even the read-only view.
    const QString origin = ws->origin();
    const QByteArray host = ws->request().rawHeader("Host");
    if (!origin.isEmpty() && !host.isEmpty() &&
        origin.toLatin1() != QByteArray(tls_ ? "https://" : "http://") + host) {
      ws->close(QWebSocketProtocol::CloseCodePolicyViolated, "not from this venue's page");
      // After closing, ownership passes to Qt's deferred deletion.
      ws.release()->deleteLater();
      continue;
    }
    // A new client starts not live and without a session. std::list keeps it valid while other
    // clients come and go.
    clients_.push_back(Client{std::move(ws), {}, false});
    auto it = std::prev(clients_.end());
    QWebSocket* sock = it->ws.get();
    // Sends a snapshot of every seat to this one socket.
    auto send = [this, sock] {
      QJsonArray a;
      for (const auto& s : seats_) a.append(s->ToJson());
      sock->sendTextMessage(QString::fromUtf8(
          QJsonDocument(
              QJsonObject{{"type", "seats"},
                          {"now", static_cast<double>(QDateTime::currentMSecsSinceEpoch())},
                          {"seats", a}})
              .toJson(QJsonDocument::Compact)));
    };
    // The first message is the session's token; until it comes, only the
    // read-only view (when the venue allows it) gets updates.
    connect(sock, &QWebSocket::textMessageReceived, this, [this, sock, send](const QString& text) {
      // Finds the client by socket pointer. Every message is read as a token: a valid one binds
      // the session, makes the client live and sends a snapshot. An invalid one closes the socket
      // when read-only view is off, and otherwise leaves the client as it was.
      for (Client& c : clients_) {
        if (c.ws.get() != sock) continue;
        const QString token =
            QJsonDocument::fromJson(text.toUtf8()).object().value("token").toString();
        const Session* s = auth_.ByToken(token, Now());
        if (s != nullptr) {
          c.session = s->id;
          c.live = true;
          send();
        } else if (!cfg_.readOnlyView) {
          sock->close(QWebSocketProtocol::CloseCodePolicyViolated, "log in first");
        }
        return;
      }
    });
    connect(sock, &QWebSocket::disconnected, this, [this, sock] {
      for (auto c = clients_.begin(); c != clients_.end(); ++c) {
        if (c->ws.get() != sock) continue;
        // Deletion is deferred because this runs inside the socket's own signal.
        c->ws.release()->deleteLater();
        clients_.erase(c);
        return;
      }
    });
    // With read-only view, a page is live at once and gets a snapshot before any token.
    if (cfg_.readOnlyView) {
      it->live = true;
      send();
    }
  }
}

// The message gets "now" and is serialized once for all clients. Clients that are not live are
// skipped. A client whose session has run out gets "expired" and no update; it is then kept as
// read-only when the venue allows that, or closed.
void VenueServer::Broadcast(const QJsonObject& msg) {
  QJsonObject m = msg;
  m["now"] = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
  const QString text = QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
  for (Client& c : clients_) {
    if (!c.live) continue;
    if (!c.session.isEmpty() && auth_.Find(c.session, Now()) == nullptr) {
      // The session ran out: the page asks for the password again.
      c.ws->sendTextMessage(R"({"type":"expired"})");
      c.session.clear();
      c.live = cfg_.readOnlyView;
      if (!c.live) c.ws->close(QWebSocketProtocol::CloseCodeNormal, "session expired");
      continue;
    }
    c.ws->sendTextMessage(text);
  }
}

// Sends only the changed seat's JSON; index comes from the seat's Changed signal and indexes
// seats_.
void VenueServer::SeatChanged(int index) {
  Broadcast(QJsonObject{{"type", "seat"}, {"seat", seats_[static_cast<size_t>(index)]->ToJson()}});
}

}  // namespace rv::venue
