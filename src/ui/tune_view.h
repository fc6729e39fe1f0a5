// The picture of "Tune from a lap": the tuning's strip charts drawn into
// the window's picture box whenever a search has finished.
#pragma once

namespace rv {
class Station;
}

namespace rv::ui {

class StationView;

void InstallTunePlot(Station& st, StationView& view);

}  // namespace rv::ui
