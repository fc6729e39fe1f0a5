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

#include "core/station.h"
#include "gui_app.h"
#include "link/transport.h"
#include "record/recording_csv.h"
#include "ui/plot_window.h"
#include "ui/view.h"

namespace rv {
namespace {

class PlotTest : public ::testing::Test {
 protected:
  PlotTest() {
    test::App();
    char tmpl[] = "/tmp/rigvane-plot-XXXXXX";
    const char* d = mkdtemp(tmpl);
    dir_ = d != nullptr ? d : "/tmp";
    StationOptions opt;
    opt.dataDir = dir_;
    st_ = std::make_unique<Station>(clock_, sched_, pump_, net_, opt);
    view_ = ui::CreateStationView(*st_);
    plot_ = ui::InstallPlotWindow(*st_, view_->WindowOf(st_->main()));
  }
  ~PlotTest() override {
    view_.reset();
    st_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Cycles 9 ms apart with the left strut commanded along a ramp that the
  // measured position follows 100 counts behind.
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) {
      clock_.Advance(9);
      const int32_t c = 80000 + static_cast<int32_t>(st_->core.cycles % 1000) * 10;
      st_->streaming.commanded[AX_LEFT] = c;
      st_->cs().Position[AX_LEFT] = -(c - 100);
      st_->core.DoLoop();
    }
  }

  std::string dir_;
  VirtualClock clock_;
  Scheduler sched_{clock_};
  VirtualPump pump_{clock_, sched_};
  FakeTransport net_;
  std::unique_ptr<Station> st_;
  std::unique_ptr<ui::StationView> view_;
  ui::PlotWindow* plot_ = nullptr;
};

TEST_F(PlotTest, OpensFromTheMenuAndShowsTheChosenSpanUnlessPaused) {
  QAction* action = view_->ActionOf(st_->main()["mnuAPlot"]);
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
    const auto& got = plot_->samples();
    EXPECT_GE(got.size(), s.atLeast) << s.seconds;
    EXPECT_LE(got.size(), s.atMost) << s.seconds;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().cycle, st_->core.cycles) << "the newest cycle is shown";
  }

  plot_->SetSpan(10);
  plot_->SetPaused(true);
  const uint64_t frozen = plot_->samples().back().cycle;
  Cycles(100);
  plot_->Refresh();
  EXPECT_EQ(plot_->samples().back().cycle, frozen);
  plot_->SetPaused(false);
  EXPECT_EQ(plot_->samples().back().cycle, st_->core.cycles);
}

TEST_F(PlotTest, ExportsTheVisibleSpanAsCsvAndPng) {
  st_->main()["mnuAPlot"].Click();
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
  const CycleSample& newest = plot_->samples().back();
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

}  // namespace
}  // namespace rv
