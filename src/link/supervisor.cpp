// Link and fault supervisor, one pass per control cycle, as its numbered
// steps. Every decision is re-made from scratch on each pass from the link
// ages and the fault latches, so a missed pass never leaves the machine in
// a stale safety state; texts and colours change only on transitions so the
// status log stays readable. The links are watched in link_watch.cpp, the
// fault windows live in fault_windows.cpp, and whether the machine may move
// is the interlocks' verdict.
#include "link/supervisor.h"

#include <cstdlib>

#include "core/error_policy.h"
#include "core/strut_order.h"
#include "station/station.h"

namespace rv {

namespace {

constexpr int64_t kAgeCap = 10000, kAgeStep = 10;

}  // namespace

Supervisor::Supervisor(Station& st) : st_(st) {
  WireFaultWindows();
}

void Supervisor::Supervise() {
  Station& st = st_;
  ControllerStatus& cs = st.record.cs;
  Streaming& sm = st.streaming;
  Sockets& net = st.sockets;
  StartReset& start = st.start;
  Form& m = st.Main();
  auto active = [&st] { return st.sm.servoActive; };

  // 1. At targets. Distances kept Left, Back, Right for the debug window.
  SkipOnError([&] {
    bool all = true;
    for (int i = 0; i < 3; ++i) {
      const int ax = kStrutAxis[i];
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

  // 3. Safety lock, as the previous pass decided it (and, for a new lock,
  // already applied it: see the end of the pass).
  st.interlocks.ApplyVerdict(true);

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
      if (!burn.Enabled() && !AnyFaultWindowOpen()) m.SetEnabled(true);
      burn.SetEnabled(!TcpLost && st.claim.MayDrive());
      erase.SetEnabled(!TcpLost && st.claim.MayDrive());
    }
  });

  // 7. Fault latches.
  Faults();

  // 8. Emergency stop and door/belt indicators, one line per transition.
  SkipOnError([&] {
    Control& e = m("lblEstop", 0);
    if (cs.EstopActive && !e.Visible()) {
      e.SetVisible(true);
      st.UpdateStatus("E-Stop triggered.");
    } else if (!cs.EstopActive && e.Visible()) {
      e.SetVisible(false);
      st.UpdateStatus("E-Stop released.");
    }
  });
  SkipOnError([&] {
    Control& d = m("lblDoorBelt", 0);
    if (cs.DoorBeltOpen && !d.Visible()) {
      d.SetVisible(true);
      st.UpdateStatus("Door or belt opened.");
    } else if (!cs.DoorBeltOpen && d.Visible()) {
      d.SetVisible(false);
      st.UpdateStatus("Door and belt latched.");
    }
  });

  // 9. Record age for the service engineer.
  SkipOnError([&] { st.forms.frmDebug["lblCodeReply"].SetCaption(std::to_string(RecordAge)); });

  // 10. Servo code, once the controller has had time to answer.
  // 11. UDP link.
  // 12. TCP link; a loss arms one reconnect.
  WatchServoCode();
  WatchUdp();
  WatchTcp();

  // 13. Net fault, ageing, safety lock. A controller not yet claimed is not
  // usable either: its start-up must wait for the claim.
  SkipOnError([&] { st.claim.Supervise(); });
  SkipOnError([&] {
    NetFault =
        (UdpLost || TcpLost || ServoCodeLost || st.claim.Pending()) && !st.vars.NetFaultBypass;
    m("lblNetFault", 0).SetVisible(NetFault);
  });
  for (int64_t* age : {&StartupAge, &RecordAge, &UdpReplyAge, &TcpReplyAge}) {
    if (*age < kAgeCap) *age += kAgeStep;
  }
  // The interlocks decide, and what they decide acts in this pass, before
  // the motion step of this cycle.
  SkipOnError([&] { st.interlocks.Supervise(); });

  // 14. The network came back: reset the servo system, once the controller
  // is this station's to reset.
  if (NetFault) NetFaultSeen = true;
  if (NetFaultSeen && !NetFault && !st.claim.InUse()) {
    RestAfterLinkReturn();
    st.UpdateStatus("Safety into doStart");
    SkipOnError([&] { start.DoStart(); });
    st.UpdateStatus("Safety out of doStart");
    NetFaultSeen = false;
  }

  // 15. The link recheck is one pass long.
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

}  // namespace rv
