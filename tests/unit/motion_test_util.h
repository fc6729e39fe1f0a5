// Helpers shared by the motion pipeline's tests: the network opened on
// known settings and a game datagram builder.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "station/station.h"

namespace rv::test {

// Opens every socket on known network settings, as the operator would with
// "Apply", and starts the capture of sent commands empty.
inline void OpenNetwork(Station& st, FakeTransport& net) {
  Form& m = st.Main();
  m["txtGalilIP"].SetText("10.0.0.5");
  m["txtGalilPort"].SetText("3137");
  m["txtRemotePort"].SetText("25010");
  m["txtlPort"].SetText("2007");
  m["txtControlIP"].SetText("000.000.000.000");
  m["txtControlPort"].SetText("0000");
  st.life.DoApply();
  net.ClearSent();
}

struct GameFields {
  float yawRate = 0, heading = 0, pitch = 0, roll = 0;
  float ax = 0, ay = 0, az = 0, vx = 0, vy = 0, vz = 0;
  float altYawRate = 0;
  int32_t id = 0;
  uint32_t stamp = 0x01020304u;  // the game's time stamp, ms
};

inline void PutLe(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A game datagram as a game sends it: little-endian, 68 bytes (or `size`).
inline std::string Datagram(const GameFields& g, size_t size = 68) {
  std::string b(size < 68 ? 68 : size, '\0');
  PutLe(b, 0, g.stamp);
  PutLe(b, 12, std::bit_cast<uint32_t>(g.yawRate));
  PutLe(b, 16, std::bit_cast<uint32_t>(g.heading));
  PutLe(b, 20, std::bit_cast<uint32_t>(g.pitch));
  PutLe(b, 24, std::bit_cast<uint32_t>(g.roll));
  PutLe(b, 28, std::bit_cast<uint32_t>(g.ax));
  PutLe(b, 32, std::bit_cast<uint32_t>(g.ay));
  PutLe(b, 36, std::bit_cast<uint32_t>(g.az));
  PutLe(b, 40, std::bit_cast<uint32_t>(g.vx));
  PutLe(b, 44, std::bit_cast<uint32_t>(g.vy));
  PutLe(b, 48, std::bit_cast<uint32_t>(g.vz));
  PutLe(b, 60, std::bit_cast<uint32_t>(g.altYawRate));
  PutLe(b, 64, std::bit_cast<uint32_t>(g.id));
  b.resize(size);
  return b;
}

}  // namespace rv::test
