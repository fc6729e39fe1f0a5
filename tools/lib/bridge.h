#pragma once
// Telemetry bridges: a game's native motion packet decoded into one vehicle
// state in the station's conventions, then written as the 68-byte game
// datagram.
//
// Conventions of Motion (the station's, whatever the game uses):
//   lateral       m/s², positive towards the vehicle's right; a left-hand
//                 corner gives a negative value
//   longitudinal  m/s², positive when speeding up
//   vertical      m/s², positive upwards, gravity removed
//   heading       rad, counter-clockwise seen from above
//   pitch         rad, nose up positive
//   roll          rad, right side down positive (the body leans out of a
//                 left-hand corner: positive)
//   yawRate       rad/s, counter-clockwise seen from above (a left turn)
//   pitchRate     rad/s, nose rising
//   rollRate      rad/s, right side going down
//   velForward, velRight, velUp   m/s in the vehicle frame

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "telemetry.h"

namespace rigvane::tools {

struct Motion {
  double lateral = 0, longitudinal = 0, vertical = 0;
  double heading = 0, pitch = 0, roll = 0;
  double yawRate = 0, pitchRate = 0, rollRate = 0;
  double velForward = 0, velRight = 0, velUp = 0;
  std::optional<std::uint32_t> timestampMs;  // the game's own clock, where it has one
};

// The station's game IDs with their own decoding.
inline constexpr std::int32_t kGameIdVehicleFrame = 31337;
inline constexpr std::int32_t kGameIdLiveForSpeed = 1;
inline constexpr std::int32_t kGameIdDirt = 1094938452;

// Fills the station's datagram so that the station's decoder gives back
// exactly this motion: vehicle-frame accelerations for game ID 31337, the
// same turned into the world frame by the heading for every other ID, and
// the roll pre-corrected for the one ID whose roll the station rewrites.
GameSample toGameSample(const Motion& m, std::int32_t gameId, std::uint32_t timestampMs);

// What the station reads from a datagram: the inverse of toGameSample.
Motion fromGameSample(const GameSample& g);

// A Forza "Sled" packet (232 bytes, IsRaceOn = 1) carrying this motion, for
// rigvane-game to stand in for the game in front of a bridge.
inline constexpr std::size_t kForzaSledSize = 232;
std::array<std::uint8_t, kForzaSledSize> encodeForzaSled(const Motion& m,
                                                         std::uint32_t timestampMs);

enum class Outcome {
  Sample,   // forward it
  Neutral,  // the game is not racing (menus, pause): forward the neutral motion
  Ignored,  // a packet this bridge has no use for (another F1 packet type)
  Dropped,
};

enum class DropReason : std::size_t {
  Size,       // not a length of this format
  NonFinite,  // a NaN or infinite value in a field the bridge reads
  Malformed,  // wrong tag, unknown packet format, impossible values
  Player,     // the player's car index is outside the car array
  Count
};
std::string_view dropReasonName(DropReason r);

struct Decoded {
  Outcome outcome = Outcome::Dropped;
  DropReason reason = DropReason::Size;
  Motion motion;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual Decoded decode(std::span<const std::uint8_t> packet) = 0;
  // The game ID sent when the user gives none.
  virtual std::int32_t defaultGameId() const = 0;
};

// "forza", "f1", "beamng", "xplane", "outsim"; nullptr for anything else.
std::unique_ptr<Decoder> makeDecoder(std::string_view format);
std::string_view formatNames();  // for the usage text

// Little-endian field reads that remember whether any float read was not
// finite, so a decoder can refuse the packet as a whole.
class PacketReader {
 public:
  explicit PacketReader(std::span<const std::uint8_t> b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  std::uint8_t u8(std::size_t at) const { return b_[at]; }
  std::uint16_t u16(std::size_t at) const;
  std::int16_t s16(std::size_t at) const;
  std::uint32_t u32(std::size_t at) const;
  std::int32_t s32(std::size_t at) const;
  double f32(std::size_t at);
  bool allFinite() const { return finite_; }

 private:
  std::span<const std::uint8_t> b_;
  bool finite_ = true;
};

bool finite(const Motion& m);

// Sign flips a seat owner can ask for where a game's convention is not the
// documented one: "lateral,roll" and the like. Each name flips the value and
// its rate ("yaw" flips the heading and the yaw rate). nullopt on an
// unknown name.
std::optional<unsigned> parseInversions(std::string_view list);
void applyInversions(Motion& m, unsigned mask);
std::string_view inversionNames();

// Counters of one bridge run.
struct BridgeStats {
  std::uint64_t in = 0, forwarded = 0, neutral = 0, ignored = 0, sendErrors = 0;
  std::array<std::uint64_t, static_cast<std::size_t>(DropReason::Count)> dropped{};
  std::uint64_t droppedTotal() const;
  void count(const Decoded& d);
  // "in 120, forwarded 118 (59.0/s), neutral 3, ignored 0, dropped 2 (size 2, ...)"
  std::string line(double seconds) const;
};

}  // namespace rigvane::tools
