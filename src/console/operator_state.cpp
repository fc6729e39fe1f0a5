#include "console/operator_state.h"

#include <cstdlib>

#include "station/station.h"

namespace rv {

namespace {

// A record every 20 ms: one older than this is not a live reading any more.
constexpr int64_t kStaleRecordMs = 1000;

}  // namespace

MachineSummary Summarize(const Station& st) {
  const Form& m = st.forms.frmMain;
  MachineSummary s;
  s.preset = m["cmbPresets"].Text();
  const std::string& game = m["lblGName"].Caption();
  if (!GameStale(st)) s.game = game;

  // Every cause that holds the machine, as the interlocks decide them; the
  // stop and the unknown zero have their own words below.
  const Verdict v = st.interlocks.Now();
  std::string why;
  for (int i = 0; i < kCauseCount; ++i) {
    const auto c = static_cast<Cause>(i);
    if (c == Cause::StopLatched || c == Cause::ZeroUnknown || !v.Has(c)) continue;
    why += (why.empty() ? "" : ", ") + v.Text(c);
  }

  s.stopLatched = v.Has(Cause::StopLatched);
  if (s.stopLatched) {
    s.state = "STOPPED";
    s.cause = why;
    s.tone = Tone::Fault;
    return s;
  }
  const int32_t state = st.sm.currentState;
  if (state == MS_LOCK) {
    s.state = "LOCKED";
    s.cause = why;
    s.tone = Tone::Fault;
    return s;
  }
  if (state == MS_ZERO || st.zero.homingInProgress) {
    s.state = "ZERO RESET";
    s.tone = Tone::Override;
  } else if (state == MS_MANUAL || st.manual.manualMode) {
    s.state = "MANUAL";
    s.tone = Tone::Override;
  } else if (state == MS_HOME && st.sm.servoActive) {
    s.state = "LOWERING";
    s.tone = Tone::Moving;
  } else if (state == MS_UNHOME && st.sm.servoActive) {
    s.state = "LIFTING";
    s.tone = Tone::Moving;
  } else if (state == MS_READY && st.sm.servoActive) {
    s.state = "READY";
    s.tone = Tone::Rest;
  } else if (state == MS_REACT && st.sm.servoActive) {
    s.state = s.game.empty() ? "FOLLOWING" : "FOLLOWING " + s.game;
    s.tone = Tone::Following;
  } else if (state == MS_NONE) {
    s.state = "STARTING";
  } else {
    s.state = "IDLE";
  }
  // A fault the station has seen but not (yet) locked for still shows red.
  if (!why.empty()) {
    s.cause = why;
    s.tone = Tone::Fault;
  } else if (v.Has(Cause::ZeroUnknown)) {
    // Not a fault, but the reason a start is refused.
    s.cause = CauseName(Cause::ZeroUnknown);
  }
  return s;
}

std::string Headline(const MachineSummary& s) {
  return s.cause.empty() ? s.state : s.state + " \u2014 " + s.cause;
}

uint32_t ToneColour(Tone t) {
  switch (t) {
    case Tone::Rest:
      return 0x5A5A5A;
    case Tone::Moving:
      return 0x1565C0;
    case Tone::Following:
      return 0x2E7D32;
    case Tone::Override:
      return 0xE08A00;
    case Tone::Fault:
      return 0xC00000;
  }
  return 0x5A5A5A;
}

uint32_t ToneTextColour(Tone t) {
  return t == Tone::Override ? 0x101010 : 0xFFFFFF;
}

StrutReading ReadStruts(const Station& st) {
  StrutReading r;
  const ControllerStatus& cs = st.record.cs;
  const int axes[3] = {AxLeft, AxBack, AxRight};
  for (int i = 0; i < 3; ++i) {
    r.measured[i] = std::abs(cs.Position[axes[i]]);
    r.commanded[i] = std::abs(st.streaming.commanded[axes[i]]);
  }
  r.ready = static_cast<int32_t>(st.vars.strutNeutral * st.vars.countsPerUnit);
  r.stale = st.supervisor.RecordAge > kStaleRecordMs;
  return r;
}

bool GameStale(const Station& st) {
  return st.forms.frmMain["lblGName"].Caption() == "[ No simulation input ]";
}

}  // namespace rv
