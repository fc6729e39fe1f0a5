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
#include "ui/strip_charts.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace rv::ui {

namespace {

constexpr int kAxisW = 64;
constexpr int kFooter = 18;
const QColor kBackground(0xef, 0xef, 0xef), kGrid(0xe6, 0xe6, 0xe6);

QRect PlotArea(const QRect& band) {
  return QRect(band.left() + kAxisW, band.top() + 16, band.width() - 2 * kAxisW,
               band.height() - 22);
}

}  // namespace

int64_t StripCharts::Col(double timeMs) const {
  return static_cast<int64_t>(std::floor(timeMs * cols_ / spanMs_));
}

void StripCharts::Layout(QSize size) {
  img_ = QImage(size, QImage::Format_RGB32);
  img_.fill(kBackground);
  laidOut_ = true;
  const int h = (size.height() - kFooter) / static_cast<int>(charts_.size());
  views_.assign(charts_.size(), View{});
  for (size_t i = 0; i < charts_.size(); ++i) {
    View& v = views_[i];
    v.band = QRect(0, static_cast<int>(i) * h, size.width(), h);
    v.area = PlotArea(v.band).adjusted(1, 1, -1, -1);
    cols_ = v.area.width();
    rows_ = v.area.height();
    v.spans.assign(charts_[i].series.size(), std::vector<Span>(static_cast<size_t>(cols_)));
  }
  // Time axis: seconds before the newest sample, or from the span's start.
  QPainter p(&img_);
  p.setPen(QColor(0x50, 0x50, 0x50));
  const int left = kAxisW, right = size.width() - kAxisW;
  const double spanS = spanMs_ / 1000.0;
  for (int k = 0; k <= 5; ++k) {
    const int x = left + (right - left) * k / 5;
    QString label;
    if (fromStart) {
      label = QStringLiteral("%1 s").arg(std::round(spanS * k / 5.0 * 10) / 10);
    } else {
      const double ago = spanS * (5 - k) / 5.0;
      label = ago == 0 ? QStringLiteral("now") : QStringLiteral("-%1 s").arg(ago);
    }
    p.drawText(QRect(x - 40, size.height() - kFooter, 80, kFooter), Qt::AlignCenter, label);
  }
}

void StripCharts::Sync(QSize size, double spanMs, uint64_t generation,
                       const std::deque<CycleSample>& samples, QRegion& dirty) {
  samples_ = &samples;
  if (!laidOut_ || img_.size() != size || spanMs_ != spanMs || generation_ != generation) {
    spanMs_ = spanMs;
    generation_ = generation;
    Layout(size);
    dirty += img_.rect();
  }
  const auto& s = samples;
  if (views_.front().drawn && (s.empty() || s.back().seq == lastSeq_)) return;
  const int64_t newest = Col(s.empty() ? spanMs_ : s.back().timeMs);
  for (size_t i = 0; i < views_.size(); ++i) Update(i, newest, dirty);
  lastSeq_ = s.empty() ? 0 : s.back().seq;
}

void StripCharts::Update(size_t i, int64_t newest, QRegion& dirty) {
  const Chart& c = charts_[i];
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

void StripCharts::Spans(View& v, size_t k, const Series& s, int64_t a, int64_t b) {
  for (int64_t col = a; col <= b; ++col) {
    SpanAt(v, k, col) = Span{};
  }
  auto add = [&](int64_t col, double value) {
    Span& sp = SpanAt(v, k, col);
    sp.lo = std::min(sp.lo, value);
    sp.hi = std::max(sp.hi, value);
  };
  const auto& samples = *samples_;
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

int StripCharts::Row(const View& v, int axis, double value) const {
  const Axis& ax = v.axis[axis];
  const double f = (ax.hi - value) / (ax.hi - ax.lo);
  const long r = std::lround(std::clamp(f, 0.0, 1.0) * (rows_ - 1));
  return v.area.top() + static_cast<int>(r);
}

// The whole chart: title, legend, frame, axis labels and every column.
void StripCharts::DrawChart(size_t i) {
  ++redraws;
  const Chart& c = charts_[i];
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
      // A series without a name (the second line of a pair) has no entry.
      if (*it->name == '\0') continue;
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
void StripCharts::DrawColumns(View& v, const Chart& c, int64_t a, int64_t b) {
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

}  // namespace rv::ui
