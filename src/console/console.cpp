#include "console/console.h"

#include "core/station.h"

namespace rv {

void Console::Wire() {
  Forms& w = st_.forms;
  Form& m = w.frmMain;
  w.frmErrorDisp["cmdErrorDismiss"].onClick = [this] { st_.log.DismissError(); };
  m["tmrExit"].onTimer = [this] { st_.core.DoExit(); };
  for (int i = 0; i < 4; ++i) {
    m("sw", i).onClick = [this, i] { DoSwitch(i); };
    m("swPB", i).onClick = [this, i] { DoSwitch(i); };
  }
}

void Console::DoSwitch(int index) {
  Form& m = st_.main();
  if (index < 0 || index > 3) throw RuntimeError("Invalid property value");
  st_.config.cfg.cIndex = index;
  for (int i = 0; i < 4; ++i) {
    m("sw", i).SetEnabled(true);
    m("swPB", i).SetBackColor(0xD0D0D0);
    m("swPB", i).SetTop(1720);
  }
  m("swPB", index).SetBackColor(0xE0E0E0);
  m("swPB", index).SetTop(1680);
  const char* frames[4] = {"frm0", "frm1", "frm2", "frm3"};
  for (int i = 0; i < 4; ++i) m[frames[i]].SetVisible(i == index);
}

}  // namespace rv
