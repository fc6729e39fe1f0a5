// rigvane-sim: the simulated motion controller in real time.
//
// One thread, one loop: step the model up to the monotonic clock (1 ms per
// step, catching up when late), then poll the sockets with a timeout no
// longer than the time to the next step. A flood of datagrams is read in
// bounded batches so the physics and the record thread never stall.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/tool_main.h"
#include "sim/admin.h"
#include "sim/controller.h"

namespace {

// Set by OnSignal and checked by Run's loop on each pass; volatile sig_atomic_t is the type a
// handler may write for the loop to read.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) {
  gStop = 1;
}

// Defaults match kUsage. startHeight -1 can only mean the option was absent, since the option's
// accepted range starts at 0.
struct Args {
  std::string bind = "127.0.0.1";
  int port = 3137;
  int adminPort = 3199;
  std::string store;
  uint64_t seed = 1;
  bool randomZero = false;
  long startHeight = -1;
  std::string trace;
  bool quiet = false;
};

constexpr const char* kUsage =
    "Usage: rigvane-sim [OPTION]...\n"
    "A stand-in for the station's Ethernet motion controller: it takes the\n"
    "station's command lines on UDP and TCP, stores, burns and runs the downloaded\n"
    "servo code, and moves three simulated struts and the rotation axis. Faults are\n"
    "injected on its admin port. Once its ports are open it prints\n"
    "\"rigvane-sim ready udp=P tcp=T admin=A\".\n"
    "\n"
    "Options:\n"
    "  --bind ADDR       address of the UDP and TCP ports (default 127.0.0.1)\n"
    "  --port P          UDP port P and TCP port P+1 (default 3137; 0 picks free\n"
    "                    ports)\n"
    "  --admin-port A    admin port, on 127.0.0.1 only (default 3199; 0 picks a free\n"
    "                    port)\n"
    "  --store FILE      where the burnt program lives across runs (default: in\n"
    "                    memory only)\n"
    "  --random-zero     power up with the struts somewhere in their travel and an\n"
    "                    arbitrary encoder zero\n"
    "  --seed N          seed of --random-zero (default 1)\n"
    "  --start-height H  the struts stand H counts above their bottom stops, with\n"
    "                    the encoders counting from the bottom (a controller zeroed\n"
    "                    earlier)\n"
    "  --trace FILE      one line per received command: <monotonic us> udp|tcp <line>\n"
    "  --quiet           no log on stderr\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Admin commands, text lines over TCP, answered \"ok\", \"error: ...\" or data then\n"
    "\"ok\": input N 0|1, estop on|off, door open|closed, button press|release,\n"
    "stall L|B|R on|off, link down|up, power-cycle [BOOT_MS], var NAME VALUE, state.\n"
    "\n"
    "Exit status: 0 after SIGINT or SIGTERM, 1 when a port cannot be opened, 2 on\n"
    "bad arguments.\n";

// Succeeds only when the whole string is a decimal number inside lo..hi; trailing text or an empty
// string fails.
bool ParseInt(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && *end == '\0' && end != s && out >= lo && out <= hi;
}

// An unknown option, a missing value or an out-of-range number makes main print the usage and exit
// 2; --help and --version are answered before this runs.
bool ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long n = 0;
    if (k == "--bind") {
      const char* v = next();
      if (!v) return false;
      a.bind = v;
    } else if (k == "--port" || k == "--admin-port") {
      const char* v = next();
      // The limit is 65534 so that the TCP port, one above the UDP port, still fits.
      if (!v || !ParseInt(v, 0, 65534, n)) return false;
      (k == "--port" ? a.port : a.adminPort) = static_cast<int>(n);
    } else if (k == "--store") {
      const char* v = next();
      if (!v) return false;
      a.store = v;
    } else if (k == "--seed") {
      const char* v = next();
      if (!v || !ParseInt(v, 0, 0x7fffffffL, n)) return false;
      a.seed = static_cast<uint64_t>(n);
    } else if (k == "--random-zero") {
      a.randomZero = true;
    } else if (k == "--start-height") {
      const char* v = next();
      if (!v || !ParseInt(v, 0, 170000, n)) return false;
      a.startHeight = n;
    } else if (k == "--trace") {
      const char* v = next();
      if (!v) return false;
      a.trace = v;
    } else if (k == "--quiet") {
      a.quiet = true;
    } else {
      return false;
    }
  }
  return true;
}

// Owns one descriptor and closes it on destruction or Reset. It is move-only, so no two Fds close
// the same descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

void NonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

// Returns an empty Fd on any failure, and its destructor closes the socket. boundPort is read back
// with getsockname, so a request for port 0 reports the port actually given. Stream sockets also
// listen with a backlog of 16. Every socket is left non-blocking, so reads and accepts end with an
// error instead of waiting.
Fd OpenSocket(int type, const std::string& addr, int port, int& boundPort) {
  Fd fd(::socket(AF_INET, type, 0));
  if (fd.Get() < 0) return {};
  int one = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) return {};
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return {};
  if (type == SOCK_STREAM && ::listen(fd.Get(), 16) != 0) return {};
  socklen_t len = sizeof sa;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&sa), &len);
  boundPort = ntohs(sa.sin_port);
  NonBlocking(fd.Get());
  return fd;
}

// Per-connection state: the splitter caps lines at 1024 characters, out holds output the kernel
// has not yet taken, and admin marks connections accepted on the admin port.
struct Conn {
  Fd fd;
  sim::LineSplitter lines{1024};
  std::string out;
  bool admin = false;
};

class Server {
 public:
  Server(const Args& a, sim::Controller& c) : args_(a), c_(c) {}

  bool Open() {
    // With --port 0 the UDP port is the kernel's choice and TCP must land on
    // the next one; retry a few times if that one is taken.
    for (int attempt = 0; attempt < 50; ++attempt) {
      int up = 0;
      udp_ = OpenSocket(SOCK_DGRAM, args_.bind, args_.port, up);
      if (udp_.Get() < 0) return false;
      int tp = 0;
      // Reassigning udp_ on a later attempt closes the previous socket. With a fixed port a failed
      // TCP bind is final; with port 0 each attempt gets a fresh choice from the kernel.
      tcp_ = OpenSocket(SOCK_STREAM, args_.bind, up + 1, tp);
      if (tcp_.Get() >= 0) {
        udpPort_ = up;
        break;
      }
      if (args_.port != 0) return false;
    }
    // Fifty failed attempts leave tcp_ empty.
    if (tcp_.Get() < 0) return false;
    admin_ = OpenSocket(SOCK_STREAM, "127.0.0.1", args_.adminPort, adminPort_);
    if (admin_.Get() < 0) return false;
    if (!args_.trace.empty()) {
      trace_ = std::fopen(args_.trace.c_str(), "w");
      if (!trace_) return false;
    }
    return true;
  }
  int UdpPort() const { return udpPort_; }
  int AdminPort() const { return adminPort_; }

  // simMs counts the milliseconds already stepped. Each pass steps up to the elapsed time,
  // forwards unsolicited output, flushes the trace at most every 50 ms, and polls until the next
  // step falls due.
  void Run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64_t simMs = 0;
    auto lastFlush = start;
    while (!gStop) {
      auto now = Clock::now();
      int64_t due = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
      // Catch up when late, but never replay more than a quarter second: a
      // stopped process should resume, not fast-forward.
      if (due - simMs > 250) simMs = due - 250;
      // Example: with 1000 ms due and 400 stepped, simMs moves to 750 and 250 steps run; the other
      // 350 are skipped.
      while (simMs < due) {
        c_.Step();
        ++simMs;
      }
      SendUnsolicited();
      if (trace_ && now - lastFlush > std::chrono::milliseconds(50)) {
        std::fflush(trace_);
        lastFlush = now;
      }
      // The next step falls due when the clock reaches start plus simMs+1 ms; a negative wait
      // means the loop is already late, so the poll returns at once.
      auto next = start + std::chrono::milliseconds(simMs + 1);
      auto waitUs =
          std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
      PollOnce(waitUs < 0 ? 0 : waitUs);
    }
    if (trace_) std::fclose(trace_);
  }

 private:
  // Trace timestamps count from the steady clock's own epoch, not from the start of Run.
  int64_t Micros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Bytes below 32, bytes from 127 up and the backslash are written as \xHH, so each command stays
  // on one trace line and the escapes are unambiguous.
  void TraceLine(const char* channel, std::string_view line) {
    if (!trace_) return;
    std::string esc;
    for (char ch : line) {
      unsigned char u = static_cast<unsigned char>(ch);
      if (u < 32 || u >= 127 || ch == '\\') {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02X", u);
        esc += b;
      } else {
        esc.push_back(ch);
      }
    }
    std::fprintf(trace_, "%lld %s %s\n", static_cast<long long>(Micros()), channel, esc.c_str());
  }

  // Each distinct address and port gets a small dense handle, its index into udpPeers_. Entries
  // are never removed, and handles stay below kTcpBase while fewer than 2^20 peers have appeared.
  int UdpHandle(const sockaddr_in& from) {
    // The 32-bit address shifted left by 16 leaves the low 16 bits for the port, so each peer has
    // its own key.
    uint64_t key = (static_cast<uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
    auto it = udpHandles_.find(key);
    if (it != udpHandles_.end()) return it->second;
    int h = static_cast<int>(udpPeers_.size());
    udpPeers_.push_back(from);
    udpHandles_.emplace(key, h);
    return h;
  }

  void SendUdp(const sockaddr_in& to, const std::string& text) {
    // An empty reply sends nothing, so a command with no answer produces no datagram.
    if (text.empty()) return;
    ::sendto(udp_.Get(), text.data(), text.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // Messages taken while the link is down are discarded, not kept. TCP handles are connection ids;
  // messages for a closed connection are dropped, as are those for UDP handles outside the peer
  // list.
  void SendUnsolicited() {
    for (auto& u : c_.TakeUnsolicited()) {
      if (!c_.LinkUp()) continue;
      if (u.handle >= kTcpBase) {
        auto it = conns_.find(u.handle);
        if (it != conns_.end()) Queue(it->second, u.text);
      } else if (u.handle >= 0 && static_cast<size_t>(u.handle) < udpPeers_.size()) {
        SendUdp(udpPeers_[static_cast<size_t>(u.handle)], u.text);
      }
    }
  }

  void Queue(Conn& conn, const std::string& text) {
    if (conn.out.size() > (1u << 20)) return;  // a reader that never reads loses output
    conn.out += text;
    Flush(conn);
  }
  // Sends until the kernel refuses more; whatever remains in out is retried when poll reports
  // POLLOUT.
  void Flush(Conn& conn) {
    while (!conn.out.empty()) {
      ssize_t n = ::send(conn.fd.Get(), conn.out.data(), conn.out.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      conn.out.erase(0, static_cast<size_t>(n));
    }
  }

  // Reads at most 256 datagrams per call so a flood cannot starve the step loop; the non-blocking
  // socket returns an error once the queue is empty.
  void ReadUdp() {
    char buf[2048];
    for (int i = 0; i < 256; ++i) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n =
          ::recvfrom(udp_.Get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) return;
      // With the link down, datagrams are still drained but neither traced nor answered.
      if (!c_.LinkUp()) continue;
      int h = UdpHandle(from);
      std::string_view data(buf, static_cast<size_t>(n));
      // Each datagram stands alone: text after its last CR is a line too.
      while (!data.empty()) {
        // Lines end at CR with an optional LF after it: "TPX\rTPY" gives two commands, and a
        // datagram ending in CR gives one.
        size_t cr = data.find('\r');
        std::string_view line = data.substr(0, cr);
        TraceLine("udp", line);
        // A line over 1024 characters gets the controller's overlong reply instead of being run.
        std::string reply = line.size() > 1024 ? c_.RejectOverlong() : c_.CommandLine(h, line);
        SendUdp(from, reply);
        if (cr == std::string_view::npos) break;
        data.remove_prefix(cr + 1);
        if (!data.empty() && data.front() == '\n') data.remove_prefix(1);
      }
    }
  }

  // Accepts until the queue is empty. The 32-connection limit counts host and admin connections
  // together, and extra ones are closed at once. Ids start at kTcpBase, keeping them apart from
  // UDP handles when both are passed to the controller.
  void Accept(int listenFd, bool admin) {
    for (;;) {
      int fd = ::accept(listenFd, nullptr, nullptr);
      if (fd < 0) return;
      if (conns_.size() >= 32) {
        ::close(fd);
        continue;
      }
      NonBlocking(fd);
      // TCP_NODELAY sends each short reply at once instead of holding it to coalesce with later
      // output.
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Conn conn;
      conn.fd = Fd(fd);
      conn.admin = admin;
      conns_.emplace(nextId_++, std::move(conn));
    }
  }

  // Makes at most 16 reads per call. A zero read means the peer closed; the id is collected, and
  // PollOnce erases it after its loop, so conns_ does not change while it is being iterated.
  void ReadConn(int id, Conn& conn, std::vector<int>& closed) {
    char buf[4096];
    for (int i = 0; i < 16; ++i) {
      ssize_t n = ::recv(conn.fd.Get(), buf, sizeof buf, 0);
      if (n == 0) {
        closed.push_back(id);
        return;
      }
      if (n < 0) return;
      std::string_view data(buf, static_cast<size_t>(n));
      if (conn.admin) {
        conn.lines.Feed(data, [&](std::string_view line, bool overlong) {
          // Blank admin lines get no answer; every other line, overlong ones included, gets
          // exactly one reply ending in a newline.
          if (line.empty() && !overlong) return;
          Queue(conn,
                (overlong ? std::string("error: line too long") : sim::AdminCommand(c_, line)) +
                    "\n");
        });
        // Checked after each admin batch, so a change in the controller's power-cycle count seen
        // here closes the host connections in the same poll round.
        DropTcpAfterPowerCycle(closed);
        continue;
      }
      // While the link is down, host TCP input is read and discarded.
      if (!c_.LinkUp()) continue;
      conn.lines.Feed(data, [&](std::string_view line, bool overlong) {
        TraceLine("tcp", line);
        Queue(conn, overlong ? c_.RejectOverlong() : c_.CommandLine(id, line));
      });
    }
  }

  // The controller's TCP connections do not survive its power cycle; the
  // host finds its socket closed, as it would on site.
  void DropTcpAfterPowerCycle(std::vector<int>& closed) {
    // Only host connections are closed; admin ones survive. An id may end up in closed twice,
    // which erase tolerates.
    if (c_.PowerCycles() == powerCycles_) return;
    powerCycles_ = c_.PowerCycles();
    for (auto& [id, conn] : conns_) {
      if (!conn.admin) closed.push_back(id);
    }
  }

  // The three listening sockets sit at fds[0..2], and ids[k-3] names the connection behind fds[k].
  // POLLOUT is requested only when output is pending; otherwise poll would wake at once for every
  // writable socket.
  void PollOnce(int64_t waitUs) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    fds.push_back({udp_.Get(), POLLIN, 0});
    fds.push_back({tcp_.Get(), POLLIN, 0});
    fds.push_back({admin_.Get(), POLLIN, 0});
    for (auto& [id, conn] : conns_) {
      fds.push_back(
          {conn.fd.Get(), static_cast<short>(POLLIN | (conn.out.empty() ? 0 : POLLOUT)), 0});
      ids.push_back(id);
    }
    // Converts the microsecond wait: 1500 us becomes 0 s and 1500000 ns.
    timespec ts{static_cast<time_t>(waitUs / 1000000),
                static_cast<long>((waitUs % 1000000) * 1000)};
    int r = ::ppoll(fds.data(), fds.size(), &ts, nullptr);
    // A timeout, or a signal cutting the wait short, returns without reading.
    if (r <= 0) return;
    if (fds[0].revents & POLLIN) ReadUdp();
    if (fds[1].revents & POLLIN) Accept(tcp_.Get(), false);
    if (fds[2].revents & POLLIN) Accept(admin_.Get(), true);
    std::vector<int> closed;
    for (size_t k = 3; k < fds.size(); ++k) {
      // Connections accepted during this call are not in ids and are served from the next round.
      auto it = conns_.find(ids[k - 3]);
      if (it == conns_.end()) continue;
      // An error or hang-up closes the connection without reading any data it may still hold.
      if (fds[k].revents & (POLLERR | POLLHUP)) {
        closed.push_back(it->first);
        continue;
      }
      if (fds[k].revents & POLLOUT) Flush(it->second);
      if (fds[k].revents & POLLIN) ReadConn(it->first, it->second, closed);
    }
    for (int id : closed) conns_.erase(id);
  }

  // Handles from this value up are TCP connection ids; handles below it are UDP peers.
  static constexpr int kTcpBase = 1 << 20;
  // Held by reference, so the Args object must outlive the Server, as main's local does.
  const Args& args_;
  sim::Controller& c_;
  Fd udp_, tcp_, admin_;
  uint64_t powerCycles_ = 0;
  int udpPort_ = 0;
  int adminPort_ = 0;
  FILE* trace_ = nullptr;
  std::map<uint64_t, int> udpHandles_;
  std::vector<sockaddr_in> udpPeers_;
  std::map<int, Conn> conns_;
  int nextId_ = kTcpBase;
};

}  // namespace

// Help and version are answered before option parsing. SIGINT and SIGTERM only set gStop. SIGPIPE
// is ignored, so a write to a closed socket returns an error instead of ending the process.
int main(int argc, char** argv) {
  if (auto answered =
          rigvane::tools::AnswerHelpOrVersion({"rigvane-sim", RIGVANE_VERSION, kUsage}, argc, argv))
    return *answered;
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  sim::Options opt;
  opt.storePath = args.store;
  opt.seed = args.seed;
  opt.randomZero = args.randomZero;
  // -1 passes through unchanged when --start-height was not given.
  opt.startHeight = static_cast<double>(args.startHeight);
  sim::Controller controller(opt);
  Server server(args, controller);
  if (!server.Open()) {
    // errno describes the last failed call in Open, which may also be opening the trace file.
    std::fprintf(stderr, "rigvane-sim: cannot open sockets on %s:%d (%s)\n", args.bind.c_str(),
                 args.port, std::strerror(errno));
    return 1;
  }
  // The ready line tells a caller that chose port 0 where to connect.
  std::printf("rigvane-sim ready udp=%d tcp=%d admin=%d\n", server.UdpPort(), server.UdpPort() + 1,
              server.AdminPort());
  // Flushed at once so a caller reading stdout through a pipe sees the ready line before it
  // connects.
  std::fflush(stdout);
  server.Run();
  if (!args.quiet) std::fprintf(stderr, "rigvane-sim: stopped\n");
  return 0;
}
