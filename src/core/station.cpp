/*
 * Builds the station from its clock, scheduler, event pump, transport and options, handing each
 * part a reference to the whole, then wires three parts.
 */
#include "core/station.h"

namespace rv {

Station::Station(Clock& c, Scheduler& s, EventPump& p, Transport& n, StationOptions o)
    : clock(c),
      sched(s),
      pump(p),
      net(n),
      opt(std::move(o)),
      log(*this),
      core(*this),
      settings(*this),
      config(*this),
      presets(*this),
      cueWin(*this),
      sockets(*this),
      record(*this),
      servoCode(*this),
      supervisor(*this),
      game(*this),
      cueing(*this),
      streaming(*this),
      sources(*this),
      sm(*this),
      start(*this),
      manual(*this),
      console(*this),
      remote(*this),
      diag(*this) {
  // Wiring runs in the body, after every member is constructed, so the handlers it installs may
  // reach any part.
  console.Wire();
  cueWin.Wire();
  diag.Wire();
}

}  // namespace rv
