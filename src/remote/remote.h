// Remote control: read and operate the main window's controls over UDP.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "link/transport.h"

namespace rv {

class Station;
class Control;

class Remote {
 public:
  explicit Remote(Station& st) : st_(st) {}
  // Interprets every request of the datagram at once.
  void RemoteDatagram(const std::string& data);
  void RemoteInterpret(const std::string& text);
  void RemoteReply(const std::string& text);

  // The receive poll's bounded form. The poll empties the socket every
  // cycle through RemoteQueue: a stop in a datagram is kept for RemoteStop,
  // the datagram's other requests wait in its sender's queue (or are dropped
  // and counted when that queue or the whole is full). RemoteWork then
  // interprets queued requests, one sender's at a time in turn and each
  // sender's in the order they came, at most `budget` of them and no new
  // one after the clock reached `untilMs` (at least one, so a slow request
  // cannot stall the queue); the rest waits for the next cycle. Returns the
  // number interpreted.
  void RemoteQueue(const std::string& data, NetAddr sender);
  // Carries out the stop that came with the datagrams queued since.
  void RemoteStop();
  int RemoteWork(int budget, double untilMs);
  // A queued datagram still has requests that no running RemoteWork holds.
  bool RemoteWaiting() const;
  // Says in the status log how many datagrams were dropped since it last
  // said so, at most once a second; called every cycle.
  void ReportDropped();

  // A sender's share of the queue and the whole queue, in datagrams.
  static constexpr int kQueuedPerSender = 8;
  static constexpr int kQueuedInAll = 64;
  // Datagrams dropped because the queue was full, since start.
  uint64_t droppedTotal = 0;

 private:
  struct Job {
    std::string text;  // whole requests only, each ended by ";"
    size_t pos = 0;
    bool busy = false;  // a request of it is running (and may pump the cycle)
  };
  struct Peer {
    NetAddr addr;
    std::list<Job> jobs;
  };
  // One request: the text between two ";".
  void Request(const std::string& piece);
  bool IsStop(const Control* c) const;
  // Clicks the stop now, or right after the one already running.
  void Stop(Control& c);
  // Makes room for one more datagram from a sender that has `has` queued
  // (`peer`, when it has a queue); false when there is none.
  bool Room(size_t has, const Peer* peer);
  Station& st_;
  // Lists: a nested cycle may erase other senders' jobs while an outer one
  // holds a job of its own. The front sender is served next.
  std::list<Peer> peers_;
  int queued_ = 0;
  std::vector<Control*> pendingStops_;
  bool stopRunning_ = false;
  int droppedUnreported_ = 0;
  double lastDropReportMs_ = -1e18;
};

}  // namespace rv
