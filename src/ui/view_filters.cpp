/*
 * Event filters that only listen: each hands what it sees to the model or a callback and returns
 * false, so the watched object still gets every event.
 */
#include "ui/view_filters.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "console/form.h"

namespace rv::ui {

bool KeyFilter::eventFilter(QObject*, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  char ch = 0;
  // Return and Enter both reach the model as 13; other keys go only if their first character is
  // below 256, so arrows and other keys without text are not reported.
  if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
    ch = 13;
  } else if (!k->text().isEmpty() && k->text()[0].unicode() < 256) {
    ch = static_cast<char>(k->text()[0].unicode());
  }
  if (ch != 0) c_.OperatorKeyPress(ch);
  return false;
}

EventHook::EventHook(QObject* watched, std::function<void(QEvent*)> fn)
    : QObject(watched), fn_(std::move(fn)) {
  watched->installEventFilter(this);
}

bool EventHook::eventFilter(QObject*, QEvent* e) {
  fn_(e);
  return false;
}

bool MouseWatch::eventFilter(QObject*, QEvent* e) {
  if (!held_) return false;
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
    // A double click counts as a press, so held goes true again before the release.
    if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) held_(true);
  } else if (e->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) held_(false);
  }
  return false;
}

}  // namespace rv::ui
