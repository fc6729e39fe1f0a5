// The one QApplication of the GUI tests, on the offscreen platform unless
// the environment names another.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "link/transport.h"
#include "station/station.h"
#include "ui/view.h"

namespace rv::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "rigvane_gui_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Left to the process's end on purpose: destroying it among the static
  // destructors races Qt's own global teardown.
  // Another test of the same process may have made it already.
  static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
  return *app;
}

// A station on a virtual clock with its Qt windows and a data folder of its
// own: the fixture the window tests build on.
class ViewedStation : public ::testing::Test {
 protected:
  ViewedStation() {
    App();
    char tmpl[] = "/tmp/rigvane-gui-XXXXXX";
    const char* d = mkdtemp(tmpl);
    dir_ = d != nullptr ? d : "/tmp";
    StationOptions opt;
    opt.dataDir = dir_;
    st_ = std::make_unique<Station>(clock_, sched_, net_, opt);
    view_ = ui::CreateStationView(*st_);
  }
  ~ViewedStation() override {
    view_.reset();
    st_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string dir_;
  VirtualClock clock_;
  Scheduler sched_{clock_};
  FakeTransport net_;
  std::unique_ptr<Station> st_;
  std::unique_ptr<ui::StationView> view_;
};

}  // namespace rv::test
