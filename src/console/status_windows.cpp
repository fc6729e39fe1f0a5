/*
 * Routes the status log's output to the console's windows: status text goes to the main form, the
 * data log lives in the debug window's text box, and reports go to the error window. A fatal
 * report is marked by the dismiss button's tag, which CloseError reads before it restores the
 * button's caption and tag. ShowError and CloseError therefore work as a pair.
 */
#include "console/status_windows.h"

#include "station/station.h"

namespace rv {

void StatusWindows::ShowStatusText(const std::string& text) {
  st_.Main()["txtStatus"].SetText(text);
}

std::string StatusWindows::DataLogText() {
  return st_.forms.frmDebug["txtDataLog"].Text();
}

void StatusWindows::SetDataLogText(const std::string& text) {
  st_.forms.frmDebug["txtDataLog"].SetText(text);
}

void StatusWindows::MarkDataLogRepeat() {
  // Shows the four outline boxes that the debug window declares hidden and draws around the lower
  // part of the log.
  for (int i = 0; i < 4; ++i) st_.forms.frmDebug("pbDebugHighlight", i).SetVisible(true);
}

void StatusWindows::ShowError(const std::string& text, bool fatal) {
  Form& w = st_.forms.frmErrorDisp;
  std::string shown = text;
  if (fatal) {
    shown += "\r\n\r\nSorry, this error is unrecoverable.";
    w["cmdErrorDismiss"].SetCaption("Exit");
    w["cmdErrorDismiss"].SetTag("fatal");
  }
  w["txtErrorDesc"].SetText(shown);
  w.Show(false, nullptr);
}

void StatusWindows::ShowBlockingError(const std::string& text) {
  // The main form is disabled before the error window is shown with the main form as its owner.
  st_.Main().SetEnabled(false);
  Form& w = st_.forms.frmErrorDisp;
  w["txtErrorDesc"].SetText(text);
  w.Show(false, &st_.Main());
}

bool StatusWindows::CloseError() {
  Form& w = st_.forms.frmErrorDisp;
  // The tag must be read before Unload, because the tag is reset right after it.
  const bool fatal = w["cmdErrorDismiss"].Tag() == "fatal";
  w.Unload();
  // Unloading discards the window; the next report starts from its design.
  w["cmdErrorDismiss"].SetTag("");
  w["cmdErrorDismiss"].SetCaption("OK");
  return fatal;
}

void StatusWindows::Exit() {
  st_.life.DoExit();
}

}  // namespace rv
