// What one remote request costs inside the station's cycle: the venue's
// summary read (the whole seat in one reply) against one ordinary read of
// a label and a read of the debug window's cycle figures one by one, as a
// client without the summary would poll them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "station/station.h"

namespace {

struct Bench {
  Bench() {
    dir = std::filesystem::temp_directory_path() / "rigvane-summary-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Presets.ini") << "[Main]\r\nfVersion=2\r\npNum=0\r\n";
    opt.dataDir = dir.string();
    st = std::make_unique<rv::Station>(clock, sched, net, opt);
    st->life.Load();
    st->cycle.DisableTmr();
    net.Create(rv::Sock::Remote);
    st->sockets.remoteSender = {0x7F000001u, 40123};
  }
  void Ask(const std::string& datagram) {
    st->remote.RemoteDatagram(datagram);
    if (net.sent.size() > 4096) net.ClearSent();
  }
  std::filesystem::path dir;
  rv::VirtualClock clock;
  rv::Scheduler sched{clock};
  rv::FakeTransport net;
  rv::StationOptions opt;
  std::unique_ptr<rv::Station> st;
};

void Request(benchmark::State& state, const char* datagram) {
  Bench b;
  for (auto _ : state) b.Ask(datagram);
}

}  // namespace

BENCHMARK_CAPTURE(Request, summary, "summary;");
BENCHMARK_CAPTURE(Request, one_label, "lblState;");
BENCHMARK_CAPTURE(Request, figures_one_by_one,
                  "lblState;chkActive;lblGActiveT;lblGActiveU;lblGCActive;lblGName;cmbPresets;"
                  "lblStopLatch(0);frmDebug.lblCyclePeriod;frmDebug.lblCycleJitter;"
                  "frmDebug.lblCycleWorkP99;frmAmpFault.cmdContinue;");

BENCHMARK_MAIN();
