// The live plot: scrolling strip charts of what the control cycle computed
// and what the controller reported, read from the flight recorder's ring
// (no traffic of its own). Opened by "Live Plot" in the Advanced menu (F8).
#pragma once

#include <QWidget>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "record/ring.h"

class QComboBox;
class QPushButton;
class QTimer;

namespace rv {
class Station;
}

namespace rv::ui {

class PlotCanvas;

class PlotWindow : public QWidget {
 public:
  explicit PlotWindow(Station& st, QWidget* parent = nullptr);
  ~PlotWindow() override;

  // The visible span in seconds: 5, 10, 30 or 60.
  void SetSpan(int seconds);
  int Span() const { return spanSeconds_; }
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // The visible samples, oldest first (and the one just before the span).
  const std::deque<CycleSample>& Samples() const { return samples_; }
  // Writes the visible span as a recording CSV; false with `error` set when
  // it cannot be written.
  bool ExportCsv(const std::string& path, std::string* error) const;
  bool ExportPng(const std::string& path) const;
  // Takes the newest samples from the ring and repaints (the 30 Hz timer).
  void Refresh();
  // Frames drawn so far, and charts drawn in full rather than scrolled
  // (tests, benchmarks).
  uint64_t Frames() const;
  uint64_t ChartRedraws() const;

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  friend class PlotCanvas;
  // Appends the cycles recorded since the newest one held, or takes the
  // whole span anew when there is no history to extend.
  void Take(bool anew);
  void AskExportCsv();
  void AskExportPng();
  Station& st_;
  int spanSeconds_ = 10;
  bool paused_ = false;
  std::deque<CycleSample> samples_;
  // Changes whenever samples_ is not the previous history extended: the
  // charts are then drawn anew rather than scrolled.
  uint64_t generation_ = 0;
  QComboBox* spanBox_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  PlotCanvas* canvas_ = nullptr;
  QTimer* timer_ = nullptr;
};

// Wires "Live Plot" (F8) of the main window to one plot window, created on
// first use; returns it so tests and the screenshot can reach it.
PlotWindow* InstallPlotWindow(Station& st, QWidget* mainWindow);

}  // namespace rv::ui
