/*
 * Measure turns a recorded Trace into figures per axis, and Meets judges them against Goals. Each
 * strut's excursion from neutral becomes a stroke, a share of the room towards the limit on its
 * side. The rotation command becomes its magnitude as a share of rotMax. Axis runs over either
 * series once, collecting the maximum, the share and longest run of cycles at a limit, and the
 * largest step between cycles, then takes p50 and p99. Figures then reduces the three struts to
 * the worst one.
 */
#include "tune/figures.h"

#include <algorithm>
#include <cmath>

namespace rv::tune {

namespace {

// The value below which a share q of the values lie (nearest rank), on a
// copy sorted in place.
double Quantile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  const auto k = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  // Nearest rank: with 200 values and q 0.99, k is 198 and i is 197, the 198th smallest; with one
  // value i is 0.
  const size_t i = std::min(v.size() - 1, k == 0 ? 0 : k - 1);
  // nth_element reorders v, so p99 and p50 can run on the same vector one after the other.
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

template <typename Value, typename AtLimit>
AxisFigures Axis(size_t n, Value value, AtLimit atLimit, const double* raw, const float* rawF) {
  AxisFigures a;
  if (n == 0) return a;
  std::vector<double> used(n);
  size_t limited = 0, run = 0;
  for (size_t i = 0; i < n; ++i) {
    used[i] = value(i);
    a.max = std::max(a.max, used[i]);
    if (atLimit(i)) {
      ++limited;
      a.longestAtLimit = std::max(a.longestAtLimit, ++run);
    } else {
      run = 0;
    }
    // The step is taken on the raw series, strut targets or rotation command, so largestStep is in
    // their units, not a share.
    if (i > 0) {
      const double step =
          raw != nullptr
              ? std::fabs(raw[i] - raw[i - 1])
              : std::fabs(static_cast<double>(rawF[i]) - static_cast<double>(rawF[i - 1]));
      a.largestStep = std::max(a.largestStep, step);
    }
  }
  a.atLimitShare = static_cast<double>(limited) / static_cast<double>(n);
  a.p99 = Quantile(used, 0.99);
  a.p50 = Quantile(used, 0.50);
  return a;
}

}  // namespace

double Figures::StrokeP99() const {
  double m = 0;
  for (const AxisFigures& a : strut) m = std::max(m, a.p99);
  return m;
}

double Figures::AtLimitShare() const {
  double m = 0;
  for (const AxisFigures& a : strut) m = std::max(m, a.atLimitShare);
  return m;
}

Figures Measure(const Trace& t, const Limits& lim) {
  Figures f;
  f.cycles = t.Size();
  const double n = lim.neutral;
  const double up = lim.strutMax - n, down = n - lim.strutMin;
  for (size_t s = 0; s < 3; ++s) {
    const std::vector<float>& v = t.strut[s];
    f.strut[s] = Axis(
        f.cycles,
        [&](size_t i) {
          const double x = static_cast<double>(v[i]) - n;
          // With neutral 50, strutMin 0 and strutMax 100, a target of 75 gives 0.5 and one of 10
          // gives 0.8; a side with no room gives 0.
          return x >= 0 ? (up > 0 ? x / up : 0) : (down > 0 ? -x / down : 0);
        },
        [&](size_t i) { return v[i] >= lim.strutMax || v[i] <= lim.strutMin; }, nullptr, v.data());
  }
  f.rot = Axis(
      f.cycles, [&](size_t i) { return lim.rotMax > 0 ? std::fabs(t.rot[i]) / lim.rotMax : 0; },
      [&](size_t i) { return lim.rotMax > 0 && std::fabs(t.rot[i]) >= lim.rotMax; }, t.rot.data(),
      nullptr);
  return f;
}

bool Meets(const Figures& f, const Goals& g) {
  const double p99 = f.StrokeP99();
  // The stroke band is inclusive at both ends; the at-limit share and rotation p99 must stay
  // strictly below their goals.
  return p99 >= g.strokeLo && p99 <= g.strokeHi && f.AtLimitShare() < g.atLimitMax &&
         f.rot.p99 < g.rotP99Max;
}

}  // namespace rv::tune
