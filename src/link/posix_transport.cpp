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
  if (s == Sock::Game || s >= Sock::Telemetry0) {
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
  held_[static_cast<int>(s)].clear();
  drained_[static_cast<int>(s)] = false;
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
  const int i = static_cast<int>(s);
  const int fd = fd_[i];
  if (fd < 0) return -1;
  auto take = [&]() {
    Held h = std::move(held_[i].front());
    held_[i].pop_front();
    // One byte more than allowed tells an oversized datagram, which is an
    // error for the caller, as a too-small receive buffer would report.
    if (h.tooLong) return -1;
    waitMs_[i] = h.waitMs;
    out = std::move(h.bytes);
    if (from != nullptr) *from = h.from;
    return static_cast<int>(out.size());
  };
  if (!held_[i].empty()) return take();
  if (drained_[i]) return 0;

  constexpr unsigned kBatch = 8;
  if (buf_.size() < kBatch * (max + 1)) buf_.resize(kBatch * (max + 1));
  if (s == Sock::ControllerTcp) {
    const ssize_t n = ::recv(fd, buf_.data(), max, 0);
    if (n == 0) return -1;  // the peer closed the connection
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      drained_[i] = true;
      return 0;
    }
    // Less than asked for: the stream had no more just now.
    if (static_cast<size_t>(n) < max) drained_[i] = true;
    out.assign(buf_.data(), static_cast<size_t>(n));
    return static_cast<int>(n);
  }

  sockaddr_in sa[kBatch] = {};
  iovec iov[kBatch];
  alignas(cmsghdr) char control[kBatch][CMSG_SPACE(sizeof(timespec))];
  mmsghdr msgs[kBatch] = {};
  for (unsigned k = 0; k < kBatch; ++k) {
    iov[k] = iovec{buf_.data() + k * (max + 1), max + 1};
    msghdr& m = msgs[k].msg_hdr;
    m.msg_name = &sa[k];
    m.msg_namelen = sizeof sa[k];
    m.msg_iov = &iov[k];
    m.msg_iovlen = 1;
    m.msg_control = control[k];
    m.msg_controllen = sizeof control[k];
  }
  const int got = ::recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
  if (got < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    drained_[i] = true;
    return 0;
  }
  if (static_cast<unsigned>(got) < kBatch) drained_[i] = true;
  timespec now{};
  bool haveNow = false;
  for (int k = 0; k < got; ++k) {
    Held h;
    msghdr& m = msgs[k].msg_hdr;
    const size_t len = msgs[k].msg_len;
    h.tooLong = len > max;
    if (!h.tooLong) h.bytes.assign(buf_.data() + static_cast<size_t>(k) * (max + 1), len);
    h.from = NetAddr{ntohl(sa[k].sin_addr.s_addr), ntohs(sa[k].sin_port)};
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      if (!haveNow) clock_gettime(CLOCK_REALTIME, &now);
      haveNow = true;
      // The stamp is wall-clock time; a clock step shows as a wrong age
      // for one sample, never as a negative one.
      h.waitMs = std::max(0.0, static_cast<double>(now.tv_sec - stamp.tv_sec) * 1e3 +
                                   static_cast<double>(now.tv_nsec - stamp.tv_nsec) / 1e6);
    }
    held_[i].push_back(std::move(h));
  }
  if (held_[i].empty()) return 0;
  return take();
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
  // A new receive pass: what was empty may have filled since.
  for (bool& d : drained_) d = false;
  unsigned ready = 0;
  // Datagrams already taken from the kernel wait here, not in the socket.
  for (int i = 0; i < kSockCount; ++i) {
    if (!held_[i].empty()) ready |= 1u << i;
  }
  if (n == 0) return ready;
  // Should the look itself fail, reading every socket is still correct.
  if (::poll(fds, n, 0) < 0) return ~0u;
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

uint32_t PosixTransport::LocalAddressTo(NetAddr peer) {
  // A connected datagram socket sends nothing: connecting only asks the
  // routing table which of this computer's addresses faces the peer.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(peer.ip);
  to.sin_port = htons(peer.port);
  uint32_t ip = 0;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    ip = ntohl(local.sin_addr.s_addr);
  }
  ::close(fd);
  return ip;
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
