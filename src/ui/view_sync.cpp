// Model to widgets: the model tells the view through its observers, and
// each change is written into its widget with the widget's signals
// blocked, so it never echoes back into the model.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextCursor>
#include <QWindow>
#include <algorithm>

#include "ui/model_view.h"
#include "ui/view_convert.h"

namespace rv::ui {

namespace {

// A one-line caption sits in the middle of its label; one of several lines
// starts at the top, so a box too small for all of them shows the first
// lines whole instead of cutting both ends.
Qt::Alignment LabelAlignment(const Control& c) {
  const bool lines = c.Caption().find_first_of("\r\n") != std::string::npos;
  Qt::Alignment a = lines ? Qt::AlignTop : Qt::AlignVCenter;
  a |= c.Alignment() == 1 ? Qt::AlignRight : c.Alignment() == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  return a;
}

// A whole control in an order that lets each step rely on the one before:
// the range before the value, the list before its index.
constexpr Prop kEveryProp[] = {Prop::Font,     Prop::Range,     Prop::List,    Prop::Caption,
                               Prop::Text,     Prop::ListIndex, Prop::Value,   Prop::Enabled,
                               Prop::Geometry, Prop::Colours,   Prop::ToolTip, Prop::Visible};

uint32_t Bit(Prop p) {
  return 1u << static_cast<unsigned>(p);
}

}  // namespace

void ModelView::SyncAll(Control& c) {
  for (Prop p : kEveryProp) Sync(c, p);
}

bool ModelView::Dormant(const FormView& fv) const {
  // Before its first showing a window is still being set up, and is kept
  // current like any other.
  return fv.shown && (!fv.window->isVisible() || fv.window->isMinimized());
}

void ModelView::CatchUp(FormView& fv) {
  if (fv.missed.empty()) return;
  const auto missed = std::move(fv.missed);
  fv.missed.clear();
  for (auto& up : fv.form->Controls()) {
    auto it = missed.find(up.get());
    if (it == missed.end()) continue;
    for (Prop p : kEveryProp) {
      if ((it->second & Bit(p)) != 0) Sync(*up, p);
    }
  }
}

void ModelView::SyncColours(Control& c, QWidget* w) {
  QPalette pal = w->palette();
  const bool hasBack = c.BackColor() != kNoColour;
  if (hasBack) {
    const QColor b = Colour(c.BackColor());
    pal.setColor(QPalette::Window, b);
    pal.setColor(QPalette::Button, b);
    pal.setColor(QPalette::Base, b);
  }
  if (c.ForeColor() != kNoColour) {
    const QColor fc = Colour(c.ForeColor());
    pal.setColor(QPalette::WindowText, fc);
    pal.setColor(QPalette::ButtonText, fc);
    pal.setColor(QPalette::Text, fc);
  }
  if (hasBack && qobject_cast<QAbstractButton*>(w) != nullptr) {
    // A coloured button that takes no input must not look as if it would:
    // grey ground, grey text.
    pal.setColor(QPalette::Disabled, QPalette::Button, QColor(0xC4, 0xC4, 0xC4));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  }
  w->setPalette(pal);
  const bool isEdit = qobject_cast<QLineEdit*>(w) != nullptr ||
                      qobject_cast<QPlainTextEdit*>(w) != nullptr ||
                      qobject_cast<QAbstractButton*>(w) != nullptr;
  if (!isEdit) w->setAutoFillBackground(hasBack);
  w->update();
}

void ModelView::Sync(Control& c, Prop p) {
  if (c.Kind() == ControlKind::Menu) {
    QAction* a = ActionOf(c);
    if (a == nullptr) return;
    if (p == Prop::Caption) {
      if (QMenu* m = a->menu()) {
        m->setTitle(QString::fromStdString(c.Caption()));
      } else {
        a->setText(QString::fromStdString(c.Caption()));
      }
    }
    if (p == Prop::Enabled) a->setEnabled(c.Enabled());
    if (p == Prop::Visible) a->setVisible(c.Visible());
    return;
  }
  QWidget* w = WidgetOf(c);
  if (w == nullptr) return;
  if (FormView* fv = ViewOf(c.ParentForm()); fv != nullptr && Dormant(*fv)) {
    // Nobody sees it: note it, and write it when the window shows again.
    fv->missed[&c] |= Bit(p);
    return;
  }
  switch (p) {
    case Prop::Caption:
      if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(LabelText(c.Caption()));
        l->setAlignment(LabelAlignment(c));
      } else if (auto* vb = dynamic_cast<ViewButton*>(w)) {
        vb->SetCaption(ToQt(c.Caption()));
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(ToQt(c.Caption()));
      } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(ToQt(c.Caption()));
      }
      break;
    case Prop::Text: {
      const QString t = ToQt(c.Text());
      if (auto* le = qobject_cast<QLineEdit*>(w)) {
        if (le->text() != t) {
          QSignalBlocker b(le);
          le->setText(t);
        }
      } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        if (pe->toPlainText() != t) {
          QSignalBlocker b(pe);
          pe->setPlainText(t);
          // The newest line is the one to see.
          pe->moveCursor(QTextCursor::End);
          pe->ensureCursorVisible();
        }
      } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (cb->currentText() != t) {
          QSignalBlocker b(cb);
          cb->setEditText(t);
        }
      }
      break;
    }
    case Prop::Value:
      if (auto* ch = qobject_cast<QCheckBox*>(w)) {
        QSignalBlocker b(ch);
        ch->setCheckState(c.Value() == 1   ? Qt::Checked
                          : c.Value() == 2 ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
      } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
        QSignalBlocker b(rb);
        rb->setChecked(c.Value() != 0);
      } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        QSignalBlocker b(s);
        s->setValue(c.Value());
      }
      break;
    case Prop::Range:
      if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        QSignalBlocker b(s);
        s->setRange(c.Min(), c.Max());
        s->setSingleStep(c.SmallChange());
        s->setPageStep(c.LargeChange());
        s->setValue(c.Value());
        if (auto* sl = qobject_cast<QSlider*>(w)) {
          sl->setTickInterval(c.TickFrequency());
          sl->setTickPosition(c.TickFrequency() > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
        }
        if (auto* bs = dynamic_cast<BandSlider*>(w)) bs->SetBand(c.SelStart(), c.SelLength());
      }
      break;
    case Prop::List:
    case Prop::ListIndex: {
      QStringList items;
      for (const auto& s : c.Items()) items << QString::fromStdString(s);
      if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker b(cb);
        if (p == Prop::List) {
          cb->clear();
          cb->addItems(items);
        }
        cb->setCurrentIndex(c.ListIndex());
        cb->setEditText(ToQt(c.Text()));
      } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker b(lw);
        if (p == Prop::List) {
          lw->clear();
          lw->addItems(items);
        }
        lw->setCurrentRow(c.ListIndex());
      }
      break;
    }
    case Prop::Enabled:
      w->setEnabled(c.Enabled());
      break;
    case Prop::Visible:
      w->setVisible(c.Visible());
      break;
    case Prop::Geometry:
      w->setGeometry(PxRect(c.Left(), c.Top(), c.Width(), c.Height(), ScaleOf(c)));
      SyncFocus(c, w);
      break;
    case Prop::Colours:
      SyncColours(c, w);
      break;
    case Prop::Font: {
      w->setFont(ResolveFont(c, ScaleOf(c)));
      if (auto* l = qobject_cast<QLabel*>(w)) l->setAlignment(LabelAlignment(c));
      break;
    }
    case Prop::ToolTip:
      w->setToolTip(QString::fromStdString(c.ToolTip()));
      break;
    case Prop::Tag:
    case Prop::Interval:
    case Prop::Form:
      break;
  }
}

void ModelView::SyncForm(FormView& fv) {
  Form& f = *fv.form;
  FormWindow* win = fv.window;
  win->setWindowTitle(QString::fromStdString(f.Caption()));
  // A disabled form takes no input in its controls and menus, but the
  // window itself stays enabled: the windows it owns must still answer, and
  // the console's stop must still be pressed.
  fv.content->setEnabled(f.Enabled());
  if (fv.menuBar != nullptr) fv.menuBar->setEnabled(f.Enabled());
  if (f.BackColor() != kNoColour) {
    QPalette pal = win->palette();
    pal.setColor(QPalette::Window, Colour(f.BackColor()));
    win->setPalette(pal);
    win->setAutoFillBackground(true);
  }
  if (fv.focusFor != QSize(f.Width(), f.Height())) {
    // The window's edge moved: what lies beyond it changed.
    fv.focusFor = QSize(f.Width(), f.Height());
    for (auto& up : f.Controls()) {
      if (QWidget* cw = WidgetOf(*up)) SyncFocus(*up, cw);
    }
  }
  const int barH = fv.menuBar != nullptr ? fv.menuBar->sizeHint().height() : 0;
  int w = Px(f.Width()), h = Px(f.Height());
  if (w <= 0 || h <= 0) {
    // A form without a size fits its controls.
    QRect r;
    for (QObject* o : fv.content->children()) {
      if (auto* cw = qobject_cast<QWidget*>(o)) r |= cw->geometry();
    }
    w = std::max(w, r.right() + 8);
    h = std::max(h, r.bottom() + 8 + barH);
  }
  // The form's height includes its menu bar; the controls sit below it.
  if (f.Sizable() && f.Width() > 0 && f.Height() > 0) {
    // A new layout size starts at 100 %; the operator's resizing scales it from there.
    if (fv.base != QSize(w, h)) {
      fv.base = QSize(w, h);
      win->setMinimumSize(w / 2, h / 2);
      win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      win->resize(w, h);
    }
    Rescale(fv);
  } else {
    if (fv.menuBar != nullptr) fv.menuBar->setGeometry(0, 0, w, barH);
    fv.content->setGeometry(0, barH, w, h - barH);
    win->setFixedSize(w, h);
  }

  if (f.Visible() && !win->isVisible()) {
    win->setWindowModality(f.Modal() ? Qt::ApplicationModal : Qt::NonModal);
    QWidget* owner = f.Owner() != nullptr ? WindowOf(*f.Owner()) : nullptr;
    if (owner == nullptr && &f != &forms_.frmMain) owner = WindowOf(forms_.frmMain);
    if (owner != nullptr && owner != win) {
      // Stay over the owner without becoming its child: a disabled owner
      // must not disable the window that answers for it.
      win->winId();
      owner->winId();
      if (win->windowHandle() != nullptr)
        win->windowHandle()->setTransientParent(owner->windowHandle());
      if (owner->isVisible()) {
        const QRect og = owner->frameGeometry();
        win->move(og.center() - QPoint(w / 2, h / 2));
      }
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
      win->move(s->availableGeometry().center() - QPoint(w / 2, h / 2));
    }
    if (f.Maximized()) {
      // Without a window manager a maximise request is not acted on: size
      // the window to the screen ourselves.
      if (QScreen* s = win->screen()) win->setGeometry(s->availableGeometry());
      win->showMaximized();
    } else {
      win->show();
    }
    win->raise();
    if (AnswerWindow(f)) win->activateWindow();
    if (&f == &forms_.frmMain) RaiseAnswerWindows();
  } else if (!f.Visible() && win->isVisible()) {
    win->hide();
  }
}

}  // namespace rv::ui
