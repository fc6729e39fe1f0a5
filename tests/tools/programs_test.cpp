// The two programs run as a user would run them, against small UDP peers in
// this process on ephemeral loopback ports.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/telemetry.h"
#include "unit/telemetry_fixtures.h"

namespace rigvane::tools {
namespace {

// A spawned child's pid and the read ends of its stdout and stderr pipes; -1 until Spawn fills
// them in.
struct Proc {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

struct Result {
  // Stays -1 until Finish reaps the child; 128 plus the signal number when a signal ended it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// args[0] is the program's path, passed to execv as it is with no PATH search; args is taken by
// value because execv needs non-const char pointers into it.
Proc Spawn(std::vector<std::string> args) {
  int o[2], e[2];
  EXPECT_EQ(pipe(o), 0);
  EXPECT_EQ(pipe(e), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // The child writes both streams into the pipes and keeps no read ends, so only the parent
    // reads.
    dup2(o[1], 1);
    dup2(e[1], 2);
    close(o[0]);
    close(e[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Exit code 127 marks an exec that failed.
    _exit(127);
  }
  // The parent drops its write ends so a read returns end-of-file once the child exits.
  close(o[1]);
  close(e[1]);
  return {pid, o[0], e[0]};
}

Result Finish(Proc p) {
  Result r;
  // Both pipes are polled together so a child blocked on a full stderr pipe cannot stall while
  // stdout is being drained, or the other way round.
  pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
  std::string* dst[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // Zero or an error closes that pipe; poll skips descriptors set to -1 on later passes.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        dst[i]->append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(p.pid, &status, 0);
  // A child ended by SIGTERM (15) reports 143.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

Result RunProgram(std::vector<std::string> args) {
  return Finish(Spawn(std::move(args)));
}

// Splits on newlines; a trailing newline yields no empty last line, so "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class UdpPeer {
 public:
  // Binding loopback port 0 lets the kernel pick a free port, which getsockname then reads back
  // for Address.
  UdpPeer() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpPeer() { close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // One datagram, or false when none came within waitMs.
  bool Receive(std::string& data, sockaddr_in& from, int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    // A waitMs of 0 checks without waiting; -1 would wait indefinitely.
    if (poll(&p, 1, waitMs) <= 0) return false;
    // A datagram longer than 2048 bytes is cut to the buffer's size by recvfrom.
    char buf[2048];
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return false;
    data.assign(buf, static_cast<std::size_t>(n));
    return true;
  }
  void Send(const std::string& data, const sockaddr_in& to) {
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// Stands in for the station: answers read requests ("name;") with
// "name=<n>;", up to `answers` of them.
class Responder {
 public:
  // The thread waits up to 10 s for one datagram, records it, then sends one reply datagram per
  // read. With "chkHome;cmdApply=;txtGalilPort=3137;txtGalilPort;" it answers "chkHome=1;" and
  // "txtGalilPort=2;", skipping writes, which hold an '='.
  explicit Responder(int answers)
      : thread_([this, answers] {
          std::string req;
          sockaddr_in from{};
          if (!peer_.Receive(req, from, 10000)) return;
          {
            std::lock_guard lock(m_);
            request_ = req;
          }
          int n = 0;
          std::size_t start = 0;
          // Only text that a ';' ends counts as a piece, so anything after the last ';' gets no
          // answer.
          for (std::size_t semi; (semi = req.find(';', start)) != std::string::npos;
               start = semi + 1) {
            std::string piece = req.substr(start, semi - start);
            if (piece.find('=') != std::string::npos) continue;
            // Once `answers` replies are sent, later reads go unanswered, which is how the failing
            // cases are built.
            if (n >= answers) break;
            peer_.Send(piece + "=" + std::to_string(++n) + ";", from);
          }
        }) {}
  // Joining waits out the thread, up to the 10 s receive wait if nothing ever arrived.
  ~Responder() {
    if (thread_.joinable()) thread_.join();
  }
  std::string Address() const { return peer_.Address(); }
  // The request as received; waits for the responder to have taken it, since
  // a client that expects no answer may exit before the datagram is read.
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(m_);
    return request_;
  }

 private:
  UdpPeer peer_;
  std::mutex m_;
  std::string request_;
  // Declared last, so peer_, m_ and request_ are constructed before the thread starts using them.
  std::thread thread_;
};

TEST(RigvaneRemote, PrintsOneLinePerReadAndFailsWhenRepliesAreMissing) {
  struct Case {
    std::string requests;
    int answers;
    int exitCode;
    std::vector<std::string> out;
  } cases[] = {
      {"chkHome;cmdApply=;txtGalilPort=3137;txtGalilPort;",
       9,
       0,
       {"chkHome=1;", "txtGalilPort=2;"}},
      // Text after the last ';' is not a request, and a write gets no reply.
      {"lblAmp(0);cmdApply=;chkActive", 9, 0, {"lblAmp(0)=1;"}},
      {"cmdApply=;txtGalilPort=3137;", 0, 0, {}},
      {"chkHome;chkActive;", 1, 1, {"chkHome=1;"}},
      {"chkHome;", 0, 1, {}},
  };
  for (const auto& c : cases) {
    Result r;
    std::string seen;
    {
      // The inner scope ends the responder before the checks, so each case binds a new port.
      Responder station(c.answers);
      r = RunProgram({RIGVANE_REMOTE_BIN, "--timeout", "1500", station.Address(), c.requests});
      seen = station.Request();
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << c.requests << "\n" << r.err;
    EXPECT_EQ(Lines(r.out), c.out) << c.requests;
    // The client must send all requests, writes and trailing text included, unchanged in one
    // datagram.
    EXPECT_EQ(seen, c.requests) << "sent as one datagram, byte for byte";
  }
}

TEST(RigvaneTools, BadArgumentsExitWithUsage) {
  // Each set of arguments must fail with exit code 2 and a usage text on stderr.
  const std::vector<std::vector<std::string>> bad = {
      {RIGVANE_REMOTE_BIN, "127.0.0.1:2007"},
      {RIGVANE_REMOTE_BIN, "127.0.0.1", "chkHome;"},
      {RIGVANE_REMOTE_BIN, "127.0.0.1:70000", "chkHome;"},
      {RIGVANE_REMOTE_BIN, "--timeout", "soon", "127.0.0.1:2007", "chkHome;"},
      {RIGVANE_REMOTE_BIN, "127.0.0.1:2007", std::string(1025, 'a')},
      {RIGVANE_GAME_BIN, "--scenario", "idle"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "drift"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "idle", "--rate"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "replay:"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "sine", "--track", "x.csv"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "sine", "--yaw-rate", "1"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "step", "--channel", "yaw"},
      {RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "idle", "--format", "dirt"},
      {RIGVANE_BRIDGE_BIN, "--listen", "0", "--to", "127.0.0.1:9"},
      // The two games that have to be asked need to be told where the game is;
      // the others must not be.
      {RIGVANE_BRIDGE_BIN, "--from", "gt7", "--listen", "0", "--to", "127.0.0.1:9"},
      {RIGVANE_BRIDGE_BIN, "--from", "ac", "--listen", "0", "--to", "127.0.0.1:9", "--game",
       "127.0.0.1:70000"},
      {RIGVANE_BRIDGE_BIN, "--from", "ac", "--listen", "0", "--to", "127.0.0.1:9", "--game", ""},
      {RIGVANE_BRIDGE_BIN, "--from", "forza", "--listen", "0", "--to", "127.0.0.1:9", "--game",
       "127.0.0.1"},
      {RIGVANE_BRIDGE_BIN, "--from", "forza", "--listen", "70000", "--to", "127.0.0.1:9"},
      {RIGVANE_BRIDGE_BIN, "--from", "forza", "--listen", "example:5300", "--to", "127.0.0.1:9"},
      {RIGVANE_BRIDGE_BIN, "--from", "forza", "--listen", "5300"},
      {RIGVANE_BRIDGE_BIN, "--from", "f1", "--listen", "0", "--to", "127.0.0.1:9", "--invert",
       "sway"},
      {RIGVANE_BRIDGE_BIN, "--from", "f1", "--listen", "0", "--to", "127.0.0.1:9", "--game-id",
       "4294967296"},
  };
  for (const auto& args : bad) {
    const Result r = RunProgram(args);
    std::string joined;
    // Each argument is cut to 40 characters so the 1025-character one does not flood the failure
    // message.
    for (const auto& a : args) joined += a.substr(0, 40) + " ";
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << joined;
  }
}

// Collects every datagram sent to it until stopped.
class Collector {
 public:
  // The thread waits in 50 ms slices so a stop is noticed within about that long, then collects
  // whatever is already queued without waiting.
  Collector()
      : thread_([this] {
          std::string d;
          sockaddr_in from{};
          while (!stop_) {
            if (peer_.Receive(d, from, 50)) {
              std::lock_guard lock(m_);
              got_.push_back(d);
            }
          }
          while (peer_.Receive(d, from, 0)) got_.push_back(d);
        }) {}
  ~Collector() { StopNow(); }
  std::string Address() const { return peer_.Address(); }
  // Returns a copy of everything collected; the destructor calls it again, where the join is
  // skipped because the thread is already joined.
  std::vector<std::string> StopNow() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return got_;
  }
  std::size_t Count() {
    std::lock_guard lock(m_);
    return got_.size();
  }

 private:
  UdpPeer peer_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<std::string> got_;
  std::thread thread_;
};

// Copies the bytes into a zeroed array of kDatagramSize bytes, the form DecodeDatagram takes.
GameSample Decode(const std::string& d) {
  std::array<std::uint8_t, kDatagramSize> b{};
  std::copy(d.begin(), d.end(), b.begin());
  return DecodeDatagram(b);
}

// A step run of three roll levels of 0.5 rad, 40 each, at a rate of 200: the datagrams must change
// roll to 0.5, 0 and 0.5 in turn, and stdout must log one line per level with its step number,
// microseconds, channel and value.
TEST(RigvaneGame, StepLogMarksTheFirstDatagramOfEachLevel) {
  Collector station;
  const Result r = RunProgram({RIGVANE_GAME_BIN, "--to", station.Address(), "--scenario", "step",
                               "--channel", "roll", "--amplitude", "0.5", "--steps", "3",
                               "--period", "40", "--rate", "200", "--game-id", "101"});
  const auto got = station.StopNow();
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::vector<float> changes;
  // Starting from 0 means leading zero-roll datagrams do not count as a change.
  float level = 0;
  std::uint32_t lastStamp = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), kDatagramSize);
    const GameSample g = Decode(got[i]);
    EXPECT_EQ(g.gameId, 101);
    EXPECT_EQ(g.pitch, 0.0f);
    if (i > 0) {
      // Timestamps must rise strictly from one datagram to the next.
      EXPECT_GT(g.timestampMs, lastStamp);
    }
    lastStamp = g.timestampMs;
    if (g.roll != level) changes.push_back(level = g.roll);
  }
  EXPECT_EQ(changes, (std::vector<float>{0.5f, 0.0f, 0.5f}));

  const auto log = Lines(r.out);
  ASSERT_EQ(log.size(), 3u) << r.out;
  long long prevUs = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    int step = 0;
    long long us = 0;
    char channel[32] = {};
    float value = -1;
    ASSERT_EQ(std::sscanf(log[i].c_str(), "%d %lld %31s %f", &step, &us, channel, &value), 4)
        << log[i];
    EXPECT_EQ(step, static_cast<int>(i) + 1);
    EXPECT_STREQ(channel, "roll");
    EXPECT_EQ(value, changes[i]);
    // The logged microseconds rise from line to line.
    EXPECT_GT(us, prevUs);
    prevUs = us;
  }
}

TEST(RigvaneGame, ReplaySendsOneDatagramPerRow) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("rigvane-replay-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto good = (dir / "good.csv").string();
  const auto bad = (dir / "bad.csv").string();
  // Three rows with four columns make three datagrams; the second row is the one checked.
  std::ofstream(good)
      << "timestamp_ms,heading,accel_y,game_id\n10,0.5,-3,31337\n20,0.25,1.5,31337\n30,0,0,31337\n";
  std::ofstream(bad) << "heading,pitch\n0,0\n0,zero\n";

  Collector station;
  const Result r = RunProgram({RIGVANE_GAME_BIN, "--to", station.Address(), "--scenario",
                               "replay:" + good, "--rate", "500"});
  const auto got = station.StopNow();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(got.size(), 3u);
  const GameSample g = Decode(got[1]);
  EXPECT_EQ(g.timestampMs, 20u);
  EXPECT_EQ(g.heading, 0.25f);
  EXPECT_EQ(g.accelY, 1.5f);
  EXPECT_EQ(g.gameId, 31337);

  const Result e =
      RunProgram({RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario", "replay:" + bad});
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_NE(e.err.find(bad + ":3: column pitch: 'zero' is not a number"), std::string::npos)
      << e.err;
  const Result missing = RunProgram({RIGVANE_GAME_BIN, "--to", "127.0.0.1:9", "--scenario",
                                     "replay:" + (dir / "none.csv").string()});
  // A replay file that cannot be opened ends the run with exit code 1 and "cannot open".
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
  std::filesystem::remove_all(dir);
}

TEST(RigvaneGame, TerminationSignalEndsAnEndlessRunCleanly) {
  Collector station;
  // The sine scenario has no end of its own, so the test stops it with a signal.
  Proc p = Spawn({RIGVANE_GAME_BIN, "--to", station.Address(), "--scenario", "sine"});
  while (station.Count() == 0) usleep(10'000);
  // Signalled only once a datagram has arrived, so the program is already sending.
  kill(p.pid, SIGTERM);
  const Result r = Finish(p);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A clean end after SIGTERM means exit code 0 and a summary containing "sent " on stderr.
  EXPECT_NE(r.err.find("sent "), std::string::npos);
}

// Reads a child's standard error as it comes, up to a wanted text.
bool WaitForText(int fd, std::string& seen, const std::string& want, int timeoutMs) {
  // Reads in 20 ms slices and counts 20 ms per slice whether or not data came, so timeoutMs is
  // approximate; seen keeps what came before, so later calls continue from it.
  for (int waited = 0; seen.find(want) == std::string::npos; waited += 20) {
    if (waited > timeoutMs) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[1024];
      const ssize_t n = read(fd, buf, sizeof buf);
      // At end-of-file the result depends only on whether the wanted text already arrived.
      if (n <= 0) return seen.find(want) != std::string::npos;
      seen.append(buf, static_cast<std::size_t>(n));
    }
  }
  return true;
}

std::string ForzaPacket(std::size_t size, std::int32_t raceOn, float lateral) {
  // IsRaceOn at 0, AccelerationX (car-local, X to the right) at 20.
  std::string p(size, '\0');
  // Both values are copied in host byte order.
  std::memcpy(p.data(), &raceOn, 4);
  // Packets too short for offset 20 carry only the race flag.
  if (size >= 24) std::memcpy(p.data() + 20, &lateral, 4);
  return p;
}

TEST(RigvaneBridge, ForwardsGoodPacketsAtOnceAndCountsWhatItDrops) {
  Collector station;
  // Listening on port 0 makes the bridge pick its port and report it on stderr.
  Proc p = Spawn({RIGVANE_BRIDGE_BIN, "--from", "forza", "--listen", "127.0.0.1:0", "--to",
                  station.Address()});
  std::string err;
  ASSERT_TRUE(WaitForText(p.err, err, "game-id=31337\n", 10000)) << err;
  const auto at = err.find("listen=127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << err;
  sockaddr_in bridge{};
  bridge.sin_family = AF_INET;
  bridge.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bridge.sin_port = htons(static_cast<std::uint16_t>(std::atoi(err.c_str() + at + 17)));

  UdpPeer game;
  // 232 bytes racing is forwarded, 100 bytes is dropped for size, 324 bytes with a NaN is dropped
  // as non-finite, and 311 bytes with the race flag at 0 is forwarded as neutral: in 4, forwarded
  // 2.
  game.Send(ForzaPacket(232, 1, -6.0f), bridge);
  game.Send(ForzaPacket(100, 1, -6.0f), bridge);
  game.Send(ForzaPacket(324, 1, std::numeric_limits<float>::quiet_NaN()), bridge);
  game.Send(ForzaPacket(311, 0, -6.0f), bridge);
  // Waits up to 5 s for both forwarded datagrams to arrive.
  for (int i = 0; i < 500 && station.Count() < 2; ++i) usleep(10'000);
  // The test then waits for the counters line on stderr, which SIGUSR1 prompts.
  kill(p.pid, SIGUSR1);
  EXPECT_TRUE(WaitForText(p.err, err, "in 4, forwarded 2", 10000)) << err;
  kill(p.pid, SIGTERM);
  const Result r = Finish(p);
  EXPECT_EQ(r.exitCode, 0);
  err += r.err;
  EXPECT_NE(err.find("neutral 1, ignored 0, send errors 0, dropped 2 (size 1, non-finite 1, "
                     "malformed 0, player index 0, decryption 0)"),
            std::string::npos)
      << err;

  const auto got = station.StopNow();
  ASSERT_EQ(got.size(), 2u);
  const GameSample racing = Decode(got[0]);
  EXPECT_EQ(racing.gameId, 31337);
  // Vehicle frame with y to the left: 6 m/s² to the left.
  EXPECT_FLOAT_EQ(racing.accelY, 6.0f);
  const GameSample paused = Decode(got[1]);
  EXPECT_EQ(paused.accelY, 0.0f);
}

// A game that sends only when asked, played by this test: it waits for
// what the bridge has to say, answers as the game does, sends updates to
// whoever asked, and hears what the bridge says on its way out.
TEST(RigvaneBridge, AsksAGameThatSendsOnlyWhenAskedAndForwardsWhatItSends) {
  namespace tt = rv::telemetry::test;
  // Twelve bytes: ones at offsets 0 and 4 and the op byte at offset 8.
  auto acOp = [](char op) { return std::string{1, 0, 0, 0, 1, 0, 0, 0, op, 0, 0, 0}; };
  auto bytes = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };
  tt::AcMoment acCar;
  acCar.leftG = 0.5;
  tt::Gt7Moment gtCar;
  gtCar.velocity = {0, 0, tt::kSpeed};
  struct Game {
    const char* format;
    std::string hello;   // the bridge's first datagram
    std::string answer;  // the game's answer to it, if any
    std::string then;    // the bridge's next datagram, if any
    // The packet the game sends five times to whoever asked.
    std::string update;
    std::string again;    // said again while the updates come, if anything
    std::string goodbye;  // said on SIGTERM, if anything
    // The counters: the handshake reply is a datagram in, too.
    const char* counted;
  } games[] = {
      {.format = "ac",
       .hello = acOp(0),
       .answer = bytes(tt::AcHandshakeReply()),
       .then = acOp(1),
       .update = bytes(tt::AcPacket(acCar)),
       .again = "",
       .goodbye = acOp(3),
       .counted = "in 6, forwarded 5 ("},
      {.format = "gt7",
       .hello = "A",
       .answer = "",
       .then = "",
       .update = bytes(tt::Gt7Packet(gtCar)),
       .again = "A",
       .goodbye = "",
       .counted = "in 5, forwarded 5 ("},
  };
  // Each game gets its own collector, game peer and bridge pointed at that peer.
  for (const auto& g : games) {
    Collector station;
    UdpPeer game;
    Proc p = Spawn({RIGVANE_BRIDGE_BIN, "--from", g.format, "--listen", "127.0.0.1:0", "--to",
                    station.Address(), "--game", game.Address()});
    std::string err;
    ASSERT_TRUE(WaitForText(p.err, err, "game-id=31337\n", 10000)) << g.format << err;
    EXPECT_NE(err.find(" game=" + game.Address() + " "), std::string::npos) << err;

    std::string said;
    sockaddr_in bridge{};
    // The next datagram that is `want`; on a slow machine the bridge may
    // have started asking again in between, which is no fault.
    auto hear = [&](const std::string& want) {
      while (game.Receive(said, bridge, 5000)) {
        if (said == want) return true;
        if (said != g.hello && said != g.then) return false;
      }
      return false;
    };
    // The bridge's first datagram also gives its address for the game's replies.
    ASSERT_TRUE(game.Receive(said, bridge, 5000)) << g.format;
    EXPECT_EQ(said, g.hello) << g.format;
    if (!g.answer.empty()) game.Send(g.answer, bridge);
    if (!g.then.empty()) {
      ASSERT_TRUE(game.Receive(said, bridge, 5000)) << g.format;
      EXPECT_EQ(said, g.then) << g.format;
    }
    // The game sends to whoever asked.
    for (int i = 0; i < 5; ++i) game.Send(g.update, bridge);
    // Waits up to 5 s for all five updates to be forwarded.
    for (int i = 0; i < 500 && station.Count() < 5; ++i) usleep(10'000);
    if (!g.again.empty()) {
      // A heartbeat within the second, not only the first one.
      ASSERT_TRUE(game.Receive(said, bridge, 1500)) << g.format;
      EXPECT_EQ(said, g.again) << g.format;
    }
    kill(p.pid, SIGTERM);
    if (!g.goodbye.empty()) {
      EXPECT_TRUE(hear(g.goodbye)) << g.format << ": last heard " << said.size() << " bytes";
    }
    const Result r = Finish(p);
    EXPECT_EQ(r.exitCode, 0) << g.format;
    err += r.err;
    EXPECT_NE(err.find(g.counted), std::string::npos) << g.format << err;
    // Both games show the part of the counters line that counts what went to the game.
    EXPECT_NE(err.find(", to the game "), std::string::npos) << g.format << err;

    const auto got = station.StopNow();
    ASSERT_EQ(got.size(), 5u) << g.format;
    for (const auto& d : got) {
      ASSERT_EQ(d.size(), kDatagramSize) << g.format;
      const GameSample s = Decode(d);
      EXPECT_EQ(s.gameId, 31337) << g.format;
      // Every forwarded sample must carry the fixtures' speed as velX.
      EXPECT_FLOAT_EQ(s.velX, static_cast<float>(tt::kSpeed)) << g.format;
    }
    if (std::string(g.format) == "ac") {
      // Half a g to the left: y is to the left in the vehicle frame.
      EXPECT_NEAR(Decode(got[0]).accelY, 0.5 * tt::kGravity, 1e-5);
    }
  }
}

// Each accepted name gets as far as the missing --to error and exit 2; an unknown name fails
// earlier, listing the formats from forza|f1| to |ac|gt7.
TEST(RigvaneBridge, TakesEveryFormatNameAndRefusesOthers) {
  // Without --to the run stops after --from was checked, whatever it named.
  for (const char* name : {"forza", "f1", "beamng", "xplane", "lfs", "outsim", "codemasters", "wrc",
                           "pcars2", "ac", "gt7"}) {
    const Result r = RunProgram({RIGVANE_BRIDGE_BIN, "--from", name, "--listen", "0"});
    EXPECT_EQ(r.exitCode, 2) << name;
    EXPECT_NE(r.err.find("--to HOST:PORT is required"), std::string::npos) << name << r.err;
  }
  const Result bad = RunProgram({RIGVANE_BRIDGE_BIN, "--from", "gts", "--listen", "0"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("unknown format 'gts'; formats: forza|f1|"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("|ac|gt7\n"), std::string::npos) << bad.err;
}

TEST(RigvaneTools, EveryProgramAnswersVersionAndHelp) {
  // The tune program is included only where the build defines its path.
  std::vector<const char*> bins = {RIGVANE_GAME_BIN, RIGVANE_REMOTE_BIN, RIGVANE_BRIDGE_BIN,
                                   RIGVANE_LOG_BIN};
#ifdef RIGVANE_TUNE_BIN
  bins.push_back(RIGVANE_TUNE_BIN);
#endif
  for (const char* bin : bins) {
    const std::string name = std::filesystem::path(bin).filename().string();
    const Result v = RunProgram({bin, "--version"});
    EXPECT_EQ(v.exitCode, 0) << name;
    // --version prints exactly the program's file name and RIGVANE_VERSION on one line.
    EXPECT_EQ(v.out, name + " " + RIGVANE_VERSION + "\n");
    const Result h = RunProgram({bin, "--help"});
    EXPECT_EQ(h.exitCode, 0) << name;
    // --help output must begin with "Usage: " and the program's file name.
    EXPECT_EQ(h.out.rfind("Usage: " + name, 0), 0u) << h.out;
  }
}

}  // namespace
}  // namespace rigvane::tools
