// The widgets the view draws the model with where Qt's own do not behave
// as the window system the console was laid out for.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>

class QMouseEvent;

namespace rv {
class Control;
}

namespace rv::ui {

// A top-level window whose close box asks the model instead of closing.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
  std::function<void()> onResize;
  // Shown again, or back from the task bar: what waited can be drawn.
  std::function<void()> onWake;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  std::function<void()> onClose_;
};

// A button that wraps its caption at blanks when it is wider than the
// button (as the window system does), and shows where the keyboard is
// with a ring plain enough to see from the seat.
class ViewButton : public QPushButton {
 public:
  explicit ViewButton(QWidget* parent) : QPushButton(parent) {}
  void SetCaption(const QString& caption);
  void Rewrap();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString caption_;
};

// A slider that draws its selection range as a band along the track.
class BandSlider : public QSlider {
 public:
  BandSlider(Qt::Orientation o, QWidget* parent) : QSlider(o, parent) {}
  void SetBand(int start, int length);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int start_ = 0, length_ = 0;
};

// Labels and pictures report mouse-up (and, for the left button, a click).
class ClickLabel : public QLabel {
 public:
  explicit ClickLabel(Control& c) : c_(c) {}
  static void Release(Control& c, QMouseEvent* e);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Control& c_;
};

class Picture : public QFrame {
 public:
  explicit Picture(Control& c) : c_(c) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Control& c_;
};

// A shape: a rounded outline in its border colour, filled with its back colour.
class ShapeWidget : public QWidget {
 public:
  explicit ShapeWidget(const Control& c) : c_(c) {}

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const Control& c_;
};

}  // namespace rv::ui
