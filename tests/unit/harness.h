// A station on a virtual clock with an in-memory transport and a fresh
// data folder: the fixture of every unit test.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "station/station.h"

namespace rv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// Writes beyond the file-size limit fail as a full disk would, also for
// root; the limit is the whole process's while it lasts.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { Lift(); }
  // Ends the limit early (the room comes back).
  void Lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
  bool lifted_ = false;
};

// The claim token of every test station, known to the records the tests
// make up (link_rig.h).
inline constexpr int32_t kTestClaimToken = 4242;

// A test station whose in-memory controller counts as claimed: it runs no
// program that could report a claim.
inline StationOptions TestOptions() {
  StationOptions o;
  o.controllerClaimed = true;
  o.claimToken = kTestClaimToken;
  return o;
}

struct Rig {
  explicit Rig(StationOptions opt = TestOptions());
  TempDir dir;
  VirtualClock clock;
  Scheduler sched{clock};
  FakeTransport net;
  std::unique_ptr<Station> st;
  std::vector<std::string> lines;  // status lines as logged (without time stamp)

  // Runs the start-up sequence of the main window, up to the end of its
  // servo reset.
  void Load();
  // Start-up with a current (empty) preset file, so no blocking error
  // disables the main window.
  void LoadReady();
  // Advances virtual time by `ms`, firing due timers in order.
  void Run(double ms);
  // Runs `n` control cycles directly; with no time between them, a servo
  // reset one of them starts has its 100 ms pass at once.
  void Cycles(int n);
  // Lets a started servo reset's pause pass and its commands go out.
  void FinishServoReset();
  // Runs until a zero reset started by a click has finished (true), or
  // `ms` have passed without that.
  bool RunUntilResetEnds(double ms = 120000);
  bool Logged(const std::string& text) const;
  int CountLogged(const std::string& text) const;
  std::vector<std::string> Commands() const { return net.Commands(); }
};

}  // namespace rv::test
