// The real rigvane-sim process over loopback: UDP records to the CFI sender,
// the TCP channel, the admin port, a flood, and a clean stop on SIGTERM.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim_harness.h"

namespace {

// Runs the simulator binary as a child process with ports 0 and reads the ports it reports on its
// first line of output. The ports stay 0 if the pipe, the fork or that line fails, which the
// test's first assertion catches.
class SimProcess {
 public:
  SimProcess() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    // In the child, stdout goes to the pipe. If execl returns, exit code 127 ends the child
    // without running the test's code twice.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(RIGVANE_SIM_BIN, RIGVANE_SIM_BIN, "--port", "0", "--admin-port", "0", "--quiet",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Only the first line is read. Closing the FILE also closes the read end of the pipe.
    FILE* f = ::fdopen(out[0], "r");
    char line[256] = {};
    if (f && std::fgets(line, sizeof line, f)) {
      std::sscanf(line, "rigvane-sim ready udp=%d tcp=%d admin=%d", &udp_, &tcp_, &admin_);
    }
    if (f) std::fclose(f);
  }
  ~SimProcess() {
    // If the test failed before Stop, the process is killed and reaped, so no simulator outlives
    // the test.
    if (pid_ > 0 && !stopped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Sends SIGTERM and returns the raw waitpid status, so the caller can check for a normal exit
  // with code 0.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    stopped_ = true;
    return status;
  }
  int udp_ = 0, tcp_ = 0, admin_ = 0;

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

struct Socket {
  explicit Socket(int type) : fd(::socket(AF_INET, type, 0)) {}
  ~Socket() { ::close(fd); }
  int fd;
};

// Waits up to the timeout for one recv. It returns an empty string on a timeout, an error or a
// closed connection, which callers treat as silence. On UDP it returns a single datagram.
std::string RecvText(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return {};
  char buf[2048];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// INP and SYN records arrive on the same socket as replies, so up to 50 datagrams are read before
// giving up with an empty string.
std::string UdpAsk(int fd, const sockaddr_in& to, const std::string& line) {
  std::string msg = line + "\r";
  ::sendto(fd, msg.data(), msg.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Skip record datagrams: the reply is the first datagram without one.
  for (int i = 0; i < 50; ++i) {
    std::string r = RecvText(fd, 2000);
    if (r.rfind("INP", 0) != 0 && r.rfind("SYN", 0) != 0) return r;
  }
  return {};
}

std::string AdminAsk(int fd, const std::string& line) {
  std::string msg = line + "\n";
  ::send(fd, msg.data(), msg.size(), 0);
  std::string all;
  // The admin reply may arrive in pieces, so text is gathered until it ends in "ok\n" or holds
  // "error".
  for (int i = 0; i < 50; ++i) {
    all += RecvText(fd, 2000);
    if (all.size() >= 3 && (all.ends_with("ok\n") || all.find("error") != std::string::npos)) break;
  }
  return all;
}

TEST(RealProcess, RecordsOverUdpAdminAndFlood) {
  SimProcess sim;
  ASSERT_GT(sim.udp_, 0);
  // The TCP channel sits on the port right after the UDP one.
  EXPECT_EQ(sim.tcp_, sim.udp_ + 1);
  Socket udp(SOCK_DGRAM);
  auto to = Loopback(sim.udp_);
  EXPECT_EQ(UdpAsk(udp.fd, to, "MG 1+2*3"), " 9.0000\r\n:");
  EXPECT_EQ(UdpAsk(udp.fd, to, "SH;SB1;BOGUS"), "::?");

  // Replies to these set-up commands are not checked. The servo code lines after them are sent
  // without waiting, because a download answers nothing.
  for (const char* cmd : {"MO", "CB1", "HX", "CFI", "DL"}) UdpAsk(udp.fd, to, cmd);
  for (const auto& l : simtest::ServoCodeLines()) {
    std::string msg = l + "\r";
    ::sendto(udp.fd, msg.data(), msg.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  EXPECT_EQ(UdpAsk(udp.fd, to, "\\"), ":");
  EXPECT_EQ(UdpAsk(udp.fd, to, "XQ#AUTO,0"), ":");

  // Counts only records that start with their tag and end in CRLF, over 40 receives.
  int inp = 0, syn = 0;
  for (int i = 0; i < 40; ++i) {
    std::string r = RecvText(udp.fd, 1000);
    inp += r.rfind("INP ", 0) == 0 && r.ends_with("\r\n");
    syn += r.rfind("SYN ", 0) == 0 && r.ends_with("\r\n");
  }
  EXPECT_GE(inp, 15);
  EXPECT_GE(syn, 15);

  Socket admin(SOCK_STREAM);
  auto ad = Loopback(sim.admin_);
  ASSERT_EQ(::connect(admin.fd, reinterpret_cast<sockaddr*>(&ad), sizeof ad), 0);
  EXPECT_EQ(AdminAsk(admin.fd, "estop on"), "ok\n");
  std::string state = AdminAsk(admin.fd, "state");
  EXPECT_NE(state.find("inputs=48\n"), std::string::npos) << state;
  EXPECT_NE(state.find("threads=1,2,3,4,5\n"), std::string::npos) << state;

  // TCP answers on its own channel.
  Socket tcp(SOCK_STREAM);
  auto tc = Loopback(sim.tcp_);
  ASSERT_EQ(::connect(tcp.fd, reinterpret_cast<sockaddr*>(&tc), sizeof tc), 0);
  ::send(tcp.fd, ";\r", 2, 0);
  EXPECT_EQ(RecvText(tcp.fd, 2000), "::");

  // Flood: 100000 short commands in datagrams of 50, then the records resume.
  Socket flood(SOCK_DGRAM);
  std::string batch;
  // Alternates the unknown QQ with SB5. 50 commands per datagram sent 2000 times make the 100000.
  for (int i = 0; i < 50; ++i) batch += (i % 2 ? "SB5\r" : "QQ\r");
  for (int i = 0; i < 2000; ++i) {
    ::sendto(flood.fd, batch.data(), batch.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
  }
  // 5000 bytes with no CR are sent in a single datagram.
  std::string junk(5000, '\x07');
  ::sendto(flood.fd, junk.data(), junk.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  int after = 0;
  for (int i = 0; i < 400 && after < 10; ++i) {
    std::string r = RecvText(udp.fd, 1000);
    after += r.rfind("INP ", 0) == 0;
  }
  EXPECT_GE(after, 10) << "records keep coming through the flood";
  EXPECT_EQ(AdminAsk(admin.fd, "link down"), "ok\n");
  // Drains whatever was already queued, so the next empty read shows the simulator has gone
  // silent.
  while (!RecvText(udp.fd, 100).empty()) {
  }
  EXPECT_EQ(RecvText(udp.fd, 300), "") << "a pulled cable sends nothing";

  int status = sim.Stop();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
