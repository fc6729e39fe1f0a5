#include "core/bare_loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <cmath>
#include <ctime>

namespace rv {

namespace {
volatile std::sig_atomic_t g_signalled = 0;
void OnSignal(int) {
  g_signalled = 1;
}
}  // namespace

BareLoop::BareLoop(SystemClock& clock, Scheduler& sched) : clock_(clock), sched_(sched) {
  sigset_t taken;
  sigemptyset(&taken);
  sigaddset(&taken, SIGINT);
  sigaddset(&taken, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &taken, &before_);
  sleeping_ = before_;
  sigdelset(&sleeping_, SIGINT);
  sigdelset(&sleeping_, SIGTERM);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
  // The kernel may otherwise let a sleep's timeout run 50 µs long to batch
  // wake-ups; the cycle keeps its grid as closely as the timer it replaces.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

BareLoop::~BareLoop() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void BareLoop::SleepUntil(double ms) {
  timespec timeout{};
  timespec* wait = nullptr;  // no deadline at all: until a signal
  if (std::isfinite(ms)) {
    const int64_t left = clock_.MonotonicNs(ms) - clock_.MonotonicNs(clock_.NowMs());
    if (left <= 0) return;
    timeout.tv_sec = static_cast<time_t>(left / 1000000000);
    timeout.tv_nsec = static_cast<long>(left % 1000000000);
    wait = &timeout;
  }
  // The signals are let in only while sleeping, atomically with the sleep.
  ::ppoll(nullptr, 0, wait, &sleeping_);
  ++wakeUps_;
}

void BareLoop::TakeSignal() {
  if (g_signalled == 0) return;
  g_signalled = 0;
  if (onSignal) onSignal();
}

int BareLoop::Run() {
  quit_ = false;
  while (!quit_) {
    TakeSignal();
    sched_.RunDue();
    if (quit_) break;
    SleepUntil(sched_.NextWake());
  }
  return code_;
}

void BareLoop::Quit(int code) {
  quit_ = true;
  code_ = code;
}

}  // namespace rv
