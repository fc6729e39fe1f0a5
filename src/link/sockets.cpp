// The station's five sockets. Every open reports its own trouble and never
// stops the apply sequence: one bad field must not leave the other links
// closed.
#include "link/sockets.h"

#include <arpa/inet.h>

#include <exception>

#include "station/station.h"

namespace rv {

namespace {

constexpr size_t kMaxRead = 1024;
constexpr int kMaxRefusedPerReceive = 64;
// The kernel doubles it: a few hundred datagrams, fewer than the receive
// poll reads in a cycle, and many cycles' worth of any ordinary client.
constexpr int kRemoteRecvBuffer = 256 * 1024;

// A port field: a whole number from 1 to 65535.
bool PortFromText(const std::string& text, uint16_t* port) {
  long long v = 0;
  if (!ParseInt(text, &v) || v < 1 || v > 65535) return false;
  *port = static_cast<uint16_t>(v);
  return true;
}

std::string PortError(const std::string& field) {
  return field + " must be a whole number from 1 to 65535.";
}

// One host, as opposed to "anyone": nothing in 0.0.0.0/8 ("this network",
// which no host has), not a broadcast, not a multicast or reserved class-E
// address. A subnet-directed broadcast cannot be told from a host without
// the netmask and counts as a host.
bool IsUnicast(uint32_t ip) {
  return (ip >> 24) != 0 && ip < 0xE0000000u;
}

bool IsLoopback(uint32_t ip) {
  return (ip >> 24) == 127;
}

// The controller is one host: a dotted address of four numbers that names
// neither everyone nor no one. Anything else would send the heartbeat and
// the record routing to every controller on the network.
bool ControllerAddressFromText(const std::string& text, uint32_t* ip) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  *ip = ntohl(a.s_addr);
  return IsUnicast(*ip);
}

std::string AddressError(const std::string& text) {
  return "Motion Platform address must be the controller's own IPv4 address (such as "
         "192.168.0.100), not \"" +
         text.substr(0, 40) + "\"; nothing is sent to the controller until it is.";
}

}  // namespace

bool Sockets::StartUp() {
  try {
    return st_.net.StartUp();
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in StartUp");
    return false;
  }
}

void Sockets::CleanUp() {
  try {
    for (int i = 0; i < kSockCount; ++i) st_.net.Close(static_cast<Sock>(i));
    st_.net.Release();
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in CleanUp");
  }
}

bool Sockets::OpenGameSocket(const std::string& port) {
  try {
    uint16_t p = 0;
    if (!PortFromText(port, &p)) {
      st_.ReportError(PortError("Game port"));
      return false;
    }
    if (!st_.net.Create(Sock::Game)) {
      st_.ReportError("Creation of Game Listen Socket failed...  bad port maybe?");
      return false;
    }
    // Only the newest game sample matters; a deep queue would only add lag.
    st_.net.SetRecvBuffer(Sock::Game, 0);
    if (!st_.net.Bind(Sock::Game, p)) st_.ReportError("Failed to bind Game Socket, port in use?");
    return true;
  } catch (const std::exception& e) {
    st_.ReportError(e.what());
    return false;
  }
}

bool Sockets::OpenControllerUdp(const std::string& address, const std::string& remotePort,
                                const std::string& localPort) {
  bool ok = false;
  try {
    uint16_t remote = 0, local = 0;
    uint32_t ip = 0;
    // No address: nothing goes out and nothing is heard.
    controllerAddr = NetAddr{};
    if (!ControllerAddressFromText(address, &ip)) {
      st_.ReportError(AddressError(address));
    } else if (!PortFromText(remotePort, &remote)) {
      st_.ReportError(PortError("Controller port"));
    } else if (!PortFromText(localPort, &local)) {
      st_.ReportError(PortError("Controller local port"));
    } else if (!st_.net.Create(Sock::ControllerUdp)) {
      st_.ReportError("Creation of Galil UDP Socket failed...  bad port maybe?");
    } else {
      if (!st_.net.Bind(Sock::ControllerUdp, local)) {
        st_.ReportError("Failed to bind Galil Socket, port in use?");
      }
      controllerAddr = NetAddr{ip, remote};
      ok = true;
    }
  } catch (const std::exception& e) {
    st_.ReportError(e.what());
  }
  st_.UpdateStatus("Galil connection init.");
  return ok;
}

bool Sockets::OpenControllerTcp(const std::string& address, const std::string& port) {
  try {
    st_.UpdateStatus("Trying TCP connection.");
    uint16_t p = 0;
    // An unreadable controller address or port was already reported by the
    // UDP open.
    uint32_t ip = 0;
    tcpAddr = NetAddr{};
    if (!ControllerAddressFromText(address, &ip)) return false;
    if (!PortFromText(port, &p)) return false;
    if (p == 65535) {
      st_.ReportError(
          "Controller port must be below 65535: the TCP connection uses the next port.");
      return false;
    }
    if (!st_.net.Create(Sock::ControllerTcp)) {
      st_.ReportError("Creation of Galil TCP Socket failed...  bad port maybe?");
      st_.UpdateStatus("TCP connection failed; check port.");
      return false;
    }
    tcpAddr = NetAddr{ip, static_cast<uint16_t>(p + 1)};
    st_.net.Connect(Sock::ControllerTcp, tcpAddr);
    return true;
  } catch (const std::exception& e) {
    st_.ReportError(e.what());
    return false;
  }
}

bool Sockets::OpenRemoteSocket(const std::string& port) {
  try {
    uint16_t p = 0;
    if (!PortFromText(port, &p)) {
      st_.ReportError(PortError("Remote control listen port"));
      return false;
    }
    if (!st_.net.Create(Sock::Remote)) {
      st_.net.Release();
      st_.ReportError("Creation of Remote Control Socket failed...  bad port maybe?");
      return false;
    }
    // The receive poll empties the socket every cycle, so the buffer only
    // has to outlast one cycle (or a slow one) of a flood: what the kernel
    // drops for want of room could be a stop.
    st_.net.SetRecvBuffer(Sock::Remote, kRemoteRecvBuffer);
    // Without the port the remote client hears nothing at all; say why.
    if (!st_.net.Bind(Sock::Remote, p)) {
      st_.ReportError("Failed to bind Remote Control Socket, port in use?");
    }
    return true;
  } catch (const std::exception& e) {
    st_.ReportError(e.what());
    return false;
  }
}

bool Sockets::StartControl(const std::string&) {
  try {
    if (!st_.net.Create(Sock::Control)) {
      st_.net.Release();
      st_.ReportError("Creation of Control Socket failed...  bad port maybe?");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in StartControl");
    return false;
  }
}

namespace {
bool DataLogOn(Station& st) {
  return st.forms.frmDebug["chkDataLog"].Value() == 1;
}
}  // namespace

bool Sockets::HeldBack(const std::string& text) {
  if (!st_.port.Holds(PortHolder::Write) || ownerSending_) return false;
  if (heldBack++ == 0) firstHeldBack = text.substr(0, text.find('\r'));
  return true;
}

void Sockets::OwnerSend(const std::string& text, bool fast) {
  ownerSending_ = true;
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{ownerSending_};
  if (fast) {
    SendGFast(text, false);
  } else {
    SendG(text, false);
  }
}

void Sockets::SendGFast(const std::string& text, bool noLog) {
  if (HeldBack(text)) return;
  try {
    if (!IsUnicast(controllerAddr.ip)) return;
    // Every command passes the claim: a controller another station drives
    // gets nothing from this one that moves, powers or brakes.
    if (!st_.claim.MaySend(text)) return;
    if (!ownerSending_ && !st_.interlocks.PortAllows(text)) return;
    st_.net.SendTo(Sock::ControllerUdp, text, controllerAddr);
    if (!noLog && DataLogOn(st_)) st_.log.LogCommand(text);
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in SendGFast");
  }
}

void Sockets::SendG(const std::string& text, bool noLog) {
  if (HeldBack(text)) return;
  try {
    if (!st_.claim.MaySend(text)) return;
    if (!ownerSending_ && !st_.interlocks.PortAllows(text)) return;
    if (st_.net.Send(Sock::ControllerTcp, text) < 0 && !TcpRestorePending) {
      // One restore per outage: later failures must not push it back.
      TcpRestorePending = true;
      TcpRestoreCountdown = 3000;
    }
    if (!noLog && DataLogOn(st_)) st_.log.LogCommand(text);
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in SendG");
  }
}

void Sockets::RestoreTCPSocket() {
  try {
    st_.net.Close(Sock::ControllerTcp);
    if (!IsUnicast(tcpAddr.ip)) return;
    if (!st_.net.Create(Sock::ControllerTcp)) return;
    st_.net.Connect(Sock::ControllerTcp, tcpAddr);
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in RestoreTCPSocket");
  }
}

void Sockets::SendRemote(const std::string& text) {
  try {
    st_.net.SendTo(Sock::Remote, text, remoteSender);
  } catch (const std::exception&) {
    // A lost reply is the client's time-out; the station goes on.
  }
}

int Sockets::Receive(Sock s, std::string& out, NetAddr* from, int* readsLeft) {
  // Datagrams from senders that are not heard are read and dropped, but
  // only so many per call: a flood of them must not hold the cycle here.
  // The rest waits in the socket for the next cycle.
  int own = kMaxRefusedPerReceive;
  int& left = readsLeft != nullptr ? *readsLeft : own;
  while (left > 0) {
    NetAddr src{};
    --left;
    const int n = st_.net.Recv(s, out, kMaxRead, &src);
    if (n <= 0) return n;
    if (s == Sock::ControllerUdp) {
      // A forged record could press the seat button with a person in the
      // seat: only the controller itself is heard, once it has an address.
      // Its port counts too, or any program on the controller's computer
      // (this one, with a simulator) could speak for it.
      if (!IsUnicast(controllerAddr.ip) || src != controllerAddr) {
        ++controllerIgnored;
        ++ignoredUnreported_;
        lastIgnored_ = src;
        ReportIgnored();
        continue;
      }
    } else if (s == Sock::Remote) {
      // The remote protocol operates the machine; without a configured
      // peer only this computer may use it.
      const uint32_t peer = AddressFromText(st_.config.cfg.ControlAddress);
      const bool allowed = IsUnicast(peer) ? src.ip == peer : IsLoopback(src.ip);
      if (!allowed) continue;
      remoteSender = src;
    }
    if (from != nullptr) *from = src;
    return n;
  }
  return -1;  // ends the socket's loop for this cycle, as an error does
}

void Sockets::ReportIgnored() {
  if (ignoredUnreported_ == 0) return;
  const double now = st_.clock.NowMs();
  if (now - lastIgnoredReportMs_ < 1000.0) return;
  lastIgnoredReportMs_ = now;
  const std::string who =
      TextFromAddress(lastIgnored_.ip) + ":" + std::to_string(lastIgnored_.port);
  st_.UpdateStatus(ignoredUnreported_ == 1
                       ? "Controller link: datagram from " + who + " ignored (not the controller)."
                       : "Controller link: " + std::to_string(ignoredUnreported_) +
                             " datagrams ignored, the last from " + who + " (not the controller).");
  ignoredUnreported_ = 0;
}

uint32_t Sockets::AddressFromText(const std::string& text) {
  const in_addr_t a = ::inet_addr(text.c_str());
  return ntohl(a);
}

std::string Sockets::TextFromAddress(uint32_t address) {
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
         "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string Sockets::ResolveHost(const std::string& name) {
  if (::inet_addr(name.c_str()) != INADDR_NONE || name == "255.255.255.255") return name;
  uint32_t ip = 0;
  if (!st_.net.LookupHost(name, &ip)) return "";
  return TextFromAddress(ip);
}

}  // namespace rv
