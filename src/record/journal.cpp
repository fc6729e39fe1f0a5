/*
 * Writes timestamped status and error lines into one file per local day, named by date, under
 * dataDir/journal, through a writer thread. Append may run on any thread: it formats and escapes a
 * line and queues it under mu_. Every kWriteEvery, or sooner on Flush or stop, Run swaps the queue
 * out and passes it through WriteBatch, which folds repeated lines into a counted line. Emit then
 * adds the lines to a bounded in-memory buffer, and WriteOut appends that buffer to the day's
 * file. Disk failures keep the bytes for the next pass and are reported once through Problem.
 * TakeProblem collects the report, and a later success reports recovery with a count of what was
 * lost.
 */
#include "record/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "record/stop_thread.h"

namespace rv {

namespace fs = std::filesystem;

namespace {

// Batches are written every kWriteEvery. fdatasync runs at most once per kSyncEvery, and a long
// run of repeats is written at least once per kRepeatEvery.
constexpr auto kWriteEvery = std::chrono::milliseconds(200);
constexpr auto kSyncEvery = std::chrono::seconds(1);
constexpr auto kRepeatEvery = std::chrono::seconds(1);

// "YYYY-MM-DD" as a day count, or false when the text is not a date.
bool ParseDay(std::string_view s, std::chrono::sys_days* out) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int v[3] = {};
  // Each entry gives the start and length of the year, month and day digits.
  const size_t at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
  for (int i = 0; i < 3; ++i) {
    for (size_t k = 0; k < at[i][1]; ++k) {
      const char c = s[at[i][0] + k];
      if (c < '0' || c > '9') return false;
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day ymd{std::chrono::year(v[0]),
                                        std::chrono::month(static_cast<unsigned>(v[1])),
                                        std::chrono::day(static_cast<unsigned>(v[2]))};
  // The fields are all digits but may still not form a date; day 30 of month 2, for example, fails
  // ok().
  if (!ymd.ok()) return false;
  *out = std::chrono::sys_days(ymd);
  return true;
}

// One journal line per status line: a status text may hold line ends (the
// servo code is logged as one), which would break the line structure.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

}  // namespace

Journal::~Journal() {
  StopThread(writer_, mu_, wake_, stop_);
  if (fd_ >= 0) ::close(fd_);
}

std::string Journal::FormatTime(TimePoint t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
  // Before the epoch, ms is negative and the remainder borrows a second. For -1500 ms, frac is
  // -500, which becomes 500 with whole = -2.
  const std::time_t secs = static_cast<std::time_t>(ms.count() / 1000);
  long frac = static_cast<long>(ms.count() % 1000);
  std::tm tm{};
  std::time_t whole = secs;
  if (frac < 0) {
    frac += 1000;
    --whole;
  }
  // Local time is used, so day files and sweep cutoffs follow the local calendar.
  localtime_r(&whole, &tm);
  char buf[40];
  // The first ten characters are the date; Append, Run and Sweep all rely on that prefix.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  return buf;
}

void Journal::Sweep(const std::string& folder, const std::string& today) {
  std::chrono::sys_days now;
  if (!ParseDay(today, &now)) return;
  // A file dated exactly kKeepDays days before today is kept; one a day older is removed.
  const auto cutoff = now - std::chrono::days(kKeepDays);
  std::error_code ec;
  // Any directory error, including a missing folder, just ends the sweep.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::chrono::sys_days day;
    // Only names of exactly date plus ".log" are considered, so other files in the folder are left
    // alone.
    if (name.size() != 14 || name.substr(10) != ".log" || !ParseDay(name.substr(0, 10), &day)) {
      continue;
    }
    std::error_code rm;
    if (day < cutoff) fs::remove(it->path(), rm);
  }
}

void Journal::Open(const std::string& dataDir, WallClock now) {
  // A second Open while the writer is running is ignored.
  if (writer_.joinable()) return;
  folder_ = (fs::path(dataDir) / "journal").string();
  // An injected clock replaces the wall clock; with none, the system clock is used.
  now_ = now ? std::move(now) : [] { return std::chrono::system_clock::now(); };
  writer_ = std::thread([this] { Run(); });
}

void Journal::Append(std::string_view text, bool error, int32_t repeat) {
  // Before Open, now_ is empty, so lines are dropped rather than queued.
  if (!now_) return;
  Line l;
  const std::string when = FormatTime(now_());
  // The raw body is kept separately from the formatted text, so repeats can be matched while
  // ignoring their timestamps.
  l.day = when.substr(0, 10);
  l.body.assign(text);
  l.repeat = repeat;
  l.text.reserve(when.size() + text.size() + 16);
  l.text = when;
  l.text += error ? " error  " : " status ";
  AppendEscaped(l.text, text);
  std::lock_guard<std::mutex> lk(mu_);
  queue_.push_back(std::move(l));
  ++queued_;
}

void Journal::Flush() {
  if (!writer_.joinable()) return;
  std::unique_lock<std::mutex> lk(mu_);
  // The target is the count at call time. The wait also needs flushWanted_ cleared, which happens
  // only after a pass that saw the flush request.
  const uint64_t target = queued_;
  flushWanted_ = true;
  wake_.notify_all();
  done_.wait(lk, [&] { return written_ >= target && !flushWanted_; });
}

bool Journal::TakeProblem(std::string* text, bool* error) {
  // The atomic lets the per-cycle caller skip the lock. Problem overwrites the text, so only the
  // newest problem not yet taken is returned.
  if (!problemPending_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lk(problemMu_);
  *text = problemText_;
  *error = problemError_;
  problemPending_.store(false, std::memory_order_release);
  return true;
}

void Journal::Problem(const std::string& text, bool error) {
  std::lock_guard<std::mutex> lk(problemMu_);
  problemText_ = text;
  problemError_ = error;
  problemPending_.store(true, std::memory_order_release);
}

void Journal::Run() {
  std::error_code ec;
  // A failure is reported, but the writer keeps going; WriteOut tries to create the folder again
  // on each open.
  fs::create_directories(folder_, ec);
  if (ec) {
    failing_ = true;
    Problem("Journal: cannot create " + folder_ + ": " + ec.message(), true);
  }
  Sweep(folder_, FormatTime(now_()).substr(0, 10));
  std::vector<Line> batch;
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    // Wakes every kWriteEvery, or at once when asked to stop or flush.
    wake_.wait_for(lk, kWriteEvery, [&] { return stop_ || flushWanted_; });
    const bool stopping = stop_;
    const bool flushing = flushWanted_;
    // batch was cleared after the last pass, so the swap takes the queued lines and leaves queue_
    // empty without copying.
    batch.swap(queue_);
    lk.unlock();
    WriteBatch(batch);
    // On a stop or flush, a pending repeat count is written even if kRepeatEvery has not passed.
    FlushRepeat(stopping || flushing);
    WriteOut();
    const uint64_t n = batch.size();
    batch.clear();
    lk.lock();
    // written_ counts lines taken from the queue, even those still held in memory or dropped, so
    // Flush does not wait for the disk.
    written_ += n;
    if (flushing) flushWanted_ = false;
    done_.notify_all();
    // Lines appended during the pass cause another pass; since stop_ is already set, it runs
    // without waiting.
    if (stopping && queue_.empty()) return;
  }
}

void Journal::WriteBatch(std::vector<Line>& batch) {
  for (Line& l : batch) {
    // A line with repeat 1 always starts a new run. With repeats 1, 2 and 3 of one body, the first
    // is written, the next two only update repeatLine_, and FlushRepeat later writes the text with
    // " (x3)".
    if (l.repeat > 1 && !repeatLine_.text.empty() && l.body == repeatLine_.body) {
      // Part of a run: only the count moves on.
      repeatLine_.day = l.day;
      repeatLine_.text = std::move(l.text);
      repeatLine_.repeat = l.repeat;
      continue;
    }
    // A different line ends the run: its count is written first, so order on disk matches order of
    // arrival.
    FlushRepeat(true);
    Emit(l.day, l.text);
    repeatLine_ = l;
    // The line that opens a run counts as its first written repeat.
    repeatWritten_ = 1;
    repeatAt_ = std::chrono::steady_clock::now();
  }
}

// The folded run so far: written when it ends, and once a second while it
// goes on, so a crash in the middle of a flood still leaves its count.
void Journal::FlushRepeat(bool force) {
  // Nothing new since the count was last written.
  if (repeatLine_.repeat <= repeatWritten_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - repeatAt_ < kRepeatEvery) return;
  // The text carries the timestamp of the latest repeat.
  Emit(repeatLine_.day, repeatLine_.text + " (x" + std::to_string(repeatLine_.repeat) + ")");
  repeatWritten_ = repeatLine_.repeat;
  repeatAt_ = now;
}

void Journal::Emit(const std::string& day, const std::string& text) {
  // unwritten_ only ever holds bytes for one day, because WriteOut sends it all to the file for
  // unwrittenDay_.
  if (day != unwrittenDay_ && !unwritten_.empty()) {
    // The day turned while the disk refused: one more try, then the rest
    // of the old day is given up so the new file starts clean.
    if (!WriteOut()) {
      ++lost_;
      unwritten_.clear();
    }
  }
  unwrittenDay_ = day;
  // The +1 is the newline. A line that would push the buffer past kMaxUnwritten is dropped and
  // counted in lost_.
  if (unwritten_.size() + text.size() + 1 > kMaxUnwritten) {
    ++lost_;
    return;
  }
  unwritten_ += text;
  unwritten_ += '\n';
}

// Writes the waiting bytes to the day's file; what the disk refuses stays
// for the next pass, so a line is never torn or doubled by a retry.
bool Journal::WriteOut() {
  if (unwritten_.empty()) return true;
  // The file is reopened when the day changes or after a failed open.
  if (fileDay_ != unwrittenDay_ || fd_ < 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The first open of a run is not a new day; Run already swept at start.
    const bool newDay = !fileDay_.empty() && fileDay_ != unwrittenDay_;
    fileDay_ = unwrittenDay_;
    if (newDay) Sweep(folder_, fileDay_);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::string path = folder_ + "/" + fileDay_ + ".log";
    // O_APPEND puts each write at the end of the file, so a restart on the same day extends the
    // existing file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      const int err = errno;
      // failing_ makes each outage produce only one report.
      if (!failing_) Problem("Journal: cannot open " + path + ": " + std::strerror(err), true);
      failing_ = true;
      return false;
    }
  }
  size_t done = 0;
  while (done < unwritten_.size()) {
    const ssize_t n = ::write(fd_, unwritten_.data() + done, unwritten_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      // Only the bytes that were written are removed from the front of the buffer; the rest is
      // retried whole on the next pass.
      unwritten_.erase(0, done);
      if (!failing_) {
        Problem("Journal: cannot write " + folder_ + "/" + fileDay_ +
                    ".log: " + std::strerror(err) + "; lines are kept in memory until it can",
                true);
      }
      failing_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  unwritten_.clear();
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSync_ >= kSyncEvery) {
    ::fdatasync(fd_);
    lastSync_ = now;
  }
  // The first success after a failure reports recovery as a status line and resets the lost count.
  if (failing_) {
    failing_ = false;
    std::string note = "Journal: writing again";
    if (lost_ > 0) note += "; " + std::to_string(lost_) + " lines were lost";
    lost_ = 0;
    Problem(note, false);
  }
  return true;
}

}  // namespace rv
