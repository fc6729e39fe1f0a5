/*
 * Flips signs in a decoded sample by name. ParseInversions turns a comma list into a bit mask
 * indexed by this table, and ApplyInversions negates each chosen value together with its paired
 * rate.
 */
#include "telemetry/inversions.h"

#include <cstddef>
#include <iterator>

namespace rv::telemetry {
namespace {

struct Inversion {
  std::string_view name;
  double VehicleSample::*value;
  double VehicleSample::*rate;
};
// A name's bit is its row index, so "roll,yaw" gives 16 | 32 = 48.
constexpr Inversion kInversions[] = {
    {"lateral", &VehicleSample::lateral, &VehicleSample::velRight},
    {"longitudinal", &VehicleSample::longitudinal, nullptr},
    {"vertical", &VehicleSample::vertical, nullptr},
    {"pitch", &VehicleSample::pitch, &VehicleSample::pitchRate},
    {"roll", &VehicleSample::roll, &VehicleSample::rollRate},
    {"yaw", &VehicleSample::heading, &VehicleSample::yawRate},
};

}  // namespace

std::optional<unsigned> ParseInversions(std::string_view list) {
  unsigned mask = 0;
  for (;;) {
    const auto comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    unsigned bit = 0;
    for (std::size_t i = 0; i < std::size(kInversions); ++i)
      if (kInversions[i].name == name) bit = 1u << i;
    if (bit == 0) return std::nullopt;  // also an empty name: "roll," or ""
    mask |= bit;
    // A repeated name sets the same bit again and changes nothing.
    if (comma == std::string_view::npos) return mask;
    list.remove_prefix(comma + 1);
  }
}

void ApplyInversions(VehicleSample& m, unsigned mask) {
  for (std::size_t i = 0; i < std::size(kInversions); ++i) {
    if ((mask & (1u << i)) == 0) continue;
    m.*kInversions[i].value = -(m.*kInversions[i].value);
    if (kInversions[i].rate) m.*kInversions[i].rate = -(m.*kInversions[i].rate);
  }
}

std::string_view InversionNames() {
  // Holds the table's names in row order; a row added above has to be added here by hand.
  return "lateral,longitudinal,vertical,pitch,roll,yaw";
}

}  // namespace rv::telemetry
