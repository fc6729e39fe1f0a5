// What the tuning costs: one candidate preset replayed over a five-minute
// lap (33334 control cycles, the flight recorder's whole ring, at a game's
// 60 datagrams a second), and a whole proposal search over it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "telemetry/datagram68.h"
#include "tune/tuning.h"

namespace {

rv::tune::Lap FiveMinutes() {
  constexpr double kRate = 60;
  std::vector<std::string> out;
  double heading = 0;
  // 300 s of 9 ms cycles: the last datagram ends the lap.
  const int n = static_cast<int>(33334 * 9.0 / 1000.0 * kRate);
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    rv::telemetry::Datagram68 d;
    d.gameId = rv::telemetry::kGameIdVehicleFrame;
    d.timestampMs = static_cast<uint32_t>(std::lround(t * 1000));
    d.accelX = static_cast<float>(9.0 * std::sin(2 * std::numbers::pi * t / 8));
    d.accelY = static_cast<float>(12.0 * std::sin(2 * std::numbers::pi * t / 5));
    d.accelZ = static_cast<float>(2.0 * std::sin(2 * std::numbers::pi * t * 3.1));
    const double yaw = 0.6 * std::sin(2 * std::numbers::pi * t / 5);
    heading = std::remainder(heading + yaw / kRate, 2 * std::numbers::pi);
    d.heading = static_cast<float>(heading);
    d.angVelZ = d.altYawRate = static_cast<float>(yaw);
    d.velX = 40;
    const auto b = rv::telemetry::EncodeDatagram68(d);
    out.emplace_back(b.begin(), b.end());
  }
  return rv::tune::LapOfDatagrams(std::move(out), kRate, "bench");
}

std::string Dir() {
  const auto d = std::filesystem::temp_directory_path() / "rigvane-tune-bench";
  std::filesystem::create_directories(d);
  return d.string();
}

void BM_TuneOneCandidate(benchmark::State& state) {
  const rv::tune::Lap lap = FiveMinutes();
  rv::tune::OfflineStation off(Dir());
  rv::tune::Tuning tuning(off, lap);
  const rv::tune::Setting s = off.KnobValues();
  rv::tune::Trace t;
  for (auto _ : state) {
    const rv::tune::Figures f = tuning.Evaluate(s, &t);
    benchmark::DoNotOptimize(f.cycles);
  }
  state.counters["cycles"] = static_cast<double>(t.Size());
}
BENCHMARK(BM_TuneOneCandidate)->Unit(benchmark::kMillisecond);

void BM_TuneWholeProposal(benchmark::State& state) {
  const rv::tune::Lap lap = FiveMinutes();
  rv::tune::OfflineStation off(Dir());
  rv::tune::Tuning tuning(off, lap);
  int candidates = 0;
  for (auto _ : state) {
    const rv::tune::TuneResult r = tuning.Run();
    candidates = r.proposal.evaluations;
    benchmark::DoNotOptimize(r.proposal.met);
  }
  state.counters["candidates"] = candidates;
}
BENCHMARK(BM_TuneWholeProposal)->Unit(benchmark::kMillisecond);

// Reading the lap: decoding every datagram once through the game input.
void BM_TuneDecodeLap(benchmark::State& state) {
  const rv::tune::Lap lap = FiveMinutes();
  rv::tune::OfflineStation off(Dir());
  for (auto _ : state) {
    rv::tune::Replay replay(off, lap);
    benchmark::DoNotOptimize(replay.Cycles());
  }
}
BENCHMARK(BM_TuneDecodeLap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
