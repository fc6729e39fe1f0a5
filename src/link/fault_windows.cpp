// The three fault windows and the fault latches: what the operator is asked
// to answer and what is only logged and acknowledged.
#include <iterator>

#include "core/error_policy.h"
#include "link/supervisor.h"
#include "station/station.h"

namespace rv {

namespace {

// A fault window the operator answers: the latch it clears, the main
// window's lamp it puts out, and whether it also offers to leave.
struct FaultWindow {
  Form Forms::*form;
  const char* answer;
  bool ControllerStatus::*pending;
  bool Supervisor::*shown;
  const char* lamp;
  bool offersExit;
};

constexpr FaultWindow kFaultWindows[] = {
    {&Forms::frmBrakeFault, "cmdOK", &ControllerStatus::ServoFaultPending,
     &Supervisor::ServoFaultShown, "lblBrakeFault", false},
    {&Forms::frmAmpFault, "cmdContinue", &ControllerStatus::AmpFaultPending,
     &Supervisor::AmpFaultShown, "lblAmp", true},
    {&Forms::frmEncoderFault, "cmdContinue", &ControllerStatus::EncoderFaultPending,
     &Supervisor::EncoderFaultShown, "lblEncoder", true},
};

// The general fault's ID as the controller numbers it, from 2.
constexpr int32_t kFirstFaultId = 2;
constexpr const char* kFaultIdNames[] = {
    "HANDSHAKE",         "POSERR L",          "POSERR B",          "POSERR R",
    "LIMSWI L",          "LIMSWI B",          "LIMSWI R",          "ANGLE LIMIT",
    "ENCODER FAILURE L", "ENCODER FAILURE B", "ENCODER FAILURE R",
};

}  // namespace

void Supervisor::WireFaultWindows() {
  for (const FaultWindow& fw : kFaultWindows) {
    // Either answer clears the latch; leaving keeps the lamp, the station
    // is going away.
    auto answer = [this, &fw](bool leave) {
      st_.record.cs.*fw.pending = false;
      this->*fw.shown = false;
      if (!leave) st_.Main()(fw.lamp, 0).SetVisible(false);
      CloseFaultWindow(st_.forms.*fw.form);
      if (leave) st_.life.CloseMainWindow();
    };
    Form& f = st_.forms.*fw.form;
    f[fw.answer].onClick = [answer] { answer(false); };
    if (fw.offersExit) f["cmdExit"].onClick = [answer] { answer(true); };
  }
}

std::string Supervisor::FaultIdName(int32_t id) {
  const int32_t i = id - kFirstFaultId;
  if (i < 0 || i >= static_cast<int32_t>(std::size(kFaultIdNames))) return "UNKNOWN";
  return kFaultIdNames[i];
}

bool Supervisor::AnyFaultWindowOpen() {
  for (const FaultWindow& fw : kFaultWindows) {
    if ((st_.forms.*fw.form).Visible()) return true;
  }
  return false;
}

void Supervisor::OpenFaultWindow(Form& f) {
  // A window answered later must still say when its fault came.
  if (!f.Visible()) {
    if (Control* when = f.Find("lblWhen")) when->SetCaption("At " + st_.log.StatusTimeStamp());
  }
  f.Show(false, &st_.Main());
  // The operator answers the fault before using the station again.
  st_.Main().SetEnabled(false);
}

void Supervisor::CloseFaultWindow(Form& f) {
  f.Unload();
  // Another fault window still waiting keeps the main window locked.
  if (!AnyFaultWindowOpen()) st_.Main().SetEnabled(true);
}

void Supervisor::Faults() {
  Station& st = st_;
  ControllerStatus& cs = st.record.cs;
  Forms& w = st.forms;
  auto ack = [&st](const char* cmd) { st.SendG(std::string(cmd) + "\r", true); };

  if (st.sm.servoActive) {
    // Reported on every pass while pending: the window is the operator's
    // only way to clear it.
    SkipOnError([&] {
      if (!cs.GeneralFaultPending) return;
      st.UpdateStatus("Detected general fault ID " + std::to_string(cs.GeneralFaultId) + ". (" +
                      FaultIdName(cs.GeneralFaultId) + ")");
      ack("I12=0");
    });
    SkipOnError([&] {
      if (!cs.ServoFaultPending) return;
      ServoFaultShown = true;
      ack("I5=0");
      st.Main()("lblBrakeFault", 0).SetVisible(true);
      OpenFaultWindow(w.frmBrakeFault);
    });
    SkipOnError([&] {
      if (!cs.AmpFaultPending) return;
      AmpFaultShown = true;
      ack("I7=0;I14=0");
      st.Main()("lblAmp", 0).SetVisible(true);
      const std::string_view strut = StrutWord(cs.AmpFaultAxis - kFirstAmpFaultAxis);
      if (!strut.empty()) {
        w.frmAmpFault["lblStrut"].SetCaption(std::string(strut) + " Strut; Value " +
                                             std::to_string(cs.AmpFaultError));
      }
      OpenFaultWindow(w.frmAmpFault);
    });
    SkipOnError([&] {
      if (!cs.EncoderFaultPending) return;
      EncoderFaultShown = true;
      ack("I13=0");
      st.Main()("lblEncoder", 0).SetVisible(true);
      const std::string_view strut = StrutWord(cs.EncoderFaultId - kFirstEncoderFaultId);
      if (!strut.empty()) w.frmEncoderFault["lblStrut"].SetCaption(std::string(strut) + " Encoder");
      OpenFaultWindow(w.frmEncoderFault);
    });
    return;
  }
  SkipOnError([&] {
    if (!cs.ServoFaultPending || ServoFaultShown) return;
    cs.ServoFaultPending = false;
    ack("I5=0");
    st.UpdateStatus("Detected servo fault.");
  });
  SkipOnError([&] {
    if (!cs.AmpFaultPending || AmpFaultShown) return;
    cs.AmpFaultPending = false;
    ack("I7=0");
    st.UpdateStatus("Detected amp fault.");
  });
  SkipOnError([&] {
    if (!cs.GeneralFaultPending) return;
    cs.GeneralFaultPending = false;
    ack("I12=0");
    st.UpdateStatus("Detected general fault. " + FaultIdName(cs.GeneralFaultId));
  });
  SkipOnError([&] {
    if (!cs.EncoderFaultPending || EncoderFaultShown) return;
    cs.EncoderFaultPending = false;
    st.zero.homingAbort = true;
    st.zero.homingEncoderError = true;
    ack("I13=0");
    st.UpdateStatus("Detected encoder fault.");
  });
}

}  // namespace rv
