// The screen refresh: the main window's lamps, gauges and figures, drawn
// from the latest records and samples on the refresh timer.
#include <cmath>

#include "console/bar_gauge.h"
#include "console/console.h"
#include "console/operator_state.h"
#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

namespace {
// Border colours for the two lights on the main form and back colours for its lamps, each lit or
// unlit by a single flag.
constexpr uint32_t kGreen = 0x00FF00, kGrey = 0x808080, kLampOn = 0xC04000, kLampOff = 0x404040;
// Gauge bars live and stale (the live colour is the one the layout gives them).
constexpr uint32_t kLive = 0x2E8BC0, kStale = 0xA0A0A0, kStaleText = 0x909090;
}  // namespace

// Each group of controls is refreshed in its own SkipOnError call, so the groups are handled one
// at a time in the order written.
void Console::DoGUIUpdate() {
  // Re-entry flag: a call that arrives while an earlier one is still running returns at once and
  // draws nothing.
  if (funcMutex_) return;
  funcMutex_ = true;
  Station& st = st_;
  Form& m = st.Main();
  // A hidden main form is not drawn, but the flag is still cleared at the end.
  if (m.Visible()) {
    const ControllerStatus& cs = st.Cs();
    SkipOnError([&] {
      m["shpActiveLight"].SetBorderColor(st.sm.servoActive ? kGreen : kGrey);
      m["shpLiftLight"].SetBorderColor(cs.ButtonStartRequest ? kGreen : kGrey);
    });
    SkipOnError([&] {
      const double target = st.manual.manualPanelTop;
      // Eases the manual panel toward its target by one fifth of the remaining gap per refresh,
      // e.g. 0 toward 1000 gives 200, 360, 488 and so on.
      if (manualPanelCurrentTop != target) {
        manualPanelCurrentTop += (target - manualPanelCurrentTop) / 5.0;
        m["UIpbFrameManual"].SetTop(static_cast<int>(std::lround(manualPanelCurrentTop)));
      }
    });
    SkipOnError([&] {
      Form& d = st.forms.frmDebug;
      // Mirrors the debug window's five Net labels on the main form, so both windows show the same
      // figures.
      for (const char* n :
           {"lblUDPReply", "lblTCPReply", "lblInputFaults", "lblTimerRate", "lblErrorCount"}) {
        m.Literal(n).SetCaption(d.Literal(n).Caption());
      }
    });
    SkipOnError([&] {
      const char* on = "\xC2\xA4";   // ¤
      const char* off = "\xC2\xA1";  // ¡
      // The caption holds the reverse limits in the order left, right, back, rot, then two spaces,
      // then the forward limits in the same order: ten characters in all.
      const int order[4] = {AxLeft, AxRight, AxBack, AxRot};
      std::string s;
      for (int i : order) s += cs.ReverseLimitClear[i] ? on : off;
      s += "  ";
      for (int i : order) s += cs.ForwardLimitClear[i] ? on : off;
      m["lblLimitsDings"].SetCaption(s);
    });
    SkipOnError([&] {
      const char* lamps[4] = {"lblLStrutOn", "lblRStrutOn", "lblBStrutOn", "lblTWheelOn"};
      for (int i = 0; i < 4; ++i)
        m.Literal(lamps[i]).SetBackColor(cs.ServoOn[i] ? kLampOn : kLampOff);
    });
    SkipOnError([&] {
      // The brakes lamp is unlit only while the first three outputs sum to zero.
      const int sum = cs.Outputs[0] + cs.Outputs[1] + cs.Outputs[2];
      m["lblBrakesOn"].SetBackColor(sum == 0 ? kLampOff : kLampOn);
      // The lamp is lit only when output 3 is exactly 1.
      m["lblTBrakeOn"].SetBackColor(cs.Outputs[3] == 1 ? kLampOn : kLampOff);
    });
    SkipOnError([&] {
      // Full scale is the strut's maximum in controller counts, and each position goes in as an
      // absolute value, so the sign does not move the bar.
      const double stroke = static_cast<double>(st.vars.strutMax) * st.vars.countsPerUnit;
      MoveBarGauge(m("SR", 0), m("SR", 1), std::abs(cs.Position[AxRight]), 2, stroke);
      MoveBarGauge(m("SL", 0), m("SL", 1), std::abs(cs.Position[AxLeft]), 2, stroke);
      MoveBarGauge(m("SB", 0), m("SB", 1), std::abs(cs.Position[AxBack]), 2, stroke);
    });
    SkipOnError([&] {
      m["lblLC"].SetCaption(std::to_string(st.streaming.commanded[AxLeft]));
      m["lblRC"].SetCaption(std::to_string(st.streaming.commanded[AxRight]));
      m["lblBC"].SetCaption(std::to_string(st.streaming.commanded[AxBack]));
      m["lblAccel"].SetCaption(std::to_string(st.streaming.accel[AcRot]));
    });
    SkipOnError([&] {
      const CueInput v = CueInputOf(st.game.sample);
      MoveBarGauge(m("PX", 0), m("PX", 1), CLng(v.lateral) + 25, 0, 1);
      MoveBarGauge(m("PY", 0), m("PY", 1), CLng(v.longitudinal) + 25, 0, 1);
      MoveBarGauge(m("PZ", 0), m("PZ", 1), CLng(v.vertical) + 25, 0, 1);
    });
    SkipOnError([&] {
      // Counting 0 through 10 and then refreshing on 11 means the status box is refreshed on every
      // twelfth visible refresh.
      if (refreshCounter > 10) {
        st.log.RefreshStatusBox();
        refreshCounter = 0;
      } else {
        ++refreshCounter;
      }
    });
    SkipOnError([&] {
      // A reading that stopped coming shows grey: a frozen bar must not
      // pass for a live one.
      const bool recordStale = ReadStruts(st).stale, gameStale = GameStale(st);
      for (const char* n : {"SL", "SB", "SR"})
        m.Literal(n, 1).SetBackColor(recordStale ? kStale : kLive);
      for (const char* n : {"PX", "PY", "PZ"})
        m.Literal(n, 1).SetBackColor(gameStale ? kStale : kLive);
      // Greys the rotation figure's text while the strut record is stale; the next group rewrites
      // that label's caption.
      m["lblTC"].SetForeColor(recordStale ? kStaleText : kNoColour);
    });
    SkipOnError([&] {
      const double speed = st.streaming.rotationSpeed;
      MoveBarGauge(m("PW", 0), m("PW", 1), CLng(speed / 5600.0) + 25, 0, 1);
      // The caption is the rotation axis position, then " | ", then the rotation speed.
      m["lblTC"].SetCaption(std::to_string(cs.Position[AxRot]) + " | " + FormatWhole(speed));
    });
  }
  funcMutex_ = false;
}

}  // namespace rv
