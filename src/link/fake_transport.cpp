/*
 * Keeps each socket as an open flag and an incoming queue. Sends are recorded in sent, receives
 * pop what Queue added, and per-socket switches make create, bind or send fail. Commands reads
 * back what went to the controller, one command per entry.
 */
#include "link/transport.h"

namespace rv {

bool FakeTransport::Create(Sock s) {
  const int i = static_cast<int>(s);
  // Fails without marking the socket open.
  if (failCreate[i]) return false;
  open_[i] = true;
  return true;
}

bool FakeTransport::Bind(Sock s, uint16_t port) {
  const int i = static_cast<int>(s);
  if (failBind[i]) return false;
  boundPort[i] = port;
  return true;
}

// Always succeeds; Send later records this address as the destination.
bool FakeTransport::Connect(Sock, NetAddr to) {
  connectedTo = to;
  ++connects;
  return true;
}

void FakeTransport::Close(Sock s) {
  open_[static_cast<int>(s)] = false;
}

int FakeTransport::SendTo(Sock s, const std::string& bytes, NetAddr to) {
  const int i = static_cast<int>(s);
  // A closed socket or a set failSend returns -1 and records nothing.
  if (!open_[i] || failSend[i]) return -1;
  sent.push_back({s, bytes, to});
  return static_cast<int>(bytes.size());
}

int FakeTransport::Send(Sock s, const std::string& bytes) {
  const int i = static_cast<int>(s);
  if (!open_[i] || failSend[i]) return -1;
  sent.push_back({s, bytes, connectedTo});
  return static_cast<int>(bytes.size());
}

int FakeTransport::Recv(Sock s, std::string& out, size_t max, NetAddr* from) {
  auto& q = in_[static_cast<int>(s)];
  // Nothing queued reads as 0 bytes, not as an error.
  if (!open_[static_cast<int>(s)] || q.empty()) return 0;
  Incoming m = std::move(q.front());
  q.pop_front();
  // The message is already popped, so an oversized one is lost.
  if (m.bytes.size() > max) return -1;
  // Queued at 100 ms and read at 130 ms gives 30.
  lastWaitMs_[static_cast<int>(s)] = now ? now() - m.queuedMs : 0;
  out = m.bytes;
  if (from != nullptr) *from = m.from;
  return static_cast<int>(out.size());
}

bool FakeTransport::LookupHost(const std::string& name, uint32_t* ip) {
  auto it = hosts.find(name);
  if (it == hosts.end()) return false;
  *ip = it->second;
  return true;
}

void FakeTransport::Queue(Sock s, std::string bytes, NetAddr from) {
  in_[static_cast<int>(s)].push_back({std::move(bytes), from, now ? now() : 0});
}

std::vector<std::string> FakeTransport::Commands() const {
  std::vector<std::string> out;
  for (auto& m : sent) {
    if (m.sock != Sock::ControllerUdp && m.sock != Sock::ControllerTcp) continue;
    // The TCP channel is a byte stream: one write of several commands is
    // the same to the controller as one write each.
    if (m.sock == Sock::ControllerTcp) {
      size_t at = 0;
      // "PA1\rBG\r" yields "PA1" and "BG"; a trailing carriage return adds no empty entry, but two
      // in a row do.
      while (at < m.bytes.size()) {
        size_t end = m.bytes.find('\r', at);
        if (end == std::string::npos) end = m.bytes.size();
        out.push_back(m.bytes.substr(at, end - at));
        at = end + 1;
      }
      continue;
    }
    std::string t = m.bytes;
    // Each datagram is one command, with at most one trailing carriage return removed.
    if (!t.empty() && t.back() == '\r') t.pop_back();
    out.push_back(t);
  }
  return out;
}

}  // namespace rv
