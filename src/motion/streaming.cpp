// The only road from computed motion to the struts and the rotation axis:
// the timed switch-on, one position-and-jog command per cycle, the timed
// switch-off, the servo settings, the heartbeat and the rotation check.
#include "motion/streaming.h"

#include <charconv>
#include <cmath>
#include <string>

#include "station/station.h"

namespace rv {

namespace {
// Periodic traffic stays out of the command log.
constexpr bool kNoLog = true;

std::string Whole(double v) {
  return FormatWhole(v);
}
}  // namespace

Streaming::Streaming(Station& st) : st_(st) {
  // Until the first motion source sets them, the servo settings go out at
  // the slow reset value rather than as zero accelerations.
  const int32_t reset = static_cast<int32_t>(st_.vars.accelReset.raw / 10000);
  for (int32_t& a : accel) a = reset;
}

void Streaming::Take(const TargetUpdate& update) {
  if (update.struts) {
    strutLength[AxLeft] = (*update.struts)[0];
    strutLength[AxRight] = (*update.struts)[1];
    strutLength[AxBack] = (*update.struts)[2];
  }
  if (update.rotationSpeed) rotationSpeed = *update.rotationSpeed;
}

void Streaming::Activate(const TargetUpdate& update) {
  PortClaim::ActingAs sender(st_.port, PortHolder::Stream);
  Take(update);
  deactivationCounter = 0;
  if (activationCounter < 100) ++activationCounter;
  ControllerStatus& cs = st_.Cs();
  switch (activationCounter) {
    case 1:
      st_.UpdateStatus("Activate: Servos on.");
      st_.SendG("SH\r");
      return;
    case 20:
      st_.SendG("SB1;SB2;SB3\r");
      st_.UpdateStatus("Activate: Strut brakes off.");
      return;
    case 40:
      st_.UpdateStatus("Activate: R brake off.");
      st_.SendG("SB4\r");
      return;
    case 60:
      st_.UpdateStatus("Activate: PT & states.");
      st_.SendG("PT1,1,1,0\r");
      st_.SendG("JG,,,0;BGW\r");
      rotationSpeed = 0;
      if (cs.ButtonStartRequest) {
        // The seat's button goes straight on to the ready position.
        st_.DoState(true, MS_UNHOME);
        cs.ButtonReadyRequest = true;
        AutoDeactivateRequest = false;
        cs.ButtonStartRequest = false;
        AutoReactRequest = false;
      } else {
        st_.DoState(true, MS_HOME);
      }
      return;
    case 100:
      break;
    default:
      return;
  }

  // Streaming, every cycle from the 100th on.
  const Vars& v = st_.vars;
  const double maxCounts = static_cast<double>(v.countsPerUnit) * v.strutMax;
  int32_t target[3];
  for (int i = 0; i < 3; ++i) {
    // Clamped before the conversion, so no length however wild can stop
    // the stream with an overflow; in range the result is the same.
    double counts = RoundHalfEven(static_cast<double>(strutLength[i]) * v.countsPerUnit);
    if (counts < 0) counts = 0;
    if (counts > maxCounts) counts = maxCounts;
    target[i] = CLng(counts);  // a NaN still fails here: nothing is sent
  }
  if (!std::isfinite(rotationSpeed)) throw RuntimeError("Overflow");
  // No line into a silent link: should the controller's watchdog stop the
  // machine meanwhile, nothing queued may move it the moment the link
  // returns, before its record says what it did. The hold is well inside
  // the watchdog's time, and a flap it did not act on only pauses the seat.
  if (st_.supervisor.RecordAge > kStreamHoldRecordAge) return;
  for (int i = 0; i < 3; ++i) commanded[i] = target[i];

  if (++reassertCounter >= 50) {
    st_.SendGFast("PT1,1,1,0\r", kNoLog);
    reassertCounter = 0;
  }
  // Axes X, Y, Z are Left, Back, Right; the struts count downwards.
  // Built in one buffer kept from cycle to cycle: this goes out every 9 ms.
  std::string& line = streamLine_;
  line.assign("I9=0;JG,,,").append(Whole(rotationSpeed)).append(";BGW;PA");
  char digits[16];
  for (int ax : {AxLeft, AxBack, AxRight}) {
    if (ax != AxLeft) line += ',';
    const auto r = std::to_chars(digits, digits + sizeof digits, -commanded[ax]);
    line.append(digits, r.ptr);
  }
  line += '\r';
  st_.SendGFast(line, kNoLog);
}

void Streaming::Deactivate() {
  activationCounter = 0;
  if (deactivationCounter >= 20) return;  // at rest: nothing more to send
  ++deactivationCounter;
  ControllerStatus& cs = st_.Cs();
  switch (deactivationCounter) {
    case 1:
      for (const char* c : {"PVX=0,0,-1", "PVY=0,0,-1", "PVZ=0,0,-1", "PVW=0,0,-1", "PVX=0,0,0",
                            "PVY=0,0,0", "PVZ=0,0,0", "PVW=0,0,0", "AB1"}) {
        st_.SendG(std::string(c) + "\r");
      }
      break;
    case 19:
      st_.SendG("CB1;CB2;CB3;CB4\r");
      st_.UpdateStatus("Brake On from Deactivate");
      break;
    case 20:
      st_.SendG("MO\r");
      st_.UpdateStatus("Motor Off from Deactivate");
      // A stop or a lock that came during the switch-off ends the request
      // rather than announcing a start it would refuse.
      if (cs.ButtonStopRequest && st_.interlocks.Now().mayStart) {
        st_.UpdateStatus("Auto ReActivate");
        cs.ButtonStopRequest = false;
        st_.DoState(true, MS_IDLE);
      }
      cs.ButtonStopRequest = false;
      break;
    default:
      break;
  }
}

void Streaming::ServoUpdate() {
  const int64_t reset = st_.vars.accelReset.raw;
  auto below = [this](int i) {
    return static_cast<int64_t>(accel[i]) * 10000 < accelTarget[i].raw;
  };
  if (st_.sm.servoActive && st_.sm.currentState == MS_REACT) {
    for (int i = 0; i < 6; ++i) {
      if (below(i)) {
        const double step = static_cast<double>(accelTarget[i].raw - reset) / 10000.0 / 600.0;
        accel[i] = CLng(static_cast<double>(accel[i]) + step);
      }
    }
    for (int i = 0; i < 6; ++i) {
      if (static_cast<int64_t>(accel[i]) * 10000 > accelTarget[i].raw) {
        accel[i] = CLng(accelTarget[i].ToDouble());
      }
    }
    if (below(AcBack) || below(AcRot) || below(AcLr)) {
      speed[SpLeft] = speed[SpRight] = static_cast<float>(CLng(accel[AcLr] / 6.0));
      speed[SpBack] = static_cast<float>(CLng(accel[AcBack] / 6.0));
      speed[SpRot] = static_cast<float>(CLng(accel[AcRot] / 3.0));
    }
  }

  bool changed = false;
  for (int i = 0; i < 6; ++i) changed = changed || accel[i] != lastAccel[i];
  for (int i = 0; i < 4; ++i) changed = changed || speed[i] != lastSpeed[i];
  if (++sendCounter < 10 && !changed) return;

  const auto n = [](int32_t a) { return std::to_string(a); };
  // One write for the three: on the TCP stream it is the same to the
  // controller, and it costs this computer one send instead of three every
  // cycle the seat follows a game.
  st_.SendG("DC" + n(accel[DcLr]) + "," + n(accel[DcBack]) + "," + n(accel[DcLr]) + "," +
                n(accel[DcRot]) + "\r" + "AC" + n(accel[AcLr]) + "," + n(accel[AcBack]) + "," +
                n(accel[AcLr]) + "," + n(accel[AcRot]) + "\r" + "SP" + Whole(speed[SpLeft]) + "," +
                Whole(speed[SpBack]) + "," + Whole(speed[SpRight]) + "\r",
            kNoLog);
  for (int i = 0; i < 6; ++i) lastAccel[i] = accel[i];
  for (int i = 0; i < 4; ++i) lastSpeed[i] = speed[i];
  sendCounter = 0;
}

void Streaming::Heartbeat() {
  if (++heartbeatCounter <= 10) return;
  // Output 5 feeds the controller program's watchdog; the query on TCP and
  // the routing on UDP make the controller answer on both channels.
  st_.SendGFast("SB5\r", kNoLog);
  st_.claim.Heartbeat();
  st_.SendG(";\r", kNoLog);
  st_.SendGFast("CFI\r", kNoLog);
  st_.SendGFast("CW2\r", kNoLog);
  heartbeatCounter = 0;
}

void Streaming::RotationSupervision() {
  Form& m = st_.Main();
  const bool model1 = st_.vars.MachineModel == 1;
  // The operator waits until the links have had a moment to come up.
  if (model1 && !st_.supervisor.NetFault && startupCounter <= 20) {
    ++startupCounter;
    if (startupCounter < 20) {
      m.SetEnabled(false);
      return;
    }
    // Not over an open fault window or the write's hold-off: both keep the
    // window locked until they are done.
    if (startupCounter == 20 && !st_.supervisor.AnyFaultWindowOpen() &&
        st_.supervisor.BurnHoldoff == 0) {
      m.SetEnabled(true);
    }
  }
  // The free-rotate box follows the interlocks' verdict, each supervisor pass.
}

void Streaming::SendRest() {
  // Both channels: a lost TCP link or one being restored must not keep
  // the struts powered.
  for (const char* c : {"AB1", "CB1;CB2;CB3;CB4", "MO"}) {
    const std::string t = std::string(c) + "\r";
    st_.SendG(t, false);
    st_.SendGFast(t, false);
  }
}

void Streaming::ReactionStop() {
  if (st_.sm.currentState != MS_REACT) return;
  st_.SendG("AB1\r");
  st_.SendGFast("AB1\r");
  const int32_t reset = static_cast<int32_t>(st_.vars.accelReset.raw / 10000);
  for (int32_t& a : accel) a = reset;
}

}  // namespace rv
