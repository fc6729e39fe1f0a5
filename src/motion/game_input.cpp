// Game telemetry in. Every socket is drained once per control cycle; game
// datagrams become the vehicle sample the cueing works on, controller text
// goes to the record parser and remote requests to the remote protocol.
#include "motion/game_input.h"

#include <cmath>
#include <span>

#include "core/error_policy.h"
#include "station/station.h"
#include "telemetry/datagram68.h"

namespace rv {

namespace {

// The games' own IDs (the datagram's last field) and what the console
// names them.
struct GameNameOf {
  int32_t id;
  const char* name;
};
constexpr GameNameOf kGameNames[] = {
    {0, "rFactor"},
    {1, "Live For Speed"},
    {2, "NASCAR 2003"},
    {3, "Richard Burns Rally"},
    {4, "F1 Championship Season"},
    {5, "Bumblebeast Rallycross"},
    {6, "Test Drive / Eden Games"},
    {7, "GTR"},
    {8, "Rollercoaster Tycoon"},
    {10, "MSFS 2004"},
    {11, "Race Driver 2"},
    {101, "iRacing"},
    {telemetry::kGameIdDirt, "DIRT"},
};

}  // namespace

CueInput CueInputOf(const GameSample& s) {
  const telemetry::VehicleSample& v = s.vehicle;
  CueInput in;
  in.lateral = static_cast<float>(v.lateral);
  in.longitudinal = static_cast<float>(v.longitudinal);
  in.vertical = static_cast<float>(v.vertical);
  in.pitch = static_cast<float>(v.pitch);
  in.roll = static_cast<float>(v.roll);
  in.speed = s.speed;
  in.yawRate = static_cast<float>(v.yawRate);
  in.altYawRate = s.altYawRate;
  return in;
}

GameInput::GameInput(Station& st) : st_(st) {
  st_.Main()["tmrGame"].onTimer = [this] { GameWatchdogTick(); };
}

void GameInput::ProcessComm() {
  // One buffer for all four loops; Receive sizes it to each datagram and
  // refuses anything larger than 1024 bytes with an error.
  std::string buf;
  buf.reserve(1024);
  NetAddr from{};
  Sockets& s = st_.sockets;

  // Only sockets with something waiting are read (one look at all of them).
  // Each is drained, but never past a fixed number of reads: a peer that
  // sends faster than the cycle reads must not keep the cycle from its
  // heartbeat and its supervisor. What is left waits in the socket for the
  // next cycle. The limits are far above what a game (one datagram per
  // frame) or the controller (records every 20 ms, a reply per command)
  // sends in 9 ms.
  const unsigned ready = st_.net.Readable();
  auto waiting = [ready](Sock k) { return (ready & (1u << static_cast<int>(k))) != 0; };

  for (int n = 0;
       n < kGameReadsPerCycle && waiting(Sock::Game) && s.Receive(Sock::Game, buf, &from) > 0;
       ++n) {
    st_.recorder.Datagram(buf);
    st_.record.debugSlot[4] = std::to_string(buf.size());
    // Only a datagram that was actually used names the game's sender, so a
    // stray packet cannot make the address box point away from the game the
    // seat is following.
    if (Decode(buf, st_.clock.NowMs() - st_.net.LastRecvWaitMs(Sock::Game))) {
      sender = from;
      sourceName.clear();
    }
  }
  // Games' native telemetry, decoded into the same sample.
  SkipOnError([&] { st_.telemetry.Poll(ready); });

  for (int n = 0; n < kControllerReadsPerCycle && waiting(Sock::ControllerUdp) &&
                  s.Receive(Sock::ControllerUdp, buf, &from) > 0;
       ++n) {
    st_.record.DoGalil(buf, false);
  }
  for (int n = 0; n < kControllerReadsPerCycle && waiting(Sock::ControllerTcp) &&
                  s.Receive(Sock::ControllerTcp, buf, &from) > 0;
       ++n) {
    st_.record.DoGalil(buf, true);
  }

  // Remote requests cost a control search and a reply each (a write can
  // cost a file save), and one datagram can hold a thousand of them, so the
  // cycle interprets a fixed number within a fixed time. The socket itself
  // is emptied every cycle all the same: a stop left in a full socket would
  // be dropped by the kernel. Each datagram is looked through for a stop as
  // it is read, the stop is carried out before anything queued, and the
  // rest waits in its sender's share of a bounded queue.
  Remote& r = st_.remote;
  int reads = kRemoteReadsPerCycle;
  while (reads > 0 && waiting(Sock::Remote)) {
    const int got = s.Receive(Sock::Remote, buf, &from, &reads);
    if (got == 0) break;
    // An oversized datagram ends nothing: the one behind it may be the stop.
    if (got > 0) r.RemoteQueue(buf, from);
  }
  r.RemoteStop();
  r.RemoteWork(kRemoteRequestsPerCycle, st_.clock.NowMs() + kRemoteMsPerCycle);
  r.ReportDropped();
  s.ReportIgnored();
}

bool GameInput::Decode(const std::string& data) {
  return Decode(data, st_.clock.NowMs());
}

bool GameInput::Decode(const std::string& data, double arrivedMs) {
  // A short datagram would leave part of the sample made up, and the seat
  // would move on it.
  if (data.size() < telemetry::kDatagram68Size) return false;
  telemetry::Datagram68 d =
      telemetry::DecodeDatagram68(std::span<const uint8_t, telemetry::kDatagram68Size>(
          reinterpret_cast<const uint8_t*>(data.data()), telemetry::kDatagram68Size));
  // A NaN or infinity would stay in the filters for good and stop the
  // stream; such a datagram is dropped as a whole. The roll and pitch
  // rates move nothing, so a game that fills them with junk is still
  // followed; they are kept out of the sample instead.
  for (const telemetry::Datagram68Field& f : telemetry::Datagram68Fields()) {
    if (std::isfinite(d.*f.member)) continue;
    if (f.member != &telemetry::Datagram68::angVelX && f.member != &telemetry::Datagram68::angVelY)
      return false;
    d.*f.member = 0;
  }
  Take(telemetry::FromDatagram68(d), d.gameId,
       std::fabs(d.velX) + std::fabs(d.velY) + std::fabs(d.velZ), d.altYawRate, d.timestampMs,
       arrivedMs);
  return true;
}

void GameInput::Accept(const telemetry::VehicleSample& v, int32_t gameId, uint32_t stampMs,
                       double arrivedMs) {
  // Natives give their velocity in the vehicle's frame, as the datagram of
  // a vehicle-frame game carries it.
  const auto f = [](double x) { return std::fabs(static_cast<float>(x)); };
  Take(v, gameId, f(v.velForward) + f(v.velRight) + f(v.velUp), static_cast<float>(v.yawRate),
       stampMs, arrivedMs);
}

void GameInput::Take(const telemetry::VehicleSample& v, int32_t gameId, float speed,
                     float altYawRate, uint32_t stampMs, double arrivedMs) {
  sample.vehicle = v;
  sample.gameId = gameId;
  sample.speed = speed;
  sample.altYawRate = altYawRate;
  sample.stampMs = stampMs;
  sample.lastSampleTime = st_.clock.TickCount();
  sample.arrivedMs = arrivedMs;
  st_.cueing.HeadingSample(static_cast<float>(v.heading), stampMs, arrivedMs);
}

void GameInput::GameWatchdogTick() {
  Form& m = st_.Main();
  // Unsigned difference: correct across the 49.7-day wrap of the tick count.
  const uint32_t since = st_.clock.TickCount() - sample.lastSampleTime;
  // A last-sample time of 0 is the reset value: no sample since start-up or
  // since Apply. Checked by itself because this station's tick count starts
  // near 0 with the process, so "long ago" cannot be told from the age.
  if (sample.lastSampleTime == 0 || since > 5000u) {
    m["lblGName"].SetCaption("[ No simulation input ]");
    m["txtRemoteIP"].SetText("Waiting...");
    st_.streaming.Take({.struts = std::nullopt, .rotationSpeed = 0.0});
  } else {
    m["lblGName"].SetCaption(sourceName.empty() ? GameName(sample.gameId) : sourceName);
    m["txtRemoteIP"].SetText(Sockets::TextFromAddress(sender.ip));
  }
}

std::string GameInput::GameName(int32_t id) {
  for (const GameNameOf& g : kGameNames) {
    if (g.id == id) return g.name;
  }
  return "rFactor/Unknown";
}

}  // namespace rv
