// The status log, the command log and the error window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rv {

class Clock;

// Where the logs are shown and errors reported to the operator: the
// console implements it; without one the log is kept but shown nowhere.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  virtual void ShowStatusText(const std::string& text) = 0;
  virtual std::string DataLogText() = 0;
  virtual void SetDataLogText(const std::string& text) = 0;
  // The last batch of commands repeated the one before.
  virtual void MarkDataLogRepeat() = 0;
  virtual void ShowError(const std::string& text, bool fatal) = 0;
  virtual void ShowBlockingError(const std::string& text) = 0;
  // Closes the error window; true when what it showed was fatal.
  virtual bool CloseError() = 0;
  virtual void Exit() = 0;
};

class StatusLog {
 public:
  explicit StatusLog(Clock& clock) : clock_(clock) {}
  void SetDisplay(StatusDisplay* display) { display_ = display; }

  static constexpr size_t kMaxLog = 65000;
  static constexpr size_t kMaxDataLog = 10000;

  std::string StatusTimeStamp();
  // The same stamp for a moment of the station's clock (Clock::NowMs).
  std::string StampAt(double clockMs);
  void UpdateStatus(const std::string& text);
  void RefreshStatusBox();
  void LogCommand(const std::string& text);
  void ReportError(const std::string& text, bool fatal);
  void ShowBlockingError(const std::string& text);
  // Click of the error window's button.
  void DismissError();

  const std::string& Log() const { return log_; }
  // Every status line as it is logged (headless echo, tests).
  std::function<void(const std::string& line)> onLine;
  // Every status line for the event journal: the text, whether an error
  // report logged it, and its count in a run of repeats.
  std::function<void(const std::string& text, bool error, int32_t repeat)> journalSink;
  // Left mouse button held or pressed since the last check (the view sets it).
  bool mouseHeld = false;

 private:
  static std::string StampOf(double secondsSinceMidnight);
  Clock& clock_;
  StatusDisplay* display_ = nullptr;
  std::string log_;
  std::string lastText_;
  int32_t repeatCount_ = 0;
  // Distance of the repeated line's end from the end of the log, without
  // the suffix; measured from the end so trimming the front keeps it.
  size_t repeatSuffixLen_ = 0;
  std::string pendingBatch_;
  int16_t batchLines_ = 0;
  std::string previousBatch_;
  int32_t batchRepeat_ = 0;
  bool reportingError_ = false;
};

}  // namespace rv
