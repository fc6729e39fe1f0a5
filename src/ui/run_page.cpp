#include "ui/run_page.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "console/form.h"
#include "ui/view.h"
#include "ui/view_convert.h"

namespace rv::ui {

namespace {

constexpr int kRecent = 3;

// What a recent-preset caption holds before a preset has been used: "0"
// from start-up, "empty" from a configuration that never saved one. A
// click on it would load a preset by that name.
bool NoPreset(const std::string& caption) {
  return caption.empty() || caption == "0" || caption == "empty";
}

// One limit switch of the row: clear (lit), tripped (dark) or not yet reported.
enum class Limit { Clear, Tripped, Unknown };

// The row's caption: a mark per switch, reverse L R B T, a gap, forward
// L R B T. "\xC2\xA4" marks a clear switch, "\xC2\xA1" a tripped one.
std::array<Limit, 8> ReadLimits(const std::string& caption) {
  std::array<Limit, 8> out;
  out.fill(Limit::Unknown);
  size_t n = 0;
  for (size_t i = 0; i + 1 < caption.size() && n < out.size(); ++i) {
    if (caption[i] != '\xC2') continue;
    if (caption[i + 1] == '\xA4') out[n++] = Limit::Clear;
    if (caption[i + 1] == '\xA1') out[n++] = Limit::Tripped;
  }
  return out;
}

// The limit switches as lamps, drawn like the motor and brake lamps: a
// letter on green while the switch is clear, on dark grey once tripped.
class LimitLamps : public QWidget {
 public:
  explicit LimitLamps(const Control& row) : row_(row) {
    setObjectName(QStringLiteral("limitLamps"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QString::fromStdString(row.ToolTip()));
    Refresh(true);
  }
  void Refresh(bool always = false) {
    const std::array<Limit, 8> now = ReadLimits(row_.Caption());
    if (now == shown_ && !always) return;
    shown_ = now;
    QStringList states;
    for (Limit l : shown_) {
      states << (l == Limit::Clear     ? QStringLiteral("clear")
                 : l == Limit::Tripped ? QStringLiteral("tripped")
                                       : QStringLiteral("unknown"));
    }
    setProperty("lamps", states.join(QLatin1Char(' ')));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Colour(row_.BackColor() != kNoColour ? row_.BackColor() : 0x202020));
    static const char* letters[4] = {"L", "R", "B", "T"};
    const int pad = std::max(2, height() / 8), gap = std::max(6, width() / 16);
    const int space = std::max(2, width() / 60);
    const int group = (width() - 2 * pad - gap) / 2;
    const int lampW = (group - 3 * space) / 4;
    QFont f(QFontDatabase::hasFamily(QStringLiteral("Bebas Neue"))
                ? QStringLiteral("Bebas Neue")
                : QString::fromLatin1(kValueFamily));
    f.setPixelSize(std::max(6, (height() - 2 * pad) * 6 / 10));
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < 8; ++i) {
      const int x = pad + (i / 4) * (group + gap) + (i % 4) * (lampW + space);
      const QRect lamp(x, pad, lampW, height() - 2 * pad);
      const Limit l = shown_[static_cast<size_t>(i)];
      p.fillRect(lamp, l == Limit::Clear     ? QColor(0x2E, 0x7D, 0x32)
                       : l == Limit::Tripped ? QColor(0x40, 0x40, 0x40)
                                             : QColor(0x60, 0x60, 0x60));
      p.setPen(l == Limit::Clear ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0));
      p.drawText(lamp, Qt::AlignCenter, QString::fromLatin1(letters[i % 4]));
    }
  }

 private:
  const Control& row_;
  std::array<Limit, 8> shown_{};
};

class RunPage : public QObject {
 public:
  RunPage(StationView& view, Form& main, QWidget* window)
      : QObject(window), view_(view), main_(main) {
    setObjectName(QStringLiteral("runPagePieces"));
    if (Control* row = main_.Find("lblLimitsDings")) {
      lamps_ = new LimitLamps(*row);
      view_.Place(lamps_, main_, row->Container(), row->Left(), row->Top(), row->Width(),
                  row->Height());
    }
    // The manual panel slides up over the page: its heading steps aside
    // rather than show half covered.
    if (Control* page = main_.Find("frm3")) {
      page_ = qobject_cast<QGroupBox*>(view_.WidgetOf(*page));
      pageCaption_ = page;
    }
    if (Control* panel = main_.Find("UIpbFrameManual")) {
      panelCtl_ = panel;
      panel_ = view_.WidgetOf(*panel);
    }
    if (page_ != nullptr && panel_ != nullptr) {
      panel_->installEventFilter(this);
      page_->installEventFilter(this);
      Heading();
    }
    observer_ = main_.AddObserver([this](Form&, Control* c, Prop p) {
      if (c == nullptr) return;
      if (c->Name() == "lblRPresets" && (p == Prop::Caption || p == Prop::Enabled)) Recent(*c);
      if (lamps_ != nullptr && c->Name() == "lblLimitsDings" && p == Prop::Caption) {
        lamps_->Refresh();
      }
      const bool panelMoved = c == panelCtl_ && (p == Prop::Geometry || p == Prop::Visible);
      if (page_ != nullptr && panel_ != nullptr && (panelMoved || c == pageCaption_)) Heading();
    });
    // A window shown again rewrites what it missed, captions included: blank them again after.
    window->installEventFilter(this);
    RecentAll();
  }
  ~RunPage() override { main_.RemoveObserver(observer_); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == panel_ || o == page_) {
      if (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
          e->type() == QEvent::FontChange) {
        Heading();
      }
      return false;
    }
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowStateChange) {
      QTimer::singleShot(0, this, [this] {
        RecentAll();
        if (page_ != nullptr && panel_ != nullptr) Heading();
      });
    }
    return false;
  }

 private:
  void Heading() {
    const int titleBottom = QFontMetrics(page_->font()).height() + 2;
    const QString title = panelCtl_->Visible() && panel_->y() < titleBottom
                              ? QString()
                              : ToQt(pageCaption_->Caption());
    if (page_->title() != title) page_->setTitle(title);
  }
  void RecentAll() {
    for (int i = 0; i < kRecent; ++i) {
      if (Control* c = main_.Find("lblRPresets", i)) Recent(*c);
    }
  }
  void Recent(const Control& c) {
    auto* w = qobject_cast<QLabel*>(view_.WidgetOf(c));
    if (w == nullptr) return;
    const bool none = NoPreset(c.Caption());
    if (none && !w->text().isEmpty()) w->clear();
    w->setEnabled(!none && c.Enabled());
  }

  StationView& view_;
  Form& main_;
  LimitLamps* lamps_ = nullptr;
  QGroupBox* page_ = nullptr;
  const Control* pageCaption_ = nullptr;
  const Control* panelCtl_ = nullptr;
  QWidget* panel_ = nullptr;
  int observer_ = 0;
};

}  // namespace

void AttachRunPagePieces(StationView& view, Form& main) {
  if (QWidget* window = view.WindowOf(main)) new RunPage(view, main, window);
}

}  // namespace rv::ui
