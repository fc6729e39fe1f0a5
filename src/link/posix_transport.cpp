#include "link/posix_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  std::vector<char> buf(max + 1);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n;
  if (s == Sock::ControllerTcp) {
    n = ::recv(fd, buf.data(), max, 0);
    if (n == 0) return -1;  // the peer closed the connection
  } else {
    // One byte more than allowed tells an oversized datagram, which is an
    // error for the caller, as a too-small receive buffer would report.
    n = ::recvfrom(fd, buf.data(), max + 1, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n > static_cast<ssize_t>(max)) return -1;
  }
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  out.assign(buf.data(), static_cast<size_t>(n));
  if (from != nullptr) *from = NetAddr{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  return static_cast<int>(n);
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
