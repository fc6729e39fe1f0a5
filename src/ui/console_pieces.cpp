/*
 * Draws and drives the console pieces that sit outside the window model: a state banner, a stop
 * area, three zoomed strut gauges, progress dialogs for the servo-code write and the zero reset,
 * and an application-wide stop key. Pieces builds them all once, places them on the view, and
 * refreshes them from one 100 ms timer and whenever the main window comes back on screen. Each
 * widget's Refresh reads the station, returns early when nothing it shows has changed, and only
 * then repaints. Actions go through the station's own controls, such as cmdEmergencyManualKill,
 * cmdResetStop and cmdZero.
 */
#include "ui/console_pieces.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/operator_state.h"
#include "station/station.h"
#include "ui/view.h"

namespace rv::ui {

namespace {

// Ties the header's plain key number to Qt's F12, so the header needs no Qt include and the two
// cannot drift apart.
static_assert(kStopKey == Qt::Key_F12);
constexpr int kRefreshMs = 100;
// A lap moves a strut about +-1500 counts around the ready position.
constexpr int kZoomRange = 2500;

QColor Rgb(uint32_t c) {
  // c packs a colour as 0xRRGGBB and bits above 24 are dropped: 0x2E7D32 gives (46, 125, 50).
  return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF));
}

// The largest pixel size at which `text` fits `room`, at most `px`.
QFont Fitted(QFont f, const QString& text, int px, int room) {
  // Never below 6 px: a px under 6 is raised to 6, and text that is still too wide at 6 is
  // returned at 6 and overflows the room.
  f.setPixelSize(std::max(6, px));
  while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > room) {
    f.setPixelSize(f.pixelSize() - 1);
  }
  return f;
}

QString Heading() {
  // A heading family when it is installed, otherwise a fallback family.
  return QFontDatabase::hasFamily(QStringLiteral("Bebas Neue")) ? QStringLiteral("Bebas Neue")
                                                                : QStringLiteral("DejaVu Sans");
}

// The machine's state in words, on the colour of its meaning, with the
// preset and the game beneath: the first thing an operator reads.
class Banner : public QWidget {
 public:
  explicit Banner(const Station& st) : st_(st) {
    setObjectName(QStringLiteral("stateBanner"));
    // paintEvent fills the whole rectangle itself, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void Refresh() {
    const MachineSummary s = Summarize(st_);
    const QString head = QString::fromStdString(Headline(s));
    QString sub =
        QStringLiteral("Preset: ") + QString::fromStdString(s.preset.empty() ? "-" : s.preset) +
        QStringLiteral("     Game: ") + QString::fromStdString(s.game.empty() ? "none" : s.game);
    // Unchanged text and tone return early, so the timer's ticks repaint only on a change.
    if (head == head_ && sub == sub_ && s.tone == tone_) return;
    head_ = head;
    sub_ = sub;
    tone_ = s.tone;
    // The same strings are set as dynamic properties, so they can be read from the widget without
    // rendering it.
    setProperty("stateText", head_);
    setProperty("detailText", sub_);
    QPalette p = palette();
    p.setColor(QPalette::Window, Rgb(ToneColour(tone_)));
    p.setColor(QPalette::WindowText, Rgb(ToneTextColour(tone_)));
    setPalette(p);
    setToolTip(head_ + QLatin1Char('\n') + sub_);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    // Padding is a tenth of the height, but at least 4 px; both lines are fitted to the width
    // between the pads.
    const int pad = std::max(4, height() / 10);
    const int room = width() - 2 * pad;
    QFont big(Heading());
    // The headline gets at most 56% of the height in the top 68% band; the detail line at most 18%
    // (at least 8 px) in the band below, ending half a pad above the bottom. At a height of 100
    // that is up to 56 px in rows 0 to 67 and up to 18 px below.
    big = Fitted(big, head_, height() * 56 / 100, room);
    p.setFont(big);
    const QRect top(pad, 0, room, height() * 68 / 100);
    p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, head_);
    QFont small(QStringLiteral("DejaVu Sans"));
    small = Fitted(small, sub_, std::max(8, height() * 18 / 100), room);
    p.setFont(small);
    p.drawText(QRect(pad, top.bottom(), room, height() - top.bottom() - pad / 2),
               Qt::AlignLeft | Qt::AlignVCenter, sub_);
  }

 private:
  const Station& st_;
  QString head_, sub_;
  Tone tone_ = Tone::Rest;
};

// The stop: one press cuts the power, from this window or (by its key)
// from any of the station's windows; a latched stop shows its reset here.
class StopArea : public QWidget {
 public:
  explicit StopArea(Station& st) : st_(st) {
    setObjectName(QStringLiteral("stopArea"));
    stop_ = new QPushButton(QStringLiteral("STOP"), this);
    stop_->setObjectName(QStringLiteral("cmdStop"));
    stop_->setToolTip(QStringLiteral("Stop motion and cut power (F12)"));
    stop_->setFocusPolicy(Qt::NoFocus);  // Space on a focused STOP is not how a stop should come
    QPalette p = stop_->palette();
    p.setColor(QPalette::Button, QColor(0xC0, 0x00, 0x00));
    p.setColor(QPalette::ButtonText, Qt::white);
    stop_->setPalette(p);
    // The button is the connection's context, so the connection goes away with the button.
    QObject::connect(stop_, &QPushButton::clicked, stop_, [this] { Stop(st_); });
    reset_ = new QPushButton(QStringLiteral("Reset Stop"), this);
    reset_->setObjectName(QStringLiteral("cmdStopReset"));
    reset_->setToolTip(QStringLiteral("The stop is latched: reset it before starting again"));
    QObject::connect(reset_, &QPushButton::clicked, reset_, [this] {
      // Acts only if the form has cmdResetStop, and through that control as an operator click;
      // Refresh straight after shows the outcome without waiting for the next tick.
      if (Control* c = st_.Main().Find("cmdResetStop")) c->OperatorClick();
      Refresh();
    });
    hint_ = new QLabel(QStringLiteral("F12 stops from any window"), this);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setStyleSheet(QStringLiteral("color: #606060"));
  }
  // Static so that StopKey can raise the same stop without holding a StopArea.
  static void Stop(Station& st) {
    // The handler itself, as the window's own code raises it: a disabled
    // console (a fault window open, the write running) still stops.
    st.Main()["cmdEmergencyManualKill"].Click();
  }
  void Refresh() {
    const Control* resetCtl = st_.Main().Find("cmdResetStop");
    const bool latched = Summarize(st_).stopLatched;
    // The reset button shows only when the stop is latched and the form has cmdResetStop, and it
    // mirrors that control's enabled state; the hint shares its slot and shows whenever the button
    // is hidden.
    reset_->setVisible(latched && resetCtl != nullptr);
    reset_->setEnabled(resetCtl != nullptr && resetCtl->Enabled());
    hint_->setVisible(!reset_->isVisible());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int h = height(), w = width();
    // STOP takes the top 70% less 2 px; the bottom 30% holds the reset button and the hint on the
    // same rectangle. At h = 200 the foot is 60, STOP spans rows 0 to 137 and the foot starts at
    // 140.
    const int foot = h * 30 / 100;
    stop_->setGeometry(0, 0, w, h - foot - 2);
    QFont f(Heading());
    f.setBold(true);
    stop_->setFont(Fitted(f, QStringLiteral("STOP"), (h - foot) * 70 / 100, w - 16));
    reset_->setGeometry(0, h - foot, w, foot);
    hint_->setGeometry(0, h - foot, w, foot);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(std::max(7, foot * 45 / 100));
    reset_->setFont(small);
    hint_->setFont(Fitted(small, hint_->text(), small.pixelSize(), w));
  }

 private:
  Station& st_;
  QPushButton* stop_;
  QPushButton* reset_;
  QLabel* hint_;
};

// One strut around its ready position: the measured value as a bar from
// the ready line, the commanded value as a mark beside it. A lap's
// +-1500 counts fill most of the height; older readings turn grey.
class StrutZoom : public QWidget {
 public:
  // strut indexes the reading's measured and commanded arrays; StrutWord names it for the tooltip.
  StrutZoom(const Station& st, int strut) : st_(st), strut_(strut) {
    setObjectName(QStringLiteral("strutZoom%1").arg(strut));
    const std::string word(StrutWord(strut));
    setToolTip(
        QStringLiteral("%1 strut around the ready position, \u00b1%2 counts: bar = measured, "
                       "orange mark = commanded")
            .arg(QString::fromStdString(word))
            .arg(kZoomRange));
  }
  void Refresh() {
    const StrutReading r = ReadStruts(st_);
    // Both values are made relative to the ready position, so 0 draws on the ready line.
    const int m = r.measured[strut_] - r.ready, c = r.commanded[strut_] - r.ready;
    // Starts as a stale zero reading, so a first Refresh that matches it returns without
    // repainting.
    if (m == measured_ && c == commanded_ && r.stale == stale_) return;
    measured_ = m;
    commanded_ = c;
    stale_ = r.stale;
    setProperty("stale", stale_);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, QColor(0xD4, 0xD4, 0xD4));
    // The right quarter, at least 4 px, holds the commanded triangle, and the track takes the
    // rest.
    const int markW = std::max(4, width() / 4);
    const QRect track = all.adjusted(0, 0, -markW, 0);
    const double mid = track.center().y();
    // ±kZoomRange spans the track's half-height less one pixel. A 202 px track gives 100 / 2500 =
    // 0.04 px per count, so +1500 counts draws 60 px above the middle.
    const double perCount = (track.height() / 2.0 - 1) / kZoomRange;
    auto y = [&](int counts) {
      // Values beyond the range are pinned to the edge, so a strut far from ready still draws
      // inside the widget.
      const int clamped = std::clamp(counts, -kZoomRange, kZoomRange);
      // Longer struts stand higher: up is positive.
      return mid - clamped * perCount;
    };
    p.setPen(QColor(0xA8, 0xA8, 0xA8));
    // Grid lines at ±1000 and ±2000 counts.
    for (int t : {-2000, -1000, 1000, 2000}) {
      p.drawLine(QPointF(track.left(), y(t)), QPointF(track.right(), y(t)));
    }
    const QColor bar = stale_ ? QColor(0x9A, 0x9A, 0x9A) : QColor(0x2E, 0x8B, 0xC0);
    const double ym = y(measured_);
    // The bar runs from the middle to the measured value on either side; the +1 keeps a zero
    // reading one pixel tall.
    p.fillRect(QRectF(QPointF(track.left() + 2, std::min(mid, ym)),
                      QPointF(track.right() - 1, std::max(mid, ym) + 1)),
               bar);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    // Drawn after the bar so the ready line stays visible across it.
    p.drawLine(QPointF(all.left(), mid), QPointF(all.right(), mid));
    // The commanded mark: a triangle pointing at the track.
    const double yc = y(commanded_);
    const QColor mark = stale_ ? QColor(0x9A, 0x9A, 0x9A) : QColor(0xE0, 0x70, 0x00);
    QPolygonF tri;
    // The apex touches the track's right edge at the commanded height, and the base lies on the
    // widget's right edge, 1.6 markW tall.
    tri << QPointF(track.right() + 1, yc) << QPointF(all.right(), yc - markW * 0.8)
        << QPointF(all.right(), yc + markW * 0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawPolygon(tri);
  }

 private:
  const Station& st_;
  int strut_;
  int measured_ = 0, commanded_ = 0;
  bool stale_ = true;
};

QLabel* Lamp(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumSize(64, 26);
  // Without auto-fill the palette's Window colour set by SetLamp would not show.
  l->setAutoFillBackground(true);
  return l;
}

void SetLamp(QLabel* l, bool on, uint32_t onColour) {
  QPalette p = l->palette();
  // An off lamp is dark grey with light grey text whatever onColour is.
  p.setColor(QPalette::Window, on ? Rgb(onColour) : QColor(0x40, 0x40, 0x40));
  p.setColor(QPalette::WindowText, on ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0));
  l->setPalette(p);
}

// The servo-code write: download, burn, then the controller's word on it.
class WriteDialog : public QDialog {
 public:
  WriteDialog(const Station& st, QWidget* parent) : QDialog(parent), st_(st) {
    setObjectName(QStringLiteral("servoWriteProgress"));
    setWindowTitle(QStringLiteral("Writing servo code"));
    // Non-modal, so it does not block input to the other windows.
    setModal(false);
    auto* v = new QVBoxLayout(this);
    auto* steps = new QGridLayout;
    const char* names[3] = {"Download", "Burn", "Verify"};
    for (int i = 0; i < 3; ++i) {
      steps_[i] = Lamp(QString::fromLatin1(names[i]), this);
      steps->addWidget(steps_[i], 0, i);
    }
    v->addLayout(steps);
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("phase"));
    v->addWidget(phase_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    v->addWidget(bar_);
    outcome_ = new QLabel(this);
    outcome_->setObjectName(QStringLiteral("outcome"));
    outcome_->setWordWrap(true);
    QFont f = outcome_->font();
    f.setBold(true);
    outcome_->setFont(f);
    v->addWidget(outcome_);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    QObject::connect(close_, &QPushButton::clicked, this, &QDialog::hide);
    v->addWidget(close_, 0, Qt::AlignRight);
    setMinimumWidth(380);
  }
  void Refresh() {
    const WriteProgress& w = st_.servoCode.Progress();
    // A write counts as started on the first tick its phase reads Download after any other phase,
    // and only then does a hidden dialog open itself. If the operator closes it mid-write, it
    // stays hidden until the next write starts.
    const bool started = w.phase == WriteProgress::Download && last_ != WriteProgress::Download;
    if (started && !isVisible()) {
      show();
      raise();
    }
    // last_ is updated even while the dialog is hidden, so the start is never seen twice for one
    // write.
    last_ = w.phase;
    if (!isVisible()) return;
    // Download, Burn and Verify map to 0, 1 and 2, and the lamps light cumulatively up to that
    // index; any other phase maps to 3 and lights none.
    const int step = w.phase == WriteProgress::Download ? 0
                     : w.phase == WriteProgress::Burn   ? 1
                     : w.phase == WriteProgress::Verify ? 2
                                                        : 3;
    for (int i = 0; i < 3; ++i) SetLamp(steps_[i], i <= step && step < 3, 0x1565C0);
    const bool done = w.phase == WriteProgress::Written || w.phase == WriteProgress::Failed;
    switch (w.phase) {
      case WriteProgress::Download:
        phase_->setText(
            QStringLiteral("Download: line %1 of %2").arg(w.linesSent).arg(w.linesTotal));
        // Download fills 0 to 70% by lines sent: 35 of 50 lines gives 49. A zero total shows 0
        // instead of dividing by it.
        bar_->setValue(w.linesTotal > 0 ? 70 * w.linesSent / w.linesTotal : 0);
        break;
      case WriteProgress::Burn:
        phase_->setText(QStringLiteral("Burn: the controller stores the program"));
        bar_->setValue(80);
        break;
      case WriteProgress::Verify:
        phase_->setText(QStringLiteral("Verify: waiting for the controller to report it"));
        bar_->setValue(90);
        break;
      default:
        phase_->setText(QStringLiteral("Finished"));
        // The bar is full only after Written or Failed; any other phase here shows it empty.
        bar_->setValue(done ? 100 : 0);
        break;
    }
    outcome_->setText(QString::fromStdString(w.outcome));
    QPalette p = outcome_->palette();
    p.setColor(QPalette::WindowText,
               w.phase == WriteProgress::Failed ? QColor(0xC0, 0, 0) : QColor(0x2E, 0x7D, 0x32));
    outcome_->setPalette(p);
    // Close stays disabled until the write has ended.
    close_->setEnabled(done);
  }

 private:
  const Station& st_;
  QLabel* steps_[3] = {};
  QLabel* phase_;
  QProgressBar* bar_;
  QLabel* outcome_;
  QPushButton* close_;
  WriteProgress::Phase last_ = WriteProgress::None;
};

// The last status line, without its time stamp.
QString LastStatusLine(const Station& st) {
  const std::string& log = st.log.Log();
  // Trailing CR and LF are skipped, so a log ending in a newline still yields its last text line;
  // an empty or all-newline log gives an empty string.
  size_t end = log.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  size_t begin = log.find_last_of('\n', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::string line = log.substr(begin, end - begin + 1);
  // Everything up to and including the first ": " is dropped as the stamp, so "T: a: b" gives "a:
  // b"; a line without ": " is returned whole.
  const size_t stamp = line.find(": ");
  if (stamp != std::string::npos) line = line.substr(stamp + 2);
  return QString::fromStdString(line);
}

// The zero reset: phase, each strut's limit lamps, time against its ~90 s.
class ZeroDialog : public QDialog {
 public:
  // `keep` is what the dialog must leave in sight: the manual panel's zero frame.
  ZeroDialog(Station& st, QWidget* parent, QWidget* keep) : QDialog(parent), st_(st), keep_(keep) {
    setObjectName(QStringLiteral("zeroResetProgress"));
    setWindowTitle(QStringLiteral("Strut zero reset"));
    setModal(false);
    auto* v = new QVBoxLayout(this);
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("phase"));
    QFont f = phase_->font();
    f.setBold(true);
    phase_->setFont(f);
    v->addWidget(phase_);
    auto* grid = new QGridLayout;
    const char* struts[3] = {"L", "B", "R"};
    grid->addWidget(new QLabel(QStringLiteral("Limit"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("top"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("bottom"), this), 2, 0);
    for (int i = 0; i < 3; ++i) {
      auto* head = new QLabel(QString::fromLatin1(struts[i]), this);
      head->setAlignment(Qt::AlignCenter);
      grid->addWidget(head, 0, i + 1);
      top_[i] = Lamp(QStringLiteral("top"), this);
      bottom_[i] = Lamp(QStringLiteral("bottom"), this);
      grid->addWidget(top_[i], 1, i + 1);
      grid->addWidget(bottom_[i], 2, i + 1);
    }
    v->addLayout(grid);
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    v->addWidget(elapsed_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 90);
    bar_->setFormat(QStringLiteral("%v s of about 90 s"));
    v->addWidget(bar_);
    outcome_ = new QLabel(this);
    outcome_->setObjectName(QStringLiteral("outcome"));
    outcome_->setWordWrap(true);
    v->addWidget(outcome_);
    auto* row = new QHBoxLayout;
    abort_ = new QPushButton(QStringLiteral("Abort"), this);
    abort_->setObjectName(QStringLiteral("abort"));
    QObject::connect(abort_, &QPushButton::clicked, this, [this] {
      Control& zero = st_.Main()["cmdZero"];
      // The console's own button aborts a running reset.
      if (st_.zero.homingInProgress) zero.Click();
    });
    close_ = new QPushButton(QStringLiteral("Close"), this);
    QObject::connect(close_, &QPushButton::clicked, this, &QDialog::hide);
    row->addStretch();
    row->addWidget(abort_);
    row->addWidget(close_);
    v->addLayout(row);
    setMinimumWidth(360);
  }
  void Refresh() {
    const bool running = st_.zero.homingInProgress;
    // When homingInProgress first turns on, the clock restarts, the last outcome is cleared, and
    // the dialog is placed and shown; running_ holds the previous tick's value for this edge test.
    if (running && !running_) {
      clock_.start();
      outcome_->clear();
      PlaceBesideConsole();
      show();
      raise();
    }
    // When homing ends, the last status line becomes the outcome, even if the dialog is hidden at
    // that moment.
    if (!running && running_) outcome_->setText(LastStatusLine(st_));
    running_ = running;
    if (!isVisible()) return;
    for (int i = 0; i < 3; ++i) {
      SetLamp(top_[i], st_.zero.topHit[i], 0x2E7D32);
      SetLamp(bottom_[i], st_.zero.bottomHit[i], 0x2E7D32);
    }
    phase_->setText(running ? QString::fromStdString(st_.Main()["lblZeroStatus"].Caption())
                            : QStringLiteral("Zero reset ended"));
    // Whole seconds since the reset began. While it runs, the bar stops at 90 even if homing takes
    // longer; afterwards the elapsed text and bar keep their last values.
    const int secs = static_cast<int>(clock_.isValid() ? clock_.elapsed() / 1000 : 0);
    if (running) {
      elapsed_->setText(QStringLiteral("Elapsed: %1 s").arg(secs));
      bar_->setValue(std::min(secs, 90));
    }
    abort_->setEnabled(running);
    close_->setEnabled(!running);
  }

 private:
  // Beside the console, or under its zero panel where the screen has no
  // room: never over the panel itself, whose limit switches and status
  // the operator watches while the struts home.
  void PlaceBesideConsole() {
    QWidget* console = parentWidget();
    if (console == nullptr || console->screen() == nullptr) return;
    // Sized first so that width() and height() are the dialog's real size for the placement below.
    adjustSize();
    const QRect c = console->frameGeometry();
    const QRect room = console->screen()->availableGeometry();
    // First choice: 8 px right of the console's frame, centred on it vertically. With the
    // console's right edge at 1200 and a 360 px dialog on a screen ending at 1919, x = 1208 fits;
    // at 1700 the dialog would overflow and goes 8 px below keep instead.
    QPoint at(c.right() + 8, c.top() + (c.height() - height()) / 2);
    if (at.x() + width() > room.right() && keep_ != nullptr) {
      const QRect k(keep_->mapToGlobal(QPoint(0, 0)), keep_->size());
      at = QPoint(k.left(), k.bottom() + 8);
    }
    // Clamped into the available area; the max() keeps each clamp's range valid when the dialog is
    // larger than the screen.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    move(at);
  }

  Station& st_;
  QWidget* keep_;
  QLabel* phase_;
  QLabel* top_[3] = {};
  QLabel* bottom_[3] = {};
  QLabel* elapsed_;
  QProgressBar* bar_;
  QLabel* outcome_;
  QPushButton* abort_;
  QPushButton* close_;
  QElapsedTimer clock_;
  bool running_ = false;
};

// The stop key, heard in every window of the station.
class StopKey : public QObject {
 public:
  StopKey(Station& st, QObject* parent) : QObject(parent), st_(st) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Other events and keys pass on; auto-repeats are ignored, so holding the key raises one stop
    // per press.
    if (k->key() != kStopKey || k->isAutoRepeat()) return false;
    // Taken here, at its first delivery: whatever has the focus never sees it.
    StopArea::Stop(st_);
    return true;
  }

 private:
  Station& st_;
};

// Parented to the main window, so Qt deletes it with the window; the timer and the key filter are
// its children.
class Pieces : public QObject {
 public:
  Pieces(StationView& view, Station& st, QWidget* mainWindow) : QObject(mainWindow) {
    setObjectName(QStringLiteral("consolePieces"));
    const Form& m = st.Main();
    banner_ = new Banner(st);
    // The banner and the stop area sit side by side on the main form; each zoom gauge is placed
    // inside fraPlatform, 1050 units after the previous one.
    view.Place(banner_, m, "", 60, 420, 4440, 1170);
    stop_ = new StopArea(st);
    view.Place(stop_, m, "", 4560, 420, 1740, 1170);
    for (int i = 0; i < 3; ++i) {
      zoom_[i] = new StrutZoom(st, i);
      view.Place(zoom_[i], m, "fraPlatform", 480 + i * 1050, 360, 540, 1800);
    }
    write_ = new WriteDialog(st, mainWindow);
    const Control* zeroFrame = m.Find("fraZero");
    zero_ =
        new ZeroDialog(st, mainWindow, zeroFrame != nullptr ? view.WidgetOf(*zeroFrame) : nullptr);
    auto* key = new StopKey(st, this);
    // Installed on the application, so key presses for every window pass through StopKey before
    // their target sees them.
    QCoreApplication::instance()->installEventFilter(key);
    auto* t = new QTimer(this);
    QObject::connect(t, &QTimer::timeout, this, [this, mainWindow] {
      // Hidden or minimised, only the dialogs refresh, because they must still show themselves
      // when a write or reset starts.
      if (!mainWindow->isVisible() || mainWindow->isMinimized()) {
        // Nothing of the console on screen: only the progress windows,
        // which show themselves when their work starts, keep up.
        write_->Refresh();
        zero_->Refresh();
        return;
      }
      Refresh();
    });
    t->start(kRefreshMs);
    // The same object filters its own main window, so that Show and window-state changes trigger a
    // refresh.
    mainWindow->installEventFilter(this);
    // Refreshed once now, so no piece shows its defaults until the first tick.
    Refresh();
  }
  void Refresh() {
    banner_->Refresh();
    stop_->Refresh();
    for (StrutZoom* z : zoom_) z->Refresh();
    write_->Refresh();
    zero_->Refresh();
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Back on screen: up to date at once, not at the next tick.
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowStateChange) Refresh();
    return false;
  }

 private:
  Banner* banner_;
  StopArea* stop_;
  StrutZoom* zoom_[3] = {};
  WriteDialog* write_;
  ZeroDialog* zero_;
};

}  // namespace

void AttachConsolePieces(StationView& view, Station& st) {
  QWidget* mainWindow = view.WindowOf(st.Main());
  // Without a main-window widget nothing is created; otherwise the window owns the Pieces through
  // its parent.
  if (mainWindow == nullptr) return;
  new Pieces(view, st, mainWindow);
}

void RefreshConsolePieces(QWidget* mainWindow) {
  if (mainWindow == nullptr) return;
  // Looks only among direct children for the name the Pieces constructor sets, and does nothing if
  // no Pieces was attached.
  if (auto* o = mainWindow->findChild<QObject*>(QStringLiteral("consolePieces"),
                                                Qt::FindDirectChildrenOnly)) {
    static_cast<Pieces*>(o)->Refresh();
  }
}

}  // namespace rv::ui
