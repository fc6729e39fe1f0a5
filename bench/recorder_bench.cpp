// What the flight recorder and the journal add to a control cycle: one ring
// entry per cycle (also while a save copies the ring), one queued journal
// line per status line, against the whole cycle they ride on.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "station/station.h"

namespace {

struct Bench {
  Bench() {
    dir = std::filesystem::temp_directory_path() / "rigvane-recorder-bench";
    std::filesystem::create_directories(dir);
    rv::StationOptions opt;
    opt.dataDir = dir.string();
    opt.headless = true;
    st = std::make_unique<rv::Station>(clock, sched, net, opt);
  }
  ~Bench() {
    st.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  rv::VirtualClock clock;
  rv::Scheduler sched{clock};
  rv::FakeTransport net;
  std::unique_ptr<rv::Station> st;
};

void RecordCycle(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.clock.Advance(9);
    b.st->recorder.RecordCycle();
  }
}
BENCHMARK(RecordCycle);

// A saver copying the whole ring over and over while the cycle records.
void RecordCycleWhileSaving(benchmark::State& state) {
  Bench b;
  for (int i = 0; i < 40000; ++i) b.st->recorder.RecordCycle();
  std::atomic<bool> stop{false};
  std::thread saver([&] {
    std::vector<rv::CycleSample> out;
    while (!stop.load()) {
      out.clear();
      const auto& ring = b.st->recorder.Cycles();
      ring.Copy(ring.Next() - ring.Capacity(), ring.Next(), &out);
    }
  });
  for (auto _ : state) {
    b.clock.Advance(9);
    b.st->recorder.RecordCycle();
  }
  stop = true;
  saver.join();
}
BENCHMARK(RecordCycleWhileSaving);

// The whole control cycle of a station without a controller, recorder included.
void DoLoop(benchmark::State& state) {
  Bench b;
  b.st->life.Load();
  for (auto _ : state) {
    b.clock.Advance(9);
    b.st->cycle.DoLoop();
  }
}
BENCHMARK(DoLoop);

// One status line into the journal's queue (the writer thread runs meanwhile).
void JournalAppend(benchmark::State& state) {
  Bench b;
  b.st->journal.Open(b.dir.string());
  int i = 0;
  for (auto _ : state) {
    b.st->journal.Append(++i % 2 ? "Activate: Servos on." : "Brake On from Deactivate", false);
  }
  b.st->journal.Flush();
}
BENCHMARK(JournalAppend);

}  // namespace

BENCHMARK_MAIN();
