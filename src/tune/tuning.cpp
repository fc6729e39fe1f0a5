/*
 * Replays a recorded lap on an offline station to score knob settings, searches for a setting that
 * meets the goals, and prints both sets of figures as a text table. Evaluate puts a setting on the
 * station's knobs, runs the replay into a trace and measures it. Run hands Evaluate to Propose as
 * its scoring function, then evaluates the current and proposed settings again, keeping their
 * traces, and puts the current knobs back. Report reads only a TuneResult and Goals, so it needs
 * neither the station nor the replay.
 */
#include "tune/tuning.h"

#include <cstdio>

namespace rv::tune {

// off_ is declared before replay_, so the station reference is bound before the Replay is built
// from it. A replay of zero cycles throws TuneError naming the lap's source, so Evaluate and Run
// never measure an empty replay.
Tuning::Tuning(OfflineStation& station, const Lap& lap) : off_(station), replay_(station, lap) {
  if (replay_.Cycles() == 0) {
    throw TuneError(lap.source + ": the station was not following the game in this recording");
  }
}

// Leaves the station's knobs at s; a caller that needs the preset back must restore it, as Run
// does. Without keep the trace goes into scratch_, which every such call reuses, so a search does
// not keep one trace per candidate.
Figures Tuning::Evaluate(const Setting& s, Trace* keep) {
  off_.SetKnobs(s);
  Trace& t = keep != nullptr ? *keep : scratch_;
  replay_.Run(t);
  return Measure(t, replay_.LimitsOf());
}

TuneResult Tuning::Run(const Goals& goals) {
  TuneResult r;
  const Setting current = off_.KnobValues();
  // Each of the search's calls to the lambda overwrites the station's knobs and scratch_.
  r.proposal =
      Propose(current, off_.KnobRanges(), goals, [this](const Setting& s) { return Evaluate(s); });
  // Both settings are replayed again after the search so that their figures and kept traces come
  // from the same runs; these assignments replace whatever before and after the search returned.
  r.proposal.before = Evaluate(current, &r.before);
  r.proposal.after = Evaluate(r.proposal.proposed, &r.after);
  r.limits = replay_.LimitsOf();
  // The station's sliders keep the preset, not the last candidate.
  off_.SetKnobs(current);
  // Cycle count and length come from the current setting's trace. Length is first-to-last time
  // stamp in seconds: timeMs running from 1000 to 91000 gives 90.0 s; a trace of one cycle or none
  // gives 0.
  r.cycles = r.before.Size();
  r.lapSeconds =
      r.before.Size() > 1 ? (r.before.timeMs.back() - r.before.timeMs.front()) / 1000.0 : 0;
  return r;
}

namespace {

std::string Pct(double v) {
  char b[32];
  // Shares are fractions: 0.125 prints as 12.5%.
  std::snprintf(b, sizeof b, "%.1f%%", v * 100);
  return b;
}

std::string Row(const char* name, const std::string& a, const std::string& b) {
  char buf[160];
  // Name left-justified in 34 columns and each value right-justified in 14, so rows line up;
  // longer text widens its row, and snprintf cuts anything past 159 characters.
  std::snprintf(buf, sizeof buf, "  %-34s %14s %14s\n", name, a.c_str(), b.c_str());
  return buf;
}

std::string Num(double v, const char* fmt) {
  char b[32];
  // fmt must take exactly one double.
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

}  // namespace

std::string Report(const TuneResult& r, const std::string& presetName, const Goals& goals) {
  const Figures& a = r.proposal.before;
  const Figures& b = r.proposal.after;
  std::string out;
  out += "Lap: " + std::to_string(r.cycles) + " cycles (" + Num(r.lapSeconds, "%.1f") +
         " s); preset " +
         (presetName.empty() ? "(the console's defaults)" : "\"" + presetName + "\"") + "\n";
  out += "Stroke: excursion from neutral over the room to the limit on that side.\n\n";
  out += Row("", "current", "proposal");
  // Figures index the struts 0, 1, 2 in this order.
  static const char* kStrut[3] = {"Left", "Right", "Back"};
  for (size_t s = 0; s < 3; ++s) {
    const AxisFigures& x = a.strut[s];
    const AxisFigures& y = b.strut[s];
    const std::string n = kStrut[s];
    out += Row((n + " stroke p50").c_str(), Pct(x.p50), Pct(y.p50));
    out += Row((n + " stroke p99").c_str(), Pct(x.p99), Pct(y.p99));
    out += Row((n + " stroke max").c_str(), Pct(x.max), Pct(y.max));
    out += Row((n + " cycles at a limit").c_str(), Pct(x.atLimitShare), Pct(y.atLimitShare));
    out += Row((n + " longest at a limit, cycles").c_str(), std::to_string(x.longestAtLimit),
               std::to_string(y.longestAtLimit));
    out += Row((n + " largest step, units").c_str(), Num(x.largestStep, "%.3f"),
               Num(y.largestStep, "%.3f"));
  }
  out += Row("Rotation speed p99 of max", Pct(a.rot.p99), Pct(b.rot.p99));
  out += Row("Rotation speed p50 of max", Pct(a.rot.p50), Pct(b.rot.p50));
  out += Row("Rotation cycles at max", Pct(a.rot.atLimitShare), Pct(b.rot.atLimitShare));
  out +=
      Row("Rotation largest step", Num(a.rot.largestStep, "%.0f"), Num(b.rot.largestStep, "%.0f"));
  out += "\nValues:\n";
  for (size_t k = 0; k < kKnobs; ++k) {
    const int32_t c = r.proposal.current[k], p = r.proposal.proposed[k];
    out += Row((std::string(Knobs()[k].label) + " (" + Knobs()[k].control + ")").c_str(),
               std::to_string(c), c == p ? std::to_string(p) : std::to_string(p) + " *");
  }
  out += "\nGoals: p99 stroke " + Pct(goals.strokeLo) + " to " + Pct(goals.strokeHi) +
         ", a limit in under " + Pct(goals.atLimitMax) + " of cycles, rotation p99 under " +
         Pct(goals.rotP99Max) + " of its largest speed: ";
  if (r.proposal.met) {
    // Goals met with no value changed means the preset already met them without the search's help.
    out +=
        r.proposal.Changed().empty() ? "met by the preset as it is.\n" : "met by the proposal.\n";
  } else {
    out += "not met: " + r.proposal.note + ".\n";
  }
  out += "(" + std::to_string(r.proposal.evaluations) + " candidates replayed)\n";
  return out;
}

}  // namespace rv::tune
