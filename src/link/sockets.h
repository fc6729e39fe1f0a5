// The station's five sockets and the two ways to send a controller command.
#pragma once

#include <cstdint>
#include <string>

#include "link/transport.h"

namespace rv {

class Station;

class Sockets {
 public:
  explicit Sockets(Station& st) : st_(st) {}

  bool StartUp();
  void CleanUp();
  bool OpenGameSocket(const std::string& port);
  bool OpenControllerUdp(const std::string& address, const std::string& remotePort,
                         const std::string& localPort);
  bool OpenControllerTcp(const std::string& address, const std::string& port);
  bool OpenRemoteSocket(const std::string& port);
  bool StartControl(const std::string& port);
  void SendG(const std::string& text, bool noLog);
  void SendGFast(const std::string& text, bool noLog);
  // While the servo-code write or erase holds the controller port (its
  // claim, PortClaim), a command from anyone else would land between the
  // program lines: it is held back (counted) instead. The writer sends
  // through OwnerSend; a stop or the exit ends the job, and with it the
  // claim, before it sends.
  void OwnerSend(const std::string& text, bool fast);
  // Every other command passes the gate too (Interlocks::PortAllows):
  // whoever sends it, nothing powers or moves an axis unless an activity
  // holds the port and the verdict lets that activity drive. The write's
  // program lines are text for the controller's memory, not commands, and
  // pass as they are.
  // Commands held back since the last claim, and the first of them.
  uint64_t heldBack = 0;
  std::string firstHeldBack;
  void RestoreTCPSocket();
  // Reply of the remote-control protocol to the last remote sender.
  void SendRemote(const std::string& text);

  // Receives for the poll: > 0 bytes, 0 nothing, < 0 error (or too many
  // datagrams from senders that are not heard in one call). Each read from
  // the socket, heard or not, takes one of `readsLeft` when given; the call
  // then reads no more than that instead of its own fixed limit.
  int Receive(Sock s, std::string& out, NetAddr* from, int* readsLeft = nullptr);
  // Says in the status log who sent controller datagrams that were not
  // heard, at most once a second; called every cycle.
  void ReportIgnored();

  static uint32_t AddressFromText(const std::string& text);  // 0xFFFFFFFF when invalid
  static std::string TextFromAddress(uint32_t address);
  std::string ResolveHost(const std::string& name);

  NetAddr controllerAddr{};  // UDP peer; TCP connects to port + 1
  NetAddr tcpAddr{};
  NetAddr remoteSender{};  // where remote replies go
  bool TcpRestorePending = false;
  int64_t TcpRestoreCountdown = 0;
  // Datagrams on the controller's UDP socket from anyone but the
  // controller (its address and port), since start.
  uint64_t controllerIgnored = 0;

 private:
  bool HeldBack(const std::string& text);
  Station& st_;
  bool ownerSending_ = false;
  int ignoredUnreported_ = 0;
  NetAddr lastIgnored_{};
  double lastIgnoredReportMs_ = -1e18;
};

}  // namespace rv
