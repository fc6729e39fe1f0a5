/*
 * Hashes and checks the single venue password with libsodium's pwhash, makes random hex tokens,
 * and keeps Auth's per-address login throttling and its session table. A login runs Begin, then
 * the password check, then Finish. Begin refuses while an address still has a wait pending or a
 * check in flight. Finish clears the in-flight mark, then either doubles that address's wait on a
 * wrong password, or on a right one forgets the address, drops expired sessions and stores a new
 * one. Find and ByToken look sessions up, and erase one they find expired.
 */
#include "auth.h"

#include <sodium.h>

#include <algorithm>

namespace rv::venue {

// Returns an empty string when libsodium cannot start or hashing fails. Calling sodium_init on
// every use is harmless once it has succeeded.
QString HashPassword(const QByteArray& password) {
  if (sodium_init() < 0) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& hash, const QByteArray& password) {
  // An empty stored hash never verifies, so with no password configured every password is wrong.
  if (hash.isEmpty() || sodium_init() < 0) return false;
  const QByteArray h = hash.toLatin1();
  return crypto_pwhash_str_verify(h.constData(), password.constData(),
                                  static_cast<unsigned long long>(password.size())) == 0;
}

// 32 random bytes become 64 hex characters, used for both the session id and the token.
QString RandomToken() {
  unsigned char buf[32];
  if (sodium_init() < 0) return {};
  randombytes_buf(buf, sizeof buf);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
}

qint64 Auth::WaitMs(const QHostAddress& from, qint64 nowMs) const {
  const auto it = tries_.find(from.toString());
  // An address with no record, never tried or cleared by a good login, waits 0.
  if (it == tries_.end()) return 0;
  return std::max<qint64>(0, it->notBeforeMs - nowMs);
}

Auth::Login Auth::TryLogin(const QByteArray& password, const QString& name,
                           const QHostAddress& from, Session* out) {
  // Runs both halves on the calling thread, so the slow hash blocks it.
  const Login may = Begin(from);
  if (may != Login::Ok) return may;
  return Finish(VerifyPassword(hash_, password), name, from, out);
}

Auth::Login Auth::Begin(const QHostAddress& from) {
  if (hash_.isEmpty()) return Login::NoPassword;
  if (WaitMs(from, now_()) > 0) return Login::TooSoon;
  // operator[] creates the address's record on its first try.
  Tries& t = tries_[from.toString()];
  // A second try from the same address while a check is still running is refused instead of
  // starting another hash.
  if (t.checking) return Login::TooSoon;
  t.checking = true;
  return Login::Ok;
}

Auth::Login Auth::Finish(bool right, const QString& name, const QHostAddress& from, Session* out) {
  Tries& t = tries_[from.toString()];
  t.checking = false;
  // The wait counts from the answer: the hash itself takes a while.
  const qint64 nowMs = now_();
  if (!right) {
    ++failedLogins;
    ++t.failures;
    // 1 s, 2 s, 4 s ... up to a minute between tries from one address.
    const int shift = std::min(t.failures - 1, 6);
    t.notBeforeMs = nowMs + std::min<qint64>(qint64{1000} << shift, 60000);
    return Login::Wrong;
  }
  tries_.remove(from.toString());
  // Expired sessions go when someone logs in; there are never many.
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    it = it->expiresMs <= nowMs ? sessions_.erase(it) : std::next(it);
  }
  Session s;
  s.id = RandomToken();
  s.token = RandomToken();
  const QString who = name.trimmed().left(40);
  s.who = (who.isEmpty() ? QString("attendant") : who) + "@" + from.toString();
  s.expiresMs = nowMs + lifetimeMs_;
  sessions_.insert(s.id, s);
  *out = s;
  return Login::Ok;
}

const Session* Auth::Find(const QString& id, qint64 nowMs) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  // Expiry is inclusive: a session whose expiresMs equals now is already gone.
  if (it->expiresMs <= nowMs) {
    sessions_.erase(it);
    return nullptr;
  }
  return &*it;
}

const Session* Auth::ByToken(const QString& token, qint64 nowMs) {
  if (token.isEmpty()) return nullptr;
  // A linear scan. The match is passed to Find so an expired one is erased and not returned.
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (it->token == token) return Find(it->id, nowMs);
  }
  return nullptr;
}

}  // namespace rv::venue
