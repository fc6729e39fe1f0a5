// Remote control: read and operate the main window's controls over UDP.
#pragma once

#include <list>
#include <string>

#include "link/transport.h"

namespace rv {

class Station;

class Remote {
 public:
  explicit Remote(Station& st) : st_(st) {}
  // Interprets every request of the datagram at once.
  void RemoteDatagram(const std::string& data);
  void RemoteInterpret(const std::string& text);
  void RemoteReply(const std::string& text);

  // The receive poll's bounded form: a datagram is queued with its sender
  // and its requests are interpreted by RemoteWork in the order they came,
  // at most `budget` of them and no new one after the clock reached
  // `untilMs` (at least one, so a slow request cannot stall the queue); the
  // rest waits for the next cycle. Returns the number interpreted.
  void RemoteQueue(const std::string& data, NetAddr sender);
  int RemoteWork(int budget, double untilMs);
  // A queued datagram still has requests that no running RemoteWork holds.
  bool RemoteWaiting() const;

 private:
  struct Job {
    std::string text;
    size_t pos = 0;
    NetAddr sender;
    bool busy = false;  // a request of it is running (and may pump the cycle)
  };
  // One request: the text between two ";".
  void Request(const std::string& piece);
  Station& st_;
  std::list<Job> jobs_;  // a list: a nested cycle may erase others' jobs
};

}  // namespace rv
