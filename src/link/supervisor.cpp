// Link and fault supervisor. Every decision is re-made from scratch on each
// pass from the link ages and the fault latches, so a missed pass never
// leaves the machine in a stale safety state; texts and colours change only
// on transitions so the status log stays readable.
#include "link/supervisor.h"

#include <cstdlib>

#include "core/station.h"

namespace rv {

namespace {

constexpr uint32_t kLinkGreen = 0x00C000, kLinkRed = 0xFF0000;
constexpr int64_t kAgeLimit = 3000, kAgeCap = 10000, kAgeStep = 10;

void SetLinkText(Control& c, const char* text, uint32_t colour) {
  c.SetCaption(text);
  c.SetForeColor(colour);
}

}  // namespace

Supervisor::Supervisor(Station& st) : st_(st) {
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
    st_.core.CloseMainWindow();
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
    st_.core.CloseMainWindow();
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

void Supervisor::Supervise() {
  Station& st = st_;
  ControllerStatus& cs = st.record.cs;
  Streaming& sm = st.streaming;
  Sockets& net = st.sockets;
  StartReset& start = st.start;
  Form& m = st.main();
  auto active = [&st] { return st.sm.servoActive; };

  // 1. At targets. Distances kept Left, Back, Right for the debug window.
  SkipOnError([&] {
    const int order[3] = {AX_LEFT, AX_BACK, AX_RIGHT};
    bool all = true;
    for (int i = 0; i < 3; ++i) {
      const int ax = order[i];
      const double d = std::abs(std::abs(static_cast<double>(cs.Position[ax])) -
                                std::abs(static_cast<double>(sm.commanded[ax])));
      targetDistance[i] = d;
      if (!(d < st.vars.atTargetsTolerance)) all = false;
    }
    AtTargets = all;
  });

  // 2. Automatic requests of the motion sources.
  SkipOnError([&] {
    if (sm.AutoReactRequest) {
      if (!active()) {
        sm.AutoReactRequest = false;
        AtTargets = false;
      } else if (AtTargets) {
        st.DoState(true, MS_READY);
        st.DoState(true, MS_REACT);
        st.UpdateStatus("Auto React");
        sm.AutoReactRequest = false;
      }
    }
  });
  SkipOnError([&] {
    if (sm.AutoDeactivateRequest) {
      if (!active()) {
        sm.AutoDeactivateRequest = false;
        AtTargets = false;
      } else if (AtTargets) {
        st.DoState(false, MS_IDLE);
        st.UpdateStatus("Auto Deactivate");
        sm.AutoDeactivateRequest = false;
      }
    }
  });
  SkipOnError([&] {
    if (sm.AutoReadyRequest) {
      if (!active() || st.sm.currentState != MS_UNHOME) {
        sm.AutoReadyRequest = false;
      } else if (AtTargets) {
        st.DoState(true, MS_READY);
        st.UpdateStatus("Auto Ready");
        sm.AutoReadyRequest = false;
      }
    }
  });

  // 3. Safety lock, decided by the previous pass.
  SkipOnError([&] {
    if (SafetyLock && st.sm.currentState != MS_LOCK) {
      // The motion stops before the state changes (the reaction stop acts
      // only while following the game), and the rest goes out at once on
      // both channels rather than trusting the switch-off to arrive.
      SkipOnError([&] { sm.ReactionStop(); });
      SkipOnError([&] { sm.SendRest(); });
      if (st.manual.manualMode) SkipOnError([&] { st.manual.LeaveManual(); });
      SkipOnError([&] { st.DoState(false, MS_LOCK); });
      m["cmdAutoReact"].SetEnabled(false);
      m["cmdOverride"].SetEnabled(false);
      cs.ButtonStartRequest = cs.ButtonStopRequest = cs.ButtonReadyRequest = false;
      sm.AutoDeactivateRequest = sm.AutoReadyRequest = false;
      st.sources.lowerThenDeactivate = false;
      st.UpdateStatus("Safety: ActiveDisable Lock");
      SkipOnError([&] {
        const std::string why = st.interlocks.Now().Names();
        if (!why.empty()) st.UpdateStatus("Safety lock cause: " + why + ".");
      });
    } else if (!SafetyLock && st.sm.currentState == MS_LOCK) {
      SkipOnError([&] { st.DoState(false, MS_IDLE); });
      st.interlocks.ShowStartControls();
    }
  });

  // 4. TCP restore, 300 passes after the loss or the failed send.
  SkipOnError([&] {
    if (net.TcpRestoreCountdown > 0) {
      net.TcpRestoreCountdown -= 10;
      if (!TcpLost) {
        net.TcpRestorePending = false;
        net.TcpRestoreCountdown = 3000;
      }
    } else if (net.TcpRestorePending && TcpLost) {
      net.RestoreTCPSocket();
      net.TcpRestorePending = false;
    }
  });

  // 5. Apply: not while the machine is powered, nor right after an apply.
  SkipOnError([&] {
    if (ApplyHoldoff > 0 || active()) {
      m["cmdApply"].SetEnabled(false);
      if (ApplyHoldoff > 0) --ApplyHoldoff;
    } else {
      m["cmdApply"].SetEnabled(true);
    }
  });

  // 6. Write and Erase.
  SkipOnError([&] {
    Control& burn = m["cmdBurn"];
    Control& erase = m["cmdErase"];
    if (BurnHoldoff > 0 || active()) {
      burn.SetEnabled(false);
      erase.SetEnabled(false);
      if (BurnHoldoff > 0) {
        --BurnHoldoff;
        m.SetEnabled(false);
      }
    } else {
      // An open fault window keeps the main window locked until answered.
      if (!burn.enabled() && !AnyFaultWindowOpen()) m.SetEnabled(true);
      burn.SetEnabled(!TcpLost);
      erase.SetEnabled(!TcpLost);
    }
  });

  // 7. Fault latches.
  Faults();

  // 8. Emergency stop and door/belt indicators, one line per transition.
  SkipOnError([&] {
    Control& e = m("lblEstop", 0);
    if (cs.EstopActive && !e.visible()) {
      e.SetVisible(true);
      st.UpdateStatus("E-Stop triggered.");
    } else if (!cs.EstopActive && e.visible()) {
      e.SetVisible(false);
      st.UpdateStatus("E-Stop released.");
    }
  });
  SkipOnError([&] {
    Control& d = m("lblDoorBelt", 0);
    if (cs.DoorBeltOpen && !d.visible()) {
      d.SetVisible(true);
      st.UpdateStatus("Door or belt opened.");
    } else if (!cs.DoorBeltOpen && d.visible()) {
      d.SetVisible(false);
      st.UpdateStatus("Door and belt latched.");
    }
  });

  // 9. Record age for the service engineer.
  SkipOnError([&] { st.forms.frmDebug["lblCodeReply"].SetCaption(std::to_string(RecordAge)); });

  // 10. Servo code, once the controller has had time to answer.
  SkipOnError([&] {
    if (StartupAge <= 1000) return;
    Control& gc = m["lblGCActive"];
    // A record younger than a write's restart is the controller's own word on it.
    st.servoCode.Verify(RecordAge < 200);
    // Our servo code reports the zero mark; an older program of the same
    // version does not, and cannot tell the station about a restart.
    const bool ours = cs.ServoCodeVersion == kServoCodeVersion && cs.ZeroMarkReported;
    if (RecordAge <= kAgeLimit && ours) {
      if (ServoCodeLost || start.linkRecheck) {
        st.UpdateStatus("Connected with servo code.");
        SetLinkText(gc, "Servo Code On", kLinkGreen);
        ServoCodeLost = false;
        WrongServoCode = false;
      }
    } else if (RecordAge <= kAgeLimit) {
      if (!WrongServoCode || start.linkRecheck) {
        st.UpdateStatus("Wrong servo code. ReWrite.");
        SetLinkText(gc, "Servo Code Wrong Version", kLinkRed);
        ServoCodeLost = true;
        WrongServoCode = true;
      }
    } else if (!ServoCodeLost || WrongServoCode || start.linkRecheck) {
      st.UpdateStatus("Lost connection with servo code.");
      SetLinkText(gc, "Servo Code Off", kLinkRed);
      ServoCodeLost = true;
      WrongServoCode = false;
    }
    // A controller that has just started sends its records to whoever
    // asks; keep asking until they come.
    if (ServoCodeLost) {
      st.SendGFast("CFI\r", false);
      st.SendGFast("CW2\r", false);
    }
  });

  // 11. UDP link.
  SkipOnError([&] {
    Control& u = m["lblGActiveU"];
    if (UdpReplyAge <= kAgeLimit) {
      if (UdpLost || start.linkRecheck) {
        SetLinkText(u, "UDP Connected", kLinkGreen);
        if (UdpLost) st.UpdateStatus("Got UDP connection.");
        if (UdpLost) RestAfterLinkReturn();
        UdpLost = false;
      }
    } else if (!UdpLost || start.linkRecheck) {
      SetLinkText(u, "UDP Disconnected", kLinkRed);
      UdpLost = true;
      st.UpdateStatus("Lost UDP connection.");
    }
  });

  // 12. TCP link; a loss arms one reconnect.
  SkipOnError([&] {
    Control& t = m["lblGActiveT"];
    if (TcpReplyAge <= kAgeLimit) {
      if (TcpLost || start.linkRecheck) {
        if (TcpLost) RestAfterLinkReturn();
        SetLinkText(t, "TCP Connected", kLinkGreen);
        TcpLost = false;
        st.UpdateStatus("Got TCP connection.");
      }
    } else if (!TcpLost || start.linkRecheck) {
      SetLinkText(t, "TCP Disconnected", kLinkRed);
      TcpLost = true;
      st.UpdateStatus("Lost TCP connection.");
      net.TcpRestorePending = true;
      net.TcpRestoreCountdown = 3000;
    }
  });

  // 13. Net fault, ageing, safety lock for the next pass.
  SkipOnError([&] {
    NetFault = (UdpLost || TcpLost || ServoCodeLost) && !st.vars.NetFaultBypass;
    m("lblNetFault", 0).SetVisible(NetFault);
  });
  for (int64_t* age : {&StartupAge, &RecordAge, &UdpReplyAge, &TcpReplyAge}) {
    if (*age < kAgeCap) *age += kAgeStep;
  }
  // The interlocks decide; the lock of the next pass applies their verdict.
  SkipOnError([&] { st.interlocks.Supervise(); });
  SkipOnError([&] { SafetyLock = st.interlocks.Now().lock; });

  // 14. The network came back: reset the servo system.
  if (NetFault) NetFaultSeen = true;
  if (NetFaultSeen && !NetFault) {
    RestAfterLinkReturn();
    st.UpdateStatus("Safety into doStart");
    SkipOnError([&] { start.DoStart(); });
    st.UpdateStatus("Safety out of doStart");
    NetFaultSeen = false;
  }

  // 15.
  start.linkRecheck = false;
}

void Supervisor::RestAfterLinkReturn() {
  // Whatever died on the lost link (a switch-off, a lock's rest, the end of
  // manual mode) is said again before anything else, unless the machine is
  // meant to be powered.
  Station& st = st_;
  if (st.sm.servoActive || st.manual.manualMode) return;
  SkipOnError([&] { st.streaming.SendRest(); });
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
    st.manual.homingAbort = true;
    st.manual.homingEncoderError = true;
    ack("I13=0");
    st.UpdateStatus("Detected encoder fault.");
  });
}

}  // namespace rv
