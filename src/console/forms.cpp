/*
 * Declares every station window's controls once at construction, and All lists the forms for code
 * that walks each window.
 */
#include "console/forms.h"

#include <vector>

namespace rv {

Forms::Forms() {
  DeclareMainWindow(frmMain);
  DeclareDebugWindow(frmDebug);
  DeclareCueingWindow(frmACuing);
  // The small windows are declared together, so their function takes the whole Forms.
  DeclareSmallWindows(*this);
  DeclareTuneWindow(frmTune);
}

std::vector<Form*> Forms::All() {
  return {&frmMain,       &frmDebug,    &frmACuing,       &frmErrorDisp,     &frmAbout,
          &frmBrakeFault, &frmAmpFault, &frmEncoderFault, &frmActivate,      &frmAxisFault,
          &frmAdvMan,     &frmBAES,     &frmZeroSet,      &frmPresetDisplay, &frmTune};
}

}  // namespace rv
