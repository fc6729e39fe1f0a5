// What a preset did over a lap: the strut targets and the rotation speed
// the cueing produced cycle by cycle, and the figures a seat owner tunes by.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace rv::tune {

// The cueing's output, one entry per control cycle.
struct Trace {
  std::vector<double> timeMs;
  std::array<std::vector<float>, 3> strut;  // Left, Right, Back
  std::vector<double> rot;                  // rotation speed command
  void Clear() {
    timeMs.clear();
    for (auto& s : strut) s.clear();
    rot.clear();
  }
  size_t Size() const { return timeMs.size(); }
};

// Where the struts and the rotation may go.
struct Limits {
  float strutMin = 0, strutMax = 0, neutral = 0;
  double rotMax = 0;  // the rotation speed command's largest value
};

// One axis over the lap. The stroke is the excursion from neutral as a
// share of the room between neutral and the limit on that side, so 1 is a
// strut at its limit whichever way it went (the room differs up and down).
struct AxisFigures {
  double p50 = 0, p99 = 0, max = 0;  // stroke (struts) or |speed| / rotMax
  double atLimitShare = 0;           // cycles at or beyond a limit / cycles
  size_t longestAtLimit = 0;         // cycles in a row
  double largestStep = 0;            // largest change between two cycles
};

struct Figures {
  size_t cycles = 0;
  std::array<AxisFigures, 3> strut;
  AxisFigures rot;
  // The worst strut, for the goals.
  double StrokeP99() const;
  double AtLimitShare() const;
};

Figures Measure(const Trace& t, const Limits& lim);

// The goals a proposal aims at.
struct Goals {
  double strokeLo = 0.85, strokeHi = 0.90;
  double atLimitMax = 0.005;
  double rotP99Max = 0.95;  // of the rotation's largest speed: below it, with a margin
};

bool Meets(const Figures& f, const Goals& g);

}  // namespace rv::tune
