// A station as the unit tests run it (virtual clock, in-memory transport,
// its own temporary data folder), for the fuzz targets of the station.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "unit/harness.h"
#include "unit/motion_test_util.h"

namespace rv::fuzz {

// Started, with every socket open on known settings (the controller at
// 10.0.0.5:3137) and the presets file current, so no error window blocks the
// console.
inline std::unique_ptr<test::Rig> StartedStation() {
  auto rig = std::make_unique<test::Rig>();
  rig->LoadReady();
  test::OpenNetwork(*rig->st, rig->net);
  return rig;
}

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

constexpr NetAddr kController{0x0A000005u, 3137};
constexpr NetAddr kLoopback{0x7F000001u, 40000};

}  // namespace rv::fuzz
