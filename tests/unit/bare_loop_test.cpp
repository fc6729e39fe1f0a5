// The headless loop on the real clock: ticks on the absolute grid with one
// wake-up each, a wait that sleeps between ticks, and SIGTERM taken on the
// loop's own thread whether it arrives during a tick or while nothing is
// due. Bounds on counts, not on time, so a loaded machine only makes the
// loop wake less.
#include "core/bare_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace rv {
namespace {

struct BareLoopTest : ::testing::Test {
  SystemClock clock;
  Scheduler sched{clock};
  BareLoop loop{clock, sched};
};

TEST_F(BareLoopTest, TicksFallOnTheirGridWithOneWakeUpEachAndQuitEndsTheRun) {
  const double t0 = clock.NowMs();
  std::vector<double> fires;
  int coarse = 0;
  sched.Add("cycle", 9, true, [&] {
    fires.push_back(clock.NowMs());
    if (fires.size() == 30) loop.Quit(7);
  });
  // A timer with a cycle's slack rides on the cycle's wake-ups.
  sched.Add("coarse", 20, true, [&] { ++coarse; });
  sched.SetSlack("coarse", 9);
  EXPECT_EQ(loop.Run(), 7);
  ASSERT_EQ(fires.size(), 30u);
  EXPECT_GE(coarse, 5);
  long lastSlot = 0;
  for (double t : fires) {
    const long slot = static_cast<long>(std::floor((t - t0) / 9.0));
    EXPECT_GT(slot, lastSlot) << "a tick before its deadline, or two for one deadline";
    lastSlot = slot;
  }
  EXPECT_LE(loop.WakeUps(), fires.size() + 2) << "woke more often than the cycle ticks";
}

TEST_F(BareLoopTest, ASignalIsTakenOnTheLoopThreadDuringATickOrWithNothingDue) {
  const auto self = std::this_thread::get_id();
  int taken = 0;
  bool onLoopThread = true;
  loop.onSignal = [&] {
    ++taken;
    onLoopThread = onLoopThread && std::this_thread::get_id() == self;
    loop.Quit(taken);
  };
  // Arrives while a tick runs: held until the loop sleeps, not lost.
  sched.Add("once", 5, true, [&] {
    sched.Enable("once", false);
    ::kill(::getpid(), SIGTERM);
  });
  EXPECT_EQ(loop.Run(), 1);

  // Nothing enabled: the loop sleeps without a deadline, and a signal sent
  // from another thread still ends it.
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(::getpid(), SIGTERM);
  });
  EXPECT_EQ(loop.Run(), 2);
  sender.join();
  EXPECT_TRUE(onLoopThread);
}

}  // namespace
}  // namespace rv
