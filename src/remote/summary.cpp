// The summary is built from what the console already shows (the banner's
// verdict, the lamps, the debug window's once-a-second cycle figures), so
// answering it costs a few string copies and never a sort or a search of
// the cycle's history: a venue polling every seat several times a second
// must not show up in the seat's own cycle figures.
#include "remote/summary.h"

#include <cmath>
#include <cstdio>

#include "console/operator_state.h"
#include "station/station.h"

namespace rv {

namespace {

namespace key = summary_key;
namespace control = remote_control;

const char* ToneName(Tone t) {
  switch (t) {
    case Tone::Rest:
      return "rest";
    case Tone::Moving:
      return "moving";
    case Tone::Following:
      return "following";
    case Tone::Override:
      return "override";
    case Tone::Fault:
      return "fault";
  }
  return "rest";
}

class Pairs {
 public:
  void Add(std::string_view name, std::string_view value, size_t max = kSummaryTextMax) {
    out_.append(name).push_back('=');
    out_ += SummaryEscape(value, max);
    out_.push_back(';');
  }
  void Flag(std::string_view name, bool value) { Add(name, value ? "1" : "0"); }
  void Count(std::string_view name, uint64_t value) { Add(name, std::to_string(value)); }
  std::string& Str() { return out_; }

 private:
  std::string out_;
};

// The fault windows an operator answers, in the order the supervisor
// opens them; the first one open is what the seat waits for.
Form* OpenFaultWindow(Forms& w) {
  for (Form* f : {&w.frmAxisFault, &w.frmAmpFault, &w.frmEncoderFault, &w.frmBrakeFault,
                  &w.frmActivate, &w.frmErrorDisp}) {
    if (f->Visible()) return f;
  }
  return nullptr;
}

std::string WindowText(Form& f) {
  std::string text;
  for (const char* name : {"lblMsg1", "lblStrut", "lblX", "lblY", "lblZ", "txtErrorDesc"}) {
    const Control* c = f.Find(name);
    if (c == nullptr || !c->Visible()) continue;
    const std::string& t = c->Kind() == ControlKind::TextBox ? c->Text() : c->Caption();
    if (t.empty()) continue;
    if (!text.empty()) text += ' ';
    text += t;
  }
  return text;
}

}  // namespace

std::string SummaryEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '%' || b == ';' || b == '=' || b == '|' || b < 0x20 || b == 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string SummaryEscape(std::string_view value, size_t max) {
  std::string out = SummaryEscape(value);
  if (out.size() <= max) return out;
  static constexpr std::string_view kCut = "...";
  size_t at = max < kCut.size() ? 0 : max - kCut.size();
  // Not inside a character of several bytes, nor inside an escape.
  while (at > 0 && (static_cast<unsigned char>(out[at]) & 0xC0) == 0x80) --at;
  if (at >= 1 && out[at - 1] == '%') at -= 1;
  if (at >= 2 && out[at - 2] == '%') at -= 2;
  out.resize(at);
  if (max >= kCut.size()) out += kCut;
  return out;
}

std::string SeatSummary(Station& st) {
  Pairs p;
  p.Add(key::kSummary, std::to_string(kSummaryVersion));
  const MachineSummary s = Summarize(st);
  p.Add(key::kState, s.state);
  p.Add(key::kTone, ToneName(s.tone));
  p.Add(key::kCause, s.cause);
  const Verdict v = st.interlocks.Now();
  std::string causes;
  for (int i = 0; i < kCauseCount; ++i) {
    const auto c = static_cast<Cause>(i);
    if (!v.Has(c)) continue;
    if (!causes.empty()) causes += ',';
    causes += CauseName(c);
  }
  p.Add(key::kCauses, causes);
  p.Flag(key::kStop, v.Has(Cause::StopLatched));
  p.Flag(key::kZero, v.Has(Cause::ZeroUnknown));
  p.Add(key::kMs, StateMachine::StateName(st.sm.currentState));
  p.Flag(key::kActive, st.sm.servoActive);
  p.Flag(key::kManual, st.manual.manualMode);

  Form& m = st.Main();
  p.Add(key::kGame, s.game);
  const Control& presets = m.Literal(control::kPresets.data());
  p.Add(key::kPreset, s.preset);
  // The preset list goes in last, into what the rest leaves of the datagram.
  std::string head = std::move(p.Str());
  p.Str().clear();

  // The lamps of the Connection page, and the game's.
  const Supervisor& sup = st.supervisor;
  p.Flag(key::kTcp, !sup.TcpLost);
  p.Flag(key::kUdp, !sup.UdpLost);
  p.Add(key::kCode, sup.WrongServoCode ? "wrong" : (sup.ServoCodeLost ? "0" : "1"));
  p.Flag(key::kGameIn, !GameStale(st));
  p.Add(key::kRecordAge, std::to_string(sup.RecordAge));
  const double arrived = st.game.sample.arrivedMs;
  p.Add(key::kGameAge,
        arrived < 0 ? std::string("-") : std::to_string(std::llround(st.clock.NowMs() - arrived)));

  // The controls a remote client may press now.
  p.Flag(key::kRun, m.Literal(control::kRunStop.data()).Enabled());
  p.Flag(key::kResetStop, m.Literal(control::kResetStop.data()).Enabled());
  p.Flag(key::kParked, m.Literal(control::kZeroParked.data()).Enabled());

  Form* w = OpenFaultWindow(st.forms);
  p.Add(key::kWindow, w != nullptr ? w->Name() : "");
  p.Add(key::kWindowTitle, w != nullptr ? w->Caption() : "");
  p.Add(key::kWindowText, w != nullptr ? WindowText(*w) : "", kSummaryWindowTextMax);
  std::string buttons;
  if (w != nullptr) {
    for (const auto& c : w->Controls()) {
      if (c->Kind() != ControlKind::CommandButton || !c->Visible() || !c->Enabled()) continue;
      const std::string button = SummaryEscape(c->Name(), kSummaryTextMax) + ":" +
                                 SummaryEscape(c->Caption(), kSummaryTextMax);
      // A window has a button or two; the bound only keeps the datagram's.
      if (buttons.size() + button.size() + 1 > 2 * kSummaryTextMax) break;
      if (!buttons.empty()) buttons += '|';
      buttons += button;
    }
  }
  p.Str().append(key::kButtons).append("=").append(buttons).push_back(';');

  // The debug window's figures over the last minute, as it last showed
  // them ("-" while the minute holds nothing to measure).
  Form& d = st.forms.frmDebug;
  for (const auto& [name, label] :
       {std::pair{key::kPeriod, "lblCyclePeriod"}, std::pair{key::kJitter, "lblCycleJitter"},
        std::pair{key::kPeriodMax, "lblCyclePeriodMax"},
        std::pair{key::kOverruns, "lblCycleOverruns"}, std::pair{key::kWorkP50, "lblCycleWorkP50"},
        std::pair{key::kWorkP99, "lblCycleWorkP99"}, std::pair{key::kWorkMax, "lblCycleWorkMax"},
        std::pair{key::kAgeP99, "lblGameAgeP99"}}) {
    p.Add(name, d[label].Caption());
  }
  p.Count(key::kFaults, st.sm.locksCounted);
  p.Count(key::kStops, st.interlocks.stopsCounted);
  p.Add(key::kClock, std::to_string(std::llround(st.clock.NowMs())));
  std::string tail = std::move(p.Str());

  // Every name that fits, in the list's order, so a client's index of a
  // name is still the index the combo box takes.
  const auto& items = presets.Items();
  // "presets=;presetsCut=;" and the count's digits.
  static constexpr size_t kCountRoom = key::kPresets.size() + key::kPresetsCut.size() + 4 + 11;
  const size_t used = head.size() + tail.size() + kCountRoom;
  const size_t room = kSummaryMaxBytes > used ? kSummaryMaxBytes - used : 0;
  std::string names;
  size_t listed = 0;
  for (; listed < items.size(); ++listed) {
    // Escaped one by one, so a "|" inside a name cannot split it.
    const std::string name = SummaryEscape(items[listed]);
    if (names.size() + (listed > 0 ? 1 : 0) + name.size() > room) break;
    if (listed > 0) names += '|';
    names += name;
  }
  head.append(key::kPresets).append("=").append(names).append(";");
  head.append(key::kPresetsCut).append("=");
  head.append(std::to_string(items.size() - listed)).push_back(';');
  return head + tail;
}

}  // namespace rv
