#include "bridge.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace rigvane::tools {

GameSample toGameSample(const Motion& m, std::int32_t gameId, std::uint32_t timestampMs) {
  GameSample g;
  g.timestamp_ms = timestampMs;
  g.game_id = gameId;
  g.heading = static_cast<float>(m.heading);
  g.pitch = static_cast<float>(m.pitch);
  g.roll = static_cast<float>(m.roll);
  if (gameId == kGameIdDirt) {
    // The station turns this ID's roll into pi/2 - roll.
    g.roll = static_cast<float>(std::numbers::pi / 2 - m.roll);
  }
  g.ang_vel_x = static_cast<float>(m.pitchRate);
  g.ang_vel_y = static_cast<float>(m.rollRate);
  g.ang_vel_z = static_cast<float>(m.yawRate);
  // The station reads the yaw rate from one of two places depending on its
  // "Live For Speed Fix" setting: fill both.
  g.alt_yaw_rate = g.ang_vel_z;
  g.accel_z = static_cast<float>(m.vertical);
  g.vel_z = static_cast<float>(m.velUp);
  if (gameId == kGameIdVehicleFrame) {
    // Vehicle frame: x forward, y to the left.
    g.accel_x = static_cast<float>(m.longitudinal);
    g.accel_y = static_cast<float>(-m.lateral);
    g.vel_x = static_cast<float>(m.velForward);
    g.vel_y = static_cast<float>(-m.velRight);
  } else {
    // The inverse of the station's rotation lateral = x cos h + y sin h,
    // longitudinal = -x sin h + y cos h, with the heading it is sent.
    const double h = static_cast<double>(g.heading);
    const double c = std::cos(h), s = std::sin(h);
    g.accel_x = static_cast<float>(m.lateral * c - m.longitudinal * s);
    g.accel_y = static_cast<float>(m.lateral * s + m.longitudinal * c);
    g.vel_x = static_cast<float>(m.velRight * c - m.velForward * s);
    g.vel_y = static_cast<float>(m.velRight * s + m.velForward * c);
  }
  return g;
}

Motion fromGameSample(const GameSample& g) {
  Motion m;
  m.timestampMs = g.timestamp_ms;
  m.heading = g.heading;
  m.pitch = g.pitch;
  m.roll = g.game_id == kGameIdDirt ? std::numbers::pi / 2 - static_cast<double>(g.roll) : g.roll;
  m.pitchRate = g.ang_vel_x;
  m.rollRate = g.ang_vel_y;
  m.yawRate = g.ang_vel_z;
  m.vertical = g.accel_z;
  m.velUp = g.vel_z;
  if (g.game_id == kGameIdVehicleFrame) {
    m.longitudinal = g.accel_x;
    m.lateral = -static_cast<double>(g.accel_y);
    m.velForward = g.vel_x;
    m.velRight = -static_cast<double>(g.vel_y);
  } else {
    const double h = static_cast<double>(g.heading);
    const double c = std::cos(h), s = std::sin(h);
    m.lateral = g.accel_x * c + g.accel_y * s;
    m.longitudinal = -g.accel_x * s + g.accel_y * c;
    m.velRight = g.vel_x * c + g.vel_y * s;
    m.velForward = -g.vel_x * s + g.vel_y * c;
  }
  return m;
}

std::array<std::uint8_t, kForzaSledSize> encodeForzaSled(const Motion& m,
                                                         std::uint32_t timestampMs) {
  std::array<std::uint8_t, kForzaSledSize> b{};
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto putF = [&](std::size_t at, double v) {
    put(at, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
  };
  put(0, 1);  // IsRaceOn
  put(4, timestampMs);
  // Car-local, left-handed: X right, Y up, Z forward; angles the other way
  // round from the station's (see the decoder).
  putF(20, m.lateral);
  putF(24, m.vertical);
  putF(28, m.longitudinal);
  putF(32, m.velRight);
  putF(36, m.velUp);
  putF(40, m.velForward);
  putF(44, -m.pitchRate);
  putF(48, -m.yawRate);
  putF(52, -m.rollRate);
  putF(56, -m.heading);
  putF(60, -m.pitch);
  putF(64, -m.roll);
  return b;
}

std::string_view dropReasonName(DropReason r) {
  switch (r) {
    case DropReason::Size:
      return "size";
    case DropReason::NonFinite:
      return "non-finite";
    case DropReason::Malformed:
      return "malformed";
    case DropReason::Player:
      return "player index";
    case DropReason::Count:
      break;
  }
  return "?";
}

std::uint16_t PacketReader::u16(std::size_t at) const {
  return static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8));
}

std::int16_t PacketReader::s16(std::size_t at) const {
  return std::bit_cast<std::int16_t>(u16(at));
}

std::uint32_t PacketReader::u32(std::size_t at) const {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b_[at + i]) << (8 * i);
  return v;
}

std::int32_t PacketReader::s32(std::size_t at) const {
  return std::bit_cast<std::int32_t>(u32(at));
}

double PacketReader::f32(std::size_t at) {
  const float v = std::bit_cast<float>(u32(at));
  if (!std::isfinite(v)) finite_ = false;
  return static_cast<double>(v);
}

bool finite(const Motion& m) {
  for (double v : {m.lateral, m.longitudinal, m.vertical, m.heading, m.pitch, m.roll, m.yawRate,
                   m.pitchRate, m.rollRate, m.velForward, m.velRight, m.velUp}) {
    // What is finite in double may still overflow the datagram's floats.
    if (!std::isfinite(static_cast<float>(v))) return false;
  }
  return true;
}

namespace {
struct Inversion {
  std::string_view name;
  double Motion::*value;
  double Motion::*rate;
};
constexpr Inversion kInversions[] = {
    {"lateral", &Motion::lateral, &Motion::velRight},
    {"longitudinal", &Motion::longitudinal, nullptr},
    {"vertical", &Motion::vertical, nullptr},
    {"pitch", &Motion::pitch, &Motion::pitchRate},
    {"roll", &Motion::roll, &Motion::rollRate},
    {"yaw", &Motion::heading, &Motion::yawRate},
};
}  // namespace

std::optional<unsigned> parseInversions(std::string_view list) {
  unsigned mask = 0;
  for (;;) {
    const auto comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    unsigned bit = 0;
    for (std::size_t i = 0; i < std::size(kInversions); ++i)
      if (kInversions[i].name == name) bit = 1u << i;
    if (bit == 0) return std::nullopt;  // also an empty name: "roll," or ""
    mask |= bit;
    if (comma == std::string_view::npos) return mask;
    list.remove_prefix(comma + 1);
  }
}

void applyInversions(Motion& m, unsigned mask) {
  for (std::size_t i = 0; i < std::size(kInversions); ++i) {
    if ((mask & (1u << i)) == 0) continue;
    m.*kInversions[i].value = -(m.*kInversions[i].value);
    if (kInversions[i].rate) m.*kInversions[i].rate = -(m.*kInversions[i].rate);
  }
}

std::string_view inversionNames() {
  return "lateral,longitudinal,vertical,pitch,roll,yaw";
}

std::uint64_t BridgeStats::droppedTotal() const {
  std::uint64_t n = 0;
  for (auto d : dropped) n += d;
  return n;
}

void BridgeStats::count(const Decoded& d) {
  ++in;
  switch (d.outcome) {
    case Outcome::Neutral:
      ++neutral;
      break;
    case Outcome::Ignored:
      ++ignored;
      break;
    case Outcome::Dropped:
      ++dropped[static_cast<std::size_t>(d.reason)];
      break;
    case Outcome::Sample:
      break;
  }
}

std::string BridgeStats::line(double seconds) const {
  char head[200];
  std::snprintf(head, sizeof head,
                "in %llu, forwarded %llu (%.1f/s), neutral %llu, ignored %llu, send errors %llu, "
                "dropped %llu",
                static_cast<unsigned long long>(in), static_cast<unsigned long long>(forwarded),
                seconds > 0 ? static_cast<double>(forwarded) / seconds : 0.0,
                static_cast<unsigned long long>(neutral), static_cast<unsigned long long>(ignored),
                static_cast<unsigned long long>(sendErrors),
                static_cast<unsigned long long>(droppedTotal()));
  std::string out = head;
  out += " (";
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    if (i > 0) out += ", ";
    out += dropReasonName(static_cast<DropReason>(i));
    out += ' ';
    out += std::to_string(dropped[i]);
  }
  out += ')';
  return out;
}

}  // namespace rigvane::tools
