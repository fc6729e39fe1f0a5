// The flight recorder: the last five minutes of control cycles and game
// datagrams in fixed rings, written to recordings/ in the data folder when
// a fault locks a moving machine, on the emergency stop and on demand
// ("Save recording"). A saver thread formats and writes the file; the cycle
// only asks for it. The recorder also hands the journal's writer problems
// to the status log, since it is the station's one per-cycle look at both.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "record/ring.h"

namespace rv {

class Station;

class FlightRecorder {
 public:
  static constexpr size_t kCycles = 33334;  // 300 s of 9 ms cycles
  // Five minutes of a game sending 200 datagrams a second.
  static constexpr size_t kDatagrams = 60000;
  // Automatic saves closer together than this are one event (an emergency
  // stop also locks the machine).
  static constexpr double kFoldMs = 5000;

  explicit FlightRecorder(Station& st);
  FlightRecorder(const FlightRecorder&) = delete;
  FlightRecorder& operator=(const FlightRecorder&) = delete;
  // Finishes the saves asked for, then stops the saver.
  ~FlightRecorder();

  // Wires "Save recording".
  void Wire();
  // The end of every control cycle: one ring entry, the save triggers, and
  // the reports of finished saves.
  void RecordCycle() noexcept;
  // Every game datagram the receive poll reads, before it is decoded, with
  // the time it reached the station; without it, the game socket's last
  // datagram's.
  void Datagram(const std::string& bytes) noexcept;
  void Datagram(const std::string& bytes, double arrivedMs) noexcept;
  // Asks for the ring up to now to be written; returns at once. `reason`
  // goes into the file name ("lock", "stop", "request").
  void RequestSave(const std::string& reason);
  // A save for a fault or a stop: folded into the previous one when that
  // was asked for less than kFoldMs ago.
  void AutoSave(const std::string& reason);
  // Waits until every save asked for so far is written or has failed, then
  // reports them (tests, exit).
  void WaitForSaves();

  const SeqRing<CycleSample>& Cycles() const { return cycles_; }
  const SeqRing<DatagramSample>& Datagrams() const { return datagrams_; }
  std::string Folder() const;

 private:
  struct SaveJob {
    std::string reason;
    uint64_t cycleEnd = 0, datagramEnd = 0;
    std::chrono::system_clock::time_point wallAt;
    double monoAtMs = 0;
  };
  struct SaveResult {
    bool ok = false;
    std::string text;  // the path, or what went wrong
  };
  void Run();
  SaveResult Save(const SaveJob& job);
  void ReportDone();
  void PollJournal();
  CycleSample Sample();

  Station& st_;
  SeqRing<CycleSample> cycles_{kCycles};
  SeqRing<DatagramSample> datagrams_{kDatagrams};
  CycleSample last_{};
  bool haveLast_ = false;
  double lastAutoSaveMs_ = -1e18;

  std::thread saver_;
  std::mutex mu_;
  std::condition_variable wake_, idle_;
  std::deque<SaveJob> jobs_;
  std::deque<SaveResult> results_;
  std::atomic<bool> resultsPending_{false};
  bool busy_ = false, stop_ = false;
};

}  // namespace rv
