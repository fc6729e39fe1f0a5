// rigvane-remote: one request datagram to the station's remote-control port,
// then one reply datagram printed per read request.

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/net.h"

namespace {

using namespace rigvane::tools;

// Printed to stdout by --help, and after the reason on stderr by Usage; the exit statuses listed
// match main's returns.
constexpr const char* kUsage =
    "Usage: rigvane-remote [--timeout MS] HOST:PORT REQUESTS\n"
    "Sends REQUESTS to the station's remote-control port in one datagram and prints\n"
    "each reply datagram on its own line.\n"
    "\n"
    "  REQUESTS      e.g. 'chkHome;cmdApply=;txtGalilPort=3137;txtGalilPort;', each\n"
    "                ended by ';' (at most 1024 bytes); a request without '=' is a\n"
    "                read and is answered\n"
    "\n"
    "Options:\n"
    "  --timeout MS  how long to wait for each reply, in ms (default 1000)\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Exit status: 0 every read answered, 1 no answer in time or a network error,\n"
    "2 bad arguments.\n";

// The station reads requests into a 1024-byte buffer.
constexpr std::size_t kMaxDatagram = 1024;

// Monotonic time keeps each reply deadline unaffected by wall-clock changes; e.g. tv_sec 5 and
// tv_nsec 250000000 give 5250.
std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Always returns 2, so every argument error can be written as return Usage(...).
int Usage(const std::string& why) {
  std::fprintf(stderr, "rigvane-remote: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int timeoutMs = 1000;
  std::vector<std::string_view> positional;
  // Arguments are handled left to right: the first --help, --version or bad option met decides the
  // exit, whatever follows it.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("rigvane-remote %s\n", RIGVANE_VERSION);
      return 0;
    }
    if (a == "--timeout") {
      if (i + 1 >= argc) return Usage("--timeout needs a value");
      std::string_view v = argv[++i];
      // The whole value must parse: "12ms" stops at 'm' and fails the end check, "-5" parses but
      // fails the < 0 check, and a value too large for int gives a non-zero ec.
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), timeoutMs);
      if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || timeoutMs < 0)
        return Usage("--timeout needs a whole number of milliseconds, got '" + std::string(v) +
                     "'");
    } else if (a.starts_with("--")) {
      return Usage("unknown option '" + std::string(a) + "'");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return Usage("expected HOST:PORT and the requests");
  auto hp = ParseHostPort(positional[0]);
  if (!hp) return Usage("expected HOST:PORT, got '" + std::string(positional[0]) + "'");
  const std::string_view requests = positional[1];
  // Checked before any network work; exactly 1024 bytes is still accepted.
  if (requests.size() > kMaxDatagram)
    return Usage("requests are " + std::to_string(requests.size()) +
                 " bytes; the station takes at most 1024 in one datagram");

  try {
    const sockaddr_in dest = ResolveIPv4(*hp);
    UdpSocket sock;
    // Connecting binds an ephemeral local port for the replies and makes the
    // kernel drop datagrams from anyone but the station.
    if (::connect(sock.Fd(), reinterpret_cast<const sockaddr*>(&dest), sizeof dest) < 0)
      throw NetError(std::string("connect: ") + std::strerror(errno));
    if (::send(sock.Fd(), requests.data(), requests.size(), 0) < 0)
      throw NetError(std::string("send: ") + std::strerror(errno));

    // How many reply datagrams the loop waits for. With zero the loop is skipped and the tool
    // exits 0 right after sending.
    const std::size_t expected = CountReads(requests);
    // 65536 bytes holds any UDP payload, so recv never cuts a reply short.
    std::vector<char> buf(65536);
    for (std::size_t got = 0; got < expected;) {
      // The deadline restarts for each reply, so --timeout bounds every single wait, not the whole
      // run.
      const std::int64_t deadline = MonotonicMs() + timeoutMs;
      pollfd p{sock.Fd(), POLLIN, 0};
      int rc = 0;
      for (;;) {
        const std::int64_t left = deadline - MonotonicMs();
        // The remaining time is recomputed after an interrupted poll so a signal does not stretch
        // the wait. It is clamped to 0 because a negative poll timeout would block forever.
        rc = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        if (rc < 0 && errno == EINTR) continue;
        break;
      }
      if (rc < 0) throw NetError(std::string("poll: ") + std::strerror(errno));
      if (rc == 0) {
        std::fprintf(stderr, "rigvane-remote: timed out after %d ms with %zu of %zu replies\n",
                     timeoutMs, got, expected);
        return 1;
      }
      const ssize_t n = ::recv(sock.Fd(), buf.data(), buf.size(), 0);
      if (n < 0) {
        // Returns to the outer loop without counting a reply, which also starts a fresh deadline.
        if (errno == EINTR) continue;
        // On a connected UDP socket this reports that the earlier send was refused by the
        // station's host.
        if (errno == ECONNREFUSED)
          throw NetError("nothing is listening on " + std::string(positional[0]));
        throw NetError(std::string("recv: ") + std::strerror(errno));
      }
      // Each reply is written as raw bytes and ended with a newline. The flush makes each line
      // appear as it arrives even when stdout is a pipe.
      std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      ++got;
    }
    return 0;
  } catch (const NetError& e) {
    std::fprintf(stderr, "rigvane-remote: %s\n", e.what());
    return 1;
  }
}
