// A station and the simulated controller in one virtual time: every
// simulated millisecond the controller takes what the station sent, steps
// its physics and program, and its replies and records reach the station's
// sockets. Safety tests judge by the controller's own state, as a service
// engineer reading the controller would.
#pragma once

#include <algorithm>
#include <string>

#include "link_rig.h"
#include "sim/controller.h"

namespace rv::test {

struct SimRig : LinkRig {
  static StationOptions RealClaim() {
    StationOptions o;
    o.claimToken = kTestClaimToken;
    return o;
  }

  static constexpr int kUdpHandle = 0, kTcpHandle = 100;

  // The simulated controller runs the station's program: the station
  // claims it as it claims a real one.
  SimRig() : LinkRig(RealClaim()) {
    sched.Add("simulated-controller", 1, true, [this] { Step(); });
  }

  sim::Controller ctl;
  size_t delivered = 0;

  void Step() {
    for (; delivered < net.sent.size(); ++delivered) {
      const FakeTransport::Sent& m = net.sent[delivered];
      if (m.sock != Sock::ControllerUdp && m.sock != Sock::ControllerTcp) continue;
      if (!ctl.LinkUp()) continue;  // lost on the wire
      const bool tcp = m.sock == Sock::ControllerTcp;
      std::string reply;
      size_t from = 0;
      for (;;) {
        const size_t cr = m.bytes.find('\r', from);
        const std::string line = m.bytes.substr(from, cr == std::string::npos ? cr : cr - from);
        if (cr == std::string::npos && line.empty()) break;
        reply += ctl.CommandLine(tcp ? kTcpHandle : kUdpHandle, line);
        if (cr == std::string::npos) break;
        from = cr + 1;
      }
      if (!reply.empty()) net.Queue(m.sock, reply, kController);
    }
    ctl.Step();
    for (auto& u : ctl.TakeUnsolicited()) {
      if (!ctl.LinkUp()) continue;
      net.Queue(u.handle == kTcpHandle ? Sock::ControllerTcp : Sock::ControllerUdp, u.text,
                kController);
    }
  }

  // Start-up, the servo code written with "Write", the operator's word that
  // the seat stands parked (a fresh controller's zero is not confirmed),
  // and the station resting in MS_IDLE with its console usable. False when
  // that did not happen.
  bool Start() {
    Boot();
    st->log.DismissError();
    Run(2000);
    Main()["cmdBurn"].OperatorClick();
    for (int i = 0; i < 200; ++i) {
      Run(100);
      if (!st->supervisor.NetFault && st->sm.currentState == MS_IDLE && Main().Enabled() &&
          st->supervisor.BurnHoldoff == 0 && st->streaming.deactivationCounter >= 20 &&
          st->interlocks.zeroUnknown) {
        Main()["cmdZeroParked"].OperatorClick();
        Run(200);
        if (st->interlocks.zeroUnknown || st->Cs().ZeroMark != 1) return false;
        lines.clear();
        return true;
      }
    }
    return false;
  }

  // The controller's own view, as its admin "state" reports it.
  bool MotorOn(int axis) const { return ctl.Axis(axis).motorOn; }
  bool BrakeReleased(int output) const { return ctl.Output(output); }
  bool StrutsAtRest() const {
    for (int a = 0; a < 3; ++a) {
      if (MotorOn(a) || BrakeReleased(a + 1)) return false;
    }
    return true;
  }
  double Height(int axis) const { return ctl.Height(axis); }
  // The strut frame: height above the bottom stop minus the encoder's
  // reading is where the controller's zero sits; a zero reset moves it,
  // nothing else may.
  double ZeroOffset(int axis) const { return ctl.Height(axis) + ctl.Position(axis); }

  // Runs until `pred` holds or `ms` pass; true when it held.
  template <class Pred>
  bool RunUntil(Pred pred, double ms) {
    const double end = clock.NowMs() + ms;
    while (clock.NowMs() < end) {
      if (pred()) return true;
      Run(10);
    }
    return pred();
  }
};

// The lowest and highest strut above its bottom stop, in counts.
inline double MinHeight(const SimRig& r) {
  return std::min({r.Height(0), r.Height(1), r.Height(2)});
}
inline double MaxHeight(const SimRig& r) {
  return std::max({r.Height(0), r.Height(1), r.Height(2)});
}

// Station started on the simulator, then lifted by "RUN  |  STOP" and
// following (a still game: the seat stands at the ready position).
struct Following : SimRig {
  Following() {
    ok = Start();
    if (!ok) return;
    Main()["cmdAutoReact"].OperatorClick();
    ok = RunUntil([&] { return st->sm.currentState == MS_REACT && MinHeight(*this) > 80000; },
                  30000);
  }
  bool ok = false;
};

}  // namespace rv::test
