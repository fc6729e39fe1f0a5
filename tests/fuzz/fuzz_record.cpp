// The controller's records and replies: the first byte says UDP or TCP, the
// rest arrives from the controller's address and one control cycle runs on
// it (receive poll, DoGalil, supervisor, motion).
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto rig = rv::fuzz::StartedStation();
  if (size == 0) return 0;
  const rv::Sock sock = (data[0] & 1) != 0 ? rv::Sock::ControllerTcp : rv::Sock::ControllerUdp;
  rig->net.Queue(sock, rv::fuzz::Text(data + 1, size - 1), rv::fuzz::kController);
  rig->st->cycle.DoLoop();
  rig->net.ClearSent();
  rig->lines.clear();
  return 0;
}
