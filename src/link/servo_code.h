// The servo code: the program the station writes into the controller.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

// The program's own counts (stop presses, watchdog stops) and the claim of
// the station that drives the controller start afresh with every start of
// the program: a boot or a write.
inline constexpr const char* kCountersReset = "ESN=0;WDN=0;OWN=0;OWA=0;OWH=0";

// How far a write of the servo code has gone, for the operator's progress
// window: download line by line, burn, then the controller's own records
// confirm the version (or do not, within a few seconds).
struct WriteProgress {
  enum Phase { None, Download, Burn, Verify, Written, Failed };
  Phase phase = None;
  int linesSent = 0, linesTotal = 0;
  std::string outcome;  // the closing status line: written, or the error
  double verifyUntilMs = 0;
};

class ServoCode {
 public:
  explicit ServoCode(Station& st) : st_(st) {}
  // The timer that wakes a running job at its next deadline.
  static constexpr const char* kJobTimer = "ServoCodeJob";
  // The 121 lines, each followed by a carriage return.
  std::string Text() const;
  // The click's half of "Write" and "Erase": the first commands go out and
  // the call returns; the control cycle carries the job on with Step, one
  // step per cycle, and never waits for it.
  void DoCode();
  void CodeClear();
  // From the click until the job's last command: the controller port is
  // the job's alone, and the cycle sends nothing of its own.
  bool Running() const { return job_ != Job::None; }
  // Each control cycle while Running: whatever has come due goes out.
  void Step();
  // A stop (or the exit) ends a running job at once: an open download is
  // closed first, so that what follows is a command again, not a program
  // line. `why` names it in the status line ("the emergency stop").
  void EndEarly(const std::string& why);
  // Each supervisor pass: whether the controller's record is fresh enough
  // to confirm a write by its version and write number.
  void Verify(bool recordFresh);
  // The write number the program text carries.
  int32_t WriteNumber() const { return writeNumber_; }
  const WriteProgress& Progress() const { return progress_; }

 private:
  enum class Job { None, Write, Clear };
  // What the running job waits for: the end of the pause after the first
  // commands, the next program line, the burn, the variables' burn.
  enum class Wait { BeforeDownload, Line, Burn, ClearBurn, ClearVariables };
  void Finish(WriteProgress::Phase phase, const std::string& line);
  // Whether "Write" or "Erase" may begin now; says why not.
  bool MayStart(const char* what);
  void Send(const std::string& command, bool fast = false);
  // The next step is due `ms` from now.
  void Arm(double ms);
  void SendLine();
  void StepWrite();
  void StepClear();
  // The job is over: the port and, unless its hold-off runs, the window
  // go back to the station.
  void Release();
  Station& st_;
  Job job_ = Job::None;
  Wait wait_ = Wait::BeforeDownload;
  double dueMs_ = 0;
  bool downloadOpen_ = false;
  std::string text_;
  size_t nextLine_ = 0;  // offset of the next program line in text_
  WriteProgress progress_;
  int32_t writeNumber_ = 0;
};

}  // namespace rv
