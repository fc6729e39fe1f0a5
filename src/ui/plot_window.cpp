// The strip charts are drawn with QPainter: at 30 frames a second over up
// to a minute of 9 ms cycles, each series is first reduced to one min/max
// pair per pixel column, so a frame draws a few thousand line segments
// whatever the span (measured in BENCHMARKS.md).
#include "ui/plot_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "core/station.h"
#include "record/recording_csv.h"

namespace rv::ui {

namespace {

constexpr int kFrameMs = 33;
constexpr double kCycleMs = 9.0;

struct Series {
  const char* name;
  QColor colour;
  double (*value)(const CycleSample&);
  bool right = false;  // on the right-hand axis
  bool dashed = false;
};

struct Chart {
  const char* title;
  const char* leftUnit;
  double leftMinSpan;
  const char* rightUnit;  // nullptr: no right axis
  double rightMinSpan;
  std::vector<Series> series;
};

const QColor kCmd(0x1f, 0x6f, 0xc0), kMeas(0xe0, 0x7a, 0x10), kErr(0xc0, 0x20, 0x20);
const QColor kA(0x1f, 0x6f, 0xc0), kB(0xe0, 0x7a, 0x10), kC(0x2a, 0x9d, 0x3a);

// Struts are indexed Left, Right, Back in the recorder as everywhere.
template <int I>
Chart StrutChart(const char* title) {
  return {title,
          "counts",
          400,
          "error, counts",
          100,
          {{"commanded", kCmd, [](const CycleSample& s) { return double(s.cmd[I]); }},
           {"measured", kMeas, [](const CycleSample& s) { return double(s.pos[I]); }},
           {"error", kErr, [](const CycleSample& s) { return double(s.cmd[I] - s.pos[I]); }, true,
            true}}};
}

const std::vector<Chart>& Charts() {
  static const std::vector<Chart> charts = {
      StrutChart<0>("Left strut"),
      StrutChart<1>("Right strut"),
      StrutChart<2>("Back strut"),
      // The controller reports the rotation axis's following error, not
      // its position or speed: the error shows how well it keeps up.
      {"Rotation",
       "commanded speed, counts/s",
       200,
       "following error, counts",
       100,
       {{"commanded speed", kCmd, [](const CycleSample& s) { return s.rotCmd; }},
        {"following error", kErr, [](const CycleSample& s) { return double(s.errRot); }, true,
         true}}},
      {"Game accelerations",
       "m/s\u00b2, as received",
       1,
       nullptr,
       0,
       {{"lateral", kA, [](const CycleSample& s) { return double(s.lateral); }},
        {"longitudinal", kB, [](const CycleSample& s) { return double(s.longitudinal); }},
        {"vertical", kC, [](const CycleSample& s) { return double(s.vertical); }}}},
      {"Game attitude",
       "rad, as received",
       0.05,
       nullptr,
       0,
       {{"pitch", kA, [](const CycleSample& s) { return double(s.pitch); }},
        {"roll", kB, [](const CycleSample& s) { return double(s.roll); }}}},
      {"Cueing outputs",
       "strut units",
       0.1,
       nullptr,
       0,
       {{"left", kA, [](const CycleSample& s) { return double(s.cue[0]); }},
        {"right", kB, [](const CycleSample& s) { return double(s.cue[1]); }},
        {"back", kC, [](const CycleSample& s) { return double(s.cue[2]); }}}},
  };
  return charts;
}

// A number for an axis label, with as many decimals as the axis's span
// needs (no "1.26e-05" for what is zero on the scale shown).
QString Label(double v, double span) {
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(span))), 0, 4);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (std::string(buf) == "-0" || std::string(buf).find_first_not_of("-0.") == std::string::npos) {
    return QStringLiteral("0");
  }
  return QString::fromLatin1(buf);
}

}  // namespace

class PlotCanvas : public QWidget {
 public:
  explicit PlotCanvas(PlotWindow& w) : QWidget(&w), w_(w) {
    setMinimumSize(640, 560);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  uint64_t frames = 0;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // One series reduced to a min/max pair per pixel column.
  struct Columns {
    std::vector<double> lo, hi;
    bool any = false;
  };
  void Reduce(const Series& s, double t0, double spanMs, int width, Columns& out) const;
  void DrawFrame(QPainter& p, const QRect& r, const Chart& c);
  void DrawData(QPainter& p, const QRect& r, const Chart& c, double t0, double spanMs);
  PlotWindow& w_;
  std::vector<Columns> cols_;
  std::vector<QPointF> points_;
  // The frames, titles, legends and time axis, drawn once per size and span.
  QPixmap static_;
  int staticSpan_ = 0;
};

void PlotCanvas::Reduce(const Series& s, double t0, double spanMs, int width, Columns& out) const {
  out.lo.assign(static_cast<size_t>(width), std::numeric_limits<double>::infinity());
  out.hi.assign(static_cast<size_t>(width), -std::numeric_limits<double>::infinity());
  out.any = false;
  for (const CycleSample& c : w_.samples()) {
    const double x = (c.timeMs - t0) / spanMs * width;
    if (x < 0 || x >= width) continue;
    const double v = s.value(c);
    if (!std::isfinite(v)) continue;
    const size_t i = static_cast<size_t>(x);
    out.lo[i] = std::min(out.lo[i], v);
    out.hi[i] = std::max(out.hi[i], v);
    out.any = true;
  }
}

namespace {
constexpr int kAxisW = 64;
QRect PlotArea(const QRect& r) {
  return QRect(r.left() + kAxisW, r.top() + 16, r.width() - 2 * kAxisW, r.height() - 22);
}
}  // namespace

// What does not move: title, legend, the empty plot area.
void PlotCanvas::DrawFrame(QPainter& p, const QRect& r, const Chart& c) {
  const QRect plot = PlotArea(r);
  p.setPen(QColor(0x30, 0x30, 0x30));
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  QString title =
      QString::fromUtf8(c.title) + QStringLiteral("  (") + QString::fromUtf8(c.leftUnit);
  if (c.rightUnit != nullptr) title += QStringLiteral("; ") + QString::fromUtf8(c.rightUnit);
  title += QLatin1Char(')');
  p.drawText(QRect(r.left() + 4, r.top(), 420, 16), Qt::AlignLeft | Qt::AlignVCenter, title);
  f.setBold(false);
  p.setFont(f);
  // Legend at the top right.
  int lx = plot.right();
  for (auto it = c.series.rbegin(); it != c.series.rend(); ++it) {
    const QString name = QString::fromUtf8(it->name);
    const int tw = p.fontMetrics().horizontalAdvance(name);
    lx -= tw;
    p.setPen(it->colour);
    p.drawText(QPoint(lx, r.top() + 12), name);
    lx -= 22;
    p.drawLine(lx + 2, r.top() + 8, lx + 16, r.top() + 8);
    lx -= 8;
  }
  p.fillRect(plot, Qt::white);
  p.setPen(QColor(0xc8, 0xc8, 0xc8));
  p.drawRect(plot.adjusted(0, 0, -1, -1));
}

void PlotCanvas::DrawData(QPainter& p, const QRect& r, const Chart& c, double t0, double spanMs) {
  const int axisW = kAxisW;
  const QRect plot = PlotArea(r);
  const int width = std::max(1, plot.width());
  cols_.resize(c.series.size());
  // Ranges of the two axes over what is visible.
  double range[2][2] = {
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
  for (size_t k = 0; k < c.series.size(); ++k) {
    Reduce(c.series[k], t0, spanMs, width, cols_[k]);
    const int a = c.series[k].right ? 1 : 0;
    for (int i = 0; i < width; ++i) {
      if (cols_[k].lo[static_cast<size_t>(i)] > cols_[k].hi[static_cast<size_t>(i)]) continue;
      range[a][0] = std::min(range[a][0], cols_[k].lo[static_cast<size_t>(i)]);
      range[a][1] = std::max(range[a][1], cols_[k].hi[static_cast<size_t>(i)]);
    }
  }
  const double minSpan[2] = {c.leftMinSpan, c.rightMinSpan};
  for (int a = 0; a < 2; ++a) {
    if (!(range[a][0] <= range[a][1])) range[a][0] = range[a][1] = 0;
    double mid = (range[a][0] + range[a][1]) / 2, half = (range[a][1] - range[a][0]) / 2 * 1.1;
    half = std::max(half, minSpan[a] / 2);
    range[a][0] = mid - half;
    range[a][1] = mid + half;
  }
  auto y = [&](int a, double v) {
    return plot.bottom() - (v - range[a][0]) / (range[a][1] - range[a][0]) * (plot.height() - 1);
  };
  // Grid and labels: three lines per axis.
  for (int g = 0; g <= 2; ++g) {
    const double v = range[0][0] + (range[0][1] - range[0][0]) * g / 2.0;
    const double yy = y(0, v);
    p.setPen(QColor(0xe6, 0xe6, 0xe6));
    p.drawLine(QPointF(plot.left() + 1, yy), QPointF(plot.right() - 1, yy));
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.drawText(QRectF(r.left(), yy - 8, axisW - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
               Label(v, range[0][1] - range[0][0]));
    if (c.rightUnit != nullptr) {
      const double rv = range[1][0] + (range[1][1] - range[1][0]) * g / 2.0;
      p.setPen(kErr);
      p.drawText(QRectF(plot.right() + 4, yy - 8, axisW - 4, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 Label(rv, range[1][1] - range[1][0]));
    }
  }
  // The series: each column's vertical span, joined to the next column.
  p.setClipRect(plot);
  for (size_t k = 0; k < c.series.size(); ++k) {
    const Columns& col = cols_[k];
    if (!col.any) continue;
    const int a = c.series[k].right ? 1 : 0;
    // One-pixel solid lines: a wider or dashed pen is stroked as a path and
    // costs many times more per frame.
    p.setPen(QPen(c.series[k].colour, 0));
    points_.clear();
    for (int i = 0; i < width; ++i) {
      const double lo = col.lo[static_cast<size_t>(i)], hi = col.hi[static_cast<size_t>(i)];
      if (lo > hi) continue;  // no sample in this column: keep the line going
      const double x = plot.left() + i;
      points_.emplace_back(x, y(a, lo));
      if (hi != lo) points_.emplace_back(x, y(a, hi));
    }
    p.drawPolyline(points_.data(), static_cast<int>(points_.size()));
  }
  p.setClipping(false);
}

void PlotCanvas::paintEvent(QPaintEvent*) {
  ++frames;
  const auto& charts = Charts();
  const double spanMs = w_.span() * 1000.0;
  const int footer = 18;
  const int h = (height() - footer) / static_cast<int>(charts.size());
  if (static_.size() != size() || staticSpan_ != w_.span()) {
    static_ = QPixmap(size());
    staticSpan_ = w_.span();
    QPainter sp(&static_);
    sp.fillRect(rect(), QColor(0xef, 0xef, 0xef));
    for (size_t i = 0; i < charts.size(); ++i) {
      DrawFrame(sp, QRect(0, static_cast<int>(i) * h, width(), h), charts[i]);
    }
    // Time axis: seconds before the newest sample.
    sp.setPen(QColor(0x50, 0x50, 0x50));
    const int left = kAxisW, right = width() - kAxisW;
    for (int k = 0; k <= 5; ++k) {
      const int x = left + (right - left) * k / 5;
      const double ago = w_.span() * (5 - k) / 5.0;
      sp.drawText(QRect(x - 40, height() - footer, 80, footer), Qt::AlignCenter,
                  ago == 0 ? QStringLiteral("now") : QStringLiteral("-%1 s").arg(ago));
    }
  }
  QPainter p(this);
  p.drawPixmap(0, 0, static_);
  const auto& s = w_.samples();
  const double t1 = s.empty() ? spanMs : s.back().timeMs;
  const double t0 = t1 - spanMs;
  for (size_t i = 0; i < charts.size(); ++i) {
    DrawData(p, QRect(0, static_cast<int>(i) * h, width(), h), charts[i], t0, spanMs);
  }
}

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

uint64_t PlotWindow::frames() const {
  return canvas_->frames;
}

void PlotWindow::SetSpan(int seconds) {
  spanSeconds_ = seconds;
  const int i = spanBox_->findData(seconds);
  if (i >= 0 && i != spanBox_->currentIndex()) spanBox_->setCurrentIndex(i);
  Refresh();
}

void PlotWindow::SetPaused(bool paused) {
  paused_ = paused;
  if (pauseButton_->isChecked() != paused) pauseButton_->setChecked(paused);
  pauseButton_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  Refresh();
}

void PlotWindow::Refresh() {
  if (!paused_) {
    // A few cycles more than the span, so a late cycle does not leave a gap
    // at the left edge.
    const size_t n = static_cast<size_t>(spanSeconds_ * 1000.0 / kCycleMs) + 16;
    samples_.clear();
    st_.recorder.cycles().Visit(n, [this](const CycleSample& s) { samples_.push_back(s); });
  }
  canvas_->update();
}

bool PlotWindow::ExportCsv(const std::string& path, std::string* error) const {
  // Only the visible span, with the datagrams its cycles read.
  const double t1 = samples_.empty() ? 0 : samples_.back().timeMs;
  std::vector<CycleSample> rows;
  for (const CycleSample& s : samples_) {
    if (s.timeMs > t1 - spanSeconds_ * 1000.0) rows.push_back(s);
  }
  std::vector<DatagramSample> datagrams;
  const auto& ring = st_.recorder.datagrams();
  const uint64_t end = ring.next();
  ring.Copy(end > ring.capacity() ? end - ring.capacity() : 0, end, &datagrams);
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
  st.main()["mnuAPlot"].onClick = [w] {
    w->show();
    w->raise();
    w->activateWindow();
  };
  return w;
}

}  // namespace rv::ui
