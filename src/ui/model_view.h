// The view's own class, shared by its building (view_build.cpp) and its
// model-to-widget sync (view_sync.cpp). It knows the forms and the two
// callbacks it is given, nothing else of the station.
#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/forms.h"
#include "ui/view.h"
#include "ui/view_widgets.h"

class QMenuBar;

namespace rv::ui {

class MouseWatch;

// Windows that answer for the station: a fault, an error, the zero set.
// They have no close box and come back over the console while they wait.
bool AnswerWindow(const Form& f);

class ModelView final : public StationView {
 public:
  ModelView(Forms& forms, ViewCallbacks callbacks);
  ~ModelView() override;
  QWidget* WindowOf(const Form& f) const override;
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
  double ScaleOf(const Form& f) const override;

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
    bool shown = false;  // has been on screen at least once
    // What changed while nothing of the window was on screen: a bit per Prop.
    std::unordered_map<const Control*, uint32_t> missed;
  };

  // Building (view_build.cpp).
  void Build(FormView& fv);
  QWidget* Create(Control& c, QWidget* parent);
  void BuildMenus(FormView& fv);
  void Rescale(FormView& fv);
  void PlaceOverlay(FormView& fv, const Overlay& o);
  void RaiseAnswerWindows();
  bool OutsideForm(const Control& c) const;
  void SyncFocus(const Control& c, QWidget* w);
  void CloseRequested(Form& f);

  // Model to widgets (view_sync.cpp).
  void Sync(Control& c, Prop p);
  void SyncAll(Control& c);
  void SyncForm(FormView& fv);
  void SyncColours(Control& c, QWidget* w);
  // A window that has been shown and is now hidden or minimized: its
  // widgets wait, and catch up in CatchUp when it shows again.
  bool Dormant(const FormView& fv) const;
  void CatchUp(FormView& fv);

  double ScaleOf(const Control& c) const { return ScaleOf(c.ParentForm()); }
  FormView* ViewOf(const Form& f);
  const FormView* ViewOf(const Form& f) const;

  Forms& forms_;
  ViewCallbacks callbacks_;
  std::vector<FormView> views_;
  std::unordered_map<const Control*, QWidget*> widgets_;
  std::unordered_map<const Control*, QAction*> actions_;
  MouseWatch* mouseWatch_ = nullptr;
};

}  // namespace rv::ui
