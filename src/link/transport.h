// The sockets of the station behind one interface: the POSIX
// implementation runs in the station, an in-memory one in unit tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rv {

// Telemetry0..3 listen for games' native telemetry, one per source.
enum class Sock {
  Game = 0,
  ControllerUdp,
  ControllerTcp,
  Remote,
  Control,
  Telemetry0,
  Telemetry1,
  Telemetry2,
  Telemetry3
};
constexpr int kSockCount = 9;
constexpr int kTelemetrySources = 4;
constexpr Sock TelemetrySock(int i) {
  return static_cast<Sock>(static_cast<int>(Sock::Telemetry0) + i);
}

// IPv4 address and port in host byte order.
struct NetAddr {
  uint32_t ip = 0;
  uint16_t port = 0;
  friend bool operator==(const NetAddr&, const NetAddr&) = default;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual bool StartUp() = 0;
  virtual void Release() = 0;
  // Creates the socket (UDP, or stream for ControllerTcp), non-blocking.
  virtual bool Create(Sock s) = 0;
  // Binds to every local address and `port`.
  virtual bool Bind(Sock s, uint16_t port) = 0;
  virtual bool SetRecvBuffer(Sock s, int bytes) = 0;
  // Starts a non-blocking connect; the result is not examined.
  virtual bool Connect(Sock s, NetAddr to) = 0;
  virtual void Close(Sock s) = 0;
  virtual bool IsOpen(Sock s) const = 0;
  // Returns bytes sent, or -1 on a socket error.
  virtual int SendTo(Sock s, const std::string& bytes, NetAddr to) = 0;
  virtual int Send(Sock s, const std::string& bytes) = 0;
  // Returns bytes received (> 0), 0 when nothing waits, -1 on an error
  // (including a datagram larger than `max`, which is dropped). A socket
  // found empty may read as empty until the next Readable(), which starts
  // each receive pass.
  virtual int Recv(Sock s, std::string& out, size_t max, NetAddr* from) = 0;
  // How long the datagram last received on `s` had waited in the socket
  // before Recv took it, in ms (0 where the transport cannot tell).
  virtual double LastRecvWaitMs(Sock) const { return 0; }
  // The sockets that have something to read (or an error to report) now,
  // one bit per Sock; every bit where the transport cannot tell cheaply.
  // One look for all of them saves the receive poll an empty read on each.
  virtual unsigned Readable() { return ~0u; }
  virtual std::string HostName() = 0;
  // This computer's IPv4 address on the way to `peer` (0 where unknown).
  virtual uint32_t LocalAddressTo(NetAddr /*peer*/) { return 0; }
  virtual bool LookupHost(const std::string& name, uint32_t* ip) = 0;
};

// In-memory transport for unit tests: captures what is sent, delivers what
// the test queues.
class FakeTransport final : public Transport {
 public:
  struct Sent {
    Sock sock;
    std::string bytes;
    NetAddr to;
  };
  struct Incoming {
    std::string bytes;
    NetAddr from;
    double queuedMs = 0;
  };

  bool StartUp() override { return true; }
  void Release() override {}
  bool Create(Sock s) override;
  bool Bind(Sock s, uint16_t port) override;
  bool SetRecvBuffer(Sock, int) override { return true; }
  bool Connect(Sock s, NetAddr to) override;
  void Close(Sock s) override;
  bool IsOpen(Sock s) const override { return open_[static_cast<int>(s)]; }
  int SendTo(Sock s, const std::string& bytes, NetAddr to) override;
  int Send(Sock s, const std::string& bytes) override;
  int Recv(Sock s, std::string& out, size_t max, NetAddr* from) override;
  std::string HostName() override { return "rigvane-test"; }
  bool LookupHost(const std::string& name, uint32_t* ip) override;
  double LastRecvWaitMs(Sock s) const override { return lastWaitMs_[static_cast<int>(s)]; }

  // Test side.
  void Queue(Sock s, std::string bytes, NetAddr from = {0x7F000001u, 3137});
  // When set, a datagram remembers when it was queued and its receive
  // reports the time since as its wait, as the kernel's receive stamp does;
  // otherwise it arrives with the receive.
  std::function<double()> now;
  std::vector<Sent> sent;
  // Command texts sent to the controller (UDP and TCP), CR stripped.
  std::vector<std::string> Commands() const;
  void ClearSent() { sent.clear(); }
  bool failCreate[kSockCount] = {};
  bool failBind[kSockCount] = {};
  bool failSend[kSockCount] = {};
  uint16_t boundPort[kSockCount] = {};
  NetAddr connectedTo{};
  int connects = 0;
  std::map<std::string, uint32_t> hosts;

 private:
  bool open_[kSockCount] = {};
  std::deque<Incoming> in_[kSockCount];
  double lastWaitMs_[kSockCount] = {};
};

}  // namespace rv
