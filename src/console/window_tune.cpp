// "Tune from a lap", opened from the Scaling page: a recording of the
// station's, the figures of the preset on the sliders and of the proposal
// side by side, their picture, and "Save as preset".
#include "console/forms.h"
#include "console/window_kit.h"

namespace rv {

using namespace window_kit;

void DeclareTuneWindow(Form& f) {
  f.SetCaption("Tune from a lap");
  Lbl(f, "lblTuneFileCap", "Recording:");
  Txt(f, "txtTuneFile", "")
      .SetToolTip("A recording of this station (recordings/ in its data folder)");
  Btn(f, "cmdTuneRun", "Tune");
  Txt(f, "txtTuneReport", "").SetMultiLine(true);
  f["txtTuneReport"].SetLocked(true);
  // The picture is drawn over this box by the view.
  f.Add(ControlKind::PictureBox, "picTunePlot");
  Lbl(f, "lblTuneNameCap", "Save as:");
  Txt(f, "txtTuneName", "");
  Btn(f, "cmdTuneSave", "Save as preset").SetEnabled(false);
  Btn(f, "cmdTuneClose", "Close");
  // Looks for the finished search while the window is open.
  Tmr(f, "tmrTune", 100, false);

  f.SetSize(14400, 9000);
  At(f, "lblTuneFileCap", "", 120, 150, 1080, 300);
  At(f, "txtTuneFile", "", 1200, 120, 5040, 330);
  At(f, "cmdTuneRun", "", 6360, 105, 1200, 360);
  Value(At(f, "txtTuneReport", "", 120, 600, 7440, 7560), 7).SetFont("DejaVu Sans Mono", 7);
  At(f, "picTunePlot", "", 7680, 120, 6600, 8040);
  At(f, "lblTuneNameCap", "", 120, 8340, 1080, 300);
  At(f, "txtTuneName", "", 1200, 8310, 3000, 330);
  At(f, "cmdTuneSave", "", 4320, 8295, 1800, 360);
  At(f, "cmdTuneClose", "", 12960, 8295, 1320, 360);
}

}  // namespace rv
