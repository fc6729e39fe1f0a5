// The event journal: every status line and error, with date and time to
// the millisecond, appended to journal/YYYY-MM-DD.log in the data folder.
// The control cycle only queues a line; a writer thread puts the queue on
// disk at least every 200 ms, so a crash loses at most the last fraction of
// a second, and a slow or full disk never holds up the cycle.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rv {

class Journal {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using WallClock = std::function<TimePoint()>;

  static constexpr int kKeepDays = 30;
  // Bytes kept for a retry while the disk refuses them; lines beyond are
  // counted as lost.
  static constexpr size_t kMaxUnwritten = 256 * 1024;

  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // Writes what is queued, then stops the writer.
  ~Journal();

  // Starts the writer on DIR/journal. `now` is the wall clock (tests set it).
  void Open(const std::string& dataDir, WallClock now = {});
  bool IsOpen() const { return writer_.joinable(); }
  // Queues one status line; `repeat` > 1 marks a repeat of the previous
  // text, which the journal folds into one "(xN)" line per second.
  void Append(std::string_view text, bool error, int32_t repeat = 1);
  // Waits until every line queued so far is written or has failed.
  void Flush();
  // A new problem (or recovery) of the writer, for the status log: taken
  // once. `error` says whether it is a failure or the recovery note.
  bool TakeProblem(std::string* text, bool* error);
  bool HasProblem() const { return problemPending_.load(std::memory_order_acquire); }

  const std::string& Folder() const { return folder_; }
  // "2026-12-13 12:03:24.123", local time.
  static std::string FormatTime(TimePoint t);
  // Removes journal files whose day lies more than kKeepDays before `today`
  // ("YYYY-MM-DD"); other files in the folder are left alone.
  static void Sweep(const std::string& folder, const std::string& today);

 private:
  struct Line {
    std::string day;   // "YYYY-MM-DD": the file it goes to
    std::string text;  // the whole line with its end
    std::string body;  // the message, to fold repeats
    int32_t repeat = 1;
  };
  void Run();
  void WriteBatch(std::vector<Line>& batch);
  void Emit(const std::string& day, const std::string& text);
  void FlushRepeat(bool force);
  bool WriteOut();
  void Problem(const std::string& text, bool error);

  std::string folder_;
  WallClock now_;
  std::thread writer_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  std::vector<Line> queue_;
  uint64_t queued_ = 0, written_ = 0;
  bool stop_ = false, flushWanted_ = false;

  // Writer-thread state.
  int fd_ = -1;
  std::string fileDay_;
  std::string unwritten_;
  std::string unwrittenDay_;
  uint64_t lost_ = 0;
  bool failing_ = false;
  std::chrono::steady_clock::time_point lastSync_{};
  // A run of repeats waiting to be written as one line.
  Line repeatLine_;
  int32_t repeatWritten_ = 1;
  std::chrono::steady_clock::time_point repeatAt_{};

  std::mutex problemMu_;
  std::string problemText_;
  bool problemError_ = false;
  std::atomic<bool> problemPending_{false};
};

}  // namespace rv
