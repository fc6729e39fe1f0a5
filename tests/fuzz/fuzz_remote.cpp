// Remote-control datagrams through the real handlers of a fresh started
// station: every write clicks, ticks or types as the operator would
// (settings files are written to the station's own temporary folder). The
// cycles after it answer the rest and run whatever the writes started.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rig = rv::fuzz::StartedStation();
  rig->net.Queue(rv::Sock::Remote, rv::fuzz::Text(data, size), rv::fuzz::kLoopback);
  for (int i = 0; i < 20; ++i) rig->st->cycle.DoLoop();
  return 0;
}
