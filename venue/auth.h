// Who may operate the seats: one password, kept only as its libsodium
// hash; sessions with a lifetime; a token per session that a page from
// another origin cannot read, so it cannot send an action; and wrong
// passwords that cost more time each time.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <functional>
#include <optional>

namespace rv::venue {

// crypto_pwhash_str of `password`; empty when libsodium cannot.
QString HashPassword(const QByteArray& password);
bool VerifyPassword(const QString& hash, const QByteArray& password);

struct Session {
  QString id;     // the cookie
  QString token;  // the header every action carries
  QString who;    // the name given at login, and where from
  qint64 expiresMs = 0;
};

class Auth {
 public:
  // `now` is a monotonic clock in ms.
  Auth(QString passwordHash, int sessionMinutes, std::function<qint64()> now)
      : hash_(std::move(passwordHash)),
        lifetimeMs_(qint64{sessionMinutes} * 60000),
        now_(std::move(now)) {}

  enum class Login { Ok, Wrong, TooSoon, NoPassword };
  // On Ok, `out` is the new session.
  Login TryLogin(const QByteArray& password, const QString& name, const QHostAddress& from,
                 Session* out);
  // The same in two halves, so the hash (a good part of a second, on
  // purpose) can be checked off the thread that polls the seats: Begin says
  // whether `from` may try now (Ok) and holds its next try until Finish
  // gets the verdict.
  Login Begin(const QHostAddress& from);
  Login Finish(bool right, const QString& name, const QHostAddress& from, Session* out);
  const QString& Hash() const { return hash_; }
  // How long `from` must still wait before its next try, ms.
  qint64 WaitMs(const QHostAddress& from, qint64 nowMs) const;
  // The live session of a cookie value, or nothing.
  const Session* Find(const QString& id, qint64 nowMs);
  // The same by its token (the page's WebSocket says it first).
  const Session* ByToken(const QString& token, qint64 nowMs);
  void Logout(const QString& id) { sessions_.remove(id); }
  uint64_t failedLogins = 0;

 private:
  struct Tries {
    int failures = 0;
    qint64 notBeforeMs = 0;
    bool checking = false;
  };
  QString hash_;
  qint64 lifetimeMs_;
  std::function<qint64()> now_;
  QHash<QString, Session> sessions_;
  QHash<QString, Tries> tries_;
};

// A random value for ids and tokens: 32 bytes as hex.
QString RandomToken();

}  // namespace rv::venue
