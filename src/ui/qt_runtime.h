// Drives the station's scheduler from the Qt event loop on absolute
// deadlines. A timerfd on CLOCK_MONOTONIC, armed with TFD_TIMER_ABSTIME for
// the next deadline and watched by a socket notifier, wakes the loop in the
// kernel exactly then: the 9 ms cycle keeps its grid without a millisecond
// Qt timer and a spin for the last fraction, and the loop sleeps between
// ticks and events whether it runs windowed or headless.
#pragma once

#include <QObject>
#include <functional>

#include "core/clock.h"

class QSocketNotifier;

namespace rv::ui {

class SchedulerDriver : public QObject {
  Q_OBJECT
 public:
  SchedulerDriver(SystemClock& clock, Scheduler& sched, QObject* parent = nullptr);
  ~SchedulerDriver() override;
  SchedulerDriver(const SchedulerDriver&) = delete;
  SchedulerDriver& operator=(const SchedulerDriver&) = delete;
  // Makes the loop wake by `ms` on the clock at the latest (a wait's end).
  void WakeBy(double ms);
  // Wake-ups of the timer so far (for tests: a sleeping loop wakes rarely).
  uint64_t WakeUps() const { return wakeUps_; }

 private:
  void Fire();
  void ArmAt(double ms);
  SystemClock& clock_;
  Scheduler& sched_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  double armedAt_;
  // The timer repeats at the step between its last two deadlines, so a
  // cycle on its grid needs no re-arming (one system call less per wake).
  int64_t armedNs_ = 0;
  int64_t periodNs_ = 0;
  uint64_t wakeUps_ = 0;
};

// SIGINT and SIGTERM reach the event loop through a pipe; `handler` runs
// on the user-interface thread.
void InstallSignalHandlers(QObject* parent, std::function<void()> handler);

}  // namespace rv::ui
