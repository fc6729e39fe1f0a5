// The live plot's cost as a whole process: a station cycling every 9 ms on
// synthetic motion (no controller, no game), with or without the plot
// window open and redrawing at 30 Hz. Timed from outside (CPU seconds of
// the process over its run); the difference of the two is the plot's.
//   plot_cost [--seconds S] [--no-plot] [--span S]
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "station/station.h"
#include "ui/plot_window.h"
#include "ui/view.h"

int main(int argc, char** argv) {
  double seconds = 10;
  bool plot = true;
  int span = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-plot") == 0) {
      plot = false;
    } else if (std::strcmp(argv[i], "--span") == 0 && i + 1 < argc) {
      span = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: plot_cost [--seconds S] [--no-plot] [--span S]\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / "rigvane-plot-cost";
  std::filesystem::create_directories(dir);
  rv::VirtualClock clock;
  rv::Scheduler sched(clock);
  rv::FakeTransport net;
  rv::StationOptions opt;
  opt.dataDir = dir.string();
  rv::Station st(clock, sched, net, opt);
  auto view = rv::ui::CreateStationView(st);
  rv::ui::PlotWindow* w = rv::ui::InstallPlotWindow(st, view->WindowOf(st.Main()));
  w->SetSpan(span);
  // A minute of history first, so every span is full from the start.
  auto cycle = [&] {
    clock.Advance(9);
    const double t = clock.NowMs() / 1000.0;
    for (int i = 0; i < 3; ++i) {
      const double c = 85000 + 4000 * std::sin(t * (1.3 + 0.4 * i));
      st.streaming.commanded[i] = static_cast<int32_t>(c);
      st.Cs().Position[i] = -static_cast<int32_t>(c - 150 * std::cos(t * 1.7));
      st.streaming.strutLength[i] = static_cast<float>(c / 10000.0);
    }
    st.streaming.rotationSpeed = 20000 * std::sin(t * 0.3);
    st.game.sample.vehicle.lateral = 9 * std::sin(t);
    st.game.sample.vehicle.longitudinal = 5 * std::cos(t * 0.7);
    st.game.sample.vehicle.pitch = 0.05 * std::sin(t * 0.5);
    st.recorder.RecordCycle();
  };
  for (int i = 0; i < 6700; ++i) cycle();
  if (plot) st.Main()["mnuAPlot"].Click();
  QTimer cycles;
  cycles.setTimerType(Qt::PreciseTimer);
  QObject::connect(&cycles, &QTimer::timeout, cycle);
  cycles.start(9);
  QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
    std::fprintf(stderr, "plot frames: %llu, charts drawn whole: %llu\n",
                 static_cast<unsigned long long>(w->Frames()),
                 static_cast<unsigned long long>(w->ChartRedraws()));
    QApplication::quit();
  });
  const int rc = QApplication::exec();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
