/*
 * Parses the venue INI text line by line into a VenueConfig. Blank lines and lines starting with
 * '#' or ';' are skipped, [venue] keys set range-checked settings, and each [seat] header opens a
 * new SeatConfig that the keys after it fill. Once the text is read, whole-file checks follow: at
 * least one seat, each with a station, names defaulted and unique, no two seats sharing station
 * and port, both TLS files or neither, and unreachable_ms at least twice poll_ms. Any failure
 * returns nothing, with "name:line: why" in error. LoadVenueConfig reads the file as UTF-8 and
 * passes its path as the name.
 */
#include "config.h"

#include <QFile>
#include <QHostAddress>

namespace rv::venue {

namespace {

// Case-insensitive. Any other word returns false and leaves out unchanged.
bool ParseBool(const QString& v, bool* out) {
  const QString l = v.toLower();
  if (l == "on" || l == "yes" || l == "true" || l == "1") {
    *out = true;
    return true;
  }
  if (l == "off" || l == "no" || l == "false" || l == "0") {
    *out = false;
    return true;
  }
  return false;
}

// Both bounds are inclusive: remote_port "65535" passes, while "70000" or "12a" fail.
bool ParseInt(const QString& v, int lo, int hi, int* out) {
  bool ok = false;
  const int n = v.toInt(&ok);
  if (!ok || n < lo || n > hi) return false;
  *out = n;
  return true;
}

}  // namespace

std::optional<VenueConfig> ParseVenueConfig(const QString& text, const QString& name,
                                            QString* error) {
  VenueConfig c;
  enum class Section { None, Venue, Seat } section = Section::None;
  int lineNo = 0;
  // The lambda returns nullopt, so return fail(...) works inside a function returning an optional.
  auto fail = [&](const QString& why) {
    *error = QString("%1:%2: %3").arg(name).arg(lineNo).arg(why);
    return std::nullopt;
  };
  // trimmed() below also strips the '\r' of CRLF files.
  const QStringList lines = text.split('\n');
  for (const QString& raw : lines) {
    ++lineNo;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      if (!line.endsWith(']')) return fail("a section name ends with ']'");
      // Lower-cased, so [Seat] and [VENUE] are accepted.
      const QString s = line.mid(1, line.size() - 2).trimmed().toLower();
      if (s == "venue") {
        section = Section::Venue;
      } else if (s == "seat") {
        section = Section::Seat;
        // Every [seat] header adds a seat even if no keys follow. A repeated [venue] keeps adding
        // to the same settings.
        c.seats.push_back({});
      } else {
        return fail(QString("unknown section [%1] (there are [venue] and [seat])").arg(s));
      }
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    // -1 means no '=' and 0 means an empty key; both are rejected.
    if (eq <= 0) return fail("expected key = value");
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    if (section == Section::None) return fail("key '" + key + "' before any [venue] or [seat]");
    if (section == Section::Seat) {
      SeatConfig& s = c.seats.back();
      if (key == "name") {
        s.name = value;
      } else if (key == "station") {
        s.station = value;
      } else if (key == "remote_port") {
        if (!ParseInt(value, 1, 65535, &s.remotePort)) return fail("remote_port is 1..65535");
      } else {
        return fail("unknown key '" + key + "' in [seat] (name, station, remote_port)");
      }
      continue;
    }
    bool ok = true;
    if (key == "listen") {
      ok = !QHostAddress(value).isNull();
      if (!ok) return fail("listen is an IP address, e.g. 127.0.0.1 or 0.0.0.0");
      c.listen = value;
    } else if (key == "port") {
      ok = ParseInt(value, 0, 65535, &c.port);  // 0: any free port, said on the first line
    } else if (key == "password_hash") {
      // Empty is allowed (nobody can log in); otherwise only the "$argon2" prefix is checked.
      if (!value.isEmpty() && !value.startsWith("$argon2")) {
        return fail("password_hash is what rigvane-venue --hash-password prints, not a password");
      }
      c.passwordHash = value;
    } else if (key == "tls_certificate") {
      c.tlsCertificate = value;
    } else if (key == "tls_key") {
      c.tlsKey = value;
    } else if (key == "read_only_view") {
      ok = ParseBool(value, &c.readOnlyView);
    } else if (key == "session_minutes") {
      ok = ParseInt(value, 1, 7 * 24 * 60, &c.sessionMinutes);
    } else if (key == "poll_ms") {
      ok = ParseInt(value, 20, 10000, &c.pollMs);
    } else if (key == "unreachable_ms") {
      ok = ParseInt(value, 100, 60000, &c.unreachableMs);
    } else if (key == "confirm_ms") {
      ok = ParseInt(value, 100, 60000, &c.confirmMs);
    } else if (key == "journal") {
      c.journal = value;
    } else if (key == "metrics_token") {
      c.metricsToken = value;
    } else {
      return fail("unknown key '" + key + "' in [venue]");
    }
    // A bad value that failed without its own message gets this generic one.
    if (!ok) return fail("bad value for " + key + ": '" + value + "'");
  }
  lineNo = 0;
  if (c.seats.empty()) return fail("no [seat] listed");
  for (size_t i = 0; i < c.seats.size(); ++i) {
    SeatConfig& s = c.seats[i];
    if (s.station.isEmpty()) return fail(QString("seat %1 has no station address").arg(i + 1));
    // Missing names default by position, e.g. the third seat becomes "Seat 3", before the
    // duplicate check so defaults are compared too.
    if (s.name.isEmpty()) s.name = QString("Seat %1").arg(i + 1);
    for (size_t j = 0; j < i; ++j) {
      if (c.seats[j].name == s.name) return fail("two seats are called " + s.name);
      // One station's answers cannot be told apart for two tiles.
      if (c.seats[j].station == s.station && c.seats[j].remotePort == s.remotePort) {
        return fail(QString("%1 and %2 are the same station (%3, remote_port %4)")
                        .arg(c.seats[j].name, s.name, s.station)
                        .arg(s.remotePort));
      }
    }
  }
  if (c.tlsCertificate.isEmpty() != c.tlsKey.isEmpty()) {
    return fail("tls_certificate and tls_key go together");
  }
  // For example, poll_ms 150 needs unreachable_ms of 300 or more; the default 2000 passes.
  if (c.pollMs * 2 > c.unreachableMs) return fail("unreachable_ms is at least twice poll_ms");
  return c;
}

std::optional<VenueConfig> LoadVenueConfig(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = path + ": " + f.errorString();
    return std::nullopt;
  }
  // The file's path becomes the name in every error message.
  return ParseVenueConfig(QString::fromUtf8(f.readAll()), path, error);
}

}  // namespace rv::venue
