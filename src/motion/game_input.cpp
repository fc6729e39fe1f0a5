// Game telemetry in. Every socket is drained once per control cycle; game
// datagrams become the vehicle sample the cueing works on, controller text
// goes to the record parser and remote requests to the remote protocol.
#include "motion/game_input.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

namespace {

// Datagram offsets of the fields the station reads.
constexpr size_t kYawRate = 12, kHeading = 16, kPitch = 20, kRoll = 24, kAccelX = 28, kAccelY = 32,
                 kAccelZ = 36, kVelX = 40, kVelY = 44, kVelZ = 48, kAltYawRate = 60, kGameId = 64;

constexpr int32_t kIdVehicleFrame = 31337;  // sends its accelerations in the vehicle frame
constexpr int32_t kIdDirt = 1094938452;     // "ToCA": roll measured from the vertical

// Games send little-endian; the byte order is spelt out so the decoder does
// not depend on the host's.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

float FloatAt(const uint8_t* rec, size_t offset) {
  return std::bit_cast<float>(Le32(rec + offset));
}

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
    {kIdDirt, "DIRT"},
};

}  // namespace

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
  // A short datagram would leave part of the record made up, and the seat
  // would move on it.
  if (data.size() < kRecordSize) return false;
  std::array<uint8_t, kRecordSize> rec{};
  std::memcpy(rec.data(), data.data(), kRecordSize);

  // A NaN or infinity would stay in the filters for good and stop the
  // stream; such a datagram is dropped as a whole.
  for (size_t off : {kYawRate, kHeading, kPitch, kRoll, kAccelX, kAccelY, kAccelZ, kVelX, kVelY,
                     kVelZ, kAltYawRate}) {
    if (!std::isfinite(FloatAt(rec.data(), off))) return false;
  }

  record = rec;
  sample.lastSampleTime = st_.clock.TickCount();
  sample.arrivedMs = arrivedMs;

  const int32_t id = GameId();
  if (id == kIdDirt) {
    const double halfPi = std::numbers::pi / 180.0 * 90.0;
    const float roll =
        static_cast<float>(halfPi - static_cast<double>(FloatAt(record.data(), kRoll)));
    PutLe32(record.data() + kRoll, std::bit_cast<uint32_t>(roll));
  }

  const float x = FloatAt(record.data(), kAccelX);
  const float y = FloatAt(record.data(), kAccelY);
  if (id == kIdVehicleFrame) {
    sample.lateral = -y;
    sample.longitudinal = x;
  } else {
    const double h = static_cast<double>(Heading());
    const double c = std::cos(h), s = std::sin(h);
    sample.lateral = static_cast<float>(static_cast<double>(x) * c + static_cast<double>(y) * s);
    sample.longitudinal =
        static_cast<float>(-static_cast<double>(x) * s + static_cast<double>(y) * c);
  }
  sample.vertical = FloatAt(record.data(), kAccelZ);
  sample.pitch = FloatAt(record.data(), kPitch);
  sample.roll = FloatAt(record.data(), kRoll);
  sample.speed = std::fabs(FloatAt(record.data(), kVelX)) +
                 std::fabs(FloatAt(record.data(), kVelY)) +
                 std::fabs(FloatAt(record.data(), kVelZ));
  st_.cueing.HeadingSample(Heading(), Stamp(), arrivedMs);
  return true;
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
    st_.streaming.rotationSpeed = 0;
  } else {
    m["lblGName"].SetCaption(sourceName.empty() ? GameName(GameId()) : sourceName);
    m["txtRemoteIP"].SetText(Sockets::TextFromAddress(sender.ip));
  }
}

std::string GameInput::GameName(int32_t id) {
  for (const GameNameOf& g : kGameNames) {
    if (g.id == id) return g.name;
  }
  return "rFactor/Unknown";
}

uint32_t GameInput::Stamp() const {
  return Le32(record.data());
}
float GameInput::YawRate() const {
  return FloatAt(record.data(), kYawRate);
}
float GameInput::Heading() const {
  return FloatAt(record.data(), kHeading);
}
float GameInput::AltYawRate() const {
  return FloatAt(record.data(), kAltYawRate);
}
int32_t GameInput::GameId() const {
  return std::bit_cast<int32_t>(Le32(record.data() + kGameId));
}

}  // namespace rv
