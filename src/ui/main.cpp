// rigvane: the operator station. With a display it opens the console
// window; with --headless (or no display) it runs the same station without
// windows and prints every status line.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "console/operator_state.h"
#include "core/bare_loop.h"
#include "core/line_echo.h"
#include "link/posix_transport.h"
#include "station/station.h"
#include "ui/plot_window.h"
#include "ui/qt_runtime.h"
#include "ui/tune_view.h"
#include "ui/view.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: rigvane [OPTION]...\n"
               "The operator station of a full-motion simulator seat: the console window, or\n"
               "without a display (or with --headless) the same station without windows,\n"
               "printing every status line.\n"
               "\n"
               "Options:\n"
               "  --headless                 run without windows (automatic without a display);\n"
               "                             every status line goes to stdout\n"
               "  --data-dir DIR             folder of ZK2Control.ini, Presets.ini, the journal\n"
               "                             and the recordings (default: the folder of this\n"
               "                             program)\n"
               "  --controller-local-port N  local UDP port towards the controller\n"
               "                             (default: the controller's port)\n"
               "  --stats                    print the control cycle's figures of the last\n"
               "                             minute every 10 s\n"
               "  --page N                   show page N at start-up: 0 Connection, 1 Scaling,\n"
               "                             2 Debug, 3 Run\n"
               "  --window NAME              also show window NAME (e.g. frmDebug, or plot for\n"
               "                             the live plot); the screenshot takes it\n"
               "  --screenshot FILE          save the main window as PNG FILE, then exit (needs\n"
               "                             a display)\n"
               "  --screenshot-after MS      wait MS milliseconds before the screenshot\n"
               "                             (default 1500)\n"
               "  --screenshot-when STATE    take the screenshot once the state banner reads\n"
               "                             STATE... (e.g. FOLLOWING), then after\n"
               "                             --screenshot-after; give up after 120 s\n"
               "  --screenshot-of NAME       the window to save (default: --window's); \"screen\"\n"
               "                             saves the whole screen\n"
               "  -h, --help                 print this help and exit\n"
               "  --version                  print the version and exit\n"
               "\n"
               "SIGINT and SIGTERM shut the station down as closing its window does.\n"
               "\n"
               "Exit status: 0 after a shutdown, 1 when a station already runs on the data\n"
               "folder or a screenshot failed, 2 on bad arguments.\n");
}

std::string ExeFolder(const char* argv0) {
  std::error_code ec;
  // /proc/self/exe gives the real program path even when it was started through a link or from
  // PATH; if that fails, argv[0] made absolute against the working directory is used.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) p = std::filesystem::absolute(argv0, ec);
  return p.parent_path().string();
}

bool HasDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  // Any non-empty QT_QPA_PLATFORM counts as a display, so a chosen platform plugin selects window
  // mode; otherwise an X or Wayland display variable must be non-empty.
  if (qpa != nullptr && *qpa != '\0') return true;
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d != nullptr && *d != '\0') || (w != nullptr && *w != '\0');
}

}  // namespace

int main(int argc, char** argv) {
  rv::StationOptions opt;
  opt.dataDir = ExeFolder(argv[0]);
  // The default comes from the environment; --headless can force it on, and no option turns it
  // off.
  bool headless = !HasDisplay();
  std::string screenshot;
  long long screenshotAfter = 1500;
  long long page = -1;
  std::string window = "frmMain";
  bool stats = false;
  std::string when, grabName;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the option's value; a missing value exits with status 2 from inside the lambda.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "rigvane: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--headless") {
      headless = true;
    } else if (a == "--data-dir") {
      opt.dataDir = next();
    } else if (a == "--controller-local-port") {
      const std::string v = next();
      long long port = 0;
      // A value that does not parse, or one outside 1 to 65535, ends the program with status 2.
      if (!rv::ParseInt(v, &port) || port < 1 || port > 65535) {
        std::fprintf(stderr,
                     "rigvane: --controller-local-port must be a whole number from 1 to 65535\n");
        return 2;
      }
      opt.controllerLocalPort = static_cast<int>(port);
    } else if (a == "--screenshot") {
      screenshot = next();
    } else if (a == "--screenshot-after") {
      const std::string v = next();
      // Accepts 0 up to one hour in milliseconds.
      if (!rv::ParseInt(v, &screenshotAfter) || screenshotAfter < 0 || screenshotAfter > 3600000) {
        std::fprintf(stderr,
                     "rigvane: --screenshot-after must be a whole number of milliseconds\n");
        return 2;
      }
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--window") {
      window = next();
    } else if (a == "--screenshot-when") {
      when = next();
    } else if (a == "--screenshot-of") {
      grabName = next();
    } else if (a == "--page") {
      const std::string v = next();
      if (!rv::ParseInt(v, &page) || page < 0 || page > 3) {
        std::fprintf(stderr, "rigvane: --page must be 0, 1, 2 or 3\n");
        return 2;
      }
    } else if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("rigvane %s\n", RIGVANE_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "rigvane: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  // Checked after all the options, so their order does not matter.
  if (!screenshot.empty() && headless) {
    std::fprintf(stderr, "rigvane: --screenshot needs a display (try xvfb-run)\n");
    return 2;
  }
  opt.headless = headless;
  opt.journal = true;
  std::error_code ec;
  // The error code makes a failure non-throwing.
  std::filesystem::create_directories(opt.dataDir, ec);

  std::unique_ptr<QCoreApplication> app;
  // QApplication only with a display, since widgets need it; either one must exist before the Qt
  // objects below.
  if (headless) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }

  rv::SystemClock clock;
  rv::Scheduler sched(clock);
  // Without windows nothing needs the toolkit's loop: the bare one sleeps to
  // the next deadline and nothing else (it blocks the signals it takes, so
  // it comes before the station starts its threads).
  std::unique_ptr<rv::BareLoop> bare;
  std::unique_ptr<rv::ui::SchedulerDriver> driver;
  if (headless) {
    bare = std::make_unique<rv::BareLoop>(clock, sched);
  } else {
    driver = std::make_unique<rv::ui::SchedulerDriver>(clock, sched);
  }
  // Standard output is written by a thread of its own: a reader that stops
  // reading must not stop the cycle (and with it the controller's
  // heartbeat). Made after the loop, whose blocked signals it inherits.
  rv::LineEcho echo(STDOUT_FILENO);
  rv::PosixTransport net;
  rv::Station st(clock, sched, net, opt);

  if (!st.life.AcquireInstanceLock()) {
    // Say it and leave the controller, the sockets and the files to the
    // instance that owns them: starting any further would stop its seat.
    std::printf("Rigvane is already running.\n");
    std::fflush(stdout);
    if (!headless) {
      QMessageBox::critical(nullptr, QString::fromUtf8(rv::kProductName),
                            QStringLiteral("Rigvane is already running."));
    }
    return 1;
  }

  if (headless) {
    // Only without windows are status lines echoed to stdout.
    st.log.onLine = [&echo](const std::string& text) {
      // A status line may hold carriage returns (the servo code is logged
      // as one line); a terminal would overprint them, so show them.
      std::string line;
      line.reserve(text.size());
      for (char c : text) {
        if (c == '\r') {
          line += "\\r";
        } else if (c != '\n') {
          line += c;
        }
      }
      echo.Push(line);
    };
  }
  int exitCode = 0;
  // Records the code and stops whichever loop runs; main returns exitCode once the station has
  // exited.
  st.life.onExit = [&](int code) {
    exitCode = code;
    if (bare) {
      bare->Quit(code);
    } else {
      QCoreApplication::exit(code);
    }
  };

  std::unique_ptr<rv::ui::StationView> view;
  rv::ui::PlotWindow* plot = nullptr;
  if (!headless) {
    rv::ui::LoadFonts();
    view = rv::ui::CreateStationView(st);
    // The plot window is kept for --window plot and for its screenshot.
    plot = rv::ui::InstallPlotWindow(st, view->WindowOf(st.Main()));
    rv::ui::InstallTunePlot(st, *view);
  }
  // A log-off (here: SIGINT/SIGTERM) arms the exit timer, whose tick runs DoExit.
  auto logOff = [&st] { st.Main()["tmrExit"].SetEnabled(true); };
  if (bare) {
    bare->onSignal = logOff;
  } else {
    rv::ui::InstallSignalHandlers(app.get(), logOff);
  }

  st.life.Load();
  // If loading already exited the station, no loop is started.
  if (st.life.exited) return exitCode;
  if (page >= 0) st.console.DoSwitch(static_cast<int>(page));
  rv::Form* shown = nullptr;
  // The last form with a matching name wins; "plot" is not a form name and is handled next.
  for (rv::Form* f : st.forms.All()) {
    if (f->Name() == window) shown = f;
  }
  if (window == "plot" && plot != nullptr) {
    shown = &st.Main();
    // The plot opens through the main form's own menu item, as an operator's click would open it.
    st.Main()["mnuAPlot"].Click();
  }
  if (shown == nullptr) {
    std::fprintf(stderr, "rigvane: no window named %s\n", window.c_str());
    st.life.DoExit();
    return 2;
  }
  // Other forms are shown with the main form passed as their owner.
  if (shown != &st.Main()) shown->Show(false, &st.Main());
  if (stats) {
    // Coarse on purpose: once in ten seconds, riding on a cycle's wake-up.
    sched.Add("stats", 10000, true, [&] {
      // Summarises the cycle figures at the current time against the nominal cycle period and
      // echoes them through the same writer thread as the status lines.
      const std::string line = rv::FormatCycleSummary(st.cycle.cycleStats.Summarise(clock.NowMs()),
                                                      st.cycle.cycleStats.NominalMs());
      echo.Push(line);
    });
    sched.SetSlack("stats", st.vars.intervalDoLoop);
  }
  if (!screenshot.empty()) {
    // Saves the whole primary screen for "screen", the plot window for --window plot without
    // --screenshot-of, and otherwise the form named by --screenshot-of or, if no form matches, the
    // shown form.
    auto take = [&] {
      bool saved = false;
      const QString file = QString::fromStdString(screenshot);
      if (grabName == "screen") {
        if (QScreen* s = QGuiApplication::primaryScreen())
          saved = s->grabWindow(0).save(file, "PNG");
      } else if (grabName.empty() && window == "plot") {
        saved = plot != nullptr && plot->grab().save(file, "PNG");
      } else {
        const rv::Form* f = shown;
        for (rv::Form* g : st.forms.All()) {
          if (g->Name() == grabName) f = g;
        }
        QWidget* w = view->WindowOf(*f);
        saved = w != nullptr && w->grab().save(file, "PNG");
      }
      if (!saved) {
        std::fprintf(stderr, "rigvane: could not save the screenshot to %s\n", screenshot.c_str());
        exitCode = 1;
      }
      // exitCode is kept across DoExit and restored, so the code decided here is what main returns
      // even if the shutdown sets it.
      const int code = exitCode;
      st.life.DoExit();
      exitCode = code;
      QCoreApplication::exit(code);
    };
    if (when.empty()) {
      QTimer::singleShot(static_cast<int>(screenshotAfter), app.get(), take);
    } else {
      // Wait for the state the picture is of, as the banner names it.
      auto* poll = new QTimer(app.get());
      // Kept on the heap and captured by pointer, so the poll lambda can still read it after this
      // block ends.
      auto* waited = new QElapsedTimer;
      waited->start();
      QObject::connect(poll, &QTimer::timeout, app.get(), [&, poll, waited] {
        // A prefix test: FOLLOWING matches any headline that begins with it.
        if (rv::Headline(rv::Summarize(st)).rfind(when, 0) == 0) {
          poll->stop();
          QTimer::singleShot(static_cast<int>(screenshotAfter), app.get(), take);
        } else if (waited->elapsed() > 120000) {
          poll->stop();
          std::fprintf(stderr, "rigvane: the banner never read %s (last: %s)\n", when.c_str(),
                       rv::Headline(rv::Summarize(st)).c_str());
          st.life.DoExit();
          exitCode = 1;
          QCoreApplication::exit(1);
        }
      });
      poll->start(100);
    }
  }
  // Runs whichever loop was set up; the bare loop runs the signal handler through onSignal.
  const int rc = bare ? bare->Run() : QCoreApplication::exec();
  // After a station exit the code recorded by onExit, or by the screenshot, wins over the loop's
  // return value.
  return st.life.exited ? exitCode : rc;
}
