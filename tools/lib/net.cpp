/*
 * Turns "HOST:PORT" text into an IPv4 socket address, counts the reads in a remote-control request
 * string, and owns one UDP socket. ParseHostPort's result is what ResolveIPv4 takes, and the
 * socket object cannot be copied, so exactly one object closes each descriptor.
 */
#include "net.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace rigvane::tools {

std::optional<HostPort> ParseHostPort(std::string_view text) {
  // Splitting at the last colon lets the host hold colons ("a:b:80" gives host "a:b"); a leading
  // colon would mean an empty host and is refused.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // from_chars must use up the whole port text, so "80x", "+80" and an empty port all fail, and a
  // value too big for unsigned fails through ec.
  if (portText.empty() || ec != std::errc{} || end != portText.data() + portText.size() ||
      port < 1 || port > 65535)
    return std::nullopt;
  return HostPort{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

sockaddr_in ResolveIPv4(const HostPort& hp) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(hp.host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) throw NetError("cannot resolve " + hp.host + ": " + gai_strerror(rc));
  sockaddr_in addr{};
  // Only the first address returned is used.
  std::memcpy(&addr, res->ai_addr, sizeof addr);
  freeaddrinfo(res);
  // No service was passed to getaddrinfo, so the port is written in afterwards, in network byte
  // order.
  addr.sin_port = htons(hp.port);
  return addr;
}

std::size_t CountReads(std::string_view requests) {
  std::size_t reads = 0;
  for (;;) {
    auto semi = requests.find(';');
    if (semi == std::string_view::npos) break;
    // Example: "a;b=1;c" counts one, since "b=1" sets a value and "c" has no closing ";".
    if (requests.substr(0, semi).find('=') == std::string_view::npos) ++reads;
    requests.remove_prefix(semi + 1);
  }
  return reads;
}

// SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw NetError(std::string("cannot create UDP socket: ") + std::strerror(errno));
}

UdpSocket::~UdpSocket() {
  ::close(fd_);
}

}  // namespace rigvane::tools
