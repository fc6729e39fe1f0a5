// Renders every form of the station with Qt widgets and keeps both sides in
// step: the model tells the view through its observers, the widgets tell
// the model through the Operator* entry points (which refuse input to a
// disabled control). Model writes into widgets are made with the widget's
// signals blocked, so a change never echoes back into the model.
#include "ui/view.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "station/station.h"
#include "ui/console_pieces.h"

namespace rv::ui {

namespace {

// Values and body text; headings name their own family in the model.
constexpr const char* kValueFamily = "DejaVu Sans";
constexpr int kValuePixelSize = 11;

// A sizable window scales its twips: `scale` 1 is the layout as drawn.
int Px(int twips, double scale = 1.0) {
  return static_cast<int>(std::lround(twips * scale / static_cast<double>(kTwipsPerPixel)));
}

QRect PxRect(int left, int top, int width, int height, double scale = 1.0) {
  // Round the edges, not the sizes, so neighbours that touch in twips touch in pixels.
  const int l = Px(left, scale), t = Px(top, scale);
  return {l, t, Px(left + width, scale) - l, Px(top + height, scale) - t};
}

QColor Colour(uint32_t c) {
  return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
}

// The model keeps the window system's CR LF line ends; Qt wants LF.
QString ToQt(const std::string& s) {
  QString q = QString::fromStdString(s);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

std::string FromQt(const QString& q, bool multiLine) {
  QString s = q;
  if (multiLine) s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return s.toStdString();
}

// Labels do not underline: "&&" shows one ampersand and a lone "&" marks nothing.
QString LabelText(const std::string& caption) {
  QString q = ToQt(caption);
  QString out;
  out.reserve(q.size());
  for (qsizetype i = 0; i < q.size(); ++i) {
    if (q[i] == QLatin1Char('&')) {
      if (i + 1 < q.size() && q[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += q[i];
  }
  return out;
}

QFont ResolveFont(const Control& c, double scale) {
  QFont f;
  QString family = QString::fromStdString(c.fontName());
  if (family.isEmpty()) family = QString::fromLatin1(kValueFamily);
  if (!QFontDatabase::hasFamily(family)) {
    // The pixel font ships nowhere on these machines: a monospace face keeps
    // its columns; anything else falls back to the value face.
    const bool fixed = family.contains(QLatin1String("Pixel"), Qt::CaseInsensitive) ||
                       family.contains(QLatin1String("Mono"), Qt::CaseInsensitive);
    family = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                   : QString::fromLatin1(kValueFamily);
  }
  f.setFamily(family);
  // Points at the window system's 96 dots per inch: 4 pixels for 3 points.
  const double px = c.fontSize() > 0 ? c.fontSize() * 4.0 / 3.0 : kValuePixelSize;
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
  f.setBold(c.fontBold());
  f.setItalic(false);
  return f;
}

// A top-level window whose close box asks the model instead of closing.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
  std::function<void()> onResize;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (onClose_) onClose_();
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (onResize) onResize();
  }

 private:
  std::function<void()> onClose_;
};

// A button that wraps its caption at blanks when it is wider than the
// button (as the window system does), and shows where the keyboard is
// with a ring plain enough to see from the seat.
class ViewButton : public QPushButton {
 public:
  explicit ViewButton(QWidget* parent) : QPushButton(parent) {}
  void SetCaption(const QString& caption) {
    caption_ = caption;
    Rewrap();
  }
  void Rewrap() {
    const QFontMetrics fm(font());
    const int room = std::max(1, width() - 12);
    if (fm.horizontalAdvance(caption_) <= room || caption_.contains(QLatin1Char('\n'))) {
      setText(caption_);
      return;
    }
    QString out, line;
    for (const QString& word : caption_.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (!line.isEmpty() && fm.horizontalAdvance(tried) > room) {
        out += line + QLatin1Char('\n');
        line = word;
      } else {
        line = tried;
      }
    }
    setText(out + line);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QPushButton::resizeEvent(e);
    Rewrap();
  }
  void changeEvent(QEvent* e) override {
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::FontChange) Rewrap();
  }
  void paintEvent(QPaintEvent* e) override {
    QPushButton::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    QPen pen(QColor(0x1E, 0x6F, 0xFF));
    pen.setWidth(3);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  }

 private:
  QString caption_;
};

// A slider that draws its selection range as a band along the track.
class BandSlider : public QSlider {
 public:
  BandSlider(Qt::Orientation o, QWidget* parent) : QSlider(o, parent) {}
  void SetBand(int start, int length) {
    start_ = start;
    length_ = length;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QSlider::paintEvent(e);
    if (length_ <= 0 || orientation() != Qt::Horizontal) return;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = width() - handle.width();
    const int x0 = QStyle::sliderPositionFromValue(minimum(), maximum(), start_, span);
    const int x1 = QStyle::sliderPositionFromValue(minimum(), maximum(), start_ + length_, span);
    const int left = x0 + handle.width() / 2;
    const int right = std::min(x1 + handle.width() / 2, handle.left());
    if (right <= left) return;
    QPainter p(this);
    p.fillRect(QRect(left, handle.center().y() - 2, right - left, 5), QColor(0x1E, 0x6F, 0xFF));
  }

 private:
  int start_ = 0, length_ = 0;
};

// Labels and pictures report mouse-up (and, for the left button, a click).
class ClickLabel : public QLabel {
 public:
  explicit ClickLabel(Control& c) : c_(c) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    Release(c_, e);
  }

 public:
  static void Release(Control& c, QMouseEvent* e) {
    int button = 0;
    if (e->button() == Qt::LeftButton) button = 1;
    if (e->button() == Qt::RightButton) button = 2;
    if (e->button() == Qt::MiddleButton) button = 4;
    if (button == 0) return;
    c.OperatorMouseUp(button);
    if (button == 1) c.OperatorClick();
  }

 private:
  Control& c_;
};

class Picture : public QFrame {
 public:
  explicit Picture(Control& c) : c_(c) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QFrame::mouseReleaseEvent(e);
    ClickLabel::Release(c_, e);
  }

 private:
  Control& c_;
};

// A shape: a rounded outline in its border colour, filled with its back colour.
class ShapeWidget : public QWidget {
 public:
  explicit ShapeWidget(const Control& c) : c_(c) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const uint32_t border = c_.borderColor() == kNoColour ? 0x000000 : c_.borderColor();
    QPen pen(Colour(border));
    pen.setWidth(3);
    p.setPen(pen);
    if (c_.backColor() != kNoColour) {
      p.setBrush(Colour(c_.backColor()));
    } else {
      p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
  }

 private:
  const Control& c_;
};

// Key presses of text and combo boxes go to the model before the box sees them.
class KeyFilter : public QObject {
 public:
  KeyFilter(Control& c, QObject* parent) : QObject(parent), c_(c) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    char ch = 0;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      ch = 13;
    } else if (!k->text().isEmpty() && k->text()[0].unicode() < 256) {
      ch = static_cast<char>(k->text()[0].unicode());
    }
    if (ch != 0) c_.OperatorKeyPress(ch);
    return false;
  }

 private:
  Control& c_;
};

// Watches one object's events for the view.
class EventHook : public QObject {
 public:
  EventHook(QObject* watched, std::function<void(QEvent*)> fn)
      : QObject(watched), fn_(std::move(fn)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    fn_(e);
    return false;
  }

 private:
  std::function<void(QEvent*)> fn_;
};

// The status box is not rewritten while the operator holds the left button
// (selecting or scrolling text in it).
class MouseWatch : public QObject {
 public:
  MouseWatch(Station& st, QObject* parent) : QObject(parent), st_(st) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) st_.log.mouseHeld = true;
    } else if (e->type() == QEvent::MouseButtonRelease) {
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) st_.log.mouseHeld = false;
    }
    return false;
  }

 private:
  Station& st_;
};

class View final : public StationView {
 public:
  explicit View(Station& st);
  ~View() override;
  QWidget* WindowOf(const Form& f) const override {
    for (const auto& fv : forms_) {
      if (fv.form == &f) return fv.window;
    }
    return nullptr;
  }
  QWidget* WidgetOf(const Control& c) const override {
    auto it = widgets_.find(&c);
    return it == widgets_.end() ? nullptr : it->second;
  }
  QAction* ActionOf(const Control& c) const override {
    auto it = actions_.find(&c);
    return it == actions_.end() ? nullptr : it->second;
  }
  void Place(QWidget* w, const Form& f, const std::string& container, int left, int top, int width,
             int height) override;
  double ScaleOf(const Form& f) const override {
    for (const auto& fv : forms_) {
      if (fv.form == &f) return fv.scale;
    }
    return 1.0;
  }

 private:
  struct Overlay {
    QWidget* widget;
    std::string container;
    QRect twips;
  };
  struct FormView {
    Form* form = nullptr;
    FormWindow* window = nullptr;
    QWidget* content = nullptr;
    QMenuBar* menuBar = nullptr;
    int observer = 0;
    double scale = 1.0;
    QSize base;      // the layout's own size in pixels, for a sizable form
    QSize focusFor;  // the form size the Tab order was last worked out for
    std::vector<Overlay> overlays;
  };
  void Rescale(FormView& fv);
  void PlaceOverlay(FormView& fv, const Overlay& o);
  void RaiseAnswerWindows();
  bool OutsideForm(const Control& c) const;
  void SyncFocus(const Control& c, QWidget* w);
  double ScaleOf(const Control& c) const { return ScaleOf(c.form()); }
  void Build(FormView& fv);
  QWidget* Create(Control& c, QWidget* parent);
  void BuildMenus(FormView& fv);
  void Sync(Control& c, Prop p);
  void SyncAll(Control& c);
  void SyncForm(FormView& fv);
  void SyncColours(Control& c, QWidget* w);
  void CloseRequested(Form& f);
  FormView* ViewOf(const Form& f) {
    for (auto& fv : forms_) {
      if (fv.form == &f) return &fv;
    }
    return nullptr;
  }

  Station& st_;
  std::vector<FormView> forms_;
  std::unordered_map<const Control*, QWidget*> widgets_;
  std::unordered_map<const Control*, QAction*> actions_;
  MouseWatch* mouseWatch_ = nullptr;
};

// Fault windows are answered by their buttons only.
const std::set<std::string>& NoCloseBox() {
  static const std::set<std::string> names = {"frmBrakeFault", "frmAmpFault",  "frmEncoderFault",
                                              "frmAxisFault",  "frmErrorDisp", "frmZeroSet"};
  return names;
}

View::View(Station& st) : st_(st) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // One look on every desktop and in the screenshots.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
      QApplication::setStyle(fusion);
    QFont f(QString::fromLatin1(kValueFamily));
    f.setPixelSize(kValuePixelSize);
    QApplication::setFont(f);
    mouseWatch_ = new MouseWatch(st_, app);
    app->installEventFilter(mouseWatch_);
  }
  st_.life.confirm = [this](const std::string& question, const std::string& title) {
    QWidget* parent = WindowOf(st_.main());
    return QMessageBox::question(
               parent, QString::fromStdString(title), QString::fromStdString(question),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  const std::vector<Form*> all = st_.forms.All();
  forms_.resize(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    forms_[i].form = all[i];
    Build(forms_[i]);
  }
  for (auto& fv : forms_) {
    fv.observer = fv.form->AddObserver([this](Form& f, Control* c, Prop p) {
      if (c == nullptr) {
        if (FormView* v = ViewOf(f)) SyncForm(*v);
        return;
      }
      Sync(*c, p);
    });
  }
  if (QWidget* mw = WindowOf(st_.main())) {
    // A click on (or a return to) the console while a fault waits brings
    // the fault back on top: the machine is locked and its cause must show.
    new EventHook(mw, [this, mw](QEvent* e) {
      if (e->type() == QEvent::WindowActivate || e->type() == QEvent::MouseButtonPress ||
          e->type() == QEvent::Show) {
        QTimer::singleShot(0, mw, [this] { RaiseAnswerWindows(); });
      }
    });
  }
}

View::~View() {
  st_.life.confirm = nullptr;
  for (auto& fv : forms_) fv.form->RemoveObserver(fv.observer);
  if (mouseWatch_ != nullptr) {
    QCoreApplication::instance()->removeEventFilter(mouseWatch_);
    delete mouseWatch_;
  }
  // The other windows are the main window's children: they go first.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) delete it->window;
}

// Windows that answer for the station: a fault, an error, the zero set.
bool AnswerWindow(const Form& f) {
  return NoCloseBox().count(f.name()) != 0;
}

void View::RaiseAnswerWindows() {
  for (auto& fv : forms_) {
    if (fv.form->visible() && AnswerWindow(*fv.form) && fv.window->isVisible()) {
      fv.window->raise();
      fv.window->activateWindow();
    }
  }
}

bool View::OutsideForm(const Control& c) const {
  // Absolute place in the form: walk up the containers.
  int l = c.left(), t = c.top();
  const Form& f = c.form();
  std::string in = c.container();
  for (int guard = 0; !in.empty() && guard < 16; ++guard) {
    const Control* parent = nullptr;
    for (const auto& up : f.controls()) {
      if (up->FullName() == in) parent = up.get();
    }
    if (parent == nullptr) break;
    l += parent->left();
    t += parent->top();
    in = parent->container();
  }
  return f.width() > 0 && f.height() > 0 && (l >= f.width() || t >= f.height());
}

void View::SyncFocus(const Control& c, QWidget* w) {
  // What lies beyond the window's edge is for the remote protocol only:
  // Tab must not walk the operator onto a button nobody can see.
  if (OutsideForm(c)) {
    w->setFocusPolicy(Qt::NoFocus);
  } else if (qobject_cast<QAbstractButton*>(w) != nullptr) {
    w->setFocusPolicy(Qt::StrongFocus);
  }
}

void View::Place(QWidget* w, const Form& f, const std::string& container, int left, int top,
                 int width, int height) {
  FormView* fv = ViewOf(f);
  if (fv == nullptr) return;
  fv->overlays.push_back({w, container, QRect(left, top, width, height)});
  PlaceOverlay(*fv, fv->overlays.back());
}

void View::PlaceOverlay(FormView& fv, const Overlay& o) {
  QWidget* parent = fv.window;
  QPoint offset(0, fv.content->y());
  if (!o.container.empty()) {
    for (auto& up : fv.form->controls()) {
      if (up->FullName() == o.container) {
        if (QWidget* cw = WidgetOf(*up)) parent = cw;
        offset = QPoint(0, 0);
        break;
      }
    }
  }
  if (o.widget->parentWidget() != parent) o.widget->setParent(parent);
  const QRect r = o.twips;
  o.widget->setGeometry(
      PxRect(r.left(), r.top(), r.width(), r.height(), fv.scale).translated(offset));
  o.widget->show();
  o.widget->raise();
}

void View::Rescale(FormView& fv) {
  Form& f = *fv.form;
  if (!f.sizable() || f.width() <= 0 || f.height() <= 0) return;
  const int barH = fv.menuBar != nullptr ? fv.menuBar->sizeHint().height() : 0;
  const double baseW = f.width() / static_cast<double>(kTwipsPerPixel);
  const double baseH = f.height() / static_cast<double>(kTwipsPerPixel) - barH;
  const double scale =
      std::max(0.25, std::min(fv.window->width() / baseW, (fv.window->height() - barH) / baseH));
  if (fv.menuBar != nullptr) fv.menuBar->setGeometry(0, 0, fv.window->width(), barH);
  fv.content->setGeometry(0, barH, Px(f.width(), scale), fv.window->height() - barH);
  if (std::abs(scale - fv.scale) < 1e-3) return;
  fv.scale = scale;
  for (auto& up : f.controls()) {
    if (up->kind() == ControlKind::Timer || up->kind() == ControlKind::Menu) continue;
    Sync(*up, Prop::Font);
    Sync(*up, Prop::Geometry);
  }
  for (const Overlay& o : fv.overlays) PlaceOverlay(fv, o);
}

void View::Build(FormView& fv) {
  Form& f = *fv.form;
  fv.window = new FormWindow([this, &f] { CloseRequested(f); });
  fv.window->setObjectName(QString::fromStdString(f.name()));
  fv.window->onResize = [this, &fv] { Rescale(fv); };
  Qt::WindowFlags flags = Qt::Window;
  if (f.toolWindow()) flags = Qt::Tool;
  if (AnswerWindow(f)) flags = Qt::Dialog;
  if (f.borderless()) flags |= Qt::FramelessWindowHint;
  if (AnswerWindow(f)) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Every other window belongs to the console: it stays over it, and the
  // window manager never lets the console cover a fault that waits.
  QWidget* mainWindow = &f != &st_.main() ? WindowOf(st_.main()) : nullptr;
  if (mainWindow != nullptr) {
    fv.window->setParent(mainWindow, flags);
  } else {
    fv.window->setWindowFlags(flags);
  }
  BuildMenus(fv);
  fv.content = new QWidget(fv.window);
  fv.content->setObjectName(QStringLiteral("content"));

  // Pass 1: a widget per control. Pass 2: into its container, in
  // declaration order, so a later control draws over an earlier one.
  std::vector<Control*> made;
  for (auto& up : f.controls()) {
    Control& c = *up;
    if (c.kind() == ControlKind::Timer || c.kind() == ControlKind::Menu) continue;
    QWidget* w = Create(c, fv.content);
    w->setObjectName(QString::fromStdString(c.FullName()));
    widgets_[&c] = w;
    made.push_back(&c);
  }
  for (Control* c : made) {
    QWidget* parent = fv.content;
    if (!c->container().empty()) {
      for (auto& up : f.controls()) {
        if (up->FullName() == c->container()) {
          if (QWidget* w = WidgetOf(*up)) parent = w;
          break;
        }
      }
    }
    widgets_[c]->setParent(parent);
  }
  // In a control array the lower element draws over a higher one that
  // shares its place: a fault indicator's lit copy lies over its unlit one.
  for (Control* c : made) {
    if (c->index() <= 0) continue;
    Control* prev = f.Find(c->name(), c->index() - 1);
    if (prev == nullptr || prev->container() != c->container()) continue;
    const QRect mine(c->left(), c->top(), c->width(), c->height());
    const QRect theirs(prev->left(), prev->top(), prev->width(), prev->height());
    if (!mine.intersects(theirs)) continue;
    QWidget* w = widgets_[c];
    QWidget* pw = WidgetOf(*prev);
    if (pw != nullptr && pw->parentWidget() == w->parentWidget()) w->stackUnder(pw);
  }
  for (Control* c : made) SyncAll(*c);
  SyncForm(fv);
}

void View::BuildMenus(FormView& fv) {
  Form& f = *fv.form;
  std::unordered_map<std::string, QMenu*> menus;
  for (auto& up : f.controls()) {
    Control& c = *up;
    if (c.kind() != ControlKind::Menu) continue;
    if (fv.menuBar == nullptr) {
      fv.menuBar = new QMenuBar(fv.window);
      fv.menuBar->setNativeMenuBar(false);
    }
    QAction* a = nullptr;
    if (c.parentMenu().empty()) {
      QMenu* m = fv.menuBar->addMenu(QString::fromStdString(c.caption()));
      menus[c.name()] = m;
      a = m->menuAction();
    } else {
      auto it = menus.find(c.parentMenu());
      QMenu* parent = it != menus.end() ? it->second : nullptr;
      if (parent == nullptr) {
        a = fv.menuBar->addAction(QString::fromStdString(c.caption()));
      } else {
        a = parent->addAction(QString::fromStdString(c.caption()));
      }
      if (!c.shortcut().empty()) a->setShortcut(QKeySequence(QString::fromStdString(c.shortcut())));
      Control* cp = &c;
      QObject::connect(a, &QAction::triggered, a, [cp] { cp->OperatorClick(); });
    }
    a->setObjectName(QString::fromStdString(c.FullName()));
    actions_[&c] = a;
    a->setVisible(c.visible());
    a->setEnabled(c.enabled());
  }
}

QWidget* View::Create(Control& c, QWidget* parent) {
  Control* cp = &c;
  switch (c.kind()) {
    case ControlKind::Label: {
      auto* w = new ClickLabel(c);
      w->setParent(parent);
      w->setWordWrap(true);
      return w;
    }
    case ControlKind::TextBox: {
      if (c.multiLine()) {
        auto* w = new QPlainTextEdit(parent);
        w->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        w->setReadOnly(c.locked());
        QObject::connect(w, &QPlainTextEdit::textChanged, w, [this, cp, w] {
          if (!cp->OperatorSetText(FromQt(w->toPlainText(), true))) Sync(*cp, Prop::Text);
        });
        w->installEventFilter(new KeyFilter(c, w));
        return w;
      }
      auto* w = new QLineEdit(parent);
      w->setReadOnly(c.locked());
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
        if (!cp->confirmText().empty()) {
          const auto answer =
              QMessageBox::question(w->window(), QString::fromStdString(cp->form().caption()),
                                    QString::fromStdString(cp->confirmText()),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
          if (answer != QMessageBox::Yes) return;
        }
        cp->OperatorClick();
      });
      return w;
    }
    case ControlKind::CheckBox: {
      auto* w = new QCheckBox(parent);
      w->setTristate(true);
      QObject::connect(w, &QCheckBox::clicked, w, [this, cp] {
        // A click clears a ticked or greyed box and ticks a clear one.
        cp->OperatorSetValue(cp->value() == 0 ? 1 : 0);
        Sync(*cp, Prop::Value);
      });
      return w;
    }
    case ControlKind::OptionButton: {
      auto* w = new QRadioButton(parent);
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
      w->setInsertPolicy(QComboBox::NoInsert);
      QObject::connect(w, &QComboBox::activated, w, [this, cp](int i) {
        if (!cp->OperatorSetListIndex(i)) Sync(*cp, Prop::ListIndex);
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
      const Qt::Orientation o = c.kind() == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal;
      QAbstractSlider* w = nullptr;
      // A setting with tick marks reads better as a slider than as a scroll bar.
      if (c.kind() == ControlKind::Slider || c.tickFrequency() > 0) {
        w = new BandSlider(o, parent);
      } else {
        w = new QScrollBar(o, parent);
      }
      QObject::connect(w, &QAbstractSlider::valueChanged, w, [this, cp](int v) {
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
      w->setAttribute(Qt::WA_TransparentForMouseEvents);
      return w;
    }
    case ControlKind::Timer:
    case ControlKind::Menu:
      break;
  }
  return new QWidget(parent);
}

void View::SyncAll(Control& c) {
  for (Prop p :
       {Prop::Font, Prop::Range, Prop::List, Prop::Caption, Prop::Text, Prop::ListIndex,
        Prop::Value, Prop::Enabled, Prop::Geometry, Prop::Colours, Prop::ToolTip, Prop::Visible}) {
    Sync(c, p);
  }
}

void View::SyncColours(Control& c, QWidget* w) {
  QPalette pal = w->palette();
  const bool hasBack = c.backColor() != kNoColour;
  if (hasBack) {
    const QColor b = Colour(c.backColor());
    pal.setColor(QPalette::Window, b);
    pal.setColor(QPalette::Button, b);
    pal.setColor(QPalette::Base, b);
  }
  if (c.foreColor() != kNoColour) {
    const QColor fc = Colour(c.foreColor());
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

void View::Sync(Control& c, Prop p) {
  if (c.kind() == ControlKind::Menu) {
    QAction* a = ActionOf(c);
    if (a == nullptr) return;
    if (p == Prop::Caption) {
      if (QMenu* m = a->menu()) {
        m->setTitle(QString::fromStdString(c.caption()));
      } else {
        a->setText(QString::fromStdString(c.caption()));
      }
    }
    if (p == Prop::Enabled) a->setEnabled(c.enabled());
    if (p == Prop::Visible) a->setVisible(c.visible());
    return;
  }
  QWidget* w = WidgetOf(c);
  if (w == nullptr) return;
  switch (p) {
    case Prop::Caption:
      if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(LabelText(c.caption()));
      } else if (auto* vb = dynamic_cast<ViewButton*>(w)) {
        vb->SetCaption(ToQt(c.caption()));
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(ToQt(c.caption()));
      } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(ToQt(c.caption()));
      }
      break;
    case Prop::Text: {
      const QString t = ToQt(c.text());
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
        ch->setCheckState(c.value() == 1   ? Qt::Checked
                          : c.value() == 2 ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
      } else if (auto* rb = qobject_cast<QRadioButton*>(w)) {
        QSignalBlocker b(rb);
        rb->setChecked(c.value() != 0);
      } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        QSignalBlocker b(s);
        s->setValue(c.value());
      }
      break;
    case Prop::Range:
      if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        QSignalBlocker b(s);
        s->setRange(c.min(), c.max());
        s->setSingleStep(c.smallChange());
        s->setPageStep(c.largeChange());
        s->setValue(c.value());
        if (auto* sl = qobject_cast<QSlider*>(w)) {
          sl->setTickInterval(c.tickFrequency());
          sl->setTickPosition(c.tickFrequency() > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
        }
        if (auto* bs = dynamic_cast<BandSlider*>(w)) bs->SetBand(c.selStart(), c.selLength());
      }
      break;
    case Prop::List:
    case Prop::ListIndex: {
      QStringList items;
      for (const auto& s : c.items()) items << QString::fromStdString(s);
      if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker b(cb);
        if (p == Prop::List) {
          cb->clear();
          cb->addItems(items);
        }
        cb->setCurrentIndex(c.listIndex());
        cb->setEditText(ToQt(c.text()));
      } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker b(lw);
        if (p == Prop::List) {
          lw->clear();
          lw->addItems(items);
        }
        lw->setCurrentRow(c.listIndex());
      }
      break;
    }
    case Prop::Enabled:
      w->setEnabled(c.enabled());
      break;
    case Prop::Visible:
      w->setVisible(c.visible());
      break;
    case Prop::Geometry:
      w->setGeometry(PxRect(c.left(), c.top(), c.width(), c.height(), ScaleOf(c)));
      SyncFocus(c, w);
      break;
    case Prop::Colours:
      SyncColours(c, w);
      break;
    case Prop::Font: {
      w->setFont(ResolveFont(c, ScaleOf(c)));
      if (auto* l = qobject_cast<QLabel*>(w)) {
        Qt::Alignment a = Qt::AlignVCenter;
        a |= c.alignment() == 1   ? Qt::AlignRight
             : c.alignment() == 2 ? Qt::AlignHCenter
                                  : Qt::AlignLeft;
        l->setAlignment(a);
      }
      break;
    }
    case Prop::ToolTip:
      w->setToolTip(QString::fromStdString(c.toolTip()));
      break;
    case Prop::Tag:
    case Prop::Interval:
    case Prop::Form:
      break;
  }
}

void View::SyncForm(FormView& fv) {
  Form& f = *fv.form;
  FormWindow* win = fv.window;
  win->setWindowTitle(QString::fromStdString(f.caption()));
  // A disabled form takes no input in its controls and menus, but the
  // window itself stays enabled: the windows it owns must still answer, and
  // the console's stop must still be pressed.
  fv.content->setEnabled(f.enabled());
  if (fv.menuBar != nullptr) fv.menuBar->setEnabled(f.enabled());
  if (f.backColor() != kNoColour) {
    QPalette pal = win->palette();
    pal.setColor(QPalette::Window, Colour(f.backColor()));
    win->setPalette(pal);
    win->setAutoFillBackground(true);
  }
  if (fv.focusFor != QSize(f.width(), f.height())) {
    // The window's edge moved: what lies beyond it changed.
    fv.focusFor = QSize(f.width(), f.height());
    for (auto& up : f.controls()) {
      if (QWidget* cw = WidgetOf(*up)) SyncFocus(*up, cw);
    }
  }
  const int barH = fv.menuBar != nullptr ? fv.menuBar->sizeHint().height() : 0;
  int w = Px(f.width()), h = Px(f.height());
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
  if (f.sizable() && f.width() > 0 && f.height() > 0) {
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

  if (f.visible() && !win->isVisible()) {
    win->setWindowModality(f.modal() ? Qt::ApplicationModal : Qt::NonModal);
    QWidget* owner = f.owner() != nullptr ? WindowOf(*f.owner()) : nullptr;
    if (owner == nullptr && &f != &st_.main()) owner = WindowOf(st_.main());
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
    if (f.maximized()) {
      // Without a window manager a maximise request is not acted on: size
      // the window to the screen ourselves.
      if (QScreen* s = win->screen()) win->setGeometry(s->availableGeometry());
      win->showMaximized();
    } else {
      win->show();
    }
    win->raise();
    if (AnswerWindow(f)) win->activateWindow();
    if (&f == &st_.main()) RaiseAnswerWindows();
  } else if (!f.visible() && win->isVisible()) {
    win->hide();
  }
}

void View::CloseRequested(Form& f) {
  if (&f == &st_.main()) {
    st_.life.CloseMainWindow();
  } else if (&f == &st_.forms.frmDebug) {
    f.Unload();
  } else {
    f.Hide();
  }
}

}  // namespace

std::unique_ptr<StationView> CreateStationView(Station& st) {
  auto view = std::make_unique<View>(st);
  AttachConsolePieces(*view, st);
  return view;
}

void LoadFonts() {
  for (const char* file : {"font/BebasNeue.otf", "font/Commodore Pixelized v1.2.ttf"}) {
    const QString path = QDir::current().filePath(QString::fromLatin1(file));
    if (QFileInfo::exists(path)) QFontDatabase::addApplicationFont(path);
  }
}

}  // namespace rv::ui
