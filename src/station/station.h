// The station: one object owns every subsystem, so two stations can live in
// one test process. Subsystems reach each other through it.
#pragma once

#include <string>

#include "console/console.h"
#include "console/forms.h"
#include "console/status_windows.h"
#include "core/clock.h"
#include "core/status_log.h"
#include "core/vars.h"
#include "diag/diag.h"
#include "link/claim.h"
#include "link/port_claim.h"
#include "link/record.h"
#include "link/servo_code.h"
#include "link/sockets.h"
#include "link/supervisor.h"
#include "link/transport.h"
#include "machine/interlocks.h"
#include "machine/manual.h"
#include "machine/start_reset.h"
#include "machine/state_machine.h"
#include "machine/zero_reset.h"
#include "motion/cueing.h"
#include "motion/game_input.h"
#include "motion/sources.h"
#include "motion/streaming.h"
#include "motion/telemetry_sources.h"
#include "record/flight_recorder.h"
#include "record/journal.h"
#include "remote/remote.h"
#include "settings/cueing_windows.h"
#include "settings/preset_store.h"
#include "settings/settings_file.h"
#include "settings/station_config.h"
#include "station/cycle.h"
#include "station/lifecycle.h"
#include "tune/tune_window.h"

namespace rv {

struct StationOptions {
  // Folder of the settings files (the station's "program folder").
  std::string dataDir = ".";
  bool headless = false;
  // Local port of the controller UDP socket; 0 = the controller port.
  int controllerLocalPort = 0;
  // Keep the event journal in DATA/journal (the station program does;
  // tests that do not look at it leave it off).
  bool journal = false;
  // The controller counts as this station's from the start, claim or no
  // claim: for an in-memory controller in a test, which runs no program to
  // claim it with. The station itself always claims.
  bool controllerClaimed = false;
  // The station's claim token; 0: the one kept in the data folder.
  int32_t claimToken = 0;
};

class Station {
 public:
  Station(Clock& clock, Scheduler& sched, Transport& net, StationOptions opt);
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  Clock& clock;
  Scheduler& sched;
  Transport& net;
  StationOptions opt;

  // First in, last out: every other part may log until it is gone.
  Journal journal;
  Forms forms;
  Vars vars;
  StatusLog log;
  StatusWindows statusWindows;
  Cycle cycle;
  Lifecycle life;
  Settings settings;
  Config config;
  Presets presets;
  CueingWindows cueWin;
  Sockets sockets;
  // Which activity drives the machine through the controller port.
  PortClaim port;
  Record record;
  ControllerClaim claim;
  ServoCode servoCode;
  Supervisor supervisor;
  GameInput game;
  TelemetrySources telemetry;
  Cueing cueing;
  Streaming streaming;
  Sources sources;
  StateMachine sm;
  StartReset start;
  Interlocks interlocks;
  Manual manual;
  ZeroReset zero;
  Console console;
  Remote remote;
  Diag diag;
  FlightRecorder recorder;
  TuneWindow tuneWin;

  // Shorthands used everywhere.
  Form& Main() { return forms.frmMain; }
  ControllerStatus& Cs() { return record.cs; }
  void UpdateStatus(const std::string& t) { log.UpdateStatus(t); }
  void ReportError(const std::string& t, bool fatal = false) { log.ReportError(t, fatal); }
  void SendG(const std::string& t, bool noLog = false) { sockets.SendG(t, noLog); }
  void SendGFast(const std::string& t, bool noLog = false) { sockets.SendGFast(t, noLog); }
  void DoState(bool active, int32_t s) { sm.DoState(active, s); }
};

}  // namespace rv
