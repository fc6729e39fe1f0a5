/*
 * Renders a tuning result as one image by building four strip charts and feeding them a made-up
 * sample history in a single Sync. Each sample carries only its index as seq and its time from the
 * lap's first entry, and the charts' series read both traces by that seq. SaveTunePlot renders at
 * the default size and writes a PNG through QSaveFile.
 */
#include "ui/tune_plot.h"

#include <QFile>
#include <QSaveFile>
#include <deque>
#include <vector>

#include "ui/strip_charts.h"

namespace rv::ui {

namespace {

const QColor kCurrent(0x1f, 0x6f, 0xc0), kProposal(0xe0, 0x7a, 0x10), kLimit(0x80, 0x80, 0x80);

// The traces' entries are read by the sample's seq, its cycle in the lap.
std::vector<Chart> TuneCharts(const tune::TuneResult& r) {
  // The series' lambdas read the traces through these pointers, so `r` must outlive the charts.
  const tune::Trace* a = &r.before;
  const tune::Trace* b = &r.after;
  const double lo = r.limits.strutMin, hi = r.limits.strutMax, rot = r.limits.rotMax;
  std::vector<Chart> charts;
  static const char* kTitles[3] = {"Left strut target", "Right strut target", "Back strut target"};
  // For each strut: current, proposal and the two limits; the unnamed fourth series draws the
  // lower limit with no legend entry of its own.
  for (size_t s = 0; s < 3; ++s) {
    charts.push_back({kTitles[s],
                      "strut units",
                      0.5,
                      nullptr,
                      0,
                      {{"current", kCurrent,
                        [a, s](const CycleSample& x) { return double(a->strut[s][x.seq]); }},
                       {"proposal", kProposal,
                        [b, s](const CycleSample& x) { return double(b->strut[s][x.seq]); }},
                       {"limits", kLimit, [hi](const CycleSample&) { return hi; }},
                       {"", kLimit, [lo](const CycleSample&) { return lo; }}}});
  }
  // The speed limit is drawn at both +rot and -rot, for either turning direction.
  charts.push_back({"Rotation speed",
                    "command",
                    10,
                    nullptr,
                    0,
                    {{"current", kCurrent, [a](const CycleSample& x) { return a->rot[x.seq]; }},
                     {"proposal", kProposal, [b](const CycleSample& x) { return b->rot[x.seq]; }},
                     {"largest speed", kLimit, [rot](const CycleSample&) { return rot; }},
                     {"", kLimit, [rot](const CycleSample&) { return -rot; }}}});
  return charts;
}

}  // namespace

QImage DrawTunePlot(const tune::TuneResult& r, QSize size) {
  const std::vector<Chart> charts = TuneCharts(r);
  std::deque<CycleSample> samples;
  // Taking the shorter trace keeps every seq in range for both traces: with 500 entries before and
  // 480 after, only 480 samples are made.
  const size_t n = std::min(r.before.Size(), r.after.Size());
  // Subtracting the first time starts the axis at 0 s, to match fromStart.
  const double t0 = n > 0 ? r.before.timeMs.front() : 0;
  for (size_t i = 0; i < n; ++i) {
    CycleSample s;
    s.seq = i;
    s.timeMs = r.before.timeMs[i] - t0;
    samples.push_back(s);
  }
  StripCharts strip(charts);
  strip.fromStart = true;
  QRegion dirty;
  // The span is at least 1 ms so Col's division by it stays finite; with no samples it is 1000 ms
  // and the charts stay empty.
  const double span = samples.empty() ? 1000.0 : std::max(samples.back().timeMs, 1.0);
  // The charts have never been laid out, so this one call lays them out and draws every column in
  // full.
  strip.Sync(size, span, 1, samples, dirty);
  return strip.Image();
}

bool SaveTunePlot(const tune::TuneResult& r, const std::string& path, std::string* error) {
  const QImage img = DrawTunePlot(r);
  QSaveFile f(QString::fromStdString(path));
  // The checks run in order and stop at the first failure; a QSaveFile that is never committed
  // leaves any earlier file at `path` unchanged.
  if (!f.open(QIODevice::WriteOnly) || !img.save(&f, "PNG") || !f.commit()) {
    *error = path + ": " + f.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace rv::ui
