// POSIX non-blocking sockets behind the station's transport interface.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "link/transport.h"

namespace rv {

class PosixTransport final : public Transport {
 public:
  PosixTransport();
  ~PosixTransport() override;
  bool StartUp() override { return true; }
  void Release() override {}
  bool Create(Sock s) override;
  bool Bind(Sock s, uint16_t port) override;
  bool SetRecvBuffer(Sock s, int bytes) override;
  bool Connect(Sock s, NetAddr to) override;
  void Close(Sock s) override;
  bool IsOpen(Sock s) const override { return fd_[static_cast<int>(s)] >= 0; }
  int SendTo(Sock s, const std::string& bytes, NetAddr to) override;
  int Send(Sock s, const std::string& bytes) override;
  int Recv(Sock s, std::string& out, size_t max, NetAddr* from) override;
  std::string HostName() override;
  uint32_t LocalAddressTo(NetAddr peer) override;
  bool LookupHost(const std::string& name, uint32_t* ip) override;
  double LastRecvWaitMs(Sock s) const override { return waitMs_[static_cast<int>(s)]; }
  unsigned Readable() override;

 private:
  // A datagram taken from the kernel in a batch, waiting for its Recv.
  struct Held {
    std::string bytes;
    NetAddr from;
    double waitMs = 0;
    bool tooLong = false;
  };
  int fd_[kSockCount];
  double waitMs_[kSockCount] = {};
  // Datagrams are read from the kernel several at a time, and a short
  // read says the socket is empty: the final empty read of each socket in
  // every cycle is then not made. "Empty" holds until the next Readable().
  std::deque<Held> held_[kSockCount];
  bool drained_[kSockCount] = {};
  // Polled every cycle: one buffer, not one allocation per receive.
  std::vector<char> buf_;
};

}  // namespace rv
