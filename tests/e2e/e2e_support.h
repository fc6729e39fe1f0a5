// End-to-end support: the real programs started as a user starts them,
// on loopback with ephemeral ports and a temporary data folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rv::e2e {

std::string Bin(const std::string& name);  // build/<preset>/bin/<name>

// A free port for UDP and TCP on 127.0.0.1 (and, with `pair`, port + 1 too).
int FreePort(bool pair = false);

// A child process with its standard output and error in a file.
class Process {
 public:
  Process() = default;
  Process(const std::vector<std::string>& argv, const std::string& logFile);
  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  ~Process();
  void Signal(int sig);
  // Waits for the exit; returns the exit status, or -1 on time-out.
  int Wait(std::chrono::milliseconds timeout);
  bool Running();
  std::string Output() const;  // what it printed so far
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string log_;
  int status_ = -1;
  bool reaped_ = false;
};

// Polls `pred` every 20 ms until it holds or `timeout` passes.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// The simulator's admin port: one command, its answer lines (up to "ok" or "error: ...").
std::vector<std::string> Admin(int port, const std::string& command);
// The seat's button pressed and released, as a person in the seat would.
void PressSeatButton(int adminPort);
// `state` as a map of key=value.
std::map<std::string, std::string> SimState(int adminPort);
// The struts at rest as the controller reports them: motors off, brakes applied.
bool StrutsAtRest(int adminPort);
// A time point in microseconds: the simulator's trace stamps its lines on
// the same monotonic clock.
int64_t Micros(std::chrono::steady_clock::time_point t);

// One remote-control datagram; returns the reply datagrams that arrived
// within `timeout` (stops early once `expect` replies came).
std::vector<std::string> RemoteRequest(int port, const std::string& requests, int expect,
                                       std::chrono::milliseconds timeout);
// Reads one control's value (the text after "=" up to ";"), or "" on time-out.
std::string RemoteRead(int port, const std::string& name);

// A UDP socket bound to a chosen local address (any 127/8 address works on
// Linux), for datagrams that must come from somewhere else than 127.0.0.1.
class UdpPeer {
 public:
  // `port` 0: any free one.
  explicit UdpPeer(const std::string& address, int port = 0);
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  ~UdpPeer();
  bool Ok() const { return fd_ >= 0; }
  void SendTo(int port, const std::string& data);  // to 127.0.0.1:port
  // Datagrams that arrived within `timeout` (stops early once `expect` came).
  std::vector<std::string> Receive(int expect, std::chrono::milliseconds timeout);
  // The next datagram within `timeout` and the port it came from (0 on time-out).
  std::pair<std::string, int> ReceiveFrom(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

// A station, a simulator and their folder, on fresh ports.
struct Rig {
  Rig();
  ~Rig();
  std::string dir;
  int simPort, adminPort, gamePort, remotePort, localPort;
  Process sim, station;
  // Further options of `rigvane` for StartStation.
  std::vector<std::string> stationArgs;
  // Further sections of ZK2Control.ini for StartStation.
  std::string extraConfig;
  // Where StartStation sends the station's output (empty: station.log).
  std::string stationOutput;
  // Starts the simulator (extra arguments appended).
  void StartSim(const std::vector<std::string>& extra = {});
  // Writes ZK2Control.ini for these ports and starts `rigvane --headless`;
  // `controlAddress` is the one remote-control peer it accepts.
  void StartStation(const std::string& controlAddress = "000.000.000.000");
  // Starts both, writes the servo code through the remote protocol and
  // waits until the station rests in MS_IDLE with its console usable again
  // (the write's hold-off over). Returns what did not happen, or "".
  // `simExtra` goes to the simulator's command line.
  std::string StartWithServoCode(const std::vector<std::string>& simExtra = {});
  // The operator's word that the seat stands parked, when the station asks
  // for it (a controller without the station's zero mark). "" when done.
  // `ask`: how long the station may take to ask.
  std::string ConfirmParked(std::chrono::milliseconds ask = std::chrono::seconds(5));
  bool StationLogged(const std::string& text, std::chrono::milliseconds timeout);
  int CountLogged(const std::string& text) const;
  std::string Read(const std::string& name) { return RemoteRead(remotePort, name); }
  void Write(const std::string& request);  // "cmdBurn=" (";" appended)
  // `rigvane-game` lapping Spa to the station's game port until stopped.
  Process LapGame() const;
  // The seat's button pressed and the station following the game within
  // 40 s; false when it did not.
  bool FollowAfterButton();
};

}  // namespace rv::e2e
