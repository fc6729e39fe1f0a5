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

namespace rv::ui {

namespace {

constexpr int kFrameMs = 33;
constexpr double kCycleMs = 9.0;
// History kept beyond the span, so the leftmost column always has the
// samples around its edge.
constexpr double kMarginMs = 150.0;

constexpr int kAxisW = 64;
constexpr int kFooter = 18;
const QColor kBackground(0xef, 0xef, 0xef), kGrid(0xe6, 0xe6, 0xe6);

QRect PlotArea(const QRect& band) {
  return QRect(band.left() + kAxisW, band.top() + 16, band.width() - 2 * kAxisW,
               band.height() - 22);
}

}  // namespace

// The picture is kept in an image between frames. Pixel columns are fixed
// in absolute time (column k holds [k, k+1) times the span over the width),
// so a frame moves the drawn pixels left by the whole columns elapsed, keeps
// the fraction for the next frame, and draws only the columns that are new
// or were still filling. A column shows the range of the line through the
// samples over its time: the samples inside it and where the line crosses
// its two edges. That depends on the neighbouring samples only, so a
// column drawn piecemeal is the same as one drawn with the whole span, and
// consecutive columns touch (a continuous trace, with or without a sample
// in every column).
class PlotCanvas : public QWidget {
 public:
  explicit PlotCanvas(PlotWindow& w) : QWidget(&w), w_(w) {
    setMinimumSize(640, 560);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  uint64_t frames = 0, redraws = 0;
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
    for (const QRect& r : e->region()) p.drawImage(r, img_, r);
    // Changed here rather than in Advance (a paint before the first one):
    // what lies outside this paint follows in the next.
    dirty -= e->region();
    if (!dirty.isEmpty()) update(dirty);
  }

 private:
  struct Span {
    // lo > hi: nothing in the column
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
  };
  struct View {
    QRect band, area;  // the chart's share of the canvas; the plot's inside
    Axis axis[2];
    std::vector<int> gridRows;
    int64_t newest = 0;  // the column at the right edge
    bool drawn = false;
    std::vector<std::vector<Span>> spans;  // per series, one per column (mod width)
  };
  // Each adds what it changed on the canvas to `dirty`.
  void Sync(QRegion& dirty);
  void Layout();
  void Update(size_t i, int64_t newest, QRegion& dirty);
  int64_t Col(double timeMs) const {
    return static_cast<int64_t>(std::floor(timeMs * cols_ / spanMs_));
  }
  Span& SpanAt(View& v, size_t series, int64_t col) {
    const int64_t n = cols_;
    return v.spans[series][static_cast<size_t>(((col % n) + n) % n)];
  }
  void Spans(View& v, size_t k, const Series& s, int64_t a, int64_t b);
  int Row(const View& v, int axis, double value) const;
  void DrawChart(size_t i);
  void DrawColumns(View& v, const Chart& c, int64_t a, int64_t b);
  PlotWindow& w_;
  QImage img_;
  std::vector<View> views_;
  int cols_ = 1, rows_ = 1;  // of each chart's plot
  double spanMs_ = 10000;
  int span_ = 0;
  uint64_t generation_ = 0;
  uint64_t lastSeq_ = 0;
};

void PlotCanvas::Layout() {
  const auto& charts = Charts();
  img_ = QImage(size(), QImage::Format_RGB32);
  img_.fill(kBackground);
  span_ = w_.Span();
  spanMs_ = span_ * 1000.0;
  generation_ = w_.generation_;
  const int h = (height() - kFooter) / static_cast<int>(charts.size());
  views_.assign(charts.size(), View{});
  for (size_t i = 0; i < charts.size(); ++i) {
    View& v = views_[i];
    v.band = QRect(0, static_cast<int>(i) * h, width(), h);
    v.area = PlotArea(v.band).adjusted(1, 1, -1, -1);
    cols_ = v.area.width();
    rows_ = v.area.height();
    v.spans.assign(charts[i].series.size(), std::vector<Span>(static_cast<size_t>(cols_)));
  }
  // Time axis: seconds before the newest sample.
  QPainter p(&img_);
  p.setPen(QColor(0x50, 0x50, 0x50));
  const int left = kAxisW, right = width() - kAxisW;
  for (int k = 0; k <= 5; ++k) {
    const int x = left + (right - left) * k / 5;
    const double ago = span_ * (5 - k) / 5.0;
    p.drawText(QRect(x - 40, height() - kFooter, 80, kFooter), Qt::AlignCenter,
               ago == 0 ? QStringLiteral("now") : QStringLiteral("-%1 s").arg(ago));
  }
}

void PlotCanvas::Sync(QRegion& dirty) {
  // Not laid out yet: nothing to draw into.
  if (width() < minimumWidth() || height() < minimumHeight()) return;
  if (img_.size() != size() || span_ != w_.Span() || generation_ != w_.generation_) {
    Layout();
    dirty += rect();
  }
  const auto& s = w_.Samples();
  if (views_.front().drawn && (s.empty() || s.back().seq == lastSeq_)) return;
  const int64_t newest = Col(s.empty() ? spanMs_ : s.back().timeMs);
  for (size_t i = 0; i < views_.size(); ++i) Update(i, newest, dirty);
  lastSeq_ = s.empty() ? 0 : s.back().seq;
}

void PlotCanvas::Update(size_t i, int64_t newest, QRegion& dirty) {
  const Chart& c = Charts()[i];
  View& v = views_[i];
  const bool full = !v.drawn || newest < v.newest || newest - v.newest >= cols_;
  // The column that was newest may have had samples added since.
  const int64_t from = full ? newest - cols_ + 1 : v.newest;
  for (size_t k = 0; k < c.series.size(); ++k) Spans(v, k, c.series[k], from, newest);
  double range[2][2] = {
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
  for (size_t k = 0; k < c.series.size(); ++k) {
    const int a = c.series[k].right ? 1 : 0;
    for (const Span& sp : v.spans[k]) {
      if (sp.lo > sp.hi) continue;
      range[a][0] = std::min(range[a][0], sp.lo);
      range[a][1] = std::max(range[a][1], sp.hi);
    }
  }
  const Axis axis[2] = {
      NiceRange(range[0][0], range[0][1], c.leftMinSpan),
      c.rightUnit != nullptr ? NiceRange(range[1][0], range[1][1], c.rightMinSpan) : Axis{}};
  const int64_t shift = newest - v.newest;
  v.newest = newest;
  if (full || !(axis[0] == v.axis[0]) || !(axis[1] == v.axis[1])) {
    v.axis[0] = axis[0];
    v.axis[1] = axis[1];
    DrawChart(i);
    dirty += v.band;
    return;
  }
  if (shift > 0) {
    const int d = static_cast<int>(shift);
    const size_t keep = static_cast<size_t>(cols_ - d) * sizeof(QRgb);
    for (int y = v.area.top(); y <= v.area.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(img_.scanLine(y)) + v.area.left();
      std::memmove(line, line + d, keep);
    }
  }
  DrawColumns(v, c, from, newest);
  dirty += v.area;
}

void PlotCanvas::Spans(View& v, size_t k, const Series& s, int64_t a, int64_t b) {
  for (int64_t col = a; col <= b; ++col) {
    SpanAt(v, k, col) = Span{};
  }
  auto add = [&](int64_t col, double value) {
    Span& sp = SpanAt(v, k, col);
    sp.lo = std::min(sp.lo, value);
    sp.hi = std::max(sp.hi, value);
  };
  const auto& samples = w_.Samples();
  // From the last sample before column a: the line from it crosses a's edge.
  size_t j = static_cast<size_t>(
      std::lower_bound(samples.begin(), samples.end(), a,
                       [this](const CycleSample& x, int64_t col) { return Col(x.timeMs) < col; }) -
      samples.begin());
  if (j > 0) --j;
  int64_t prevCol = 0;
  double prevT = 0, prevV = std::numeric_limits<double>::quiet_NaN();
  for (; j < samples.size(); ++j) {
    const double t = samples[j].timeMs, value = s.value(samples[j]);
    const int64_t col = Col(t);
    if (col > b) break;
    if (std::isfinite(prevV) && std::isfinite(value) && col > prevCol) {
      // Where the line between the two samples crosses each column edge.
      for (int64_t e = std::max(prevCol + 1, a); e <= col; ++e) {
        const double te = static_cast<double>(e) * spanMs_ / cols_;
        const double f = std::clamp((te - prevT) / (t - prevT), 0.0, 1.0);
        const double at = prevV + (value - prevV) * f;
        if (e - 1 >= a) add(e - 1, at);
        add(e, at);
      }
    }
    if (col >= a && std::isfinite(value)) add(col, value);
    prevCol = col;
    prevT = t;
    prevV = value;
  }
}

int PlotCanvas::Row(const View& v, int axis, double value) const {
  const Axis& ax = v.axis[axis];
  const double f = (ax.hi - value) / (ax.hi - ax.lo);
  const long r = std::lround(std::clamp(f, 0.0, 1.0) * (rows_ - 1));
  return v.area.top() + static_cast<int>(r);
}

// The whole chart: title, legend, frame, axis labels and every column.
void PlotCanvas::DrawChart(size_t i) {
  ++redraws;
  const Chart& c = Charts()[i];
  View& v = views_[i];
  v.drawn = true;
  {
    QPainter p(&img_);
    p.setClipRect(v.band);
    p.fillRect(v.band, kBackground);
    const QRect plot = PlotArea(v.band);
    p.setPen(QColor(0x30, 0x30, 0x30));
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    QString title =
        QString::fromUtf8(c.title) + QStringLiteral("  (") + QString::fromUtf8(c.leftUnit);
    if (c.rightUnit != nullptr) title += QStringLiteral("; ") + QString::fromUtf8(c.rightUnit);
    title += QLatin1Char(')');
    p.drawText(QRect(v.band.left() + 4, v.band.top(), 420, 16), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    f.setBold(false);
    p.setFont(f);
    // Legend at the top right.
    int lx = plot.right();
    for (auto it = c.series.rbegin(); it != c.series.rend(); ++it) {
      const QString name = QString::fromUtf8(it->name);
      lx -= p.fontMetrics().horizontalAdvance(name);
      p.setPen(it->colour);
      p.drawText(QPoint(lx, v.band.top() + 12), name);
      lx -= 22;
      p.drawLine(lx + 2, v.band.top() + 8, lx + 16, v.band.top() + 8);
      lx -= 8;
    }
    p.setPen(QColor(0xc8, 0xc8, 0xc8));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    // Labels on every step; grid lines across the plot for the left axis.
    v.gridRows.clear();
    for (int a = 0; a < 2; ++a) {
      const Axis& ax = v.axis[a];
      if (a == 1 && c.rightUnit == nullptr) break;
      const int steps = static_cast<int>(std::lround((ax.hi - ax.lo) / ax.step));
      for (int g = 0; g <= steps; ++g) {
        const double value = ax.lo + ax.step * g;
        const int y = Row(v, a, value);
        if (a == 0 && g > 0 && g < steps) v.gridRows.push_back(y);
        p.setPen(a == 0 ? QColor(0x50, 0x50, 0x50) : kErr);
        const QRectF box = a == 0 ? QRectF(v.band.left(), y - 8, kAxisW - 4, 16)
                                  : QRectF(plot.right() + 4, y - 8, kAxisW - 4, 16);
        p.drawText(box, (a == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   AxisLabel(value, ax.step));
      }
    }
  }
  DrawColumns(v, c, v.newest - cols_ + 1, v.newest);
}

// Columns a..b (absolute) at their place in the plot: cleared, then each
// series' span as a vertical run, later series over earlier ones.
void PlotCanvas::DrawColumns(View& v, const Chart& c, int64_t a, int64_t b) {
  const QRgb white = qRgb(0xff, 0xff, 0xff), grid = kGrid.rgb();
  const int64_t first = v.newest - cols_ + 1;
  std::vector<QRgb*> lines(static_cast<size_t>(rows_));
  for (int y = 0; y < rows_; ++y) {
    lines[static_cast<size_t>(y)] = reinterpret_cast<QRgb*>(img_.scanLine(v.area.top() + y));
  }
  for (int64_t col = std::max(a, first); col <= b; ++col) {
    const int x = v.area.left() + static_cast<int>(col - first);
    for (QRgb* line : lines) line[x] = white;
    for (int y : v.gridRows) lines[static_cast<size_t>(y - v.area.top())][x] = grid;
    for (size_t k = 0; k < c.series.size(); ++k) {
      const Span& sp = SpanAt(v, k, col);
      if (sp.lo > sp.hi) continue;
      const int axis = c.series[k].right ? 1 : 0;
      const QRgb colour = c.series[k].colour.rgb();
      const int top = Row(v, axis, sp.hi), bottom = Row(v, axis, sp.lo);
      for (int y = top; y <= bottom; ++y) lines[static_cast<size_t>(y - v.area.top())][x] = colour;
    }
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

uint64_t PlotWindow::Frames() const {
  return canvas_->frames;
}

uint64_t PlotWindow::ChartRedraws() const {
  return canvas_->redraws;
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
