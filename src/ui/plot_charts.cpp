/*
 * Defines the plot window's charts and the rounding of their axes. Each series is a lambda that
 * reads one field of a cycle sample. Charts() builds its list on the first call and returns the
 * same vector on every later call. NiceRange chooses an axis step and range from the data, and
 * AxisLabel formats a tick value to the decimals that step needs.
 */
#include "ui/plot_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace rv::ui {

namespace {

const QColor kCmd(0x1f, 0x6f, 0xc0), kMeas(0xe0, 0x7a, 0x10);
const QColor kA(0x1f, 0x6f, 0xc0), kB(0xe0, 0x7a, 0x10), kC(0x2a, 0x9d, 0x3a);

// Struts are indexed Left, Right, Back in the recorder as everywhere.
template <int I>
Chart StrutChart(const char* title) {
  return {title,
          "counts",
          400,
          "error, counts",
          100,
          {{"commanded", kCmd, [](const CycleSample& s) { return double(s.cmd[I]); }},
           {"measured", kMeas, [](const CycleSample& s) { return double(s.pos[I]); }},
           {"error", kErr, [](const CycleSample& s) { return double(s.cmd[I] - s.pos[I]); }, true,
            true}}};
}

}  // namespace

const std::vector<Chart>& Charts() {
  static const std::vector<Chart> kCharts = {
      StrutChart<0>("Left strut"),
      StrutChart<1>("Right strut"),
      StrutChart<2>("Back strut"),
      // The controller reports the rotation axis's following error, not
      // its position or speed: the error shows how well it keeps up.
      {"Rotation",
       "commanded speed, counts/s",
       200,
       "following error, counts",
       100,
       {{"commanded speed", kCmd, [](const CycleSample& s) { return s.rotCmd; }},
        {"following error", kErr, [](const CycleSample& s) { return double(s.errRot); }, true,
         true}}},
      {"Game accelerations",
       "m/s\u00b2, as received",
       1,
       nullptr,
       0,
       {{"lateral", kA, [](const CycleSample& s) { return double(s.lateral); }},
        {"longitudinal", kB, [](const CycleSample& s) { return double(s.longitudinal); }},
        {"vertical", kC, [](const CycleSample& s) { return double(s.vertical); }}}},
      {"Game attitude",
       "rad, as received",
       0.05,
       nullptr,
       0,
       {{"pitch", kA, [](const CycleSample& s) { return double(s.pitch); }},
        {"roll", kB, [](const CycleSample& s) { return double(s.roll); }}}},
      {"Cueing outputs",
       "strut units",
       0.1,
       nullptr,
       0,
       {{"left", kA, [](const CycleSample& s) { return double(s.cue[0]); }},
        {"right", kB, [](const CycleSample& s) { return double(s.cue[1]); }},
        {"back", kC, [](const CycleSample& s) { return double(s.cue[2]); }}}},
  };
  return kCharts;
}

Axis NiceRange(double lo, double hi, double minSpan) {
  // An inverted range, or one with a NaN in it, fails this test and falls back to 0..0.
  if (!(lo <= hi)) lo = hi = 0;
  const double want = std::max(hi - lo, minSpan) / 3;
  // With both want and minSpan at zero, the step falls back to 1.
  double step = want > 0 ? std::pow(10.0, std::floor(std::log10(want))) : 1;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * step >= want) {
      step *= m;
      break;
    }
  }
  // For example, lo 3, hi 47, minSpan 400 gives want 133.3 and step 200, so 0..200, which the loop
  // then widens to -200..400.
  Axis a{std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
  // Widened by whole steps on both sides (not centred on the data, which
  // would move the range with every sample).
  while (a.hi - a.lo < minSpan * (1 - 1e-9)) {
    a.lo -= step;
    a.hi += step;
  }
  return a;
}

QString AxisLabel(double v, double step) {
  // For example, a step of 0.05 gives log10 -1.3, so two decimals; a step of 200 gives zero.
  const int decimals = std::clamp(-static_cast<int>(std::floor(std::log10(step) + 1e-9)), 0, 4);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  // A value that prints as only minus signs, zeros and points, such as "-0.00", is shown as "0".
  if (std::string(buf).find_first_not_of("-0.") == std::string::npos) return QStringLiteral("0");
  return QString::fromLatin1(buf);
}

}  // namespace rv::ui
