#include "tune/replay.h"

#include <algorithm>

#include "station/station.h"
#include "telemetry/datagram68.h"
#include "telemetry/decoder.h"

namespace rv::tune {

Replay::Replay(OfflineStation& station, const Lap& lap) : off_(station), lap_(lap) {
  const auto n = static_cast<uint32_t>(lap.packets.size());
  if (!lap.cycles.empty()) {
    uint32_t p = 0;
    for (size_t c = 0; c < lap.cycles.size(); ++c) {
      Cycle cy;
      cy.nowMs = lap.cycles[c].timeMs;
      cy.firstPacket = p;
      while (p < n && lap.packets[p].cycle == static_cast<long>(c)) ++p;
      cy.endPacket = p;
      cy.cue = lap.cycles[c].following;
      cycles_.push_back(cy);
      if (cy.cue) recorded_.push_back(static_cast<long>(c));
    }
  } else if (n > 0) {
    // The first cycle at or after a packet's arrival reads it, as the
    // station's receive poll would; the lap ends with its last packet.
    const double t0 = lap.packets.front().arrivedMs;
    uint32_t p = 0;
    for (uint64_t k = 0; p < n; ++k) {
      Cycle cy;
      cy.nowMs = t0 + static_cast<double>(k) * kCycleMs;
      cy.firstPacket = p;
      while (p < n && lap.packets[p].arrivedMs <= cy.nowMs) ++p;
      cy.endPacket = p;
      cycles_.push_back(cy);
    }
  }
  cueCycles_ = static_cast<size_t>(
      std::count_if(cycles_.begin(), cycles_.end(), [](const Cycle& c) { return c.cue; }));
}

Limits Replay::LimitsOf() {
  Station& st = off_.St();
  Limits l;
  l.strutMin = st.vars.strutMin;
  l.strutMax = st.vars.strutMax;
  l.neutral = st.vars.strutNeutral;
  l.rotMax = static_cast<double>(st.cueing.params.maxRotSpeed) * 10.0;
  return l;
}

void Replay::Run(Trace& out) {
  Station& st = off_.St();
  out.Clear();
  out.timeMs.reserve(cueCycles_);
  for (auto& s : out.strut) s.reserve(cueCycles_);
  out.rot.reserve(cueCycles_);
  // A fresh station's cueing and game input.
  Cueing& cue = st.cueing;
  cue.filtPitch = cue.filtRoll = cue.filtHeave = 0;
  cue.headingRate = HeadingRate{};
  std::fill(cue.ring.begin(), cue.ring.end(), 0.0);
  cue.ringPos = 0;
  cue.yawSample = 0;
  st.game.sample = VehicleSample{};
  st.streaming.strutLength[AxLeft] = st.streaming.strutLength[AxRight] =
      st.streaming.strutLength[AxBack] = st.vars.strutNeutral;
  st.streaming.rotationSpeed = 0;
  std::optional<telemetry::Decoder> decoder;
  telemetry::DecodeStats stats;
  if (lap_.native != nullptr) decoder.emplace(lap_.native->format);

  for (const Cycle& cy : cycles_) {
    off_.Clock().SetNow(cy.nowMs);
    for (uint32_t i = cy.firstPacket; i < cy.endPacket; ++i) {
      const LapPacket& p = lap_.packets[i];
      if (!decoder) {
        st.game.Decode(p.bytes, p.arrivedMs);
        continue;
      }
      // As the station's native sources hand a sample to the game input.
      const auto s =
          decoder->Decode(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size(), stats);
      if (!s) continue;
      const auto rec =
          telemetry::Encode68(*s, lap_.native->gameId, st.clock.TickCountAt(p.arrivedMs));
      st.game.Decode(std::string(rec.begin(), rec.end()), p.arrivedMs);
    }
    if (!cy.cue) continue;
    try {
      cue.DoCuing();
    } catch (const std::exception&) {
      // The station abandons the rest of such a cycle's cueing; what was
      // written before stands.
    }
    out.timeMs.push_back(cy.nowMs);
    for (size_t s = 0; s < 3; ++s) out.strut[s].push_back(st.streaming.strutLength[s]);
    out.rot.push_back(st.streaming.rotationSpeed);
  }
}

}  // namespace rv::tune
