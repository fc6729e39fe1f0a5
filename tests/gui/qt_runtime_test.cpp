// The real-time driver on the real event loop: ticks on the absolute grid,
// a wait that sleeps instead of polling, and timers enabled while the loop
// sleeps. Bounds on counts, not on time, so a loaded machine only makes the
// loop wake less.
#include "ui/qt_runtime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <vector>

#include "gui_app.h"

namespace rv::ui {
namespace {

void EnsureApp() {
  test::App();
}

void RunLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// First base, so the application (and its event dispatcher) exists before
// the driver's notifier is made.
struct WithApp : ::testing::Test {
  WithApp() { EnsureApp(); }
};

struct RealTime : WithApp {
  SystemClock clock;
  Scheduler sched{clock};
  SchedulerDriver driver{clock, sched};
};

TEST_F(RealTime, TicksFallOnTheirOwnGridPointsNeverEarlyAndOnlyTheyWakeTheLoop) {
  const double t0 = clock.NowMs();
  std::vector<double> fires;
  int coarse = 0;
  sched.Add("cycle", 9, true, [&] { fires.push_back(clock.NowMs()); });
  // A timer with a cycle's slack rides on the cycle's wake-ups.
  sched.Add("coarse", 20, true, [&] { ++coarse; });
  sched.SetSlack("coarse", 9);
  RunLoopFor(300);
  EXPECT_GE(coarse, 5);
  ASSERT_GE(fires.size(), 10u);
  long lastSlot = 0;
  for (double t : fires) {
    const long slot = static_cast<long>(std::floor((t - t0) / 9.0));
    EXPECT_GT(slot, lastSlot) << "a tick before its deadline, or two for one deadline";
    lastSlot = slot;
  }
  const Scheduler::Stats& s = sched.StatsOf("cycle");
  // Every grid point up to the last tick was either fired or counted as skipped
  // (give or take the one the first tick may straddle).
  EXPECT_LE(fires.size() + s.missed, static_cast<size_t>(lastSlot));
  EXPECT_GE(fires.size() + s.missed + 1, static_cast<size_t>(lastSlot));
  // One wake-up per tick (and a spare), not one per fraction of a millisecond.
  EXPECT_LE(driver.WakeUps(), fires.size() + 2);
}

TEST_F(RealTime, ATimerEnabledWhileTheLoopSleepsFires) {
  double enabledAt = -1;
  std::vector<double> fires;
  sched.Add("late", 20, false, [&] { fires.push_back(clock.NowMs()); });
  // Nothing is due: the loop sleeps with the timer disarmed until then.
  QTimer::singleShot(30, [&] {
    enabledAt = clock.NowMs();
    sched.Enable("late", true);
  });
  RunLoopFor(250);
  ASSERT_FALSE(fires.empty());
  EXPECT_GE(fires.front() - enabledAt, 20.0);
}

}  // namespace
}  // namespace rv::ui
