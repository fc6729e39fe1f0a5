/*
 * Qt widgets that give the console view behaviour plain Qt widgets lack. FormWindow hands close,
 * resize, show and un-minimise events to callbacks its owner sets, and never closes on its own.
 * ViewButton keeps its caption unwrapped and rewraps it from scratch whenever the caption, width
 * or font changes. BandSlider paints a selection band under a horizontal track. ClickLabel and
 * Picture turn mouse releases into the Control's mouse-up and click calls, and ShapeWidget paints
 * itself from the Control's colours.
 */
#include "ui/view_widgets.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "console/form.h"
#include "ui/view_convert.h"

namespace rv::ui {

void FormWindow::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open, so only whatever onClose_ does can hide or close it.
  e->ignore();
  if (onClose_) onClose_();
}

void FormWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (onResize) onResize();
}

void FormWindow::showEvent(QShowEvent* e) {
  // Before the first paint, so the window never shows what it missed.
  if (onWake) onWake();
  QWidget::showEvent(e);
}

void FormWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Any state change that leaves the window un-minimised fires onWake, so maximising does too, not
  // only a restore.
  if (e->type() == QEvent::WindowStateChange && !isMinimized() && onWake) onWake();
}

void ViewButton::SetCaption(const QString& caption) {
  caption_ = caption;
  Rewrap();
}

void ViewButton::Rewrap() {
  const QFontMetrics fm(font());
  // 12 pixels are kept for the button's margins; the floor of 1 keeps room positive before the
  // button has been laid out.
  const int room = std::max(1, width() - 12);
  // A caption that already holds its own line breaks is shown as given and never rewrapped.
  if (fm.horizontalAdvance(caption_) <= room || caption_.contains(QLatin1Char('\n'))) {
    setText(caption_);
    return;
  }
  QString out, line;
  for (const QString& word : caption_.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // A line is broken only once it already holds a word, so a single word wider than room still
    // gets a line of its own. With room 60, if "Start the" measures 55 and "Start the seat" 85,
    // out becomes "Start the\n" and line becomes "seat".
    if (!line.isEmpty() && fm.horizontalAdvance(tried) > room) {
      out += line + QLatin1Char('\n');
      line = word;
    } else {
      line = tried;
    }
  }
  setText(out + line);
}

void ViewButton::resizeEvent(QResizeEvent* e) {
  QPushButton::resizeEvent(e);
  Rewrap();
}

void ViewButton::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  if (e->type() == QEvent::FontChange) Rewrap();
}

void ViewButton::paintEvent(QPaintEvent* e) {
  QPushButton::paintEvent(e);
  if (!hasFocus()) return;
  QPainter p(this);
  QPen pen(QColor(0x1E, 0x6F, 0xFF));
  pen.setWidth(3);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Insetting by half the 3-pixel pen keeps the whole ring inside the widget rather than clipped
  // at its edges.
  p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void BandSlider::SetBand(int start, int length) {
  start_ = start;
  length_ = length;
  update();
}

void BandSlider::paintEvent(QPaintEvent* e) {
  QSlider::paintEvent(e);
  if (length_ <= 0 || orientation() != Qt::Horizontal) return;
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  // Values map over the handle's travel (width minus handle width), and adding half a handle moves
  // to handle centres. With width 200, handle 20, range 0..100, start 10 and length 30: span 180,
  // x0 18, x1 72, left 28.
  const int span = width() - handle.width();
  const int x0 = QStyle::sliderPositionFromValue(minimum(), maximum(), start_, span);
  const int x1 = QStyle::sliderPositionFromValue(minimum(), maximum(), start_ + length_, span);
  const int left = x0 + handle.width() / 2;
  // The band stops at the handle's left edge, so only the part left of the handle shows. With the
  // handle's left at 36, right is min(82, 36) = 36.
  const int right = std::min(x1 + handle.width() / 2, handle.left());
  if (right <= left) return;
  QPainter p(this);
  p.fillRect(QRect(left, handle.center().y() - 2, right - left, 5), QColor(0x1E, 0x6F, 0xFF));
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  Release(c_, e);
}

void ClickLabel::Release(Control& c, QMouseEvent* e) {
  int button = 0;
  if (e->button() == Qt::LeftButton) button = 1;
  if (e->button() == Qt::RightButton) button = 2;
  if (e->button() == Qt::MiddleButton) button = 4;
  // Buttons other than left, right and middle report nothing, and nothing checks whether the
  // release happened inside the widget.
  if (button == 0) return;
  c.OperatorMouseUp(button);
  if (button == 1) c.OperatorClick();
}

void Picture::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  ClickLabel::Release(c_, e);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A missing border colour is drawn as 0x000000, while a missing back colour leaves the inside
  // unfilled.
  const uint32_t border = c_.BorderColor() == kNoColour ? 0x000000 : c_.BorderColor();
  QPen pen(Colour(border));
  pen.setWidth(3);
  p.setPen(pen);
  if (c_.BackColor() != kNoColour) {
    p.setBrush(Colour(c_.BackColor()));
  } else {
    p.setBrush(Qt::NoBrush);
  }
  p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}

}  // namespace rv::ui
