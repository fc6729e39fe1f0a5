// Measures the period of the station's control cycle, running the real
// station (headless, Qt event loop, the absolute-deadline scheduler) for a
// while, against a plain 9 ms QTimer (Qt::PreciseTimer) in the same event
// loop. Prints mean period, p99 deviation from 9 ms, max and overruns.
//
//   cycle_period [--seconds S] [--plain-only]
// --plain-only runs the plain timer alone, without the station's event load.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/station.h"
#include "link/posix_transport.h"
#include "ui/qt_runtime.h"

namespace {

struct Series {
  std::vector<double> starts;
  void Print(const char* name) const {
    std::vector<double> periods;
    for (size_t i = 1; i < starts.size(); ++i) periods.push_back(starts[i] - starts[i - 1]);
    if (periods.empty()) return;
    double sum = 0, mx = 0;
    int overruns = 0;
    std::vector<double> dev;
    for (double p : periods) {
      sum += p;
      mx = std::max(mx, p);
      dev.push_back(std::abs(p - 9.0));
      if (p > 18.0) ++overruns;  // a whole period lost
    }
    std::sort(dev.begin(), dev.end());
    const double p99 = dev[static_cast<size_t>(0.99 * static_cast<double>(dev.size() - 1))];
    const double span = starts.back() - starts.front();
    std::printf(
        "%-28s ticks %6zu  mean %.4f ms  p99 |dev| %.3f ms  max %.3f ms  overruns %d  "
        "rate error %+.2f%%\n",
        name, periods.size(), sum / static_cast<double>(periods.size()), p99, mx, overruns,
        (span / (9.0 * static_cast<double>(periods.size())) - 1.0) * 100.0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  bool plainOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--plain-only") == 0) plainOnly = true;
  }
  QCoreApplication app(argc, argv);
  rv::SystemClock clock;
  rv::Scheduler sched(clock);
  rv::ui::QtPump pump(clock, sched);
  rv::PosixTransport net;
  rv::StationOptions opt;
  const auto dir = std::filesystem::temp_directory_path() / "rigvane-cycle-bench";
  std::filesystem::create_directories(dir);
  opt.dataDir = dir.string();
  opt.headless = true;
  rv::Station st(clock, sched, pump, net, opt);
  st.log.onLine = [](const std::string&) {};

  Series station, plain;
  st.core.onStep = [&](const char* step) {
    if (std::strcmp(step, "stopwatch") == 0) station.starts.push_back(clock.NowMs());
  };
  std::unique_ptr<rv::ui::SchedulerDriver> driver;
  if (!plainOnly) {
    st.core.Load();
    driver = std::make_unique<rv::ui::SchedulerDriver>(clock, sched);
  }

  QTimer bare;
  bare.setTimerType(Qt::PreciseTimer);
  bare.setInterval(9);
  QObject::connect(&bare, &QTimer::timeout, [&] { plain.starts.push_back(clock.NowMs()); });
  bare.start();

  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  std::printf("control cycle over %.0f s (target 9 ms)\n", seconds);
  if (!plainOnly) station.Print("station cycle (deadlines)");
  plain.Print("plain QTimer 9 ms");
  return 0;
}
