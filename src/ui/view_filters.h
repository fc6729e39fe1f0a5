// Event filters through which the view hears what widgets alone would not
// tell the model: key presses before the box sees them, the left button
// held anywhere, and any event of one watched object.
#pragma once

#include <QObject>
#include <functional>

namespace rv {
class Control;
}

namespace rv::ui {

// Key presses of text and combo boxes go to the model before the box sees them.
class KeyFilter : public QObject {
 public:
  KeyFilter(Control& c, QObject* parent) : QObject(parent), c_(c) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override;

 private:
  Control& c_;
};

// Watches one object's events for the view.
class EventHook : public QObject {
 public:
  EventHook(QObject* watched, std::function<void(QEvent*)> fn);

 protected:
  bool eventFilter(QObject*, QEvent* e) override;

 private:
  std::function<void(QEvent*)> fn_;
};

// Tells whether the operator holds the left button, in any window: the
// status box is not rewritten meanwhile (selecting or scrolling text in it).
class MouseWatch : public QObject {
 public:
  MouseWatch(std::function<void(bool)> held, QObject* parent)
      : QObject(parent), held_(std::move(held)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override;

 private:
  std::function<void(bool)> held_;
};

}  // namespace rv::ui
