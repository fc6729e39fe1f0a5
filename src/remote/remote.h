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
  // and counted when there is no room). RemoteWork then interprets queued
  // requests, one sender's at a time in turn and each sender's in the order
  // they came, at most `budget` of them and no new one after the clock
  // reached `untilMs` (at least one, so a slow request cannot stall the
  // queue); the rest waits for the next cycle. A sender that had nothing
  // waiting goes before those that have been served already, so a newcomer
  // is answered in the next RemoteWork however many senders keep the queue
  // busy. Returns the number interpreted.
  void RemoteQueue(const std::string& data, NetAddr sender);
  // Carries out the stop that came with the datagrams queued since.
  void RemoteStop();
  int RemoteWork(int budget, double untilMs);
  // A queued datagram still has requests that no running RemoteWork holds.
  bool RemoteWaiting() const;
  // Says in the status log how many datagrams were dropped since it last
  // said so, at most once a second, and how many refused writes went
  // unsaid; called every cycle.
  void ReportDropped();

  // A sender's share of the queue in datagrams, and the whole queue in
  // datagrams and in bytes of request text. When the whole is taken, the
  // sender holding the most gives up its newest datagram: to any sender
  // that has nothing queued, and to one that holds at least two fewer.
  static constexpr int kQueuedPerSender = 8;
  static constexpr int kQueuedInAll = 256;
  static constexpr size_t kQueuedBytes = 64 * 1024;
  // Refused writes said in the status log within one second, each refusal
  // once; repeats and the rest are counted and the count said once the
  // second is over.
  static constexpr int kRefusalLinesPerSecond = 8;
  // Datagrams dropped because the queue was full, since start.
  uint64_t droppedTotal = 0;
  // Writes refused because the control took no input, since start.
  uint64_t refusedTotal = 0;

 private:
  struct Job {
    std::string text;  // whole requests only, each ended by ";"
    size_t pos = 0;
    bool busy = false;  // a request of it is running
  };
  struct Peer {
    NetAddr addr;
    std::list<Job> jobs;
    size_t bytes = 0;     // text of its jobs
    bool served = false;  // had a turn since it last had nothing queued
  };
  // One request: the text between two ";".
  void Request(const std::string& piece);
  bool IsStop(const Control* c) const;
  // Clicks the stop now, or right after the one already running.
  void Stop(Control& c);
  // Makes room for `bytes` more from `peer` (null: a sender with nothing
  // queued); false when there is none for it.
  bool Room(size_t bytes, const Peer* peer);
  void Drop(std::list<Peer>::iterator peer, std::list<Job>::iterator job);
  // A write that `c` does not take now: said in the status log, why.
  void Refused(const std::string& asked, const Control& c, const std::string& why);
  Station& st_;
  // Lists: a nested cycle may erase other senders' jobs while an outer one
  // holds a job of its own. The front sender is served next: first those
  // that have not been served since they had nothing queued, in the order
  // they came, then the rest in turn.
  std::list<Peer> peers_;
  int queued_ = 0;
  size_t queuedBytes_ = 0;
  std::vector<Control*> pendingStops_;
  bool stopRunning_ = false;
  int droppedUnreported_ = 0;
  double lastDropReportMs_ = -1e18;
  std::vector<std::string> refusalsSaid_;  // this second's
  int refusalsUnsaid_ = 0;
  double refusalSecondMs_ = -1e18;
};

}  // namespace rv
