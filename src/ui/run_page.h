// Two rows of the Run page that the window model's text draws badly: the
// recent-preset buttons before any preset was used, and the limit switches.
// Both read the model only, as the remote protocol sees it.
#pragma once

namespace rv {
class Form;
}

namespace rv::ui {

class StationView;

// Blanks the recent-preset buttons while they hold no preset, and draws
// the limit-switch row as lamps. The console's window owns what it makes.
void AttachRunPagePieces(StationView& view, Form& main);

}  // namespace rv::ui
