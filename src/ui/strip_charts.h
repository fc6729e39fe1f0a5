// The strip charts' picture, drawn into an image: the live plot scrolls it
// frame by frame, and the tuning draws a whole lap with it once.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "record/ring.h"
#include "ui/plot_charts.h"

namespace rv::ui {

class StripCharts {
 public:
  // `charts` must outlive this.
  explicit StripCharts(const std::vector<Chart>& charts) : charts_(charts) {}
  // Brings the picture up to `samples` (oldest first, in time order) for
  // an image of `size` showing `spanMs` up to the newest sample;
  // `generation` changes whenever `samples` is not the previous history
  // extended. Adds what changed to `dirty`.
  void Sync(QSize size, double spanMs, uint64_t generation, const std::deque<CycleSample>& samples,
            QRegion& dirty);
  const QImage& Image() const { return img_; }
  // Charts drawn in full rather than scrolled.
  uint64_t redraws = 0;
  // The time axis in seconds from the start of the span (a lap) rather
  // than before now (the live plot).
  bool fromStart = false;

 private:
  struct Span {
    // lo > hi: nothing in the column
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
  };
  struct View {
    QRect band, area;  // the chart's share of the image; the plot's inside
    Axis axis[2];
    std::vector<int> gridRows;
    int64_t newest = 0;  // the column at the right edge
    bool drawn = false;
    std::vector<std::vector<Span>> spans;  // per series, one per column (mod width)
  };
  Span& SpanAt(View& v, size_t series, int64_t col) {
    const int64_t n = cols_;
    return v.spans[series][static_cast<size_t>(((col % n) + n) % n)];
  }
  void Layout(QSize size);
  void Update(size_t i, int64_t newest, QRegion& dirty);
  int64_t Col(double timeMs) const;
  void Spans(View& v, size_t k, const Series& s, int64_t a, int64_t b);
  int Row(const View& v, int axis, double value) const;
  void DrawChart(size_t i);
  void DrawColumns(View& v, const Chart& c, int64_t a, int64_t b);

  const std::vector<Chart>& charts_;
  const std::deque<CycleSample>* samples_ = nullptr;
  QImage img_;
  std::vector<View> views_;
  int cols_ = 1, rows_ = 1;  // of each chart's plot
  double spanMs_ = 0;
  uint64_t generation_ = 0;
  uint64_t lastSeq_ = 0;
  bool laidOut_ = false;
};

}  // namespace rv::ui
