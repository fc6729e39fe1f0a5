// The Qt Widgets view of the station's windows.
#pragma once

#include <memory>

namespace rv {
class Station;
}

namespace rv::ui {

// Creates a widget window for every form of the station and keeps widgets
// and model in step both ways. The returned object owns the windows.
class StationView {
 public:
  virtual ~StationView() = default;
};
std::unique_ptr<StationView> CreateStationView(Station& st);

// Adds the station's fonts (relative to the working directory when there,
// else the system's) to the application.
void LoadFonts();

}  // namespace rv::ui
