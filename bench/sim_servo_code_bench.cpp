// Cost of the controller simulator: one simulated second with the station's
// servo code running (records, stall watches) while the struts stream.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace {

// Looks for the servo program in tests/sim beside this source's directory, taken from __FILE__;
// one string per line, and an empty list when the file cannot be opened.
std::vector<std::string> ServoCode() {
  std::string here = __FILE__;
  std::string path = here.substr(0, here.rfind('/')) + "/../tests/sim/servo_code_zk7.txt";
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

// The opening commands, then every servo line, then the closing commands, each sent with 1 as
// first argument and in this order.
void SetUp(sim::Controller& c) {
  for (const char* cmd : {"HX", "CFI", "DL"}) c.CommandLine(1, cmd);
  for (const auto& l : ServoCode()) c.CommandLine(1, l);
  for (const char* cmd : {"\\", "XQ#AUTO,0", "SH", "SB1;SB2;SB3;SB4", "PT1,1,1,0", "JG,,,0;BGW"}) {
    c.CommandLine(1, cmd);
  }
}

void SimulatedSecond(benchmark::State& state) {
  sim::Controller c;
  SetUp(c);
  int64_t records = 0;
  int cycle = 0;
  for (auto _ : state) {
    for (int ms = 0; ms < 1000; ++ms) {
      // A command every 9 steps, so 112 per iteration; cycle keeps counting across iterations, and
      // cycle 1 gives p 40097 and targets -40097,-41097,-42097.
      if (ms % 9 == 0) {
        // A slow sine-like sweep so the struts really move.
        int p = 40000 + ((cycle++ * 97) % 40000);
        std::string cmd = "I9=0;JG,,,3000;BGW;PA-" + std::to_string(p) + ",-" +
                          std::to_string(p + 1000) + ",-" + std::to_string(p + 2000);
        benchmark::DoNotOptimize(c.CommandLine(1, cmd));
      }
      if (ms % 99 == 0) c.CommandLine(1, "SB5");
      c.Step();
      records += static_cast<int64_t>(c.TakeUnsolicited().size());
    }
  }
  // Records divided by iterations, each iteration being 1000 steps, gives records per simulated
  // second.
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}
BENCHMARK(SimulatedSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
