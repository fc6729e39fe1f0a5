// The proposal: the fewest changes to a preset's scaling that bring the
// struts' p99 stroke into the goal band with the limits seldom reached and
// the rotation below its largest speed. The overall scale is tried first
// (one value), then one channel's scale with the overall scale, then the
// rotation scale for the rotation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tune/figures.h"

namespace rv::tune {

// The values the proposal may change, as the console's controls hold them.
enum Knob { kOverall, kSustained, kInstant, kChassis, kRotMul, kKnobs };

struct KnobInfo {
  const char* control;  // frmMain, or frmACuing where `advanced`
  bool advanced;
  const char* label;  // as the console captions it
};
const std::array<KnobInfo, kKnobs>& Knobs();

using Setting = std::array<int32_t, kKnobs>;

struct Range {
  int32_t min = 0, max = 0;
};
using Ranges = std::array<Range, kKnobs>;

struct Proposal {
  Setting current{}, proposed{};
  Figures before, after;
  bool met = false;
  int evaluations = 0;
  std::string note;  // why the goals are not met, or "" when they are
  std::vector<Knob> Changed() const;
};

// `evaluate` replays the lap with a setting (the other preset values as
// they are) and measures it.
Proposal Propose(const Setting& current, const Ranges& ranges, const Goals& goals,
                 const std::function<Figures(const Setting&)>& evaluate);

}  // namespace rv::tune
