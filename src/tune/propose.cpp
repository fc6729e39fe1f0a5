#include "tune/propose.h"

#include <algorithm>
#include <cstdio>

namespace rv::tune {

namespace {

bool StrutsMeet(const Figures& f, const Goals& g) {
  const double p = f.StrokeP99();
  return p >= g.strokeLo && p <= g.strokeHi && f.AtLimitShare() < g.atLimitMax;
}

// How far the struts are from their goals, to choose among settings that
// miss them: a limit reached too often counts above a stroke off the band.
double StrutMiss(const Figures& f, const Goals& g) {
  const double p = f.StrokeP99();
  const double band = p < g.strokeLo ? g.strokeLo - p : p > g.strokeHi ? p - g.strokeHi : 0;
  const double limit = std::max(0.0, f.AtLimitShare() - g.atLimitMax + 1e-12);
  return band + 100 * limit;
}

std::string Percent(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", v * 100);
  return buf;
}

class Search {
 public:
  Search(const Ranges& r, const Goals& g, const std::function<Figures(const Setting&)>& e)
      : ranges_(r), goals_(g), eval_(e) {}
  int evaluations = 0;

  Figures Eval(const Setting& s) {
    ++evaluations;
    return eval_(s);
  }

  // The overall scale for the struts, the other values as in `s`: the
  // smallest scale whose p99 stroke reaches the band (the stroke grows with
  // the scale), stepped back while it overshoots the band or the limits.
  std::pair<Setting, Figures> Overall(Setting s) {
    const Range r = ranges_[kOverall];
    int32_t lo = r.min, hi = r.max;
    s[kOverall] = hi;
    Figures top = Eval(s);
    if (top.StrokeP99() < goals_.strokeLo) return Best(s, top);
    // Invariant: p99(hi) >= strokeLo.
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      s[kOverall] = mid;
      if (Eval(s).StrokeP99() >= goals_.strokeLo) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    s[kOverall] = hi;
    Figures f = Eval(s);
    Setting best = s;
    Figures bestF = f;
    // Past the band or into the limits: the next lower values may still
    // meet the limits goal with a stroke just under the band.
    for (int32_t v = hi - 1; v >= r.min && v >= hi - 3 && !StrutsMeet(bestF, goals_); --v) {
      s[kOverall] = v;
      const Figures g = Eval(s);
      if (StrutMiss(g, goals_) < StrutMiss(bestF, goals_)) {
        best = s;
        bestF = g;
      }
    }
    return {best, bestF};
  }

  std::pair<Setting, Figures> Best(const Setting& s, const Figures& f) { return {s, f}; }

  // The rotation scale: the largest at or below the current one whose p99
  // speed stays under the goal (the speed grows with the scale).
  std::pair<Setting, Figures> Rotation(Setting s, Figures f) {
    if (f.rot.p99 < goals_.rotP99Max) return {s, f};
    int32_t lo = ranges_[kRotMul].min, hi = s[kRotMul];
    s[kRotMul] = lo;
    Figures atLo = Eval(s);
    if (atLo.rot.p99 >= goals_.rotP99Max) return {s, atLo};
    // Invariant: p99(lo) under the goal, p99(hi) not.
    Figures best = atLo;
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      s[kRotMul] = mid;
      const Figures m = Eval(s);
      if (m.rot.p99 < goals_.rotP99Max) {
        lo = mid;
        best = m;
      } else {
        hi = mid;
      }
    }
    s[kRotMul] = lo;
    return {s, best};
  }

 private:
  const Ranges& ranges_;
  const Goals& goals_;
  const std::function<Figures(const Setting&)>& eval_;
};

}  // namespace

const std::array<KnobInfo, kKnobs>& Knobs() {
  static const std::array<KnobInfo, kKnobs> k = {{
      {"scrOverall", false, "Overall"},
      {"scrSustained", false, "Sustained"},
      {"scrInstant", false, "Vertical"},
      {"scrChassis", false, "Static pitch and roll"},
      {"sldRotMulCR", true, "Rotation Scaling"},
  }};
  return k;
}

std::vector<Knob> Proposal::Changed() const {
  std::vector<Knob> out;
  for (int k = 0; k < kKnobs; ++k) {
    if (current[static_cast<size_t>(k)] != proposed[static_cast<size_t>(k)]) {
      out.push_back(static_cast<Knob>(k));
    }
  }
  return out;
}

Proposal Propose(const Setting& current, const Ranges& ranges, const Goals& goals,
                 const std::function<Figures(const Setting&)>& evaluate) {
  Search search(ranges, goals, evaluate);
  Proposal p;
  p.current = current;
  p.before = search.Eval(current);

  Setting s = current;
  Figures f = p.before;
  if (!StrutsMeet(f, goals)) {
    // One value: the overall scale.
    std::tie(s, f) = search.Overall(current);
    // Then one channel with it: the channels in the order a spike most
    // often comes from (the vertical's kerbs first), each value from the
    // current one outwards in the direction the struts need.
    for (Knob k : {kInstant, kSustained, kChassis}) {
      if (StrutsMeet(f, goals)) break;
      const bool soft = f.StrokeP99() < goals.strokeLo && f.AtLimitShare() < goals.atLimitMax;
      const int32_t step = soft ? 1 : -1;
      Setting t = s;
      for (int32_t v = current[static_cast<size_t>(k)] + step;
           v >= ranges[k].min && v <= ranges[k].max; v += step) {
        t[k] = v;
        auto [ts, tf] = search.Overall(t);
        if (StrutMiss(tf, goals) < StrutMiss(f, goals)) {
          s = ts;
          f = tf;
        }
        if (StrutsMeet(f, goals)) break;
      }
    }
  }
  std::tie(s, f) = search.Rotation(s, f);
  p.proposed = s;
  p.after = s == current ? p.before : f;
  p.met = Meets(p.after, goals);
  p.evaluations = search.evaluations;
  if (!p.met) {
    const double st = p.after.StrokeP99();
    if (st < goals.strokeLo) {
      p.note = "the struts' p99 stroke stays at " + Percent(st) + " even at the largest scales";
    } else if (p.after.AtLimitShare() >= goals.atLimitMax) {
      p.note = "the limits are reached in " + Percent(p.after.AtLimitShare()) +
               " of cycles at the smallest stroke that reaches " + Percent(goals.strokeLo);
    } else if (st > goals.strokeHi) {
      p.note = "no scale puts the p99 stroke inside the band (" + Percent(st) + ")";
    } else {
      p.note = "the rotation's p99 speed stays at " + Percent(p.after.rot.p99) +
               " of its largest even at the smallest rotation scale";
    }
  }
  return p;
}

}  // namespace rv::tune
