// The Qt Widgets view of the station's windows.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;
class QAction;

namespace rv {
class Station;
class Form;
class Control;
struct Forms;
}  // namespace rv

namespace rv::ui {

// Creates a widget window for every form of the station and keeps widgets
// and model in step both ways. The returned object owns the windows.
class StationView {
 public:
  virtual ~StationView() = default;
  // The top-level window of a form.
  virtual QWidget* WindowOf(const Form& f) const = 0;
  // The widget of a control; null for timers and menus.
  virtual QWidget* WidgetOf(const Control& c) const = 0;
  // The menu action of a menu control; null for anything else.
  virtual QAction* ActionOf(const Control& c) const = 0;
  // Places a widget the window model does not describe (a banner, a gauge)
  // on a form at a rectangle in twips, inside the named container (empty:
  // the form itself, over its controls); the view keeps it in place and to
  // scale as the window is resized. The form's window owns it afterwards.
  virtual void Place(QWidget* w, const Form& f, const std::string& container, int left, int top,
                     int width, int height) = 0;
  // How much a sizable form is scaled from its twips (1 = as laid out).
  virtual double ScaleOf(const Form& f) const = 0;
};

// What the view asks of its owner beyond the forms themselves.
struct ViewCallbacks {
  // The console's close box was pressed (the other windows close through the model).
  std::function<void()> closeMain;
  // The operator pressed (true) or released (false) the left button in any window.
  std::function<void(bool)> mouseHeld;
};
// The windows of `forms`, rendered and kept in step; frmMain is the console
// the other windows belong to. The forms must outlive the view.
std::unique_ptr<StationView> CreateFormsView(Forms& forms, ViewCallbacks callbacks);

// The station's windows with its console pieces: the forms' view wired to
// the station (its close box, its questions, its status box).
std::unique_ptr<StationView> CreateStationView(Station& st);

// Adds the station's fonts (relative to the working directory when there,
// else the system's) to the application.
void LoadFonts();

// Twips to pixels: 15 twips make one pixel.
constexpr int kTwipsPerPixel = 15;

}  // namespace rv::ui
