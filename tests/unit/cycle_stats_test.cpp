// The cycle figures of the last minute, fed by hand.
#include "core/cycle_stats.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(CycleStats, SummarisesPeriodsWorkAndAgesOfTheLastMinuteExactly) {
  CycleStats s(9.0);
  // 100 cycles from 1 s on: the first has no period, one tick comes 21 ms
  // late (two deadlines skipped), the others are 9 ms apart; cycle i works
  // i µs.
  double t = 1000;
  for (int i = 0; i < 100; ++i) {
    const double period = i == 0 ? -1 : i == 50 ? 30.0 : 9.0;
    t += period > 0 ? period : 0;
    if (i == 50) s.AddSkipped(t, 2);
    s.AddCycle(t, period, i / 1000.0);
  }
  for (double age : {4.5, 4.5, 4.5, 9.0}) s.AddSampleAge(t, age);

  const CycleStats::Summary r = s.Summarise(t);
  EXPECT_EQ(r.cycles, 99u);
  EXPECT_NEAR(r.meanPeriodMs, (98 * 9.0 + 30.0) / 99, 1e-9);
  EXPECT_DOUBLE_EQ(r.maxPeriodMs, 30.0);
  EXPECT_NEAR(r.p99DeviationMs, 21.0, 1e-6);  // the 99th of 99: the late one
  EXPECT_EQ(r.overruns, 1u);
  EXPECT_EQ(r.skipped, 2u);
  EXPECT_EQ(r.worked, 100u);
  EXPECT_NEAR(r.workP50Us, 49, 1e-3);  // 0 .. 99 µs: the 50th is 49
  EXPECT_NEAR(r.workP99Us, 98, 1e-3);
  EXPECT_NEAR(r.workMaxUs, 99, 1e-3);
  EXPECT_EQ(r.samples, 4u);
  EXPECT_NEAR(r.ageP50Ms, 4.5, 1e-6);
  EXPECT_NEAR(r.ageMaxMs, 9.0, 1e-6);
  const std::string line = FormatCycleSummary(r, 9.0);
  EXPECT_NE(line.find("99 periods, mean 9.2121 ms"), std::string::npos) << line;
  EXPECT_NE(line.find("game sample age p50 4.50 ms"), std::string::npos) << line;

  // A minute on, all of it has slid out; the slots are used again.
  const CycleStats::Summary later = s.Summarise(t + 60000);
  EXPECT_EQ(later.cycles + later.worked + later.samples + later.skipped, 0u);
  s.AddCycle(t + 60000, 9.5, 0.002);
  const CycleStats::Summary reused = s.Summarise(t + 60000);
  EXPECT_EQ(reused.cycles, 1u);
  EXPECT_DOUBLE_EQ(reused.maxPeriodMs, 9.5);
  EXPECT_NE(FormatCycleSummary(reused, 9.0).find("no game sample used"), std::string::npos);
}

TEST(CycleStats, TheWindowSlidesBySeconds) {
  CycleStats s(9.0);
  s.AddCycle(30500, 20, 0);                  // second 30
  s.AddCycle(70500, 10, 0);                  // second 70
  EXPECT_EQ(s.Summarise(75000).cycles, 2u);  // seconds 16 .. 75
  EXPECT_DOUBLE_EQ(s.Summarise(75000).maxPeriodMs, 20);
  EXPECT_EQ(s.Summarise(90999).cycles, 1u);  // seconds 31 .. 90
  EXPECT_DOUBLE_EQ(s.Summarise(90999).maxPeriodMs, 10);
  EXPECT_EQ(s.Summarise(130999).cycles, 0u);
  // Nothing counts that lies ahead of the time asked about.
  EXPECT_EQ(s.Summarise(50000).cycles, 1u);
}

}  // namespace
}  // namespace rv
