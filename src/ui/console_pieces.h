// Pieces of the operator console that the window model does not describe:
// the state banner and the stop area at the top of the main window, the
// zoomed strut gauges beside the full-travel bars, the progress windows of
// the servo-code write and the zero reset, and the stop key. They read the
// station through its read-only summary and act only through the model's
// own controls, so the remote protocol and the console stay one machine.
#pragma once

class QWidget;

namespace rv {
class Station;
}

namespace rv::ui {

class StationView;

// The key that stops the machine from any of the station's windows.
constexpr int kStopKey = 0x0100003b;  // Qt::Key_F12

// Creates the pieces on the view's windows; the windows own them.
void AttachConsolePieces(StationView& view, Station& st);

// Brings every piece up to date now (they also refresh themselves on a timer).
void RefreshConsolePieces(QWidget* mainWindow);

}  // namespace rv::ui
