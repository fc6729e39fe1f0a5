// rigvane-venue: every seat's station on one web page, a stop for each
// seat and for all, and the seats' figures for Prometheus.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "auth.h"
#include "config.h"
#include "server.h"

namespace {

// Printed to stdout for --help and added after the error on stderr for an unknown argument. The
// exit statuses it lists are the ones main returns.
constexpr char kUsage[] =
    "Usage: rigvane-venue [--config FILE] [--check]\n"
    "       rigvane-venue --hash-password\n"
    "One web page over every seat's station: each seat's state, its stop and\n"
    "STOP ALL, for attendants; /metrics for Prometheus.\n"
    "\n"
    "  --config FILE     the venue's configuration (default /etc/rigvane/venue.ini)\n"
    "  --check           read the configuration, say what is wrong, and exit\n"
    "  --hash-password   read a password from standard input and print the\n"
    "                    password_hash line for the configuration\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n"
    "\n"
    "Each seat's station must accept this computer as its remote-control peer\n"
    "(\"Remote Control\" address, or loopback when the station runs here).\n"
    "Exit status: 0 on a clean stop, 1 when it cannot start, 2 on bad arguments.\n";

// Echo is turned off only when stdin is a terminal whose settings could be read. The function
// returns 2 for an empty line, 1 when hashing yields nothing, and 0 after printing the
// configuration line.
int HashPasswordFromStdin() {
  // No echo while a person types it.
  termios old{};
  // When stdin is piped, this is false: there is no prompt and the terminal settings are left
  // alone.
  const bool tty = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    std::fprintf(stderr, "Password: ");
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  // The saved settings are restored before any return below. The extra newline stands in for the
  // Enter key that was not echoed.
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
  }
  if (password.empty()) {
    std::fprintf(stderr, "rigvane-venue: an empty password is not a password\n");
    return 2;
  }
  const QString hash = rv::venue::HashPassword(QByteArray::fromStdString(password));
  if (hash.isEmpty()) {
    std::fprintf(stderr, "rigvane-venue: cannot hash the password (libsodium)\n");
    return 1;
  }
  // The prompt went to stderr, so redirecting stdout captures only this configuration line.
  std::printf("password_hash = %s\n", hash.toLatin1().constData());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QString config = "/etc/rigvane/venue.ini";
  bool check = false;
  // Arguments are handled in order, and --help, --version and --hash-password return as soon as
  // they are met. For example, "--check --help" prints the help and exits 0.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("rigvane-venue %s\n", RIGVANE_VERSION);
      return 0;
    }
    if (a == "--hash-password") return HashPasswordFromStdin();
    if (a == "--check") {
      check = true;
    } else if (a == "--config" && i + 1 < argc) {
      config = QString::fromLocal8Bit(argv[++i]);
    } else {
      std::fprintf(stderr, "rigvane-venue: unknown argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  QCoreApplication app(argc, argv);
  QString error;
  std::optional<rv::venue::VenueConfig> cfg = rv::venue::LoadVenueConfig(config, &error);
  if (!cfg) {
    std::fprintf(stderr, "rigvane-venue: %s\n", error.toUtf8().constData());
    return 1;
  }
  // Reached only after a successful load; a configuration that fails to load has already exited
  // with 1.
  if (check) {
    std::printf("%s: %zu seats, listening on %s:%d\n", config.toUtf8().constData(),
                cfg->seats.size(), cfg->listen.toUtf8().constData(), cfg->port);
    return 0;
  }
  // A missing hash only warns here; the server still starts.
  if (cfg->passwordHash.isEmpty()) {
    std::fprintf(stderr,
                 "rigvane-venue: no password_hash in %s: nobody can log in (rigvane-venue "
                 "--hash-password makes one)\n",
                 config.toUtf8().constData());
  }
  rv::venue::VenueServer server(*cfg);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "rigvane-venue: %s\n", error.toUtf8().constData());
    return 1;
  }
  // The scheme follows whether a TLS certificate is configured, and the port is the one the server
  // reports after Start.
  std::printf("rigvane-venue: %zu seats, page on %s://%s:%u/\n", cfg->seats.size(),
              cfg->tlsCertificate.isEmpty() ? "http" : "https", cfg->listen.toUtf8().constData(),
              server.Port());
  // stdout may be block-buffered when redirected, and exec() does not return until the process
  // stops.
  std::fflush(stdout);
  return QCoreApplication::exec();
}
