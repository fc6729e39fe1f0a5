// The Qt view against the window model, on the offscreen platform: model
// changes reach their widgets, operator input reaches the model's handlers
// (and nothing reaches a disabled control).
#include "ui/view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>
#include <memory>
#include <string>

#include "gui_app.h"
#include "link/transport.h"
#include "station/station.h"
#include "ui/view_convert.h"

namespace rv {
namespace {

using test::App;

class ViewTest : public test::ViewedStation {
 protected:
  Form& Main() { return st_->Main(); }
  template <class W>
  W* Widget(const Control& c) {
    auto* w = qobject_cast<W*>(view_->WidgetOf(c));
    EXPECT_NE(w, nullptr) << c.FullName();
    return w;
  }
  static void MouseUp(QWidget* w, Qt::MouseButton b) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
  static void Type(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
  }
};

TEST_F(ViewTest, ModelChangesShowInTheirWidgets) {
  Control& apply = Main()["cmdApply"];
  auto* button = Widget<QPushButton>(apply);
  apply.SetCaption("Apply *");
  EXPECT_EQ(button->text(), "Apply *");
  apply.SetEnabled(false);
  EXPECT_FALSE(button->isEnabled());

  // Twips to pixels, relative to the container's widget.
  apply.Move(300, 450, 1500, 420);
  EXPECT_EQ(button->geometry(), QRect(20, 30, 100, 28));
  EXPECT_EQ(button->parentWidget(), view_->WidgetOf(Main()["fraNetwork"]));

  Control& active = Main()["chkActive"];
  auto* box = Widget<QCheckBox>(active);
  active.SetValue(1);
  EXPECT_EQ(box->checkState(), Qt::Checked);
  active.SetValue(2);
  EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);

  Control& lit = Main()("lblAmp", 0);
  auto* label = Widget<QLabel>(lit);
  EXPECT_TRUE(label->isHidden());
  lit.SetVisible(true);
  EXPECT_FALSE(label->isHidden());
  lit.SetCaption("Fault && more\r\nsecond");
  EXPECT_EQ(label->text(), "Fault & more\nsecond");
  // Several lines start at the top, so a short box cuts the last ones only;
  // a single line sits in the middle.
  EXPECT_TRUE(label->alignment() & Qt::AlignTop);
  lit.SetCaption("Fault");
  EXPECT_TRUE(label->alignment() & Qt::AlignVCenter);

  Control& txt = Main()["txtGalilPort"];
  txt.SetText("4000");
  EXPECT_EQ(Widget<QLineEdit>(txt)->text(), "4000");

  Control& frame = Main()["fraNetwork"];
  frame.SetCaption("Net");
  EXPECT_EQ(Widget<QGroupBox>(frame)->title(), "Net");

  // The form itself: caption, size, visibility.
  QWidget* win = view_->WindowOf(Main());
  ASSERT_NE(win, nullptr);
  Main().SetCaption("RigvaneZK7");
  Main().SetSize(9825, 9375);
  EXPECT_EQ(win->windowTitle(), "RigvaneZK7");
  EXPECT_EQ(win->size(), QSize(655, 625));
  EXPECT_FALSE(win->isVisible());
  Main().Show();
  EXPECT_TRUE(win->isVisible());
  // A disabled form takes no input in its controls; the window stays
  // enabled so that the windows it owns still answer.
  Main().SetEnabled(false);
  EXPECT_FALSE(view_->WidgetOf(Main()["cmdApply"])->isEnabled());
  EXPECT_TRUE(win->isEnabled());
}

TEST_F(ViewTest, LitIndicatorDrawsOverItsUnlitCopy) {
  Control& lit = Main()("lblEstop", 0);
  Control& unlit = Main()("lblEstop", 1);
  ASSERT_EQ(lit.Left(), unlit.Left());
  ASSERT_EQ(lit.Top(), unlit.Top());
  Main().Show();
  lit.SetVisible(true);
  QWidget* content = view_->WidgetOf(lit)->parentWidget();
  const QPoint centre = view_->WidgetOf(lit)->geometry().center();
  EXPECT_EQ(content->childAt(centre), view_->WidgetOf(lit));
  lit.SetVisible(false);
  EXPECT_EQ(content->childAt(centre), view_->WidgetOf(unlit));
}

TEST_F(ViewTest, OperatorInputReachesTheModel) {
  Main().Show();  // a closed window takes no input
  int clicks = 0;
  Control& burn = Main()["cmdBurn"];
  burn.onClick = [&] { ++clicks; };
  Widget<QPushButton>(burn)->click();
  EXPECT_EQ(clicks, 1);

  // A disabled control, or a control of a disabled form, takes no input.
  burn.SetEnabled(false);
  Widget<QPushButton>(burn)->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(burn.OperatorClick());
  burn.SetEnabled(true);
  Main().SetEnabled(false);
  EXPECT_FALSE(burn.OperatorClick());
  EXPECT_EQ(clicks, 1);
  Main().SetEnabled(true);
  // Nor does a control of a window that is not open.
  Main().Hide();
  Widget<QPushButton>(burn)->click();
  EXPECT_FALSE(burn.OperatorClick());
  EXPECT_EQ(clicks, 1);
  Main().Show();

  // A check box click clears a greyed box; the model's handler sees the new value.
  Control& react = Main()["chkReact"];
  react.SetEnabled(true);
  react.SetValue(2);
  int seen = -1;
  react.onClick = [&] { seen = react.Value(); };
  Widget<QCheckBox>(react)->click();
  EXPECT_EQ(react.Value(), 0);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(Widget<QCheckBox>(react)->checkState(), Qt::Unchecked);

  // Labels: mouse-up with its button, then a click for the left button.
  Control& lbl = Main()["lblActive"];
  std::string events;
  lbl.onMouseUp = [&](int b) { events += "up" + std::to_string(b) + " "; };
  lbl.onClick = [&] { events += "click "; };
  MouseUp(view_->WidgetOf(lbl), Qt::RightButton);
  MouseUp(view_->WidgetOf(lbl), Qt::LeftButton);
  EXPECT_EQ(events, "up2 up1 click ");

  // A tab picture is clickable too.
  int tab = -1;
  Main()("swPB", 2).onClick = [&] { tab = 2; };
  MouseUp(view_->WidgetOf(Main()("swPB", 2)), Qt::LeftButton);
  EXPECT_EQ(tab, 2);

  // Menu entries click their menu control.
  int menu = 0;
  Main()["mnuADebug"].onClick = [&] { ++menu; };
  QAction* a = view_->ActionOf(Main()["mnuADebug"]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->shortcut(), QKeySequence(Qt::Key_F6));
  a->trigger();
  EXPECT_EQ(menu, 1);
}

TEST_F(ViewTest, SliderMoveRunsOnChangeAndRefusedValuesSnapBack) {
  Main().Show();  // a closed window takes no input
  Control& scr = Main()["scrOverall"];
  int changes = 0;
  scr.onChange = [&] { ++changes; };
  auto* s = Widget<QAbstractSlider>(scr);
  EXPECT_EQ(s->minimum(), 0);
  EXPECT_EQ(s->maximum(), 100);
  EXPECT_EQ(s->value(), 25);
  s->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(scr.Value(), 50);
  EXPECT_EQ(changes, 1);

  // A slider whose control is disabled keeps the model's value.
  scr.SetEnabled(false);
  s->setValue(75);
  EXPECT_EQ(scr.Value(), 50);
  EXPECT_EQ(s->value(), 50);
  EXPECT_EQ(changes, 1);
}

TEST_F(ViewTest, TypingEditsTextAndEnterReachesKeyPress) {
  Main().Show();  // a closed window takes no input
  Control& port = Main()["txtGalilPort"];
  port.SetText("");
  int changes = 0;
  port.onChange = [&] { ++changes; };
  auto* edit = Widget<QLineEdit>(port);
  Type(edit, Qt::Key_4, "4");
  Type(edit, Qt::Key_2, "2");
  EXPECT_EQ(port.Text(), "42");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(edit->text(), "42");

  // A locked box takes no typing.
  Control& local = Main()["txtLocalIP"];
  local.SetText("10.0.0.1");
  Type(Widget<QLineEdit>(local), Qt::Key_9, "9");
  EXPECT_EQ(local.Text(), "10.0.0.1");

  Control& cmb = Main()["cmbPresets"];
  std::string keys;
  cmb.onKeyPress = [&](char k) { keys += std::to_string(static_cast<int>(k)) + " "; };
  auto* combo = Widget<QComboBox>(cmb);
  Type(combo->lineEdit(), Qt::Key_X, "x");
  Type(combo->lineEdit(), Qt::Key_Return, "\r");
  EXPECT_EQ(keys, "120 13 ");
  EXPECT_EQ(combo->count(), 0);  // Enter saves through the model, it adds no entry itself
}

TEST_F(ViewTest, ComboSelectionGoesThroughTheModel) {
  Main().Show();  // a closed window takes no input
  Control& cmb = Main()["cmbPresets"];
  cmb.AddItem("Default");
  cmb.AddItem("Rally");
  auto* combo = Widget<QComboBox>(cmb);
  ASSERT_EQ(combo->count(), 2);
  int clicks = 0;
  cmb.onClick = [&] { ++clicks; };
  emit combo->activated(1);
  EXPECT_EQ(cmb.ListIndex(), 1);
  EXPECT_EQ(cmb.Text(), "Rally");
  EXPECT_EQ(clicks, 1);
  cmb.SetListIndex(0);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(combo->currentText(), "Default");
}

TEST_F(ViewTest, ClosingWindows) {
  // The debug window unloads; another window only hides.
  Form& dbg = st_->forms.frmDebug;
  bool unloaded = false;
  dbg.onUnload = [&] { unloaded = true; };
  dbg.Show();
  view_->WindowOf(dbg)->close();
  EXPECT_FALSE(dbg.Visible());
  EXPECT_TRUE(unloaded);

  Form& cue = st_->forms.frmACuing;
  cue.Show();
  view_->WindowOf(cue)->close();
  EXPECT_FALSE(cue.Visible());
  EXPECT_TRUE(cue.Loaded());

  // The main window's close box asks first while the servo system is active.
  Main().Show();
  std::string asked;
  st_->life.confirm = [&](const std::string& q, const std::string& title) {
    asked = title + ": " + q;
    return false;
  };
  st_->sm.servoActive = true;
  view_->WindowOf(Main())->close();
  EXPECT_EQ(asked, "Quit: The servo system is still active; are you sure you want to quit?");
  EXPECT_FALSE(st_->life.exited);
  st_->sm.servoActive = false;
  view_->WindowOf(Main())->close();
  EXPECT_TRUE(st_->life.exited);
}

// A window off the screen is not redrawn; what changed meanwhile shows
// as soon as it is back.
TEST_F(ViewTest, HiddenWindowCatchesUpWhenShownAgain) {
  Form& cue = st_->forms.frmACuing;
  cue.Show();
  Control& cap = cue["lblPitchCap"];
  Control& sld = cue["sldPitchCOR"];
  auto* label = Widget<QLabel>(cap);
  auto* slider = Widget<QAbstractSlider>(sld);
  cue.Hide();
  cap.SetCaption("Centre:");
  sld.SetValue(30);
  sld.Move(sld.Left(), sld.Top(), sld.Width() / 2, sld.Height());
  EXPECT_EQ(label->text(), "Pitch rotation center:") << "a hidden window is left alone";
  cue.Show();
  EXPECT_EQ(label->text(), "Centre:");
  EXPECT_EQ(slider->value(), 30);
  EXPECT_EQ(slider->geometry(), ui::PxRect(sld.Left(), sld.Top(), sld.Width(), sld.Height()));
}

// Every control of every window has a size and lies inside its container,
// so nothing is cut by the frame or picture it sits in.
TEST_F(ViewTest, LayoutKeepsControlsInsideTheirContainers) {
  for (Form* f : st_->forms.All()) {
    for (auto& up : f->Controls()) {
      const Control& c = *up;
      if (c.Kind() == ControlKind::Timer || c.Kind() == ControlKind::Menu) continue;
      EXPECT_GT(c.Width() + c.Height(), 0) << f->Name() << "." << c.FullName() << " has no size";
      if (c.Container().empty()) continue;
      const Control* box = nullptr;
      for (auto& o : f->Controls()) {
        if (o->FullName() == c.Container()) box = o.get();
      }
      ASSERT_NE(box, nullptr) << f->Name() << "." << c.FullName() << " in " << c.Container();
      if (c.Name() == "UIpbFrameManual" || box->Name() == "pbOverall") continue;  // slides / moves
      EXPECT_LE(c.Left() + c.Width(), box->Width()) << f->Name() << "." << c.FullName();
      EXPECT_LE(c.Top() + c.Height(), box->Height()) << f->Name() << "." << c.FullName();
    }
  }
}

}  // namespace
}  // namespace rv
