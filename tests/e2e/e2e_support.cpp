/*
 * Helpers that start the real programs as child processes and talk to them over loopback. Process
 * forks a program with its output in a log file, and the helpers read that file for ready lines
 * and messages. Admin and SimState speak the simulator's line-based TCP admin protocol, while
 * RemoteRequest, RemoteRead and Rig::Write send the station's remote-control datagrams. Rig owns a
 * temporary folder, the port numbers and both processes. StartSim must run before StartStation,
 * because it learns the simulator's real ports, and the station's ini file is written from them.
 */
#include "e2e_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace rv::e2e {

namespace {
sockaddr_in Loopback(int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  return sa;
}

// The port is bound on every address, so a port in use on any address counts as taken. The socket
// is closed at once, so the answer holds only at that moment.
bool PortFree(int type, int port) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in sa = Loopback(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}
}  // namespace

std::string Bin(const std::string& name) {
  return std::string(RIGVANE_BIN_DIR) + "/" + name;
}

int FreePort(bool pair) {
  // Ports below the kernel's ephemeral range: a port the kernel hands out
  // for a bind to 0 or an outgoing connection (any test's simulator, client
  // or link running side by side) can then never land on one picked here
  // in the moment before its program binds it. Each test process walks
  // its own random sequence, so two tests rarely try the same port.
  static std::mt19937 pick(static_cast<unsigned>(::getpid()) ^
                           static_cast<unsigned>(std::random_device{}()));
  int low = 32768;
  // If the file cannot be read, the range is taken to start at 32768. Only its first number, the
  // low end, is read.
  if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
  const int first = 10000;
  // The -2 keeps port + 1 of a pair below the range's low end. With low 32768, last is 32766; with
  // low 10500, last is max(11000, 10500) - 2 = 10998.
  const int last = std::max(first + 1000, low) - 2;
  std::uniform_int_distribution<int> ports(first, last);
  for (int tries = 0; tries < 500; ++tries) {
    const int port = ports(pick);
    bool ok = PortFree(SOCK_DGRAM, port) && PortFree(SOCK_STREAM, port);
    if (pair) ok = ok && PortFree(SOCK_DGRAM, port + 1) && PortFree(SOCK_STREAM, port + 1);
    if (ok) return port;
  }
  // After 500 failed draws the caller gets port 0.
  return 0;
}

Process::Process(const std::vector<std::string>& argv, const std::string& logFile) : log_(logFile) {
  pid_ = ::fork();
  if (pid_ == 0) {
    // In the child, standard output and error both go to the log file, truncated, and standard
    // input is /dev/null. execv does not search PATH, so argv[0] must be a path. Exit code 127
    // marks a failed exec, and Wait reports it as 127.
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

// The members start at their defaults (pid -1), so the swap leaves the moved-from object owning no
// child and its destructor does nothing.
Process::Process(Process&& o) noexcept {
  *this = std::move(o);
}

Process& Process::operator=(Process&& o) noexcept {
  // Swapping hands this object's previous child to `o`, which kills and reaps it when destroyed.
  // After `sim = Process(...)` the old simulator therefore dies when the temporary goes at the end
  // of the statement.
  std::swap(pid_, o.pid_);
  std::swap(log_, o.log_);
  std::swap(status_, o.status_);
  std::swap(reaped_, o.reaped_);
  return *this;
}

Process::~Process() {
  // An unreaped child is killed with SIGKILL and reaped, so none outlives the test or stays a
  // zombie.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void Process::Signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// The loop polls every 10 ms. A death by signal reports 128 plus its number: SIGTERM (15) gives
// 143. Once the child is reaped, later calls return the stored status at once. With a zero timeout
// there is one check, then -1.
int Process::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!reaped_) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

bool Process::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // Running reaps the child as a side effect when it has exited.
  return Wait(std::chrono::milliseconds(0)) == -1;
}

std::string Process::Output() const {
  // The whole log is read again on each call; an unreadable file gives "".
  std::ifstream in(log_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // pred always runs at least once, even with a zero timeout, and runs again after each 20 ms
    // sleep before the deadline is checked.
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Each command uses its own connection. Reading stops at "ok", at a line starting "error", when
// the peer closes, or after 5 s; on time-out, whatever lines came are returned.
std::vector<std::string> Admin(int port, const std::string& command) {
  std::vector<std::string> lines;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    // This line starts with "error", so callers see it the same way as a refusal from the
    // simulator.
    return {"error: cannot connect"};
  }
  const std::string line = command + "\n";
  [[maybe_unused]] auto w = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  std::string buf;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Polling for at most 100 ms keeps the 5-second deadline checked while no data arrives.
    if (::poll(&p, 1, 100) <= 0) continue;
    char tmp[4096];
    const ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n <= 0) break;
    buf.append(tmp, static_cast<size_t>(n));
    size_t pos;
    bool done = false;
    while ((pos = buf.find('\n')) != std::string::npos) {
      std::string l = buf.substr(0, pos);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      buf.erase(0, pos + 1);
      lines.push_back(l);
      // Lines after the terminator in the same chunk are still collected, because the inner loop
      // drains the buffer before stopping.
      if (l == "ok" || l.rfind("error", 0) == 0) done = true;
    }
    if (done) break;
  }
  ::close(fd);
  return lines;
}

std::map<std::string, std::string> SimState(int adminPort) {
  std::map<std::string, std::string> m;
  for (auto& l : Admin(adminPort, "state")) {
    const size_t eq = l.find('=');
    // Lines without "=", such as "ok", are skipped, and a repeated key keeps its last value. An
    // unreachable simulator gives an empty map, where operator[] reads "".
    if (eq != std::string::npos) m[l.substr(0, eq)] = l.substr(eq + 1);
  }
  return m;
}

std::vector<std::string> RemoteRequest(int port, const std::string& requests, int expect,
                                       std::chrono::milliseconds timeout) {
  std::vector<std::string> replies;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Binding to loopback port 0 takes an ephemeral port, and the station's replies come back to it.
  // Replies from any sender are accepted.
  sockaddr_in me = Loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
  sockaddr_in to = Loopback(port);
  ::sendto(fd, requests.data(), requests.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const auto end = std::chrono::steady_clock::now() + timeout;
  // With expect 0 or a zero timeout the loop never runs and nothing is read; Write relies on this.
  while (static_cast<int>(replies.size()) < expect && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[2048];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) replies.emplace_back(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return replies;
}

void PressSeatButton(int adminPort) {
  Admin(adminPort, "button press");
  // The button is held 200 ms between press and release.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Admin(adminPort, "button release");
}

std::string RemoteRead(int port, const std::string& name) {
  auto r = RemoteRequest(port, name + ";", 1, std::chrono::milliseconds(1000));
  if (r.empty()) return "";
  const std::string& s = r.front();
  const size_t eq = s.find('=');
  const size_t end = s.rfind(';');
  // The value runs from the first "=" to the last ";": "a=b;" gives eq 1 and end 3, so the result
  // is "b". Only the first reply is used, and an empty value cannot be told apart from a failure.
  if (eq == std::string::npos || end == std::string::npos || end < eq) return "";
  return s.substr(eq + 1, end - eq - 1);
}

UdpPeer::UdpPeer(const std::string& address, int port) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in me = Loopback(port);
  // Loopback sets the port, then inet_pton replaces the address. Any failed step leaves fd_ at -1,
  // so Ok() returns false.
  if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &me.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpPeer::SendTo(int port, const std::string& data) {
  sockaddr_in to = Loopback(port);
  ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::vector<std::string> UdpPeer::Receive(int expect, std::chrono::milliseconds timeout) {
  std::vector<std::string> got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Unlike RemoteRequest, this loop polls at least once, even with expect 0 or a zero timeout.
  do {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[2048];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) got.emplace_back(buf, static_cast<size_t>(n));
  } while (static_cast<int>(got.size()) < expect && std::chrono::steady_clock::now() < end);
  return got;
}

std::pair<std::string, int> UdpPeer::ReceiveFrom(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  // The timeout is truncated to whole milliseconds. A time-out or a failed read returns an empty
  // payload with port 0.
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {"", 0};
  char buf[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return {"", 0};
  return {std::string(buf, static_cast<size_t>(n)), ntohs(from.sin_port)};
}

Rig::Rig() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rigvane-e2e-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which works because data() is writable.
  dir = ::mkdtemp(tmpl.data());
  // simPort is reserved as a pair because StartSim treats simPort + 1 as the simulator's too.
  // StartSim then overwrites simPort and adminPort with the ports the simulator reports.
  simPort = FreePort(true);
  adminPort = FreePort();
  gamePort = FreePort();
  remotePort = FreePort();
  localPort = FreePort();
}

Rig::~Rig() {
  // The station stops before the simulator, each given 3 s after SIGTERM; Process's destructor
  // kills whatever is still running. Setting RIGVANE_KEEP_E2E keeps the folder.
  station.Signal(SIGTERM);
  station.Wait(std::chrono::seconds(3));
  sim.Signal(SIGTERM);
  sim.Wait(std::chrono::seconds(3));
  if (std::getenv("RIGVANE_KEEP_E2E") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

void Rig::StartSim(const std::vector<std::string>& extra) {
  // The simulator picks its own free ports and names them on its ready
  // line: tests running side by side cannot race for them.
  std::vector<std::string> argv = {
      Bin("rigvane-sim"),        "--port", "0", "--admin-port", "0", "--store",
      dir + "/controller.store", "--quiet"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // A kept run (RIGVANE_KEEP_E2E) also keeps the controller's side of the
  // conversation, for reading a failure after the fact.
  if (std::getenv("RIGVANE_KEEP_E2E") != nullptr) {
    argv.insert(argv.end(), {"--trace", dir + "/sim.trace"});
  }
  // The assignment passes any previous simulator to the temporary, which kills it.
  sim = Process(argv, dir + "/sim.log");
  const bool ready = WaitFor(
      [&] {
        const std::string out = sim.Output();
        const size_t at = out.find("rigvane-sim ready udp=");
        // The line must be complete up to its newline, so a partly written line is never parsed.
        if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
        int udp = 0, tcp = 0, admin = 0;
        if (std::sscanf(out.c_str() + at, "rigvane-sim ready udp=%d tcp=%d admin=%d", &udp, &tcp,
                        &admin) != 3) {
          return false;
        }
        // The tcp port is read but not kept.
        simPort = udp;
        adminPort = admin;
        return true;
      },
      std::chrono::seconds(10));
  if (!ready) {
    std::fprintf(stderr, "rigvane-sim did not start:\n%s\n", sim.Output().c_str());
    // On failure the ports picked in the constructor remain, and the caller goes on with them.
    return;
  }
  // The station's own ports were picked before the simulator took its
  // ports; pick again any that it took.
  auto taken = [&](int p) { return p == simPort || p == simPort + 1 || p == adminPort; };
  for (int* p : {&gamePort, &remotePort, &localPort}) {
    while (taken(*p)) *p = FreePort();
  }
}

void Rig::StartStation(const std::string& controlAddress) {
  std::ofstream ini(dir + "/ZK2Control.ini");
  // Lines end in CRLF. GPort is the simulator's UDP port, RPort the game port and CONPort the
  // remote-control port. extraConfig is appended verbatim after [Main], so it must bring its own
  // section headers and line ends.
  ini << "[Main]\r\ncIndex=0\r\nGAddress=127.0.0.1\r\nGPort=" << simPort << "\r\nRPort=" << gamePort
      << "\r\nCONPort=" << remotePort << "\r\nControlAddress=" << controlAddress
      << "\r\nControlPort=0000\r\n"
      << extraConfig;
  ini.close();
  std::vector<std::string> argv = {
      Bin("rigvane"),           "--headless", "--data-dir", dir, "--controller-local-port",
      std::to_string(localPort)};
  argv.insert(argv.end(), stationArgs.begin(), stationArgs.end());
  // simPort must already hold the simulator's real port, so StartSim runs first.
  station = Process(argv, stationOutput.empty() ? dir + "/station.log" : stationOutput);
}

std::string Rig::StartWithServoCode(const std::vector<std::string>& simExtra) {
  using std::chrono::seconds;
  StartSim(simExtra);
  StartStation();
  // Steps run in order, and each failed step returns its own label.
  if (!WaitFor([&] { return Read("lblGActiveT") == "TCP Connected"; }, seconds(15))) {
    return "no TCP link";
  }
  if (!WaitFor([&] { return Read("cmdBurn") == "1"; }, seconds(10))) return "Write disabled";
  Write("cmdBurn=");
  if (!StationLogged("Connected with servo code.", seconds(20))) return "no servo code";
  // The link's return resets the servo system, and every start waits for
  // its end ("Dostart out."), as the operator reads it in the log.
  if (!WaitFor(
          [&] {
            // Every start must have ended: 2 "into doStart" lines with 2 "Dostart out." lines
            // pass, but 2 with 1 keeps waiting.
            return CountLogged("Safety out of doStart") > 0 &&
                   CountLogged("Dostart out.") >= CountLogged("Mutex OK; into doStart.");
          },
          seconds(10))) {
    return "servo reset not over";
  }
  if (!WaitFor([&] { return Read("lblState") == "MS_IDLE"; }, seconds(10))) return "not MS_IDLE";
  // The main window takes input again once the write's hold-off is over,
  // which re-enables "Write" with it.
  if (!WaitFor([&] { return Read("cmdBurn") == "1"; }, seconds(10))) return "hold-off not over";
  return ConfirmParked();
}

std::string Rig::ConfirmParked(std::chrono::milliseconds ask) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // A fresh controller has no zero mark: the station asks once its first
  // records of the servo code came.
  if (!WaitFor([&] { return Read("cmdZeroParked") == "1"; }, ask)) return "";
  if (!WaitFor(
          [&] {
            // The write is sent again every 500 ms until the control reads "0", for up to 10 s.
            Write("cmdZeroParked=");
            return WaitFor([&] { return Read("cmdZeroParked") == "0"; }, milliseconds(500));
          },
          seconds(10))) {
    return "zero not confirmed";
  }
  return "";
}

bool Rig::StationLogged(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return CountLogged(text) > 0; }, timeout);
}

int Rig::CountLogged(const std::string& text) const {
  const std::string out = station.Output();
  int n = 0;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    // Text up to the first ": " is dropped as the line's prefix. The line counts on an exact match
    // or on a repeat such as "text (x3)", which still counts once.
    const std::string t = colon == std::string::npos ? line : line.substr(colon + 2);
    if (t == text || t.rfind(text + " (x", 0) == 0) ++n;
  }
  return n;
}

void Rig::Write(const std::string& request) {
  // Nothing is awaited: expect 0 and a zero timeout return as soon as the datagram is sent.
  RemoteRequest(remotePort, request + ";", 0, std::chrono::milliseconds(0));
}

bool StrutsAtRest(int adminPort) {
  auto s = SimState(adminPort);
  // Missing keys read "", so an unreachable simulator counts as not at rest.
  return s["brake1"] == "applied" && s["brake2"] == "applied" && s["brake3"] == "applied" &&
         s["motorX"] == "0" && s["motorY"] == "0" && s["motorZ"] == "0";
}

int64_t Micros(std::chrono::steady_clock::time_point t) {
  // Counts from steady_clock's own epoch, so the values compare only with stamps taken on that
  // same clock.
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

Process Rig::LapGame() const {
  return Process({Bin("rigvane-game"), "--to", "127.0.0.1:" + std::to_string(gamePort),
                  "--scenario", "lap", "--loop"},
                 dir + "/game.log");
}

bool Rig::FollowAfterButton() {
  PressSeatButton(adminPort);
  // Reaching MS_REACT within 40 s is the only test.
  return WaitFor([&] { return Read("lblState") == "MS_REACT"; }, std::chrono::seconds(40));
}

}  // namespace rv::e2e
