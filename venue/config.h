// The venue's one configuration file: its own settings and the seats it
// watches. A plain INI file so an attendant can edit it with anything.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rv::venue {

struct SeatConfig {
  QString name;
  QString station;  // address of the seat's station (its remote-control peer is this venue)
  int remotePort = 2007;
};

struct VenueConfig {
  QString listen = "127.0.0.1";
  int port = 8480;
  QString passwordHash;  // crypto_pwhash_str output; empty: nobody can log in
  QString tlsCertificate, tlsKey;
  bool readOnlyView = false;
  int sessionMinutes = 480;
  int pollMs = 150;  // a change waits up to one poll, and the page wants it within 250 ms
  int unreachableMs = 2000;
  int confirmMs = 3000;  // how long an action may take to show in the seat's state
  QString journal;       // file the actions are appended to; empty: standard output only
  QString metricsToken;  // when set, /metrics wants "Authorization: Bearer <token>"
  std::vector<SeatConfig> seats;
};

// Reads the file; on failure returns nothing and says why in `error`
// ("venue.ini:12: unknown key 'prot' in [venue]").
std::optional<VenueConfig> LoadVenueConfig(const QString& path, QString* error);
// The same from text (`name` is used in the messages).
std::optional<VenueConfig> ParseVenueConfig(const QString& text, const QString& name,
                                            QString* error);

}  // namespace rv::venue
