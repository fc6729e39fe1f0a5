// The links to the controller, one supervisor pass each: the servo code's
// records, the UDP replies and the TCP replies, each with its lamp and one
// status line per change.
#include "core/error_policy.h"
#include "link/supervisor.h"
#include "station/station.h"

namespace rv {

namespace {

constexpr uint32_t kLinkGreen = 0x00C000, kLinkRed = 0xFF0000;
constexpr int64_t kAgeLimit = 3000;

void SetLinkText(Control& c, const char* text, uint32_t colour) {
  c.SetCaption(text);
  c.SetForeColor(colour);
}

}  // namespace

void Supervisor::WatchServoCode() {
  Station& st = st_;
  ControllerStatus& cs = st.record.cs;
  StartReset& start = st.start;
  Form& m = st.Main();
  // 10. Servo code, once the controller has had time to answer.
  SkipOnError([&] {
    if (StartupAge <= 1000) return;
    Control& gc = m["lblGCActive"];
    // A record younger than a write's restart is the controller's own word on it.
    st.servoCode.Verify(RecordAge < 200);
    // Our servo code reports the zero mark; an older program of the same
    // version does not, and cannot tell the station about a restart.
    const bool ours = cs.OurProgram();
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
}

void Supervisor::WatchUdp() {
  Station& st = st_;
  StartReset& start = st.start;
  Form& m = st.Main();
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
}

void Supervisor::WatchTcp() {
  Station& st = st_;
  Sockets& net = st.sockets;
  StartReset& start = st.start;
  Form& m = st.Main();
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
}

}  // namespace rv
