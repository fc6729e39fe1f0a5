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
  // The 120 lines, each followed by a carriage return.
  std::string Text() const;
  void DoCode();
  void CodeClear();
  // Each supervisor pass: whether the controller's record is fresh enough
  // to confirm a write by its version and write number.
  void Verify(bool recordFresh);
  // The write number the program text carries.
  int32_t WriteNumber() const { return writeNumber_; }
  const WriteProgress& Progress() const { return progress_; }

 private:
  void Finish(WriteProgress::Phase phase, const std::string& line);
  Station& st_;
  WriteProgress progress_;
  int32_t writeNumber_ = 0;
};

}  // namespace rv
