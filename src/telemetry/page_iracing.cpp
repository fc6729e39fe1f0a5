// iRacing's SDK mapping: a header, an array of variable headers that name
// the variables of one data line, and up to four buffers holding the
// latest lines, each with the tick it was written at. The sim writes the
// next line into the oldest buffer and then gives it its tick, so the
// buffer with the highest tick is whole; the tick is read again after the
// copy, and a copy it changed under is thrown away.
//
// Axes (assumed: the SDK names the variables but not their frame): the car
// frame x forward, y left, z up, right-handed, with the rates and angles
// turning about those axes by the right-hand rule, so the yaw rate is
// positive turning left and a positive pitch lowers the nose. LatAccel is
// along y (left), VertAccel includes gravity.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "telemetry/page_family.h"

namespace rv::telemetry {
namespace {

constexpr std::size_t kHeaderSize = 112, kVarHeaderSize = 144, kNameSize = 32;
constexpr int kMaxBufs = 4;
// Far more than any session's line (a few kilobytes) and than its list of
// variables (a few hundred): a header that says otherwise is not one.
constexpr int32_t kMaxLine = 1 << 20, kMaxVars = 10000;

enum VarType : int32_t { kChar = 0, kBool = 1, kInt = 2, kBitField = 3, kFloat = 4, kDouble = 5 };

struct Var {
  int32_t type = -1, offset = 0;
  bool found = false;
};

enum Slot {
  kLatAccel,
  kLongAccel,
  kVertAccel,
  kYaw,
  kPitch,
  kRoll,
  kYawRate,
  kPitchRate,
  kRollRate,
  kRequired,  // the ones above are needed; the rest are used where there
  kVelX = kRequired,
  kVelY,
  kVelZ,
  kIsOnTrack,
  kIsReplayPlaying,
  kSessionTime,
  kSlots
};

constexpr std::array<std::string_view, kSlots> kNames = {
    "LatAccel",  "LongAccel",       "VertAccel",  "Yaw",       "Pitch",     "Roll",
    "YawRate",   "PitchRate",       "RollRate",   "VelocityX", "VelocityY", "VelocityZ",
    "IsOnTrack", "IsReplayPlaying", "SessionTime"};

int TypeBytes(int32_t t) {
  switch (t) {
    case kChar:
    case kBool:
      return 1;
    case kInt:
    case kBitField:
    case kFloat:
      return 4;
    case kDouble:
      return 8;
    default:
      return 0;
  }
}

class IRacing : public PageReaderBase {
 public:
  PageFrame Poll(std::span<const PageView* const> views) override {
    if (views.empty() || !views[0]) return Absent("no iRacing mapping");
    const PageView& v = *views[0];
    auto header = Copy(v, 0, kHeaderSize);
    if (!header) return Absent("the iRacing mapping is shorter than its header");
    const auto& h = *header;
    if ((PageS32(h, 4) & 1) == 0) {
      Reset();
      return Absent("iRacing is not in a session");
    }
    const int32_t numVars = PageS32(h, 24), varOffset = PageS32(h, 28);
    const int32_t numBuf = PageS32(h, 32), bufLen = PageS32(h, 36);
    if (numBuf < 1 || numBuf > kMaxBufs || bufLen <= 0 || bufLen > kMaxLine || numVars <= 0 ||
        numVars > kMaxVars || varOffset < 0)
      return Absent("the iRacing header is not valid");
    const Key key{numVars, varOffset, bufLen};
    if (!looked_ || key != key_) {
      if (std::string why = LookUp(v, key); !why.empty()) return Absent(why);
    }

    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
      int latest = 0;
      int32_t tick = PageS32(h, 48);
      // The header is copied again on every try: the ticks move.
      auto now = attempt == 0 ? header : Copy(v, 0, kHeaderSize);
      if (!now) return Absent("the iRacing mapping went away");
      for (int i = 0; i < numBuf; ++i) {
        const int32_t t = PageS32(*now, 48 + 16 * static_cast<std::size_t>(i));
        if (i == 0 || t > tick) {
          tick = t;
          latest = i;
        }
      }
      const std::size_t tickAt = 48 + 16 * static_cast<std::size_t>(latest);
      const int32_t bufOffset = PageS32(*now, tickAt + 4);
      // A tick older than the last one: the sim started over.
      if (haveTick_ && tick < lastTick_) Reset();
      if (haveTick_ && tick == lastTick_)
        return paused_ ? Neutral(Counter(tick), stamp_) : NoNews();
      if (bufOffset < 0) return Absent("the iRacing header is not valid");
      auto line = Copy(v, static_cast<std::size_t>(bufOffset), static_cast<std::size_t>(bufLen));
      if (!line) return Absent("an iRacing buffer lies outside the mapping");
      auto after = LiveU32(v, tickAt);
      if (!after || static_cast<int32_t>(*after) != tick) continue;
      haveTick_ = true;
      lastTick_ = tick;
      return Decode(*line, tick);
    }
    return Torn();
  }

 private:
  struct Key {
    int32_t numVars, varOffset, bufLen;
    bool operator!=(const Key& o) const {
      return numVars != o.numVars || varOffset != o.varOffset || bufLen != o.bufLen;
    }
  };

  static uint64_t Counter(int32_t tick) { return static_cast<uint32_t>(tick); }

  // The variables move between sessions and cars, never within one: looked
  // up by name once per layout of the header.
  std::string LookUp(const PageView& v, const Key& key) {
    looked_ = false;
    auto heads = Copy(v, static_cast<std::size_t>(key.varOffset),
                      static_cast<std::size_t>(key.numVars) * kVarHeaderSize);
    if (!heads) return "the iRacing variable headers lie outside the mapping";
    vars_ = {};
    for (std::size_t i = 0; i < static_cast<std::size_t>(key.numVars); ++i) {
      const std::span<const uint8_t> vh(heads->data() + i * kVarHeaderSize, kVarHeaderSize);
      const char* name = reinterpret_cast<const char*>(vh.data() + 16);
      const std::string_view n(name, strnlen(name, kNameSize));
      const auto it = std::find(kNames.begin(), kNames.end(), n);
      if (it == kNames.end()) continue;
      Var var;
      var.type = PageS32(vh, 0);
      var.offset = PageS32(vh, 4);
      const int32_t count = PageS32(vh, 8);
      const int bytes = TypeBytes(var.type);
      var.found = bytes > 0 && count >= 1 && var.offset >= 0 && var.offset <= key.bufLen - bytes;
      vars_[static_cast<std::size_t>(it - kNames.begin())] = var;
    }
    for (std::size_t i = 0; i < kRequired; ++i) {
      if (!vars_[i].found || vars_[i].type != kFloat)
        return "iRacing publishes no float " + std::string(kNames[i]);
    }
    looked_ = true;
    key_ = key;
    return {};
  }

  std::optional<double> Value(const std::vector<uint8_t>& line, Slot s) const {
    const Var& var = vars_[s];
    if (!var.found) return std::nullopt;
    PacketReader r(line);
    const auto at = static_cast<std::size_t>(var.offset);
    switch (var.type) {
      case kChar:
      case kBool:
        return line[at];
      case kInt:
      case kBitField:
        return r.S32(at);
      case kFloat:
        return r.F32(at);
      case kDouble:
        return r.F64(at);
      default:
        return std::nullopt;
    }
  }

  PageFrame Decode(const std::vector<uint8_t>& line, int32_t tick) {
    auto get = [&](Slot s) { return Value(line, s).value_or(0.0); };
    const auto time = Value(line, kSessionTime);
    stamp_ = time ? MsFromSeconds(*time) : std::nullopt;
    const bool onTrack = Value(line, kIsOnTrack).value_or(1.0) != 0;
    const bool replay = Value(line, kIsReplayPlaying).value_or(0.0) != 0;
    paused_ = !onTrack || replay;
    if (paused_) return Neutral(Counter(tick), stamp_);
    VehicleSample s;
    s.lateral = -get(kLatAccel);
    s.longitudinal = get(kLongAccel);
    s.vertical = get(kVertAccel) - kG;
    s.heading = get(kYaw);
    s.pitch = -get(kPitch);
    s.roll = get(kRoll);
    s.yawRate = get(kYawRate);
    s.pitchRate = -get(kPitchRate);
    s.rollRate = get(kRollRate);
    s.velForward = get(kVelX);
    s.velRight = -get(kVelY);
    s.velUp = get(kVelZ);
    s.timestampMs = stamp_;
    return Moment(Counter(tick), s);
  }

  void Forget() override {
    looked_ = false;
    haveTick_ = false;
    paused_ = false;
  }

  std::array<Var, kSlots> vars_{};
  Key key_{};
  bool looked_ = false;
  bool haveTick_ = false, paused_ = false;
  int32_t lastTick_ = 0;
  std::optional<uint32_t> stamp_;
};

}  // namespace

std::unique_ptr<PageReader> MakeIRacingReader() {
  return std::make_unique<IRacing>();
}

}  // namespace rv::telemetry
