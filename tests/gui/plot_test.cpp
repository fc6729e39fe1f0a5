// The live plot window on the offscreen platform, fed by control cycles on
// a virtual clock: opening from the menu, the span, pause, and both exports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gui_app.h"
#include "link/transport.h"
#include "record/recording_csv.h"
#include "station/station.h"
#include "ui/plot_window.h"
#include "ui/view.h"

namespace rv {
namespace {

class PlotTest : public test::ViewedStation {
 protected:
  PlotTest() { plot_ = ui::InstallPlotWindow(*st_, view_->WindowOf(st_->Main())); }
  // Cycles 9 ms apart with the left strut commanded along a ramp that the
  // measured position follows 100 counts behind.
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.Advance(9);
      const int32_t c = 80000 + static_cast<int32_t>(st_->cycle.cycles % 1000) * 10;
      st_->streaming.commanded[AxLeft] = c;
      st_->Cs().Position[AxLeft] = -(c - 100);
      st_->cycle.DoLoop();
    }
  }

  ui::PlotWindow* plot_ = nullptr;
};

TEST_F(PlotTest, OpensFromTheMenuAndShowsTheChosenSpanUnlessPaused) {
  st_->Main().Show();  // its menu acts only while it is open
  QAction* action = view_->ActionOf(st_->Main()["mnuAPlot"]);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_FALSE(plot_->isVisible());
  action->trigger();
  EXPECT_TRUE(plot_->isVisible());

  Cycles(2500);  // 22.5 s
  struct Span {
    int seconds;
    size_t atLeast, atMost;
  } spans[] = {{5, 556, 600}, {10, 1111, 1150}, {30, 2500, 2500}, {60, 2500, 2500}};
  for (const Span& s : spans) {
    plot_->SetSpan(s.seconds);
    const auto& got = plot_->Samples();
    EXPECT_GE(got.size(), s.atLeast) << s.seconds;
    EXPECT_LE(got.size(), s.atMost) << s.seconds;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().cycle, st_->cycle.cycles) << "the newest cycle is shown";
  }

  plot_->SetSpan(10);
  plot_->SetPaused(true);
  const uint64_t frozen = plot_->Samples().back().cycle;
  Cycles(100);
  plot_->Refresh();
  EXPECT_EQ(plot_->Samples().back().cycle, frozen);
  plot_->SetPaused(false);
  EXPECT_EQ(plot_->Samples().back().cycle, st_->cycle.cycles);
}

TEST_F(PlotTest, ExportsTheVisibleSpanAsCsvAndPng) {
  st_->Main()["mnuAPlot"].Click();
  Cycles(2000);
  plot_->SetSpan(5);
  plot_->SetPaused(true);
  const std::string csv = dir_ + "/span.csv";
  std::string error;
  ASSERT_TRUE(plot_->ExportCsv(csv, &error)) << error;
  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, RecordingCsv::Header());
  int rows = 0;
  std::string lastRow;
  while (std::getline(in, line)) {
    ++rows;
    lastRow = line;
  }
  // Five seconds of 9 ms cycles.
  EXPECT_NEAR(rows, 556, 2);
  const CycleSample& newest = plot_->Samples().back();
  EXPECT_NE(lastRow.find("," + std::to_string(newest.cmd[0]) + ","), std::string::npos) << lastRow;
  EXPECT_NE(lastRow.find(",100,"), std::string::npos) << "the following error: " << lastRow;

  const std::string png = dir_ + "/span.png";
  ASSERT_TRUE(plot_->ExportPng(png));
  QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 640);
  // The commanded trace is drawn in its colour.
  int commanded = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) commanded += img.pixel(x, y) == qRgb(0x1f, 0x6f, 0xc0);
  }
  EXPECT_GT(commanded, 200);

  EXPECT_FALSE(plot_->ExportCsv(dir_ + "/no/such/folder/x.csv", &error));
  EXPECT_NE(error.find("Cannot write"), std::string::npos);
}

// The picture kept up to date a few cycles at a time (uneven steps that are
// rarely whole pixel columns, a pause, a span change) is the same, pixel for
// pixel, as one drawn at once from the same samples by a window just opened.
TEST_F(PlotTest, ScrolledPictureIsTheOneDrawnAtOnce) {
  st_->Main()["mnuAPlot"].Click();
  // The left strut's sawtooth (a jump of 10 000 counts every 9 s) with a
  // measured position jittering around it, so columns hold real extremes.
  auto cycles = [this](int n) {
    for (int i = 0; i < n; ++i) {
      clock_.Advance(9);
      const uint64_t k = st_->cycle.cycles;
      const int32_t c = 80000 + static_cast<int32_t>(k % 1000) * 10;
      st_->streaming.commanded[AxLeft] = c;
      st_->Cs().Position[AxLeft] = -(c - 100 + static_cast<int32_t>((k * 7919) % 61) - 30);
      st_->cycle.DoLoop();
    }
  };
  cycles(1500);
  plot_->Refresh();
  const int steps[] = {1, 3, 4, 0, 2, 7, 5, 11, 1, 6};
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      cycles(steps[f % 10]);
      plot_->Refresh();
      QApplication::processEvents();  // the frame is painted as on screen
    }
  };
  frames(40);
  plot_->SetPaused(true);
  cycles(200);
  frames(3);
  plot_->SetPaused(false);
  frames(20);
  plot_->SetSpan(5);
  const uint64_t redraws = plot_->ChartRedraws();
  frames(80);
  // Most frames scroll: only an axis range changing redraws a chart.
  EXPECT_LT(plot_->ChartRedraws() - redraws, 80u * 7 / 4);

  ui::PlotWindow fresh(*st_, view_->WindowOf(st_->Main()));
  fresh.SetSpan(5);
  fresh.show();
  const std::string a = dir_ + "/scrolled.png", b = dir_ + "/fresh.png";
  ASSERT_TRUE(plot_->ExportPng(a));
  ASSERT_TRUE(fresh.ExportPng(b));
  const QImage scrolled = QImage(QString::fromStdString(a)).convertToFormat(QImage::Format_RGB32);
  const QImage whole = QImage(QString::fromStdString(b)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(scrolled.size(), whole.size());
  int differ = 0;
  QPoint first;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) {
      if (scrolled.pixel(x, y) != whole.pixel(x, y) && differ++ == 0) first = QPoint(x, y);
    }
  }
  EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y();
}

}  // namespace
}  // namespace rv
