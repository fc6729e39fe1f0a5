// Drives the station's scheduler from the Qt event loop with absolute
// deadlines: a single-shot precise timer is armed for the next deadline,
// so the 9 ms cycle keeps its period instead of drifting by each tick's lateness.
#pragma once

#include <QObject>
#include <QTimer>

#include "core/clock.h"

namespace rv::ui {

class SchedulerDriver : public QObject {
  Q_OBJECT
 public:
  SchedulerDriver(Clock& clock, Scheduler& sched, QObject* parent = nullptr);
  // Re-arms the timer for the next deadline (call after enabling timers).
  void Arm();

 private:
  void Fire();
  Clock& clock_;
  Scheduler& sched_;
  QTimer timer_;
};

// WaitMs spins on this: Qt's pending events, then the due timers.
class QtPump final : public EventPump {
 public:
  QtPump(Clock& clock, Scheduler& sched) : clock_(clock), sched_(sched) {}
  void ProcessEvents() override;

 private:
  Clock& clock_;
  Scheduler& sched_;
};

// SIGINT and SIGTERM reach the event loop through a pipe; `handler` runs
// on the user-interface thread.
void InstallSignalHandlers(QObject* parent, std::function<void()> handler);

}  // namespace rv::ui
