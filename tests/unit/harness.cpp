#include "harness.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace rv::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rigvane-XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  path_ = p != nullptr ? p : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream(File(name), std::ios::binary) << content;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(File(name));
}

Rig::Rig(StationOptions opt) {
  opt.dataDir = dir.Path();
  opt.headless = true;
  st = std::make_unique<Station>(clock, sched, net, opt);
  st->log.onLine = [this](const std::string& line) {
    // "hh:mm:ss.cc: text" -> text
    const size_t colon = line.find(": ");
    lines.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
  };
}

void Rig::Load() {
  st->life.Load();
  // The start-up servo reset pauses 100 ms before its commands. Tests
  // begin after it, the cycle's timer left behind as a busy computer would
  // leave it, so each can step the cycles it means to.
  FinishServoReset();
}

void Rig::LoadReady() {
  dir.Write("Presets.ini", "[Main]\r\nfVersion=2\r\npNum=0\r\n");
  Load();
}

void Rig::Run(double ms) {
  const double end = clock.NowMs() + ms;
  while (clock.NowMs() < end) {
    const double due = sched.NextDue();
    // A timer left behind (by a plain sleep, say) fires now: virtual time
    // never runs backwards.
    const double next = due < end ? due : end;
    clock.SetNow(next > clock.NowMs() ? next : clock.NowMs());
    sched.RunDue();
  }
}

bool Rig::RunUntilResetEnds(double ms) {
  const double end = clock.NowMs() + ms;
  while (st->zero.homeRunning && clock.NowMs() < end) Run(1);
  return !st->zero.homeRunning;
}

void Rig::Cycles(int n) {
  for (int i = 0; i < n; ++i) {
    st->cycle.DoLoop();
    FinishServoReset();
  }
}

void Rig::FinishServoReset() {
  if (!st->start.doStartBusy) return;
  clock.Advance(100);
  st->start.Step();
}

bool Rig::Logged(const std::string& text) const {
  return CountLogged(text) > 0;
}

int Rig::CountLogged(const std::string& text) const {
  int n = 0;
  for (auto& l : lines) {
    if (l == text || l.rfind(text + " (x", 0) == 0) ++n;
  }
  return n;
}

}  // namespace rv::test
