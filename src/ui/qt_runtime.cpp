#include "ui/qt_runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cmath>
#include <csignal>
#include <thread>

namespace rv::ui {

SchedulerDriver::SchedulerDriver(Clock& clock, Scheduler& sched, QObject* parent)
    : QObject(parent), clock_(clock), sched_(sched) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &SchedulerDriver::Fire);
  Arm();
}

void SchedulerDriver::Arm() {
  const double due = sched_.NextDue();
  double wait = 50;
  if (std::isfinite(due)) wait = due - clock_.NowMs();
  if (wait < 0) wait = 0;
  if (wait > 50) wait = 50;  // re-check now and then: timers may be enabled meanwhile
  timer_.start(static_cast<int>(std::floor(wait)));
}

void SchedulerDriver::Fire() {
  // The Qt timer has millisecond resolution: spin the last fraction so a
  // tick is never early.
  const double due = sched_.NextDue();
  if (std::isfinite(due)) {
    double now = clock_.NowMs();
    while (now < due && due - now < 1.0) {
      std::this_thread::yield();
      now = clock_.NowMs();
    }
  }
  sched_.RunDue();
  Arm();
}

void QtPump::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sched_.RunDue();
  // Waits spin on the pump; a short sleep keeps a 200 ms wait from
  // burning a core while keeping well under a millisecond of latency.
  const double due = sched_.NextDue();
  const double now = clock_.NowMs();
  if (!std::isfinite(due) || due - now > 0.3) clock_.Sleep(0.2);
}

namespace {
int g_sigPipe[2] = {-1, -1};
void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] auto r = ::write(g_sigPipe[1], &c, 1);
}
}  // namespace

void InstallSignalHandlers(QObject* parent, std::function<void()> handler) {
  if (::pipe2(g_sigPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* n = new QSocketNotifier(g_sigPipe[0], QSocketNotifier::Read, parent);
  QObject::connect(n, &QSocketNotifier::activated, parent, [handler] {
    char buf[16];
    while (::read(g_sigPipe[0], buf, sizeof buf) > 0) {
    }
    handler();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace rv::ui
