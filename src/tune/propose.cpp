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

  // One channel's scale, with the overall scale searched for each value
  // tried. Too soft (the stroke short of the band even at the largest
  // overall scale): the smallest raise of the channel that reaches the
  // band at some overall scale. Too often at a limit: the smallest cut of
  // the channel that meets the goals. Both by bisection, as the stroke
  // grows with either scale.
  std::pair<Setting, Figures> Channel(Knob k, Setting s, bool soft) {
    const Range r = ranges_[k];
    const int32_t at = s[k];
    std::pair<Setting, Figures> best{s, Figures{}};
    bool have = false;
    auto keep = [&](const std::pair<Setting, Figures>& c) {
      if (!have || StrutMiss(c.second, goals_) < StrutMiss(best.second, goals_)) best = c;
      have = true;
    };
    if (soft) {
      if (at >= r.max) return Overall(s);
      // Invariant: lo falls short at the largest overall scale, hi may not.
      int32_t lo = at, hi = r.max;
      s[kOverall] = ranges_[kOverall].max;
      s[k] = hi;
      if (Eval(s).StrokeP99() < goals_.strokeLo) {
        s[k] = hi;
        return Overall(s);
      }
      while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        s[k] = mid;
        if (Eval(s).StrokeP99() >= goals_.strokeLo) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      s[k] = hi;
      return Overall(s);
    }
    if (at <= r.min) return Overall(s);
    // Invariant: lo meets the goals (or is the smallest value), hi does not.
    int32_t lo = r.min, hi = at;
    s[k] = lo;
    keep(Overall(s));
    if (!StrutsMeet(best.second, goals_)) return best;
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      s[k] = mid;
      const auto c = Overall(s);
      if (StrutsMeet(c.second, goals_)) {
        lo = mid;
        best = c;
      } else {
        hi = mid;
      }
    }
    return best;
  }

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
    // Then one channel with it, in the order a spike most often comes
    // from (the vertical's kerbs first); the first that meets the goals
    // wins. When none does alone, the channels are taken together, each
    // on top of the last.
    const std::pair<Setting, Figures> overall{s, f};
    std::pair<Setting, Figures> best = overall;
    for (Knob k : {kInstant, kSustained, kChassis}) {
      if (StrutsMeet(best.second, goals)) break;
      const bool soft = overall.second.StrokeP99() < goals.strokeLo &&
                        overall.second.AtLimitShare() < goals.atLimitMax;
      const auto c = search.Channel(k, overall.first, soft);
      if (StrutsMeet(c.second, goals) ||
          StrutMiss(c.second, goals) < StrutMiss(best.second, goals)) {
        best = c;
      }
    }
    for (Knob k : {kInstant, kSustained, kChassis}) {
      if (StrutsMeet(best.second, goals)) break;
      if (best.first[k] != current[k]) continue;
      const bool soft =
          best.second.StrokeP99() < goals.strokeLo && best.second.AtLimitShare() < goals.atLimitMax;
      const auto c = search.Channel(k, best.first, soft);
      if (StrutMiss(c.second, goals) < StrutMiss(best.second, goals)) best = c;
    }
    std::tie(s, f) = best;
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
