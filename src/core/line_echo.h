// Lines echoed to a descriptor (the headless station's standard output) by
// a thread of its own. Whoever reads that output (a terminal scrolled back,
// a pipe into a pager, a service manager's log, a file on a busy disk) may
// stop taking it for a while; then this thread waits, never the control
// cycle, whose heartbeat keeps the controller from stopping the seat.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace rv {

class LineEcho {
 public:
  // Text waiting beyond this is not kept: the lines that do not fit are
  // counted and the count is written where they would have been.
  static constexpr size_t kMaxQueued = 256 * 1024;
  // How long the destructor lets a stalled reader hold up the exit.
  static constexpr std::chrono::milliseconds kExitWait{1000};

  // Starts the writer on `fd`, which stays the caller's. Start it after any
  // thread that blocks signals for the process (BareLoop): it inherits that.
  explicit LineEcho(int fd);
  ~LineEcho();
  LineEcho(const LineEcho&) = delete;
  LineEcho& operator=(const LineEcho&) = delete;

  // Queues `line` and its end; never waits for the reader.
  void Push(std::string_view line);
  // Waits up to `limit` until everything queued so far is written (or the
  // output was found closed). True when it was.
  bool Flush(std::chrono::milliseconds limit);
  // Lines not kept since the start.
  uint64_t Dropped() const;

 private:
  void Run();
  // Writes all of `text` unless the output is closed or, once stopping,
  // the exit deadline passes. False when the rest is to be given up.
  bool WriteAll(const std::string& text);

  const int fd_;
  mutable std::mutex mu_;
  std::condition_variable wake_, drained_;
  std::string queue_;
  uint64_t unsaid_ = 0;             // dropped and not yet reported
  uint64_t dropped_ = 0;            // dropped in all
  uint64_t pushed_ = 0, done_ = 0;  // generations: a Flush waits for its own
  bool stop_ = false, closed_ = false;
  std::chrono::steady_clock::time_point stopBy_{};
  std::thread thread_;
};

}  // namespace rv
