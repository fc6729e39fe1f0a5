// The strip charts scroll: at 30 frames a second a frame moves the drawn
// pixels and draws only the few columns new since the last one, and a chart
// is drawn whole only when its axis range, the span, the size or the
// history changes (the cost is measured in BENCHMARKS.md).
#include "ui/plot_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "record/recording_csv.h"
#include "station/station.h"
#include "ui/plot_charts.h"
#include "ui/strip_charts.h"

namespace rv::ui {

namespace {

constexpr int kFrameMs = 33;
constexpr double kCycleMs = 9.0;
// History kept beyond the span, so the leftmost column always has the
// samples around its edge.
constexpr double kMarginMs = 150.0;

}  // namespace

// The strip charts (strip_charts.h) on the screen.
class PlotCanvas : public QWidget {
 public:
  explicit PlotCanvas(PlotWindow& w) : QWidget(&w), w_(w), charts_(Charts()) {
    setMinimumSize(640, 560);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  uint64_t frames = 0;
  uint64_t Redraws() const { return charts_.redraws; }
  // Brings the picture up to the window's samples and repaints what changed.
  // (Scrolling the screen too, with QWidget::scroll, was measured: the X
  // server then copies every scrolled area twice and the whole costs more.)
  void Advance() {
    QRegion dirty;
    Sync(dirty);
    if (!dirty.isEmpty()) update(dirty);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QRegion dirty;
    Sync(dirty);
    ++frames;
    QPainter p(this);
    const QImage& img = charts_.Image();
    if (img.isNull()) {
      p.fillRect(e->rect(), palette().window());
      return;
    }
    for (const QRect& r : e->region()) p.drawImage(r, img, r);
    // Changed here rather than in Advance (a paint before the first one):
    // what lies outside this paint follows in the next.
    dirty -= e->region();
    if (!dirty.isEmpty()) update(dirty);
  }

 private:
  void Sync(QRegion& dirty) {
    // Not laid out yet: nothing to draw into.
    if (width() < minimumWidth() || height() < minimumHeight()) return;
    charts_.Sync(size(), w_.Span() * 1000.0, w_.generation_, w_.Samples(), dirty);
  }
  PlotWindow& w_;
  StripCharts charts_;
};

PlotWindow::PlotWindow(Station& st, QWidget* parent) : QWidget(parent, Qt::Window), st_(st) {
  setWindowTitle(QStringLiteral("Live Plot"));
  setObjectName(QStringLiteral("plotWindow"));
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Span:"), this));
  spanBox_ = new QComboBox(this);
  spanBox_->setObjectName(QStringLiteral("plotSpan"));
  for (int s : {5, 10, 30, 60}) spanBox_->addItem(QStringLiteral("%1 s").arg(s), s);
  spanBox_->setCurrentIndex(1);
  top->addWidget(spanBox_);
  pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
  pauseButton_->setObjectName(QStringLiteral("plotPause"));
  pauseButton_->setCheckable(true);
  top->addWidget(pauseButton_);
  top->addStretch(1);
  auto* csv = new QPushButton(QStringLiteral("Export CSV..."), this);
  auto* png = new QPushButton(QStringLiteral("Export PNG..."), this);
  top->addWidget(csv);
  top->addWidget(png);
  canvas_ = new PlotCanvas(*this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(canvas_, 1);
  resize(900, 820);

  connect(spanBox_, &QComboBox::currentIndexChanged, this,
          [this](int i) { SetSpan(spanBox_->itemData(i).toInt()); });
  connect(pauseButton_, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
  connect(csv, &QPushButton::clicked, this, [this] { AskExportCsv(); });
  connect(png, &QPushButton::clicked, this, [this] { AskExportPng(); });
  // Runs only while the window is shown: a closed plot costs nothing.
  timer_ = new QTimer(this);
  timer_->setInterval(kFrameMs);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
}

void PlotWindow::showEvent(QShowEvent*) {
  Refresh();
  timer_->start();
}

void PlotWindow::hideEvent(QHideEvent*) {
  timer_->stop();
}

PlotWindow::~PlotWindow() = default;

uint64_t PlotWindow::Frames() const {
  return canvas_->frames;
}

uint64_t PlotWindow::ChartRedraws() const {
  return canvas_->Redraws();
}

void PlotWindow::SetSpan(int seconds) {
  if (seconds != spanSeconds_) {
    spanSeconds_ = seconds;
    const int i = spanBox_->findData(seconds);
    if (i >= 0 && i != spanBox_->currentIndex()) spanBox_->setCurrentIndex(i);
    // Paused, the frozen samples are shown on the new scale.
    if (paused_) {
      ++generation_;
    } else {
      Take(true);
    }
  }
  Refresh();
}

void PlotWindow::SetPaused(bool paused) {
  if (paused != paused_) {
    paused_ = paused;
    if (pauseButton_->isChecked() != paused) pauseButton_->setChecked(paused);
    pauseButton_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    if (!paused) Take(true);
  }
  Refresh();
}

void PlotWindow::Refresh() {
  if (!paused_) Take(false);
  if (canvas_->isVisible()) canvas_->Advance();
}

void PlotWindow::Take(bool anew) {
  const auto& ring = st_.recorder.Cycles();
  if (!anew && !samples_.empty()) {
    const uint64_t have = samples_.back().seq + 1;
    bool gap = false;
    ring.Visit(static_cast<size_t>(ring.Next() - have), [&](const CycleSample& s) {
      if (gap || s.seq != samples_.back().seq + 1) {
        gap = true;
        return;
      }
      samples_.push_back(s);
    });
    anew = gap;
  }
  if (anew || samples_.empty()) {
    // Twice the cycles the span holds at the nominal period: enough even
    // when cycles come late; what is older than the span goes below.
    const size_t n = static_cast<size_t>((spanSeconds_ * 1000.0 + kMarginMs) / kCycleMs) * 2 + 16;
    samples_.clear();
    ring.Visit(n, [this](const CycleSample& s) { samples_.push_back(s); });
    ++generation_;
  }
  // Keep the span, a margin, and the last sample before them: the line
  // from it enters the leftmost column.
  if (samples_.empty()) return;
  const double cutoff = samples_.back().timeMs - spanSeconds_ * 1000.0 - kMarginMs;
  while (samples_.size() >= 2 && samples_[1].timeMs <= cutoff) samples_.pop_front();
}

bool PlotWindow::ExportCsv(const std::string& path, std::string* error) const {
  // Only the visible span, with the datagrams its cycles read.
  const double t1 = samples_.empty() ? 0 : samples_.back().timeMs;
  std::vector<CycleSample> rows;
  for (const CycleSample& s : samples_) {
    if (s.timeMs > t1 - spanSeconds_ * 1000.0) rows.push_back(s);
  }
  std::vector<DatagramSample> datagrams;
  const auto& ring = st_.recorder.Datagrams();
  const uint64_t end = ring.Next();
  ring.Copy(end > ring.Capacity() ? end - ring.Capacity() : 0, end, &datagrams);
  std::string text = RecordingCsv::Header() + "\n";
  RecordingCsv::AppendRows(text, rows, datagrams, std::chrono::system_clock::now(),
                           st_.clock.NowMs());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    *error = "Cannot write " + path;
    return false;
  }
  return true;
}

bool PlotWindow::ExportPng(const std::string& path) const {
  return canvas_->grab().save(QString::fromStdString(path), "PNG");
}

void PlotWindow::AskExportCsv() {
  const QString file =
      QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QStringLiteral("plot.csv"),
                                   QStringLiteral("CSV files (*.csv)"));
  if (file.isEmpty()) return;
  std::string error;
  if (!ExportCsv(file.toStdString(), &error)) st_.ReportError(error);
}

void PlotWindow::AskExportPng() {
  const QString file =
      QFileDialog::getSaveFileName(this, QStringLiteral("Export PNG"), QStringLiteral("plot.png"),
                                   QStringLiteral("PNG images (*.png)"));
  if (file.isEmpty()) return;
  if (!ExportPng(file.toStdString())) st_.ReportError("Cannot write " + file.toStdString());
}

PlotWindow* InstallPlotWindow(Station& st, QWidget* mainWindow) {
  auto* w = new PlotWindow(st, mainWindow);
  w->hide();
  st.Main()["mnuAPlot"].onClick = [w] {
    w->show();
    w->raise();
    w->activateWindow();
  };
  return w;
}

}  // namespace rv::ui
