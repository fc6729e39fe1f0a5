// The debug window's refresh arrives with the diagnostics work; these are
// the hooks the cycle and the windows call until then.
#include "diag/diag.h"

#include "core/station.h"

namespace rv {

void Diag::Wire() {}
void Diag::DebugRefresh() {}
void Diag::UpdateTorqueAverages() {}

}  // namespace rv
