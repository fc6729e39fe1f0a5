#include "link/posix_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace rv {

namespace {
sockaddr_in ToSockaddr(NetAddr a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(a.ip);
  sa.sin_port = htons(a.port);
  return sa;
}
}  // namespace

PosixTransport::PosixTransport() {
  for (int& f : fd_) f = -1;
}

PosixTransport::~PosixTransport() {
  for (int i = 0; i < kSockCount; ++i) Close(static_cast<Sock>(i));
}

bool PosixTransport::Create(Sock s) {
  Close(s);
  const int type = s == Sock::ControllerTcp ? SOCK_STREAM : SOCK_DGRAM;
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // No socket may broadcast: the controller is one host, and the remote
  // replies go to the one client that asked.
  if (s == Sock::Game) {
    // The kernel's arrival stamp tells how long a game sample waited for
    // the cycle's poll (a cycle figure); without it the wait reads 0.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  }
  fd_[static_cast<int>(s)] = fd;
  return true;
}

bool PosixTransport::Bind(Sock s, uint16_t port) {
  const int fd = fd_[static_cast<int>(s)];
  if (fd < 0) return false;
  sockaddr_in sa = ToSockaddr({INADDR_ANY, port});
  return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool PosixTransport::SetRecvBuffer(Sock s, int bytes) {
  const int fd = fd_[static_cast<int>(s)];
  if (fd < 0) return false;
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool PosixTransport::Connect(Sock s, NetAddr to) {
  const int fd = fd_[static_cast<int>(s)];
  if (fd < 0) return false;
  sockaddr_in sa = ToSockaddr(to);
  const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return r == 0 || errno == EINPROGRESS;
}

void PosixTransport::Close(Sock s) {
  int& fd = fd_[static_cast<int>(s)];
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int PosixTransport::SendTo(Sock s, const std::string& bytes, NetAddr to) {
  const int fd = fd_[static_cast<int>(s)];
  if (fd < 0) return -1;
  sockaddr_in sa = ToSockaddr(to);
  const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : static_cast<int>(n);
}

int PosixTransport::Send(Sock s, const std::string& bytes) {
  const int fd = fd_[static_cast<int>(s)];
  if (fd < 0) return -1;
  const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return n < 0 ? -1 : static_cast<int>(n);
}

int PosixTransport::Recv(Sock s, std::string& out, size_t max, NetAddr* from) {
  const int fd = fd_[static_cast<int>(s)];
  if (fd < 0) return -1;
  if (buf_.size() < max + 1) buf_.resize(max + 1);
  char* buf = buf_.data();
  sockaddr_in sa{};
  ssize_t n;
  double waited = 0;
  if (s == Sock::ControllerTcp) {
    n = ::recv(fd, buf, max, 0);
    if (n == 0) return -1;  // the peer closed the connection
  } else {
    // One byte more than allowed tells an oversized datagram, which is an
    // error for the caller, as a too-small receive buffer would report.
    iovec iov{buf, max + 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    n = ::recvmsg(fd, &msg, MSG_TRUNC);
    if (n > static_cast<ssize_t>(max)) return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{}, now{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      // The stamp is wall-clock time; a clock step shows as a wrong age
      // for one sample, never as a negative one.
      clock_gettime(CLOCK_REALTIME, &now);
      waited = std::max(0.0, static_cast<double>(now.tv_sec - stamp.tv_sec) * 1e3 +
                                 static_cast<double>(now.tv_nsec - stamp.tv_nsec) / 1e6);
    }
  }
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  waitMs_[static_cast<int>(s)] = waited;
  out.assign(buf, static_cast<size_t>(n));
  if (from != nullptr) *from = NetAddr{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  return static_cast<int>(n);
}

unsigned PosixTransport::Readable() {
  pollfd fds[kSockCount];
  int sock[kSockCount];
  nfds_t n = 0;
  for (int i = 0; i < kSockCount; ++i) {
    if (fd_[i] < 0) continue;
    fds[n] = pollfd{fd_[i], POLLIN, 0};
    sock[n++] = i;
  }
  if (n == 0) return 0;
  // Should the look itself fail, reading every socket is still correct.
  if (::poll(fds, n, 0) < 0) return ~0u;
  unsigned ready = 0;
  for (nfds_t k = 0; k < n; ++k) {
    if (fds[k].revents != 0) ready |= 1u << sock[k];
  }
  return ready;
}

std::string PosixTransport::HostName() {
  char name[257] = {};
  if (::gethostname(name, 256) != 0) return "";
  return name;
}

bool PosixTransport::LookupHost(const std::string& name, uint32_t* ip) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return false;
  *ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(res);
  return true;
}

}  // namespace rv
