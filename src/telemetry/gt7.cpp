// Gran Turismo 7 and GT Sport, the "Simulator Interface" (session.h sends
// the heartbeat that keeps it coming). Every datagram is Salsa20-encrypted
// with the first 32 bytes of a text fixed per game as the key; the nonce
// comes from four bytes at 0x40 of the encrypted datagram and a constant
// that depends on which heartbeat asked for it, so the length tells which.
// A datagram whose magic number does not come out under either game's key
// is damaged or not the game's, and is dropped.
//
// The rotation at 0x1C is a unit quaternion (x, y, z, w) that turns the
// car's own axes into the world's. On a real capture the car's axes are
// X right, Y up and Z backwards (the car travels along -Z in all 6913
// consecutive packet pairs), a right-handed frame, so the world is
// right-handed too, Y up: seen from above +Z turns towards +X
// counter-clockwise. The angular velocity at 0x2C is in the car's axes,
// rad/s (it matches the quaternion's change over the tick), so it gives
// the rates directly. The packet has no accelerations: they come from the
// world velocity's change over the game's tick at 0x70 (one a packet, 60
// a second).

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "telemetry/family.h"
#include "telemetry/little_endian.h"

namespace rv::telemetry {
namespace {

constexpr uint32_t kMagic = 0x47375330;  // "0S7G" on the wire
constexpr std::size_t kSeedAt = 0x40, kLargest = 368;
constexpr double kTicksPerSecond = 60.0;
constexpr uint16_t kOnTrack = 1u << 0, kPaused = 1u << 1, kLoading = 1u << 2;

// Each heartbeat's reply: its length and the constant its nonce is made with.
struct Variant {
  std::size_t size;
  uint32_t nonceXor;
};
constexpr Variant kVariants[] = {
    {296, 0xDEADBEAF},  // "A"
    {316, 0xDEADBEEF},  // "B"
    {344, 0x55FABB4F},  // "~"
    {368, 0xDEADBEEF},  // "C", seen in one source only
};

// Only the first 32 bytes of each are the key.
constexpr char kKeyGt7[] = "Simulator Interface Packet GT7 ver 0.0";
constexpr char kKeyGtSport[] = "Simulator Interface Packet ver 0.0";
static_assert(sizeof kKeyGt7 > crypto_stream_salsa20_KEYBYTES);
static_assert(sizeof kKeyGtSport > crypto_stream_salsa20_KEYBYTES);

bool Decrypt(std::span<const uint8_t> in, uint32_t nonceXor, const char* key, uint8_t* out) {
  const uint32_t iv1 = LoadLe<uint32_t>(in.data() + kSeedAt);
  const uint32_t iv2 = iv1 ^ nonceXor;
  std::array<uint8_t, crypto_stream_salsa20_NONCEBYTES> nonce{};
  for (std::size_t i = 0; i < 4; ++i) {
    nonce[i] = static_cast<uint8_t>(iv2 >> (8 * i));
    nonce[4 + i] = static_cast<uint8_t>(iv1 >> (8 * i));
  }
  if (crypto_stream_salsa20_xor(out, in.data(), in.size(), nonce.data(),
                                reinterpret_cast<const unsigned char*>(key)) != 0)
    return false;
  return LoadLe<uint32_t>(out) == kMagic;
}

Vec3 Unit(const Vec3& v, const Vec3& fallback) {
  const double n = std::sqrt(Dot(v, v));
  return n > 1e-9 ? Scale(v, 1 / n) : fallback;
}

Vec3 Sum(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

class Gt7 : public FamilyDecoder {
 public:
  // Lets libsodium pick its fastest Salsa20 for this processor. Safe to
  // call again and from any thread; Salsa20 works without it, so a failure
  // (no randomness source, which decryption does not use) is no reason to
  // refuse the game.
  Gt7() {
    static const int kReady = sodium_init();
    (void)kReady;
  }

  Result Decode(std::span<const uint8_t> p) override {
    const Variant* variant = nullptr;
    for (const auto& v : kVariants)
      if (v.size == p.size()) variant = &v;
    if (!variant) return Drop(DropReason::Size);
    std::array<uint8_t, kLargest> plain{};
    if (!Decrypt(p, variant->nonceXor, kKeyGt7, plain.data()) &&
        !Decrypt(p, variant->nonceXor, kKeyGtSport, plain.data()))
      return Drop(DropReason::Decryption);
    PacketReader r(std::span<const uint8_t>(plain.data(), p.size()));

    const uint16_t flags = r.U16(0x8E);
    if ((flags & kOnTrack) == 0 || (flags & (kPaused | kLoading)) != 0) {
      // Resuming starts the accelerations afresh rather than from before
      // the pause.
      Forget();
      return EmitPaused(lastHeading_);
    }
    double qx = r.F32(0x1C), qy = r.F32(0x20), qz = r.F32(0x24), qw = r.F32(0x28);
    const Vec3 velocity = r.F32Vec(0x10);
    const Vec3 spin = r.F32Vec(0x2C);
    if (!r.AllFinite()) return Drop(DropReason::NonFinite);
    // A rotation's quaternion has length one; anything far from it is not
    // the field this decoder takes it for.
    const double norm = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    if (!(norm > 0.9 && norm < 1.1)) return Drop(DropReason::Malformed);
    qx /= norm, qy /= norm, qz /= norm, qw /= norm;
    // The rotation's columns: the car's X (right), Y (up) and Z (back).
    const Vec3 right{1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qw * qz), 2 * (qx * qz - qw * qy)};
    const Vec3 up{2 * (qx * qy - qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qw * qx)};
    const Vec3 back{2 * (qx * qz + qw * qy), 2 * (qy * qz - qw * qx), 1 - 2 * (qx * qx + qy * qy)};
    const Vec3 forward = Scale(back, -1);

    VehicleSample s;
    s.heading = std::atan2(forward.x, forward.z);
    s.pitch = std::asin(std::clamp(forward.y, -1.0, 1.0));
    s.roll = std::atan2(-right.y, up.y);
    s.velForward = Dot(velocity, forward);
    s.velRight = Dot(velocity, right);
    s.velUp = Dot(velocity, up);

    // Right-handed about the car's axes: about X (right) the nose rises,
    // about Y (up) the car turns left, about Z (back) the right side rises.
    s.pitchRate = spin.x;
    s.yawRate = spin.y;
    s.rollRate = -spin.z;
    const int64_t tick = r.S32(0x70);
    Accelerate(tick, velocity, forward, right, up);
    s.lateral = accel_.x;
    s.longitudinal = accel_.y;
    s.vertical = accel_.z;

    const Result out = Emit(s);
    if (out.outcome == Outcome::Sample) lastHeading_ = s.heading;
    return out;
  }

 private:
  // The world velocity's change between two ticks, along the car's axes
  // halfway between them: the acceleration at the middle moment, measured
  // in the frame the car had then.
  void Accelerate(int64_t tick, const Vec3& v, const Vec3& f, const Vec3& r, const Vec3& u) {
    const int64_t ticks = tick - lastTick_;
    if (have_ && ticks == 0) return;  // the same moment again keeps its value
    if (have_ && ticks > 0 && ticks <= static_cast<int64_t>(kTicksPerSecond)) {
      const double dt = static_cast<double>(ticks) / kTicksPerSecond;
      const Vec3 a{(v.x - lastV_.x) / dt, (v.y - lastV_.y) / dt, (v.z - lastV_.z) / dt};
      accel_ = {Dot(a, Unit(Sum(r, lastR_), r)), Dot(a, Unit(Sum(f, lastF_), f)),
                Dot(a, Unit(Sum(u, lastU_), u))};
    } else {
      accel_ = {};
    }
    have_ = true;
    lastTick_ = tick;
    lastV_ = v, lastF_ = f, lastR_ = r, lastU_ = u;
  }

  void Forget() {
    have_ = false;
    accel_ = {};
  }

  bool have_ = false;
  int64_t lastTick_ = 0;
  Vec3 lastV_, lastF_, lastR_, lastU_;
  Vec3 accel_;  // x lateral, y longitudinal, z vertical
  double lastHeading_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDecoder> MakeGt7() {
  return std::make_unique<Gt7>();
}

}  // namespace rv::telemetry
