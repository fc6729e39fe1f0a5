// The one QApplication of the GUI tests, on the offscreen platform unless
// the environment names another.
#pragma once

#include <QApplication>

namespace rv::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "rigvane_gui_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Left to the process's end on purpose: destroying it among the static
  // destructors races Qt's own global teardown.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace rv::test
