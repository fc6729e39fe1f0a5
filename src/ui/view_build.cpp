// Builds a window per form: a widget per control, in its container and in
// declaration order, menus, and the overlays the console pieces place.
// Operator input goes to the model through the Operator* entry points
// (which refuse input to a disabled control).
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

#include "ui/model_view.h"
#include "ui/view_convert.h"
#include "ui/view_filters.h"

namespace rv::ui {

namespace {

// Fault windows are answered by their buttons only.
const std::set<std::string>& NoCloseBox() {
  // AnswerWindow matches by Name(), so a form renamed in the model loses its button-only title bar
  // and its raising over the console.
  static const std::set<std::string> kNames = {"frmBrakeFault", "frmAmpFault",  "frmEncoderFault",
                                               "frmAxisFault",  "frmErrorDisp", "frmZeroSet"};
  return kNames;
}

}  // namespace

// Forms are built in All() order and a form's window takes frmMain's window as parent only if
// frmMain's view is already built, so frmMain must come first in that order.
ModelView::ModelView(Forms& forms, ViewCallbacks callbacks)
    : forms_(forms), callbacks_(std::move(callbacks)) {
  // Style, font and mouse watch need a QApplication; under a bare QCoreApplication the cast yields
  // null and they are skipped.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // One look on every desktop and in the screenshots.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
      QApplication::setStyle(fusion);
    // The default face for every widget that ResolveFont does not override.
    QFont f(QString::fromLatin1(kValueFamily));
    f.setPixelSize(kValuePixelSize);
    QApplication::setFont(f);
    // Installed on the application, the filter sees mouse events of every object in every window.
    mouseWatch_ = new MouseWatch(callbacks_.mouseHeld, app);
    app->installEventFilter(mouseWatch_);
  }
  // views_ is sized once, before any Build: the window callbacks capture references to its
  // elements, so it must not grow afterwards.
  const std::vector<Form*> all = forms_.All();
  views_.resize(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    views_[i].form = all[i];
    Build(views_[i]);
  }
  for (auto& fv : views_) {
    // Observers are added only after every window exists, so a notification never finds a view
    // without widgets; a null control means a form-level change.
    fv.observer = fv.form->AddObserver([this](Form& f, Control* c, Prop p) {
      if (c == nullptr) {
        if (FormView* v = ViewOf(f)) SyncForm(*v);
        return;
      }
      Sync(*c, p);
    });
  }
  if (QWidget* mw = WindowOf(forms_.frmMain)) {
    // A click on (or a return to) the console while a fault waits brings
    // the fault back on top: the machine is locked and its cause must show.
    new EventHook(mw, [this, mw](QEvent* e) {
      if (e->type() == QEvent::WindowActivate || e->type() == QEvent::MouseButtonPress ||
          e->type() == QEvent::Show) {
        // A zero-delay timer runs the raise after the console's own event has been handled, so the
        // fault ends up on top.
        QTimer::singleShot(0, mw, [this] { RaiseAnswerWindows(); });
      }
    });
  }
}

// Observers go first so no model change reaches widgets being deleted; the mouse filter leaves the
// application before it is deleted.
ModelView::~ModelView() {
  for (auto& fv : views_) fv.form->RemoveObserver(fv.observer);
  if (mouseWatch_ != nullptr) {
    QCoreApplication::instance()->removeEventFilter(mouseWatch_);
    delete mouseWatch_;
  }
  // The other windows are the main window's children: they go first.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) delete it->window;
}

QWidget* ModelView::WindowOf(const Form& f) const {
  const FormView* fv = ViewOf(f);
  return fv != nullptr ? fv->window : nullptr;
}

// An unknown form gets scale 1, the layout as drawn.
double ModelView::ScaleOf(const Form& f) const {
  const FormView* fv = ViewOf(f);
  return fv != nullptr ? fv->scale : 1.0;
}

// Matches the Form by address, not by name.
ModelView::FormView* ModelView::ViewOf(const Form& f) {
  for (auto& fv : views_) {
    if (fv.form == &f) return &fv;
  }
  return nullptr;
}

const ModelView::FormView* ModelView::ViewOf(const Form& f) const {
  for (const auto& fv : views_) {
    if (fv.form == &f) return &fv;
  }
  return nullptr;
}

bool AnswerWindow(const Form& f) {
  return NoCloseBox().count(f.Name()) != 0;
}

// Needs both the model's Visible and the widget's isVisible, so a form not yet shown by SyncForm
// is not raised.
void ModelView::RaiseAnswerWindows() {
  for (auto& fv : views_) {
    if (fv.form->Visible() && AnswerWindow(*fv.form) && fv.window->isVisible()) {
      fv.window->raise();
      fv.window->activateWindow();
    }
  }
}

// Example: a control at Left 600 in a frame at Left 9000, in a form 9600 wide, sums to 9600 and
// counts as outside; an unsized form has nothing outside.
bool ModelView::OutsideForm(const Control& c) const {
  // Absolute place in the form: walk up the containers.
  int l = c.Left(), t = c.Top();
  const Form& f = c.ParentForm();
  std::string in = c.Container();
  // The guard ends a container chain that loops; an unknown container ends the walk with the
  // offsets found so far.
  for (int guard = 0; !in.empty() && guard < 16; ++guard) {
    const Control* parent = nullptr;
    for (const auto& up : f.Controls()) {
      // No break: with duplicate full names the last one wins.
      if (up->FullName() == in) parent = up.get();
    }
    if (parent == nullptr) break;
    l += parent->Left();
    t += parent->Top();
    in = parent->Container();
  }
  return f.Width() > 0 && f.Height() > 0 && (l >= f.Width() || t >= f.Height());
}

void ModelView::SyncFocus(const Control& c, QWidget* w) {
  // What lies beyond the window's edge is for the remote protocol only:
  // Tab must not walk the operator onto a button nobody can see.
  if (OutsideForm(c)) {
    w->setFocusPolicy(Qt::NoFocus);
  } else if (qobject_cast<QAbstractButton*>(w) != nullptr) {
    // Buttons take focus by Tab and by click.
    w->setFocusPolicy(Qt::StrongFocus);
  }
}

void ModelView::Place(QWidget* w, const Form& f, const std::string& container, int left, int top,
                      int width, int height) {
  FormView* fv = ViewOf(f);
  if (fv == nullptr) return;
  // The rectangle is kept in twips so Rescale can place the overlay again at each new scale.
  fv->overlays.push_back({w, container, QRect(left, top, width, height)});
  PlaceOverlay(*fv, fv->overlays.back());
}

// On the window itself the overlay sits below the menu bar, hence the content's y as offset;
// inside a container it uses the container's own coordinates.
void ModelView::PlaceOverlay(FormView& fv, const Overlay& o) {
  QWidget* parent = fv.window;
  QPoint offset(0, fv.content->y());
  if (!o.container.empty()) {
    for (auto& up : fv.form->Controls()) {
      if (up->FullName() == o.container) {
        if (QWidget* cw = WidgetOf(*up)) parent = cw;
        offset = QPoint(0, 0);
        break;
      }
    }
  }
  // Reparenting hides a widget, hence the show below; it is skipped when the parent is already
  // right.
  if (o.widget->parentWidget() != parent) o.widget->setParent(parent);
  const QRect r = o.twips;
  o.widget->setGeometry(
      PxRect(r.left(), r.top(), r.width(), r.height(), fv.scale).translated(offset));
  o.widget->show();
  // Raised so the overlay draws over the form's controls.
  o.widget->raise();
}

// Only sizable, sized forms scale. Example: a layout of 600 by 400 pixels below the bar in a
// window of 900 by 300 gives min(1.5, 0.75) = 0.75; never below 0.25.
void ModelView::Rescale(FormView& fv) {
  Form& f = *fv.form;
  if (!f.Sizable() || f.Width() <= 0 || f.Height() <= 0) return;
  const int barH = fv.menuBar != nullptr ? fv.menuBar->sizeHint().height() : 0;
  const double baseW = f.Width() / static_cast<double>(kTwipsPerPixel);
  const double baseH = f.Height() / static_cast<double>(kTwipsPerPixel) - barH;
  const double scale =
      std::max(0.25, std::min(fv.window->width() / baseW, (fv.window->height() - barH) / baseH));
  if (fv.menuBar != nullptr) fv.menuBar->setGeometry(0, 0, fv.window->width(), barH);
  fv.content->setGeometry(0, barH, Px(f.Width(), scale), fv.window->height() - barH);
  // Bar and content follow every resize, but a scale change under 0.001 skips resyncing every
  // control's font and geometry.
  if (std::abs(scale - fv.scale) < 1e-3) return;
  fv.scale = scale;
  for (auto& up : f.Controls()) {
    if (up->Kind() == ControlKind::Timer || up->Kind() == ControlKind::Menu) continue;
    Sync(*up, Prop::Font);
    Sync(*up, Prop::Geometry);
  }
  for (const Overlay& o : fv.overlays) PlaceOverlay(fv, o);
}

void ModelView::Build(FormView& fv) {
  Form& f = *fv.form;
  // Closing goes through CloseRequested, which decides per form whether to quit, unload or hide.
  fv.window = new FormWindow([this, &f] { CloseRequested(f); });
  fv.window->setObjectName(QString::fromStdString(f.Name()));
  fv.window->onResize = [this, &fv] { Rescale(fv); };
  // shown turns true first, so from then on a hidden or minimised window counts as dormant;
  // CatchUp then writes what it missed.
  fv.window->onWake = [this, &fv] {
    fv.shown = true;
    CatchUp(fv);
  };
  Qt::WindowFlags flags = Qt::Window;
  if (f.ToolWindow()) flags = Qt::Tool;
  // A fault window is a dialog with only a title hint under CustomizeWindowHint, which leaves it
  // no close button.
  if (AnswerWindow(f)) flags = Qt::Dialog;
  if (f.Borderless()) flags |= Qt::FramelessWindowHint;
  if (AnswerWindow(f)) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Every other window belongs to the console: it stays over it, and the
  // window manager never lets the console cover a fault that waits.
  QWidget* mainWindow = &f != &forms_.frmMain ? WindowOf(forms_.frmMain) : nullptr;
  if (mainWindow != nullptr) {
    fv.window->setParent(mainWindow, flags);
  } else {
    fv.window->setWindowFlags(flags);
  }
  // fv.menuBar is made only if the form has a menu control; otherwise it stays null and counts as
  // 0 pixels high.
  BuildMenus(fv);
  fv.content = new QWidget(fv.window);
  fv.content->setObjectName(QStringLiteral("content"));

  // Pass 1: a widget per control. Pass 2: into its container, in
  // declaration order, so a later control draws over an earlier one.
  std::vector<Control*> made;
  // All widgets are made first because a container may be declared after the controls it holds.
  for (auto& up : f.Controls()) {
    Control& c = *up;
    if (c.Kind() == ControlKind::Timer || c.Kind() == ControlKind::Menu) continue;
    QWidget* w = Create(c, fv.content);
    w->setObjectName(QString::fromStdString(c.FullName()));
    widgets_[&c] = w;
    made.push_back(&c);
  }
  for (Control* c : made) {
    QWidget* parent = fv.content;
    // An unknown container name leaves the widget in the content area.
    if (!c->Container().empty()) {
      for (auto& up : f.Controls()) {
        if (up->FullName() == c->Container()) {
          if (QWidget* w = WidgetOf(*up)) parent = w;
          break;
        }
      }
    }
    // Reparenting puts a widget on top of its new siblings, so doing it in declaration order
    // stacks later controls over earlier ones.
    widgets_[c]->setParent(parent);
  }
  // In a control array the lower element draws over a higher one that
  // shares its place: a fault indicator's lit copy lies over its unlit one.
  for (Control* c : made) {
    // Example: element 2 overlapping element 1 in the same container goes under 1; element 3 then
    // goes under 2.
    if (c->Index() <= 0) continue;
    Control* prev = f.Find(c->Name(), c->Index() - 1);
    if (prev == nullptr || prev->Container() != c->Container()) continue;
    const QRect mine(c->Left(), c->Top(), c->Width(), c->Height());
    const QRect theirs(prev->Left(), prev->Top(), prev->Width(), prev->Height());
    if (!mine.intersects(theirs)) continue;
    QWidget* w = widgets_[c];
    QWidget* pw = WidgetOf(*prev);
    if (pw != nullptr && pw->parentWidget() == w->parentWidget()) w->stackUnder(pw);
  }
  // Properties come after parenting so geometry is relative to the final parent; SyncForm last, so
  // an unsized form can fit its children.
  for (Control* c : made) SyncAll(*c);
  SyncForm(fv);
}

// A submenu is found by its parent's Name only if that parent came earlier; otherwise the item
// lands in the bar as a plain action.
void ModelView::BuildMenus(FormView& fv) {
  Form& f = *fv.form;
  std::unordered_map<std::string, QMenu*> menus;
  for (auto& up : f.Controls()) {
    Control& c = *up;
    if (c.Kind() != ControlKind::Menu) continue;
    if (fv.menuBar == nullptr) {
      fv.menuBar = new QMenuBar(fv.window);
      // A bar inside the window keeps its height in barH on every platform.
      fv.menuBar->setNativeMenuBar(false);
    }
    QAction* a = nullptr;
    if (c.ParentMenu().empty()) {
      QMenu* m = fv.menuBar->addMenu(QString::fromStdString(c.Caption()));
      menus[c.Name()] = m;
      a = m->menuAction();
    } else {
      auto it = menus.find(c.ParentMenu());
      QMenu* parent = it != menus.end() ? it->second : nullptr;
      if (parent == nullptr) {
        a = fv.menuBar->addAction(QString::fromStdString(c.Caption()));
      } else {
        a = parent->addAction(QString::fromStdString(c.Caption()));
      }
      if (!c.Shortcut().empty()) a->setShortcut(QKeySequence(QString::fromStdString(c.Shortcut())));
      Control* cp = &c;
      // The action is the context object, so the connection ends with it.
      QObject::connect(a, &QAction::triggered, a, [cp] { cp->OperatorClick(); });
    }
    a->setObjectName(QString::fromStdString(c.FullName()));
    actions_[&c] = a;
    a->setVisible(c.Visible());
    a->setEnabled(c.Enabled());
  }
}

QWidget* ModelView::Create(Control& c, QWidget* parent) {
  Control* cp = &c;
  switch (c.Kind()) {
    case ControlKind::Label: {
      auto* w = new ClickLabel(c);
      w->setParent(parent);
      w->setWordWrap(true);
      return w;
    }
    case ControlKind::TextBox: {
      if (c.MultiLine()) {
        auto* w = new QPlainTextEdit(parent);
        w->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        w->setReadOnly(c.Locked());
        // A model that refuses the text gets its own text written back, undoing the edit; Sync
        // blocks signals, so that write does not fire this again.
        QObject::connect(w, &QPlainTextEdit::textChanged, w, [this, cp, w] {
          if (!cp->OperatorSetText(FromQt(w->toPlainText(), true))) Sync(*cp, Prop::Text);
        });
        w->installEventFilter(new KeyFilter(c, w));
        return w;
      }
      auto* w = new QLineEdit(parent);
      w->setReadOnly(c.Locked());
      // textEdited fires for operator edits only, not for the model's writes.
      QObject::connect(w, &QLineEdit::textEdited, w, [this, cp](const QString& t) {
        if (!cp->OperatorSetText(FromQt(t, false))) Sync(*cp, Prop::Text);
      });
      w->installEventFilter(new KeyFilter(c, w));
      return w;
    }
    case ControlKind::CommandButton: {
      auto* w = new ViewButton(parent);
      w->setAutoDefault(false);
      QObject::connect(w, &QPushButton::clicked, w, [cp, w] {
        if (!cp->ConfirmText().empty()) {
          const auto answer =
              QMessageBox::question(w->window(), QString::fromStdString(cp->ParentForm().Caption()),
                                    QString::fromStdString(cp->ConfirmText()),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
          // No is the default: closing the question drops the click as well.
          if (answer != QMessageBox::Yes) return;
        }
        cp->OperatorClick();
      });
      return w;
    }
    case ControlKind::CheckBox: {
      auto* w = new QCheckBox(parent);
      // Tristate so model value 2 can show grey.
      w->setTristate(true);
      QObject::connect(w, &QCheckBox::clicked, w, [this, cp] {
        // A click clears a ticked or greyed box and ticks a clear one.
        cp->OperatorSetValue(cp->Value() == 0 ? 1 : 0);
        // Sync overrides the state Qt's own click cycle picked.
        Sync(*cp, Prop::Value);
      });
      return w;
    }
    case ControlKind::OptionButton: {
      auto* w = new QRadioButton(parent);
      // Sync afterwards shows the model's answer, which may refuse the option.
      w->setAutoExclusive(false);  // the model keeps options of a container exclusive
      QObject::connect(w, &QRadioButton::clicked, w, [this, cp] {
        cp->OperatorSetValue(1);
        Sync(*cp, Prop::Value);
      });
      return w;
    }
    case ControlKind::ComboBox: {
      auto* w = new QComboBox(parent);
      w->setEditable(true);
      // Typed text goes to the model as text and is never added to the list.
      w->setInsertPolicy(QComboBox::NoInsert);
      QObject::connect(w, &QComboBox::activated, w, [this, cp](int i) {
        if (!cp->OperatorSetListIndex(i)) Sync(*cp, Prop::ListIndex);
        // Choosing an item can change the model's text as well, so both are written back.
        Sync(*cp, Prop::Text);
      });
      QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [this, cp](const QString& t) {
        if (!cp->OperatorSetText(FromQt(t, false))) Sync(*cp, Prop::Text);
      });
      w->lineEdit()->installEventFilter(new KeyFilter(c, w));
      return w;
    }
    case ControlKind::ListBox: {
      auto* w = new QListWidget(parent);
      QObject::connect(w, &QListWidget::currentRowChanged, w, [this, cp](int i) {
        if (!cp->OperatorSetListIndex(i)) Sync(*cp, Prop::ListIndex);
      });
      return w;
    }
    case ControlKind::HScrollBar:
    case ControlKind::VScrollBar:
    case ControlKind::Slider: {
      // Only VScrollBar is vertical: a Slider is always horizontal.
      const Qt::Orientation o = c.Kind() == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal;
      QAbstractSlider* w = nullptr;
      // A setting with tick marks reads better as a slider than as a scroll bar.
      if (c.Kind() == ControlKind::Slider || c.TickFrequency() > 0) {
        w = new BandSlider(o, parent);
      } else {
        w = new QScrollBar(o, parent);
      }
      QObject::connect(w, &QAbstractSlider::valueChanged, w, [this, cp](int v) {
        // Fires during a drag too, so the model gets every value passed.
        if (!cp->OperatorSetValue(v)) Sync(*cp, Prop::Value);
      });
      return w;
    }
    case ControlKind::Frame: {
      auto* w = new QGroupBox(parent);
      return w;
    }
    case ControlKind::PictureBox: {
      auto* w = new Picture(c);
      w->setParent(parent);
      return w;
    }
    case ControlKind::Shape: {
      auto* w = new ShapeWidget(c);
      w->setParent(parent);
      // Clicks go through a shape to the controls beneath it.
      w->setAttribute(Qt::WA_TransparentForMouseEvents);
      return w;
    }
    case ControlKind::Timer:
    case ControlKind::Menu:
      break;
  }
  // Timers and menus, skipped by Build, get a plain widget.
  return new QWidget(parent);
}

void ModelView::CloseRequested(Form& f) {
  if (&f == &forms_.frmMain) {
    // Without a closeMain callback, closing the console does nothing.
    if (callbacks_.closeMain) callbacks_.closeMain();
  } else if (&f == &forms_.frmDebug) {
    f.Unload();
  } else {
    // Hidden, not unloaded, so the form keeps its state for its next showing.
    f.Hide();
  }
}

std::unique_ptr<StationView> CreateFormsView(Forms& forms, ViewCallbacks callbacks) {
  return std::make_unique<ModelView>(forms, std::move(callbacks));
}

}  // namespace rv::ui
