// The three fault windows and the fault latches: what the operator is asked
// to answer and what is only logged and acknowledged.
#include "core/error_policy.h"
#include "link/supervisor.h"
#include "station/station.h"

namespace rv {

void Supervisor::WireFaultWindows() {
  Forms& w = st_.forms;
  ControllerStatus& cs = st_.record.cs;
  w.frmBrakeFault["cmdOK"].onClick = [this, &cs] {
    cs.ServoFaultPending = false;
    ServoFaultShown = false;
    st_.main()("lblBrakeFault", 0).SetVisible(false);
    CloseFaultWindow(st_.forms.frmBrakeFault);
  };
  w.frmAmpFault["cmdContinue"].onClick = [this, &cs] {
    cs.AmpFaultPending = false;
    AmpFaultShown = false;
    st_.main()("lblAmp", 0).SetVisible(false);
    CloseFaultWindow(st_.forms.frmAmpFault);
  };
  w.frmAmpFault["cmdExit"].onClick = [this, &cs] {
    cs.AmpFaultPending = false;
    AmpFaultShown = false;
    CloseFaultWindow(st_.forms.frmAmpFault);
    st_.life.CloseMainWindow();
  };
  w.frmEncoderFault["cmdContinue"].onClick = [this, &cs] {
    cs.EncoderFaultPending = false;
    EncoderFaultShown = false;
    st_.main()("lblEncoder", 0).SetVisible(false);
    CloseFaultWindow(st_.forms.frmEncoderFault);
  };
  w.frmEncoderFault["cmdExit"].onClick = [this, &cs] {
    cs.EncoderFaultPending = false;
    EncoderFaultShown = false;
    CloseFaultWindow(st_.forms.frmEncoderFault);
    st_.life.CloseMainWindow();
  };
}

std::string Supervisor::FaultIdName(int32_t id) {
  switch (id) {
    case 2:
      return "HANDSHAKE";
    case 3:
      return "POSERR L";
    case 4:
      return "POSERR B";
    case 5:
      return "POSERR R";
    case 6:
      return "LIMSWI L";
    case 7:
      return "LIMSWI B";
    case 8:
      return "LIMSWI R";
    case 9:
      return "ANGLE LIMIT";
    case 10:
      return "ENCODER FAILURE L";
    case 11:
      return "ENCODER FAILURE B";
    case 12:
      return "ENCODER FAILURE R";
    default:
      return "UNKNOWN";
  }
}

bool Supervisor::AnyFaultWindowOpen() {
  Forms& w = st_.forms;
  return w.frmBrakeFault.visible() || w.frmAmpFault.visible() || w.frmEncoderFault.visible();
}

void Supervisor::OpenFaultWindow(Form& f) {
  // A window answered later must still say when its fault came.
  if (!f.visible()) {
    if (Control* when = f.Find("lblWhen")) when->SetCaption("At " + st_.log.StatusTimeStamp());
  }
  f.Show(false, &st_.main());
  // The operator answers the fault before using the station again.
  st_.main().SetEnabled(false);
}

void Supervisor::CloseFaultWindow(Form& f) {
  f.Unload();
  // Another fault window still waiting keeps the main window locked.
  if (!AnyFaultWindowOpen()) st_.main().SetEnabled(true);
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
      st.main()("lblBrakeFault", 0).SetVisible(true);
      OpenFaultWindow(w.frmBrakeFault);
    });
    SkipOnError([&] {
      if (!cs.AmpFaultPending) return;
      AmpFaultShown = true;
      ack("I7=0;I14=0");
      st.main()("lblAmp", 0).SetVisible(true);
      const char* strut = cs.AmpFaultAxis == 1   ? "Left Strut; Value "
                          : cs.AmpFaultAxis == 2 ? "Back Strut; Value "
                          : cs.AmpFaultAxis == 3 ? "Right Strut; Value "
                                                 : nullptr;
      if (strut != nullptr) {
        w.frmAmpFault["lblStrut"].SetCaption(strut + std::to_string(cs.AmpFaultError));
      }
      OpenFaultWindow(w.frmAmpFault);
    });
    SkipOnError([&] {
      if (!cs.EncoderFaultPending) return;
      EncoderFaultShown = true;
      ack("I13=0");
      st.main()("lblEncoder", 0).SetVisible(true);
      const char* strut = cs.EncoderFaultId == 4   ? "Left Encoder"
                          : cs.EncoderFaultId == 5 ? "Back Encoder"
                          : cs.EncoderFaultId == 6 ? "Right Encoder"
                                                   : nullptr;
      if (strut != nullptr) w.frmEncoderFault["lblStrut"].SetCaption(strut);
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
