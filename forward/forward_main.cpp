// rigvane-forward: on the game PC, reads the motion a sim publishes in
// shared memory and sends it to the station as its 68-byte datagram.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "forward/args.h"
#include "forward/follow.h"
#include "forward/win_mappings.h"

namespace {

using namespace rv::forward;
using Clock = std::chrono::steady_clock;

// Set by the console handler, which Windows runs on its own thread, and read by the poll loop in
// Run.
std::atomic<bool> gStop{false};

// Returning TRUE marks every console event handled, so Ctrl+C stops the loop and Run still prints
// its totals instead of the process being ended at once.
BOOL WINAPI OnConsoleEvent(DWORD) {
  gStop = true;
  return TRUE;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "rigvane-forward: %s\n", line.c_str());
  std::fflush(stderr);
}

class Socket {
 public:
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  // An empty string when ready, else what went wrong.
  std::string Open(const std::string& host, uint16_t port) {
    // IPv4 only; the first address getaddrinfo returns becomes the fixed destination of every
    // send.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
      return "cannot resolve host '" + host + "': " + ErrorText(static_cast<unsigned long>(rc));
    std::memcpy(&to_, found->ai_addr, sizeof to_);
    freeaddrinfo(found);
    s_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s_ == INVALID_SOCKET) return "cannot open a UDP socket: " + ErrorText(WSAGetLastError());
    return {};
  }
  // An empty string when sent.
  std::string Send(const std::array<uint8_t, rv::telemetry::kDatagram68Size>& d) {
    // Counts as sent only when all of the datagram's bytes went out.
    const int n = sendto(s_, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0,
                         reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    if (n == static_cast<int>(d.size())) return {};
    return ErrorText(static_cast<unsigned long>(WSAGetLastError()));
  }
  std::string To() const {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &to_.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(to_.sin_port));
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
  sockaddr_in to_{};
};

int Run(const Args& a) {
  WSADATA wsa;
  if (int rc = WSAStartup(MAKEWORD(2, 2), &wsa); rc != 0) {
    Say("cannot start Winsock: " + ErrorText(static_cast<unsigned long>(rc)));
    return 1;
  }
  // Declared after a successful start, so WSACleanup runs on every later return or exception; sock
  // comes after it and is therefore closed first.
  struct Cleanup {
    ~Cleanup() { WSACleanup(); }
  } cleanup;
  Socket sock;
  if (std::string why = sock.Open(a.host, a.port); !why.empty()) {
    Say(why);
    return 1;
  }
  // Installed only once the socket is ready, so Ctrl+C during name resolution ends the process by
  // default.
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", a.rateHz);
  Say(std::string("ready to=") + sock.To() + " rate=" + rate +
      " game=" + (a.game ? std::string(rv::telemetry::InfoOf(*a.game).name) : std::string("any")));

  WinMappings mappings;
  FollowOptions options;
  options.only = a.game;
  options.invert = a.invert;
  Follower follower(mappings, options, Say);
  uint64_t sent = 0, sendErrors = 0;
  std::string lastError;
  const auto start = Clock::now();
  // At 120 Hz the period is about 8.333 ms, in steady_clock ticks.
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / a.rateHz));
  // Absolute deadlines, so the polls do not drift; after an overrun the
  // next deadline is the next one still ahead.
  auto next = start;
  while (!gStop) {
    const auto nowMs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (auto d = follower.Step(nowMs)) {
      if (std::string why = sock.Send(*d); why.empty()) {
        ++sent;
        // --once ends after the first datagram actually sent, Live or Neutral.
        if (a.once) break;
      } else {
        ++sendErrors;
        // A station not up yet refuses every datagram: said when it changes.
        if (why != lastError) Say("send to " + sock.To() + " failed: " + why);
        lastError = why;
      }
    }
    next += period;
    const auto now = Clock::now();
    // After an overrun the deadline jumps to the next grid point still ahead: with an 8 ms period
    // and next 20 ms behind, (now - next) % period is 4 and next becomes now + 4.
    if (next < now) next = now + period - (now - next) % period;
    std::this_thread::sleep_until(next);
  }
  // live and neutral count frames Step produced, sent only successful sends, so they differ by the
  // send errors.
  const FollowCounts& c = follower.Counts();
  Say("sent " + std::to_string(sent) + " datagrams (" + std::to_string(c.live) + " live, " +
      std::to_string(c.neutral) + " neutral), " + std::to_string(c.torn) + " torn reads, " +
      std::to_string(sendErrors) + " send errors");
  return 0;
}

}  // namespace

// Exit 2 with the reason and usage on stderr for bad arguments, 0 for --help (checked before
// --version) or --version, and 1 for an exception out of Run.
int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string error;
  const auto a = ParseArgs(args, error);
  if (!a) {
    std::fprintf(stderr, "rigvane-forward: %s\n%s", error.c_str(), Usage().c_str());
    return 2;
  }
  if (a->help) {
    std::printf("%s", Usage().c_str());
    return 0;
  }
  if (a->version) {
    std::printf("rigvane-forward %s\n", RIGVANE_VERSION);
    return 0;
  }
  try {
    return Run(*a);
  } catch (const std::exception& e) {
    Say(std::string("stopped: ") + e.what());
    return 1;
  }
}
