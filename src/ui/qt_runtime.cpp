#include "ui/qt_runtime.h"

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace rv::ui {

namespace {
constexpr double kNever = std::numeric_limits<double>::infinity();
}  // namespace

SchedulerDriver::SchedulerDriver(SystemClock& clock, Scheduler& sched, QObject* parent)
    : QObject(parent), clock_(clock), sched_(sched), armedAt_(kNever) {
  fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) {
    // Without it nothing would ever tick: the station must not seem to run.
    std::fprintf(stderr, "rigvane: cannot create the cycle timer: %s\n", std::strerror(errno));
    std::abort();
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SchedulerDriver::Fire);
  // A timer enabled while the loop sleeps towards a later deadline.
  sched_.onDeadlineChange = [this] {
    const double due = sched_.NextWake();
    if (due < armedAt_) ArmAt(due);
  };
  ArmAt(sched_.NextWake());
}

SchedulerDriver::~SchedulerDriver() {
  sched_.onDeadlineChange = nullptr;
  delete notifier_;
  ::close(fd_);
}

void SchedulerDriver::ArmAt(double ms) {
  itimerspec its{};
  if (std::isfinite(ms)) {
    const int64_t ns = std::max<int64_t>(clock_.MonotonicNs(ms), 1);
    const int64_t step = ns - armedNs_;
    periodNs_ = armedNs_ > 0 && step > 0 && step < 1000000000 ? step : 0;
    its.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    its.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    its.it_interval.tv_nsec = static_cast<long>(periodNs_);
    armedNs_ = ns;
  } else {  // all zero: disarmed
    armedNs_ = periodNs_ = 0;
  }
  ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &its, nullptr);
  armedAt_ = ms;
}

void SchedulerDriver::WakeBy(double ms) {
  const double at = std::min(ms, sched_.NextWake());
  if (at < armedAt_) ArmAt(at);
}

void SchedulerDriver::Fire() {
  // Read first: a wait inside a tick runs the loop again, and a still
  // readable timer would call us back at once.
  uint64_t expirations = 0;
  if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) expirations = 0;
  ++wakeUps_;
  sched_.RunDue();
  const double due = sched_.NextWake();
  if (expirations > 0 && periodNs_ > 0 && std::isfinite(due)) {
    // The kernel already holds the next step of the grid: keep it when it
    // is the deadline, or no more than a microsecond after it.
    const int64_t next = armedNs_ + static_cast<int64_t>(expirations) * periodNs_;
    const int64_t late = next - clock_.MonotonicNs(due);
    if (late >= 0 && late <= 1000) {
      armedNs_ = next;
      armedAt_ = due;
      return;
    }
  }
  if (expirations > 0) armedAt_ = kNever;
  if (due < armedAt_) ArmAt(due);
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
