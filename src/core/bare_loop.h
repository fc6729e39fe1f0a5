// The headless station's event loop, without a toolkit. Between ticks the
// only things that may wake it are the scheduler's next deadline and
// SIGINT/SIGTERM: the station reads its own sockets inside the cycle, so a
// wake-up is one ppoll that sleeps to the deadline, and nothing is read or
// dispatched to learn why it woke (the Qt loop costs a poll of its own
// wake-up descriptors, a timer read and an event dispatch per tick).
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>

#include "core/clock.h"

namespace rv {

class BareLoop final {
 public:
  // Blocks SIGINT and SIGTERM on this thread (and on threads started after
  // it): they are taken only inside the loop's sleep, so one that arrives
  // during a tick cannot slip in between the check and the sleep. Construct
  // it before any other thread starts.
  BareLoop(SystemClock& clock, Scheduler& sched);
  ~BareLoop();
  BareLoop(const BareLoop&) = delete;
  BareLoop& operator=(const BareLoop&) = delete;

  // Runs on this thread, between ticks, when SIGINT or SIGTERM arrived.
  std::function<void()> onSignal;

  // Runs timers on their deadlines until Quit; returns Quit's code.
  int Run();
  void Quit(int code);
  // Sleeps ended so far (a sleeping loop wakes once per deadline).
  uint64_t WakeUps() const { return wakeUps_; }

 private:
  void SleepUntil(double ms);
  void TakeSignal();
  SystemClock& clock_;
  Scheduler& sched_;
  // The mask before, restored at the end, and the one a sleep lets the
  // signals in with (worked out once, not on every tick).
  sigset_t before_{}, sleeping_{};
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
  bool quit_ = false;
  int code_ = 0;
  uint64_t wakeUps_ = 0;
};

}  // namespace rv
