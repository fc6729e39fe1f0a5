// Every window of the station, declared up front so the remote protocol
// and the logic find each control by name from start-up.
#pragma once

#include <vector>

#include "console/form.h"

namespace rv {

struct Forms {
  Form frmMain{"frmMain"};
  Form frmDebug{"frmDebug"};
  Form frmACuing{"frmACuing"};
  Form frmErrorDisp{"frmErrorDisp"};
  Form frmAbout{"frmAbout"};
  Form frmBrakeFault{"frmBrakeFault"};
  Form frmAmpFault{"frmAmpFault"};
  Form frmEncoderFault{"frmEncoderFault"};
  Form frmActivate{"frmActivate"};
  Form frmAxisFault{"frmAxisFault"};
  Form frmAdvMan{"frmAdvMan"};
  Form frmBAES{"frmBAES"};
  Form frmZeroSet{"frmZeroSet"};
  Form frmPresetDisplay{"frmPresetDisplay"};
  Form frmTune{"frmTune"};

  Forms();  // declares every control
  std::vector<Form*> All();
};

// Declares the controls of each window with their captions, initial
// values and geometry, each in its own file: window_main.cpp,
// window_debug.cpp, window_cueing.cpp, window_small.cpp and window_tune.cpp.
void DeclareMainWindow(Form& f);
void DeclareDebugWindow(Form& f);
void DeclareCueingWindow(Form& f);
void DeclareSmallWindows(Forms& forms);
void DeclareTuneWindow(Form& f);

}  // namespace rv
