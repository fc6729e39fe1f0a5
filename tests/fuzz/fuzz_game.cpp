// Game datagrams while the machine follows the game: each input is one
// datagram on the game port, then a control cycle decodes it, cues and
// streams in MS_REACT.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto rig = [] {
    auto r = rv::fuzz::StartedStation();
    // No controller answers here; the stream must run all the same.
    r->st->vars.NetFaultBypass = true;
    r->st->DoState(true, rv::MS_REACT);
    r->st->streaming.activationCounter = 99;
    return r;
  }();
  rig->net.Queue(rv::Sock::Game, rv::fuzz::Text(data, size), {0x0A000007u, 5000});
  rig->st->cycle.DoLoop();
  rig->net.ClearSent();
  rig->lines.clear();
  return 0;
}
