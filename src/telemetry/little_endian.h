// Little-endian whole numbers in a byte buffer. Every game's telemetry and
// the station's own datagram are little-endian whatever the host is, so a
// field is put together byte by byte instead of copied. The caller checks
// that the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace rv::telemetry {

template <class T>
constexpr T LoadLe(const uint8_t* b) {
  static_assert(std::is_unsigned_v<T>);
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    v = static_cast<T>(v | static_cast<T>(b[i]) << (8 * i));
  return v;
}

template <class T>
constexpr void StoreLe(uint8_t* b, T v) {
  static_assert(std::is_unsigned_v<T>);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace rv::telemetry
