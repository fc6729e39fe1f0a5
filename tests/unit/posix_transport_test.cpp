// The station's real sockets on loopback: datagrams are taken from the
// kernel several at a time, and nothing may be lost, reordered or
// mistaken for "empty" on the way.
#include "link/posix_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace rv {
namespace {

constexpr size_t kMax = 1024;
constexpr uint32_t kLoopback = 0x7F000001;

class PosixTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.Create(Sock::Game));
    ASSERT_TRUE(net_.Bind(Sock::Game, 0));
    peer_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer_, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(kLoopback);
    ASSERT_EQ(::bind(peer_, reinterpret_cast<sockaddr*>(&me), sizeof me), 0);
    socklen_t len = sizeof me;
    ::getsockname(peer_, reinterpret_cast<sockaddr*>(&me), &len);
    peerPort_ = ntohs(me.sin_port);
    port_ = BoundPort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override { ::close(peer_); }

  uint16_t BoundPort() {
    // The kernel picked the station's port: a datagram from it names it.
    net_.SendTo(Sock::Game, "probe", NetAddr{kLoopback, peerPort_});
    sockaddr_in from{};
    socklen_t len = sizeof from;
    char b[16];
    if (::recvfrom(peer_, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len) != 5) return 0;
    return ntohs(from.sin_port);
  }
  void Send(const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopback);
    to.sin_port = htons(port_);
    ASSERT_EQ(
        ::sendto(peer_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(bytes.size()));
  }
  bool GameReadable() { return (net_.Readable() & (1u << static_cast<int>(Sock::Game))) != 0; }

  PosixTransport net_;
  int peer_ = -1;
  uint16_t peerPort_ = 0;
  uint16_t port_ = 0;
};

TEST_F(PosixTransportTest, ManyDatagramsComeOutWholeInOrderWithTheirSender) {
  // More than one batch, with an oversized one among them.
  for (int i = 0; i < 20; ++i) {
    Send(i == 11 ? std::string(kMax + 1, 'x') : "datagram " + std::to_string(i));
  }
  ASSERT_TRUE(GameReadable());
  std::string out;
  NetAddr from{};
  for (int i = 0; i < 20; ++i) {
    const int n = net_.Recv(Sock::Game, out, kMax, &from);
    if (i == 11) {
      EXPECT_EQ(n, -1) << "an oversized datagram is an error, and only that one";
      continue;
    }
    ASSERT_GT(n, 0) << i;
    EXPECT_EQ(out, "datagram " + std::to_string(i));
    EXPECT_EQ(from, (NetAddr{kLoopback, peerPort_}));
  }
  EXPECT_EQ(net_.Recv(Sock::Game, out, kMax, &from), 0);
}

TEST_F(PosixTransportTest, WhatArrivesAfterAnEmptyReadIsReadInTheNextPass) {
  std::string out;
  ASSERT_FALSE(GameReadable());
  EXPECT_EQ(net_.Recv(Sock::Game, out, kMax, nullptr), 0);
  Send("late");
  // Loopback delivers at once, but give the kernel a moment all the same.
  for (int i = 0; i < 100 && !GameReadable(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(net_.Recv(Sock::Game, out, kMax, nullptr), 4);
  EXPECT_EQ(out, "late");
}

TEST_F(PosixTransportTest, DatagramsLeftByABoundedPassStayReadable) {
  for (int i = 0; i < 5; ++i) Send("d" + std::to_string(i));
  ASSERT_TRUE(GameReadable());
  std::string out;
  // The pass reads two and stops, as a cycle's read limit would.
  ASSERT_GT(net_.Recv(Sock::Game, out, kMax, nullptr), 0);
  ASSERT_GT(net_.Recv(Sock::Game, out, kMax, nullptr), 0);
  EXPECT_EQ(out, "d1");
  // The kernel's queue is empty now, but three wait in the transport.
  ASSERT_TRUE(GameReadable());
  for (int i = 2; i < 5; ++i) {
    ASSERT_GT(net_.Recv(Sock::Game, out, kMax, nullptr), 0);
    EXPECT_EQ(out, "d" + std::to_string(i));
  }
  EXPECT_FALSE(GameReadable());
  // Closing drops what was held with the socket.
  Send("read");
  Send("held");
  ASSERT_TRUE(GameReadable());
  ASSERT_GT(net_.Recv(Sock::Game, out, kMax, nullptr), 0);
  ASSERT_TRUE(GameReadable());
  net_.Close(Sock::Game);
  ASSERT_TRUE(net_.Create(Sock::Game));
  EXPECT_FALSE(GameReadable());
}

}  // namespace
}  // namespace rv
