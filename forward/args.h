// rigvane-forward's command line, read without Windows so it is tested
// where the station is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/pages.h"

namespace rv::forward {

struct Args {
  std::string host;
  uint16_t port = 0;
  double rateHz = 120;
  std::optional<telemetry::PageGame> game;
  bool once = false;
  unsigned invert = 0;  // telemetry/inversions.h
  bool help = false, version = false;
};

// The arguments after the program's name; nullopt and a reason for the
// user in `error` when they are not usable.
std::optional<Args> ParseArgs(const std::vector<std::string_view>& argv, std::string& error);
std::string Usage();

}  // namespace rv::forward
