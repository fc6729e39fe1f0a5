#pragma once
// POSIX UDP plumbing and the bits of the remote-control message format the
// client needs.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rigvane::tools {

class NetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};
// "HOST:PORT" with PORT a whole number from 1 to 65535.
std::optional<HostPort> ParseHostPort(std::string_view text);
// IPv4 only: the station's sockets are IPv4.
sockaddr_in ResolveIPv4(const HostPort& hp);

// Requests the station will answer: every piece followed by ";" that has no
// "=" is a read and gets one reply datagram; text after the last ";" is not
// a request.
std::size_t CountReads(std::string_view requests);

class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace rigvane::tools
