// Measures the period of the station's control cycle, running the real
// station (headless, Qt event loop, the timerfd deadline driver) for a
// while, against a bare clock_nanosleep(TIMER_ABSTIME) loop on its own 9 ms
// grid in a thread of the same process. The machine is shared and noisy,
// so the figure to quote is the ratio of the two in the same run.
//
//   cycle_period [--seconds S]
#include <pthread.h>
#include <time.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "link/posix_transport.h"
#include "station/station.h"
#include "ui/qt_runtime.h"

namespace {

struct Figures {
  size_t ticks = 0;
  double mean = 0, p99 = 0, max = 0;
  int overruns = 0;
};

Figures Measure(const std::vector<double>& starts) {
  Figures f;
  std::vector<double> dev;
  double sum = 0;
  for (size_t i = 1; i < starts.size(); ++i) {
    const double p = starts[i] - starts[i - 1];
    sum += p;
    f.max = std::max(f.max, p);
    dev.push_back(std::abs(p - 9.0));
    if (p > 13.5) ++f.overruns;
  }
  if (dev.empty()) return f;
  std::sort(dev.begin(), dev.end());
  f.ticks = dev.size();
  f.mean = sum / static_cast<double>(dev.size());
  f.p99 = dev[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(dev.size()))) - 1];
  return f;
}

void Print(const char* name, const Figures& f) {
  std::printf("%-26s ticks %6zu  mean %.4f ms  p99 |period-9| %.3f ms  max %7.3f ms  overruns %d\n",
              name, f.ticks, f.mean, f.p99, f.max, f.overruns);
}

double MonoMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[i + 1]);
  }
  QCoreApplication app(argc, argv);
  rv::SystemClock clock;
  rv::Scheduler sched(clock);
  rv::ui::SchedulerDriver driver(clock, sched);
  rv::PosixTransport net;
  rv::StationOptions opt;
  const auto dir = std::filesystem::temp_directory_path() / "rigvane-cycle-bench";
  std::filesystem::create_directories(dir);
  opt.dataDir = dir.string();
  opt.headless = true;
  rv::Station st(clock, sched, net, opt);
  st.log.onLine = [](const std::string&) {};

  std::vector<double> station, bare;
  station.reserve(static_cast<size_t>(seconds * 120) + 100);
  bare.reserve(station.capacity());
  st.cycle.onStep = [&](const char* step) {
    if (std::strcmp(step, "stopwatch") == 0) station.push_back(MonoMs());
  };
  st.life.Load();

  // The reference: nothing but an absolute sleep on the same clock, at
  // the priority the station asked for.
  std::atomic<bool> stop{false};
  std::thread ref([&] {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop.load()) {
      next.tv_nsec += 9000000;
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      bare.push_back(MonoMs());
    }
  });

  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  stop = true;
  ref.join();

  const Figures s = Measure(station), b = Measure(bare);
  std::printf("control cycle over %.0f s (target 9 ms)\n", seconds);
  Print("station cycle (timerfd)", s);
  Print("bare clock_nanosleep loop", b);
  if (b.p99 > 0) std::printf("ratio p99 |period-9| station / bare: %.2f\n", s.p99 / b.p99);
  std::printf("%s\n", rv::FormatCycleSummary(st.cycle.cycleStats.Summarise(clock.NowMs()),
                                             st.cycle.cycleStats.NominalMs())
                          .c_str());
  st.life.DoExit();
  return 0;
}
