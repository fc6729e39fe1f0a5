// The service engineer's view of the link and the struts. The refresh is
// written so that one value that cannot be shown leaves only its own label
// stale; everything else on the window keeps updating.
#include "diag/diag.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "console/bar_gauge.h"
#include "core/error_policy.h"
#include "core/numeric.h"
#include "station/station.h"

namespace rv {

namespace {

const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}

// Torques as "000.000": at least three whole digits, three decimals.
std::string Torque3(float v) {
  if (!std::isfinite(v)) throw RuntimeError("Overflow");
  char buf[64];
  const double a = std::fabs(static_cast<double>(v));
  std::snprintf(buf, sizeof buf, "%07.3f", a);
  const std::string digits = buf;
  const bool negative = v < 0 && digits != "000.000";
  return negative ? "-" + digits : digits;
}

}  // namespace

void Diag::Wire() {
  Form& m = st_.Main();
  Form& d = st_.forms.frmDebug;
  m["tmrZK2Debug"].onTimer = [this] { DebugRefresh(); };
  d.onLoad = [this] { st_.Main()["tmrZK2Debug"].SetEnabled(true); };
  d.onUnload = [this] { st_.Main()["tmrZK2Debug"].SetEnabled(false); };

  d["cmdClear"].onClick = [this] {
    ControllerStatus& cs = st_.Cs();
    cs.ErrorLog.clear();
    cs.ErrorCount = 0;
    cs.ErrorCode = 0;
    // 1, not 0: the next record's code then differs and starts the new log.
    cs.LastErrorCode = 1;
  };
  d["Command2"].onClick = [this] {
    for (float& p : st_.Cs().PeakTorque) p = 0;
  };
  d["Command5"].onClick = [this] { st_.forms.frmDebug["txtDataLog"].SetText(""); };
  d["chkBAES"].onClick = [this] { st_.forms.frmBAES.Show(false, &st_.forms.frmDebug); };
  // The raw preset window fills itself when it loads.
  d["cmdShowRawPresets"].onClick = [this] {
    st_.forms.frmPresetDisplay.Show(false, &st_.forms.frmDebug);
  };
  d["cmdTorqueMax"].onClick = [this] {
    st_.SendG("TL*=" + ShortestDecimal(st_.vars.torqueLimit) + "\r");
  };
}

void Diag::ShowCycleFigures() {
  const CycleStats& stats = st_.cycle.cycleStats;
  const CycleStats::Summary s = stats.Summarise(st_.clock.NowMs());
  Form& d = st_.forms.frmDebug;
  auto fixed = [](double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return std::string(buf);
  };
  // "-" where the minute holds nothing to measure, rather than a made-up 0.
  auto show = [&](const char* name, bool known, const std::string& text) {
    d.Literal(name).SetCaption(known ? text : "-");
  };
  const bool periods = s.cycles > 0, work = s.worked > 0, ages = s.samples > 0;
  d["lblCycleCount"].SetCaption(std::to_string(s.cycles));
  show("lblCyclePeriod", periods, fixed(s.meanPeriodMs, 4));
  show("lblCycleJitter", periods, fixed(s.p99DeviationMs, 3));
  show("lblCyclePeriodMax", periods, fixed(s.maxPeriodMs, 3));
  d["lblCycleOverruns"].SetCaption(std::to_string(s.overruns));
  d["lblCycleSkipped"].SetCaption(std::to_string(s.skipped));
  show("lblCycleWorkP50", work, fixed(s.workP50Us, 0));
  show("lblCycleWorkP99", work, fixed(s.workP99Us, 0));
  show("lblCycleWorkMax", work, fixed(s.workMaxUs, 0));
  show("lblGameAgeP50", ages, fixed(s.ageP50Ms, 2));
  show("lblGameAgeP99", ages, fixed(s.ageP99Ms, 2));
  show("lblGameAgeMax", ages, fixed(s.ageMaxMs, 2));
}

void Diag::ShowErrorSites() {
  const auto fired = st_.cycle.errorWatch.Fired();
  std::string text;
  for (const ErrorWatch::Site& s : fired) {
    if (!text.empty()) text += "\r\n";
    text += st_.log.StampAt(s.lastFiredMs) + " x" + std::to_string(s.counts.count) + " " +
            s.counts.site + ": " + s.counts.lastMessage;
  }
  Control& box = st_.forms.frmDebug["txtErrorSites"];
  const std::string shown = text.empty() ? "None." : text;
  if (box.Text() != shown) box.SetText(shown);
}

void Diag::UpdateTorqueAverages() {
  const ControllerStatus& cs = st_.Cs();
  for (int s = 0; s < 3; ++s) {
    pos[s] = pos[s] >= 7 ? 0 : pos[s] + 1;
    ring[s][pos[s]] = cs.strutTorque[s];
    float sum = 0;
    for (float v : ring[s]) sum += v;
    mean[s] = sum / 8.0f;
  }
}

void Diag::DebugRefresh() {
  Station& st = st_;
  Form& d = st.forms.frmDebug;
  const ControllerStatus& cs = st.Cs();
  const Supervisor& sup = st.supervisor;

  // Hidden: stop our own ticks; the cycle brings them back while the
  // station is configured to keep the debug readout live.
  SkipOnError([&] {
    if (!d.Visible()) st.Main()["tmrZK2Debug"].SetEnabled(false);
  });
  SkipOnError([&] {
    d["lblTCPReply"].SetCaption(std::to_string(sup.TcpReplyAge));
    d["lblUDPReply"].SetCaption(std::to_string(sup.UdpReplyAge));
  });
  SkipOnError([&] {
    const std::string* slot = st.record.debugSlot;
    d["lblGalilDebug"].SetCaption(slot[0] + slot[1] + slot[2] + slot[3]);
  });
  SkipOnError([&] {
    // Nothing on this station counts input faults: the label reads 0.
    d["lblInputFaults"].SetCaption("0");
    d["lblErrorCount"].SetCaption(std::to_string(cs.ErrorCount));
  });
  SkipOnError([&] {
    UpdateTorqueAverages();
    d["lblFilterOut"].SetCaption(ShortestDecimal(mean[AxRight]) + "\r" +
                                 ShortestDecimal(mean[AxLeft]) + "\r" +
                                 ShortestDecimal(mean[AxBack]) + "\r");
  });
  SkipOnError([&] {
    auto markerTop = [this](int strut) {
      return CLng(1000.0 + static_cast<double>(mean[strut]) / 4.0);
    };
    d["shpLsT"].SetTop(markerTop(AxLeft));
    d["shpRsT"].SetTop(markerTop(AxRight));
    d["shpBsT"].SetTop(markerTop(AxBack));
  });
  SkipOnError([&] {
    d("lblStrutPos", 0).SetCaption(std::to_string(cs.Position[AxLeft]));
    d("lblStrutPos", 1).SetCaption(std::to_string(cs.Position[AxBack]));
    d("lblStrutPos", 2).SetCaption(std::to_string(cs.Position[AxRight]));
  });
  SkipOnError([&] {
    const int order[3] = {AxLeft, AxRight, AxBack};
    std::string fwd, rev;
    for (int i = 0; i < 3; ++i) {
      const char* sep = i == 0 ? "" : ", ";
      fwd += sep + std::string(TrueFalse(cs.ForwardLimitClear[order[i]]));
      rev += sep + std::string(TrueFalse(cs.ReverseLimitClear[order[i]]));
    }
    d["lblLimits"].SetCaption(fwd + "\r" + rev);
  });
  SkipOnError([&] {
    const int order[3] = {AxLeft, AxRight, AxBack};
    std::string t = "Raw / Max Torques:\r";
    for (int i = 0; i < 3; ++i) {
      if (i > 0) t += "\r";
      t += Torque3(cs.Torque[order[i]]) + " / " + Torque3(cs.PeakTorque[order[i]]);
    }
    d["lblRTorques"].SetCaption(t);
  });
  SkipOnError([&] {
    const double stroke = static_cast<double>(st.vars.strutMax) * st.vars.countsPerUnit;
    auto bar = [&](const char* name, int axis) {
      MoveBarGauge(d(name, 0), d(name, 1), std::abs(static_cast<double>(cs.Position[axis])), 2,
                   stroke);
    };
    bar("SR", AxRight);
    bar("SL", AxLeft);
    bar("SB", AxBack);
  });
  // Rows L, B, R, the order of the supervisor's target distances.
  SkipOnError([&] {
    const bool lifting = st.sm.servoActive && st.sm.currentState == MS_UNHOME;
    for (int i = 0; i < 3; ++i) {
      d("lblReactNotWaiting", i).SetVisible(!lifting);
      if (lifting) {
        d("lblReactOK", i)
            .SetVisible(sup.targetDistance[i] < static_cast<double>(st.vars.atTargetsTolerance));
      }
    }
  });
  SkipOnError([&] {
    for (int i = 0; i < 3; ++i) {
      d("lblReactReadyError", i).SetCaption(ShortestDecimal(sup.targetDistance[i]));
    }
  });
  SkipOnError([&] {
    const float maxFade = static_cast<float>(st.forms.frmACuing["sldSpeedFade"].Max());
    float speed = st.game.sample.speed;
    if (speed < 0) speed = 0;
    if (speed > maxFade) speed = maxFade;
    // (threshold / M) * speed / threshold reduces to speed / M; taking the
    // reduced form keeps a full fade from showing as 1.0000001.
    if (st.cueing.params.speedFade > 0) {
      d["lblVehVel"].SetCaption("Fade: " + ShortestDecimal(DivideF(speed, maxFade)));
    }
  });
}

}  // namespace rv
