// A station on a virtual clock with an in-memory transport and a fresh
// data folder: the fixture of every unit test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/station.h"

namespace rv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

struct Rig {
  explicit Rig(StationOptions opt = {});
  TempDir dir;
  VirtualClock clock;
  Scheduler sched{clock};
  VirtualPump pump{clock, sched};
  FakeTransport net;
  std::unique_ptr<Station> st;
  std::vector<std::string> lines;  // status lines as logged (without time stamp)

  // Runs the start-up sequence of the main window.
  void Load();
  // Start-up with a current (empty) preset file, so no blocking error
  // disables the main window.
  void LoadReady();
  // Advances virtual time by `ms`, firing due timers in order.
  void Run(double ms);
  // Runs `n` control cycles directly.
  void Cycles(int n);
  bool Logged(const std::string& text) const;
  int CountLogged(const std::string& text) const;
  std::vector<std::string> Commands() const { return net.Commands(); }
};

}  // namespace rv::test
