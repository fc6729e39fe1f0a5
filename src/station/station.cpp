/*
 * Builds the station. The constructor keeps the given clock, scheduler and transport, builds each
 * subsystem with a reference back to the station, then wires the log to the status windows, wires
 * five windows, and with journaling on also sends log lines to the journal.
 */
#include "station/station.h"

namespace rv {

// Members are built in their declaration order, not this list's, so journal, forms and vars exist
// before log.
Station::Station(Clock& c, Scheduler& s, Transport& n, StationOptions o)
    : clock(c),
      sched(s),
      net(n),
      opt(std::move(o)),
      log(c),
      statusWindows(*this),
      cycle(*this),
      life(*this),
      settings(*this),
      config(*this),
      presets(*this),
      cueWin(*this),
      sockets(*this),
      port(*this),
      record(*this),
      claim(*this),
      servoCode(*this),
      supervisor(*this),
      game(*this),
      telemetry(*this),
      cueing(*this),
      streaming(*this),
      sources(*this),
      sm(*this),
      start(*this),
      interlocks(*this),
      manual(*this),
      zero(*this),
      console(*this),
      remote(*this),
      diag(*this),
      recorder(*this),
      tuneWin(*this) {
  log.SetDisplay(&statusWindows);
  console.Wire();
  cueWin.Wire();
  diag.Wire();
  recorder.Wire();
  tuneWin.Wire();
  if (opt.journal) {
    journal.Open(opt.dataDir);
    // The journal is declared first, so it outlives the log that calls this.
    log.journalSink = [this](const std::string& text, bool error, int32_t repeat) {
      journal.Append(text, error, repeat);
    };
  }
}

}  // namespace rv
