// The tuning's picture: the strip charts of the live plot with the current
// preset's and the proposal's traces and the limits where they belong.
#include "ui/tune_plot.h"

#include <gtest/gtest.h>

#include <QImage>

#include "gui_app.h"

namespace rv {
namespace {

TEST(TunePlot, DrawsBothTracesBetweenTheLimitsOfEachChart) {
  test::App();
  tune::TuneResult r;
  r.limits = {0.5f, 17.0f, 8.5f, 86000};
  for (int i = 0; i < 1000; ++i) {
    r.before.timeMs.push_back(i * 9.0);
    r.after.timeMs.push_back(i * 9.0);
    for (size_t s = 0; s < 3; ++s) {
      // Current below neutral, proposal above it.
      r.before.strut[s].push_back(4.0f);
      r.after.strut[s].push_back(13.0f);
    }
    r.before.rot.push_back(-40000);
    r.after.rot.push_back(20000);
  }
  const QImage img = ui::DrawTunePlot(r, QSize(800, 800)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  // In the middle column of each of the four charts, top to bottom: the
  // upper limit, the proposal, the current preset, the lower limit.
  const QRgb current = qRgb(0x1f, 0x6f, 0xc0), proposal = qRgb(0xe0, 0x7a, 0x10),
             limit = qRgb(0x80, 0x80, 0x80);
  const int x = img.width() / 2;
  for (int chart = 0; chart < 4; ++chart) {
    SCOPED_TRACE(chart);
    const int top = chart * (img.height() - 18) / 4, bottom = top + (img.height() - 18) / 4;
    std::vector<QRgb> seen;
    for (int y = top; y < bottom; ++y) {
      const QRgb c = img.pixel(x, y);
      if ((c == current || c == proposal || c == limit) && (seen.empty() || seen.back() != c)) {
        seen.push_back(c);
      }
    }
    EXPECT_EQ(seen, (std::vector<QRgb>{limit, proposal, current, limit}));
  }
}

}  // namespace
}  // namespace rv
