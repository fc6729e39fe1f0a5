#include "ui/view.h"

namespace rv::ui {

std::unique_ptr<StationView> CreateStationView(Station&) {
  return std::make_unique<StationView>();
}

void LoadFonts() {}

}  // namespace rv::ui
