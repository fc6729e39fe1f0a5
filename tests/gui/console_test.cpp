// The console as an operator meets it, on the offscreen platform: the state
// banner, the stop, fault windows that cannot hide, the keyboard, the
// Erase question and a debug window that stays live.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/operator_state.h"
#include "station/station.h"
#include "ui/console_pieces.h"
#include "ui/view.h"
#include "unit/harness.h"

namespace rv {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "rigvane_gui_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

QColor Rgb(uint32_t c) {
  return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
}

class ConsoleView : public ::testing::Test {
 protected:
  ConsoleView() {
    App();
    view_ = ui::CreateStationView(*rig_.st);
    rig_.LoadReady();
  }
  ~ConsoleView() override { view_.reset(); }
  Station& St() { return *rig_.st; }
  Form& Main() { return rig_.st->Main(); }
  QWidget* MainWindow() { return view_->WindowOf(Main()); }
  template <class W = QWidget>
  W* Piece(const char* name) {
    auto* w = MainWindow()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QWidget* Banner() {
    ui::RefreshConsolePieces(MainWindow());
    return Piece("stateBanner");
  }
  // Answers the next question box with `button`; returns what it asked.
  std::shared_ptr<QString> Answer(QMessageBox::StandardButton button) {
    auto asked = std::make_shared<QString>();
    QTimer::singleShot(0, [asked, button] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *asked = box->text();
        box->button(button)->click();
      }
    });
    return asked;
  }

  test::Rig rig_;
  std::unique_ptr<ui::StationView> view_;
};

TEST_F(ConsoleView, BannerNamesTheStateInTheColourOfItsMeaning) {
  struct Case {
    const char* what;
    std::function<void(Station&)> set;
    std::string text;
    Tone tone;
  };
  auto state = [](int32_t s, bool active) {
    return [s, active](Station& st) {
      st.sm.currentState = s;
      st.sm.servoActive = active;
    };
  };
  std::vector<Case> cases = {
      {"idle", state(MS_IDLE, false), "IDLE", Tone::Rest},
      {"lowering", state(MS_HOME, true), "LOWERING", Tone::Moving},
      {"lifting", state(MS_UNHOME, true), "LIFTING", Tone::Moving},
      {"ready", state(MS_READY, true), "READY", Tone::Rest},
      {"following",
       [&](Station& st) {
         state(MS_REACT, true)(st);
         st.Main()["lblGName"].SetCaption("rFactor");
       },
       "FOLLOWING rFactor", Tone::Following},
      {"manual",
       [&](Station& st) {
         state(MS_MANUAL, false)(st);
         st.manual.manualMode = true;
       },
       "MANUAL", Tone::Override},
      {"zero reset",
       [&](Station& st) {
         state(MS_MANUAL, false)(st);
         st.manual.manualMode = true;
         st.zero.homingInProgress = true;
       },
       "ZERO RESET", Tone::Override},
      {"locked by the e-stop",
       [&](Station& st) {
         state(MS_LOCK, false)(st);
         st.Cs().EstopActive = true;
       },
       "LOCKED \u2014 E-STOP", Tone::Fault},
      {"locked by two causes",
       [&](Station& st) {
         state(MS_LOCK, false)(st);
         st.Cs().DoorBeltOpen = true;
         st.Cs().EncoderFaultPending = true;
       },
       "LOCKED \u2014 DOOR/BELT, ENCODER", Tone::Fault},
  };
  cases.push_back({"stopped",
                   [&](Station& st) {
                     state(MS_IDLE, false)(st);
                     st.interlocks.stopLatched = true;
                   },
                   "STOPPED", Tone::Fault});
  cases.push_back({"zero unknown",
                   [&](Station& st) {
                     state(MS_IDLE, false)(st);
                     st.interlocks.zeroUnknown = true;
                   },
                   "IDLE \u2014 ZERO UNKNOWN", Tone::Rest});
  for (const Case& c : cases) {
    // Each case from a clean slate: no cause held, nothing running.
    ControllerStatus& cs = St().Cs();
    cs.EstopActive = cs.DoorBeltOpen = cs.EncoderFaultPending = cs.AmpFaultPending = false;
    St().interlocks.stopLatched = St().interlocks.zeroUnknown = false;
    St().manual.manualMode = false;
    St().zero.homingInProgress = false;
    Main()["lblGName"].SetCaption("[ No simulation input ]");
    c.set(St());
    QWidget* b = Banner();
    EXPECT_EQ(b->property("stateText").toString().toStdString(), c.text) << c.what;
    EXPECT_EQ(b->palette().color(QPalette::Window), Rgb(ToneColour(c.tone))) << c.what;
  }
  // Red is kept for faults and the stop; the other meanings differ from it and each other.
  const Tone tones[] = {Tone::Rest, Tone::Moving, Tone::Following, Tone::Override};
  for (Tone t : tones) EXPECT_NE(ToneColour(t), ToneColour(Tone::Fault));
}

TEST_F(ConsoleView, StopWorksFromTheConsoleAndByKeyEvenWhileAFaultWindowWaits) {
  Main().Show();
  int stops = 0;
  Main()["cmdEmergencyManualKill"].onClick = [&] { ++stops; };
  auto* stop = Piece<QPushButton>("cmdStop");
  ASSERT_NE(stop, nullptr);
  stop->click();
  EXPECT_EQ(stops, 1);

  // A fault window disables the console; the stop stays in reach, and its
  // key works in the fault window too.
  St().forms.frmEncoderFault.Show(false, &Main());
  Main().SetEnabled(false);
  EXPECT_TRUE(stop->isEnabled());
  stop->click();
  EXPECT_EQ(stops, 2);
  QWidget* fault = view_->WindowOf(St().forms.frmEncoderFault);
  QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
  QApplication::sendEvent(fault, &f12);
  EXPECT_EQ(stops, 3);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  QApplication::sendEvent(fault, &other);
  EXPECT_EQ(stops, 3);
}

TEST_F(ConsoleView, FaultWindowsBelongToTheConsoleAndComeBackOnTop) {
  Main().Show();
  // The supervisor's own path: an encoder fault while the machine is active.
  St().sm.servoActive = true;
  St().Cs().EncoderFaultPending = true;
  St().Cs().EncoderFaultId = 4;
  St().supervisor.Supervise();
  Form& f = St().forms.frmEncoderFault;
  ASSERT_TRUE(f.Visible());
  EXPECT_TRUE(Main()("lblEncoder", 0).Visible()) << "the fault has its lamp";
  EXPECT_EQ(f["lblWhen"].Caption().rfind("At ", 0), 0u) << "the window says when";

  QWidget* fault = view_->WindowOf(f);
  QWidget* console = MainWindow();
  EXPECT_EQ(fault->parentWidget(), console);
  ASSERT_NE(fault->windowHandle(), nullptr);
  EXPECT_EQ(fault->windowHandle()->transientParent(), console->windowHandle());
  // The console is disabled, the window that answers for it is not.
  EXPECT_FALSE(view_->WidgetOf(Main()["cmdSave"])->isEnabled());
  EXPECT_TRUE(view_->WidgetOf(f["cmdContinue"])->isEnabled());

  // A click on the disabled console hands the focus back to the fault.
  console->activateWindow();
  QApplication::processEvents();
  const QPointF at(20, 200);
  QMouseEvent press(QEvent::MouseButtonPress, at, console->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(console, &press);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), fault);

  f["cmdContinue"].OperatorClick();
  EXPECT_FALSE(Main()("lblEncoder", 0).Visible());
  EXPECT_TRUE(view_->WidgetOf(Main()["cmdSave"])->isEnabled());
}

TEST_F(ConsoleView, TabReachesOnlyWhatTheWindowShows) {
  Main().Show();
  for (const char* off : {"cmdMotorsToggle", "cmdHomeToggle", "cmdEnableMotionToggle",
                          "cmdEmergencyManualKill", "chkZK2DebugActive"}) {
    EXPECT_EQ(view_->WidgetOf(Main()[off])->focusPolicy(), Qt::NoFocus) << off;
  }
  // Walk the whole chain: every stop on it lies inside the window.
  QWidget* console = MainWindow();
  QWidget* start = view_->WidgetOf(Main()["txtGalilPort"]);
  QWidget* w = start;
  int stops = 0;
  do {
    if (w->isVisibleTo(console) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      const QRect r(w->mapTo(console, QPoint(0, 0)), w->size());
      EXPECT_TRUE(console->rect().intersects(r)) << w->objectName().toStdString();
      ++stops;
    }
    w = w->nextInFocusChain();
  } while (w != start && stops < 500);
  EXPECT_GT(stops, 5);
  // The main buttons take the focus, so their ring can show.
  for (const char* b : {"cmdAutoReact", "cmdApply", "cmdBurn", "cmdErase", "cmdOverride"}) {
    EXPECT_EQ(view_->WidgetOf(Main()[b])->focusPolicy(), Qt::StrongFocus) << b;
  }
}

TEST_F(ConsoleView, EraseAsksTheOperatorButNotTheRemoteProtocol) {
  Main().Show();
  int erased = 0;
  Main()["cmdErase"].onClick = [&] { ++erased; };
  auto* erase = qobject_cast<QPushButton*>(view_->WidgetOf(Main()["cmdErase"]));
  ASSERT_NE(erase, nullptr);

  auto asked = Answer(QMessageBox::No);
  erase->click();
  EXPECT_EQ(erased, 0);
  EXPECT_TRUE(asked->contains(QStringLiteral("Erase the servo code"))) << asked->toStdString();

  Answer(QMessageBox::Yes);
  erase->click();
  EXPECT_EQ(erased, 1);

  // A remote "cmdErase=;" is one click, as its peers script it.
  EXPECT_TRUE(Main()["cmdErase"].OperatorClick());
  EXPECT_EQ(erased, 2);
}

TEST_F(ConsoleView, DebugWindowStaysLiveWhileOpen) {
  Main().Show();
  ASSERT_EQ(Main()["chkZK2DebugActive"].Value(), 0);
  QAction* f6 = view_->ActionOf(Main()["mnuADebug"]);
  ASSERT_NE(f6, nullptr);
  f6->trigger();
  Form& d = St().forms.frmDebug;
  ASSERT_TRUE(d.Visible());
  auto* udp = qobject_cast<QLabel*>(view_->WidgetOf(d["lblUDPReply"]));
  ASSERT_NE(udp, nullptr);
  for (int i = 0; i < 3; ++i) {
    d["lblUDPReply"].SetCaption("stale");
    ASSERT_EQ(udp->text(), QStringLiteral("stale"));
    rig_.Run(200);
    EXPECT_NE(udp->text(), QStringLiteral("stale")) << "pass " << i;
  }
  // Its caption stays beside the value.
  auto* cap = qobject_cast<QLabel*>(view_->WidgetOf(d["lblUDPReplyCap"]));
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->text(), QStringLiteral("UDP Reply:"));
  EXPECT_TRUE(cap->isVisibleTo(view_->WindowOf(d)));
}

// Before any preset was used the recent-preset buttons hold placeholders,
// and a click would load a preset by that name: blank, and no click.
TEST_F(ConsoleView, RecentPresetButtonsStayBlankUntilAPresetIsUsed) {
  Main().Show();
  struct Case {
    std::string caption;
    QString shown;
    bool takesClicks;
  };
  const Case cases[] = {
      {"0", "", false}, {"empty", "", false}, {"", "", false}, {"Rally", "Rally", true}};
  for (const Case& c : cases) {
    Control& recent = Main()("lblRPresets", 1);
    recent.SetCaption(c.caption);
    auto* w = qobject_cast<QLabel*>(view_->WidgetOf(recent));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), c.shown) << c.caption;
    EXPECT_EQ(w->isEnabled(), c.takesClicks) << c.caption;
  }
  // As the station starts: all three read "0" in the model, none on screen.
  for (int i = 0; i < 3; ++i) {
    Main()("lblRPresets", i).SetCaption("0");
    EXPECT_TRUE(qobject_cast<QLabel*>(view_->WidgetOf(Main()("lblRPresets", i)))->text().isEmpty())
        << i;
  }
}

TEST_F(ConsoleView, LimitSwitchesShowAsLampsOverTheirRow) {
  Main().Show();
  Control& row = Main()["lblLimitsDings"];
  // Reverse L R B T, then forward L R B T; "\xC2\xA4" clear, "\xC2\xA1" tripped.
  row.SetCaption("\xC2\xA4\xC2\xA1\xC2\xA4\xC2\xA4  \xC2\xA1\xC2\xA4\xC2\xA4\xC2\xA1");
  QWidget* lamps = Piece("limitLamps");
  ASSERT_NE(lamps, nullptr);
  EXPECT_EQ(lamps->property("lamps").toString(),
            "clear tripped clear clear tripped clear clear tripped");
  // The lamps are what shows where the row's text would be.
  QWidget* label = view_->WidgetOf(row);
  EXPECT_EQ(label->parentWidget()->childAt(label->geometry().center()), lamps);
  row.SetCaption("");
  EXPECT_EQ(lamps->property("lamps").toString(),
            "unknown unknown unknown unknown unknown unknown unknown unknown");
}

// The manual panel slides up over the Run page: the page's heading shows
// whole or not at all, never half covered.
TEST_F(ConsoleView, RunPageHeadingStepsAsideForTheManualPanel) {
  Main().Show();
  auto* page = qobject_cast<QGroupBox*>(view_->WidgetOf(Main()["frm3"]));
  ASSERT_NE(page, nullptr);
  Control& panel = Main()["UIpbFrameManual"];
  const struct {
    int top;
    QString title;
  } cases[] = {{5280, "Manual Control"}, {120, ""}, {2000, "Manual Control"}, {0, ""}};
  for (const auto& c : cases) {
    panel.SetTop(c.top);
    EXPECT_EQ(page->title(), c.title) << c.top;
  }
}

TEST_F(ConsoleView, ZeroResetProgressLeavesTheManualPanelInSight) {
  Main().Show();
  Main()["UIpbFrameManual"].SetTop(120);  // raised, as in manual mode
  QApplication::processEvents();
  St().zero.homingInProgress = true;
  ui::RefreshConsolePieces(MainWindow());
  auto* progress = MainWindow()->findChild<QDialog*>(QStringLiteral("zeroResetProgress"));
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(progress->isVisible());
  for (const char* watched : {"lblLimitsDings", "lblLimitsCap", "cmdZero", "lblZeroStatus"}) {
    QWidget* w = view_->WidgetOf(Main()[watched]);
    const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
    EXPECT_FALSE(progress->frameGeometry().intersects(onScreen)) << watched;
  }
  St().zero.homingInProgress = false;
  ui::RefreshConsolePieces(MainWindow());
}

TEST_F(ConsoleView, SizableConsoleScalesItsLayout) {
  Main().Show();
  QWidget* console = MainWindow();
  QWidget* run = view_->WidgetOf(Main()["cmdAutoReact"]);
  const QSize before = run->size();
  const int fontBefore = run->font().pixelSize();
  console->resize(console->width() * 2, console->height() * 2);
  QApplication::processEvents();
  EXPECT_NEAR(view_->ScaleOf(Main()), 2.0, 0.05);
  EXPECT_NEAR(run->width(), before.width() * 2, 2);
  EXPECT_NEAR(run->font().pixelSize(), fontBefore * 2, 2);
  // The banner scales with it.
  EXPECT_GT(Piece("stateBanner")->height(), 100);
}

}  // namespace
}  // namespace rv
