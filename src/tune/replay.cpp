#include "tune/replay.h"

#include <algorithm>
#include <optional>

#include "station/station.h"
#include "telemetry/decoder.h"

namespace rv::tune {

Replay::Replay(OfflineStation& station, const Lap& lap) : off_(station) {
  Station& st = off_.St();
  // A fresh game input: nothing received yet.
  st.game.sample = GameSample{};
  std::optional<telemetry::Decoder> decoder;
  telemetry::DecodeStats stats;
  if (lap.native != nullptr) decoder.emplace(lap.native->format);
  // The station's own decoder, and the sample exactly as its cueing reads
  // it after the cycle's receive poll.
  auto take = [&](const LapPacket& p) {
    off_.Clock().SetNow(p.arrivedMs);
    if (decoder) {
      // As the station's native sources hand a sample to the game input.
      const auto s =
          decoder->Decode(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size(), stats);
      if (!s) {
        ++refused_;
        return;
      }
      const uint32_t stamp = s->timestampMs.value_or(st.clock.TickCountAt(p.arrivedMs));
      st.game.Accept(*s, lap.native->gameId, stamp, p.arrivedMs);
    } else if (!st.game.Decode(p.bytes, p.arrivedMs)) {
      ++refused_;
      return;
    }
    // What the game input hands the cueing's heading rate.
    const GameSample& g = st.game.sample;
    arrivals_.push_back({static_cast<float>(g.vehicle.heading), g.stampMs, p.arrivedMs});
  };
  auto close = [&](Cycle& cy) {
    cy.endArrival = static_cast<uint32_t>(arrivals_.size());
    cy.in = CueInputOf(st.game.sample);
    cycles_.push_back(cy);
  };

  const size_t n = lap.packets.size();
  size_t p = 0;
  if (!lap.cycles.empty()) {
    for (size_t c = 0; c < lap.cycles.size(); ++c) {
      Cycle cy;
      cy.nowMs = lap.cycles[c].timeMs;
      cy.firstArrival = static_cast<uint32_t>(arrivals_.size());
      for (; p < n && lap.packets[p].cycle == static_cast<long>(c); ++p) take(lap.packets[p]);
      cy.cue = lap.cycles[c].following;
      close(cy);
      if (cy.cue) recorded_.push_back(static_cast<long>(c));
    }
  } else if (n > 0) {
    // The first cycle at or after a packet's arrival reads it, as the
    // station's receive poll would; the lap ends with its last packet.
    const double t0 = lap.packets.front().arrivedMs;
    for (uint64_t k = 0; p < n; ++k) {
      Cycle cy;
      cy.nowMs = t0 + static_cast<double>(k) * kCycleMs;
      cy.firstArrival = static_cast<uint32_t>(arrivals_.size());
      for (; p < n && lap.packets[p].arrivedMs <= cy.nowMs; ++p) take(lap.packets[p]);
      close(cy);
    }
  }
  cueCycles_ = static_cast<size_t>(
      std::count_if(cycles_.begin(), cycles_.end(), [](const Cycle& c) { return c.cue; }));
}

Limits Replay::LimitsOf() {
  const CueingParams p = off_.St().cueing.Params();
  Limits l;
  l.strutMin = p.strutMin;
  l.strutMax = p.strutMax;
  l.neutral = p.strutNeutral;
  // The rotation's clamp, as the cueing applies it.
  l.rotMax = static_cast<double>(p.maxRotSpeed * 10.0f);
  return l;
}

void Replay::Run(Trace& out) {
  const CueingParams params = off_.St().cueing.Params();
  out.Clear();
  out.timeMs.reserve(cueCycles_);
  for (auto& s : out.strut) s.reserve(cueCycles_);
  out.rot.reserve(cueCycles_);
  CueState state;
  // The stream's targets before the first cycle, as a station starts them;
  // a cycle's failing step leaves what it did not reach as it was.
  std::array<float, 3> struts;
  struts.fill(params.strutNeutral);
  double rot = 0;
  for (const Cycle& cy : cycles_) {
    for (uint32_t i = cy.firstArrival; i < cy.endArrival; ++i) {
      const Arrival& a = arrivals_[i];
      state.AddSample(a.heading, a.stampMs, a.arrivedMs);
    }
    if (!cy.cue) continue;
    const CueTargets t = Cue(params, cy.in, state, cy.nowMs);
    if (t.struts) struts = *t.struts;
    if (t.rotationSpeed) rot = *t.rotationSpeed;
    out.timeMs.push_back(cy.nowMs);
    for (size_t s = 0; s < 3; ++s) out.strut[s].push_back(struts[s]);
    out.rot.push_back(rot);
  }
}

}  // namespace rv::tune
