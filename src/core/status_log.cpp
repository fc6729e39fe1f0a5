/*
 * Keeps the status log, the command data log and the error reports, stamped from the clock's
 * seconds since midnight. A status line repeating the last text becomes a " (xN)" suffix on the
 * logged line. Command lines go out four at a time, and a batch equal to the last is marked
 * instead of appended. Error reports pass through UpdateStatus with reportingError_ set, so the
 * journal sink sees them as errors.
 */
#include "core/status_log.h"

#include <cmath>
#include <cstdio>

#include "core/clock.h"

namespace rv {

std::string StatusLog::StatusTimeStamp() {
  return StampOf(clock_.SecondsSinceMidnight());
}

std::string StatusLog::StampAt(double clockMs) {
  // Steps back from the current time by the reading's age: now 10,000 ms, clockMs 7,500 gives 2.5
  // s earlier. At 00:00:01 and 3 s back, -2 wraps to 86398, "23:59:58.00".
  double secs = clock_.SecondsSinceMidnight() - (clock_.NowMs() - clockMs) / 1000.0;
  if (secs < 0) secs += 86400;
  return StampOf(secs);
}

std::string StatusLog::StampOf(double secs) {
  // The seconds and their hundredths from one reading, truncated: rounding
  // the hundredths alone (7.995 printed as "07.00") sends stamps backwards.
  // The nudge keeps a whole hundredth that binary cannot hold (7.57) whole.
  const long hundredths = secs > 0 ? static_cast<long>(std::floor(secs * 100.0 + 1e-6)) : 0;
  const long whole = hundredths / 100;
  char buf[32];
  // 3725.5 s gives 372550 hundredths, whole 3725: "01:02:05.50"; hours wrap at 24.
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%02ld", (whole / 3600) % 24, (whole / 60) % 60,
                whole % 60, hundredths % 100);
  return buf;
}

void StatusLog::UpdateStatus(const std::string& text) {
  const std::string line = StatusTimeStamp() + ": " + text;
  // The first line also opens with "\r\n", since the log starts empty.
  if (text != lastText_ || log_.empty()) {
    repeatCount_ = 1;
    repeatSuffixLen_ = 0;
    log_ += "\r\n";
    log_ += line;
  } else {
    ++repeatCount_;
    const std::string suffix = " (x" + std::to_string(repeatCount_) + ")";
    // Swaps the old suffix for the new: " (x2)" is 5 characters, so the third repeat strips 5 and
    // appends " (x3)".
    log_.resize(log_.size() - std::min(repeatSuffixLen_, log_.size()));
    log_ += suffix;
    repeatSuffixLen_ = suffix.size();
  }
  if (log_.size() > kMaxLog) log_.erase(0, log_.size() - kMaxLog);
  lastText_ = text;
  // The echo carries this call's stamp; the log keeps the first occurrence's stamp.
  if (onLine) onLine(repeatCount_ > 1 ? line + " (x" + std::to_string(repeatCount_) + ")" : line);
  if (journalSink) journalSink(text, reportingError_, repeatCount_);
}

void StatusLog::RefreshStatusBox() {
  // Nothing is redrawn while the operator holds the mouse button.
  if (mouseHeld || display_ == nullptr) return;
  display_->ShowStatusText(log_.size() > kMaxLog ? log_.substr(log_.size() - kMaxLog) : log_);
}

void StatusLog::LogCommand(const std::string& text) {
  if (text.empty()) return;
  ++batchLines_;
  pendingBatch_ += StatusTimeStamp() + ": " + text + "\r\n";
  // Only every fourth line reaches the display.
  if (batchLines_ < 4) return;
  batchLines_ = 0;
  std::string t = display_ ? display_->DataLogText() : std::string();
  if (pendingBatch_ != previousBatch_) {
    batchRepeat_ = 0;
    t += pendingBatch_;
  } else {
    ++batchRepeat_;
    const std::string mark = " (x" + std::to_string(batchRepeat_) + ")";
    const size_t at = t.size() >= 4 ? t.size() - 4 : 0;
    t.insert(at, mark);
    if (display_) display_->MarkDataLogRepeat();
  }
  // Past kMaxDataLog the whole text is replaced with the reset note.
  if (t.size() >= kMaxDataLog) t = "Reset forced due to size.\r";
  if (display_) display_->SetDataLogText(t);
  previousBatch_ = pendingBatch_;
  pendingBatch_.clear();
}

void StatusLog::ReportError(const std::string& text, bool fatal) {
  reportingError_ = true;
  // The flag is set only around this call, so the journal sink receives error as true.
  UpdateStatus(text + " - Fatal: " + (fatal ? "True" : "False"));
  reportingError_ = false;
  if (display_) display_->ShowError(text, fatal);
}

void StatusLog::ShowBlockingError(const std::string& text) {
  if (display_) display_->ShowBlockingError(text);
  reportingError_ = true;
  UpdateStatus(text);
  reportingError_ = false;
}

void StatusLog::DismissError() {
  // Exits only when the closed window showed a fatal error.
  if (display_ && display_->CloseError()) display_->Exit();
}

}  // namespace rv
