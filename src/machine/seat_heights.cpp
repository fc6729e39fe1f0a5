/*
 * Keeps a small text record of how far each strut stood above its zero, parses and formats it,
 * judges from it whether "Seat Is Parked" may be taken, and writes it from a background thread.
 * Load reads the file and starts the writer. Note, Settle and NoteMoved update current_ under mu_
 * and, when a write is worth it, hand a copy to pending_ through Queue, which bumps gen_ and wakes
 * Writer. Writer replaces the file under fileMu_ only if gen_ is unchanged, so the synchronous
 * MarkMoved is never overwritten by an older record.
 */
#include "machine/seat_heights.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/numeric.h"
#include "record/stop_thread.h"
#include "settings/profile_file.h"

namespace rv {

namespace {

constexpr const char* kStrutWords[3] = {"Left", "Back", "Right"};
// Beyond any strut's travel: a number out here was not written by us.
constexpr long long kMaxCounts = 400000;

// Splits on whitespace; a blank line gives an empty vector.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// For lifts {120, 3000, 90} this gives "Left 120, Back 3000, Right 90".
std::string Lifts(const SeatHeights& h) {
  std::string out;
  for (int s = 0; s < 3; ++s) {
    out += (s == 0 ? "" : ", ") + std::string(kStrutWords[s]) + " " + std::to_string(h.lift[s]);
  }
  return out;
}

}  // namespace

bool SeatHeights::operator==(const SeatHeights& o) const {
  return kind == o.kind && lift[0] == o.lift[0] && lift[1] == o.lift[1] && lift[2] == o.lift[2] &&
         why == o.why;
}

// Only a Known record can be lifted, and one strut strictly above kLiftedCounts is enough: {0,
// 2001, 0} is lifted, {2000, 2000, 2000} is not.
bool Lifted(const SeatHeights& h) {
  if (h.kind != SeatHeights::Kind::Known) return false;
  for (int32_t l : h.lift) {
    if (l > kLiftedCounts) return true;
  }
  return false;
}

// The second line of a Known record is ignored when parsed; for Moved, the lines after "moved"
// come back as why.
std::string FormatSeatHeights(const SeatHeights& h) {
  if (h.kind == SeatHeights::Kind::Known) {
    return "known " + std::to_string(h.lift[0]) + " " + std::to_string(h.lift[1]) + " " +
           std::to_string(h.lift[2]) +
           "\nCounts above the strut zero (Left Back Right) in the last record that showed the "
           "zero confirmed.\n";
  }
  return "moved\n" + h.why + "\n";
}

SeatHeights ParseSeatHeights(const std::string& text) {
  SeatHeights h;
  // Only the first line decides the kind; the trailing '\r' is dropped so files with CRLF line
  // ends parse the same.
  const size_t eol = text.find('\n');
  std::string first = text.substr(0, eol);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  const std::vector<std::string> w = Words(first);
  // "known" needs exactly three integers, each within ±kMaxCounts; any failure falls through to
  // Broken.
  if (!w.empty() && w[0] == "known" && w.size() == 4) {
    long long v[3];
    bool ok = true;
    for (int s = 0; s < 3; ++s) {
      ok = ok && ParseInt(w[static_cast<size_t>(s) + 1], &v[s]) && v[s] >= -kMaxCounts &&
           v[s] <= kMaxCounts;
    }
    if (ok) {
      h.kind = SeatHeights::Kind::Known;
      for (int s = 0; s < 3; ++s) h.lift[s] = static_cast<int32_t>(v[s]);
      return h;
    }
  } else if (w.size() == 1 && w[0] == "moved") {
    h.kind = SeatHeights::Kind::Moved;
    // The rest of the text, with trailing line ends trimmed, becomes why; when it is empty, a
    // fixed sentence is used.
    std::string rest = eol == std::string::npos ? "" : text.substr(eol + 1);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
    h.why = rest.empty() ? "The seat may have moved where the station could not see it." : rest;
    return h;
  }
  h.kind = SeatHeights::Kind::Broken;
  // At most 60 characters of the first line are quoted.
  h.why = "its first line reads \"" + first.substr(0, 60) + "\"";
  return h;
}

std::string ParkedRefusal(const SeatHeights& h, const std::string& path) {
  const std::string tail = " Run Reset Zero Position.";
  // Missing and unlifted Known allow parking (""); Moved and Broken always refuse.
  switch (h.kind) {
    case SeatHeights::Kind::Known:
      if (!Lifted(h)) return "";
      return "Seat Is Parked refused: the seat was last seen lifted (" + Lifts(h) +
             " counts above its zero)." + tail;
    case SeatHeights::Kind::Moved:
      return "Seat Is Parked refused: " + h.why + tail;
    case SeatHeights::Kind::Broken:
      return "Seat Is Parked refused: where the seat was last seen cannot be read from " + path +
             " (" + h.why + ")." + tail;
    case SeatHeights::Kind::Missing:
      return "";
  }
  return "";
}

SeatHeightsKeeper::~SeatHeightsKeeper() {
  StopThread(thread_, mu_, wake_, stop_);
}

SeatHeights SeatHeightsKeeper::Load(const std::string& path) {
  // current_ and queued_ both take what was read, so the first Note is compared with the file's
  // content; the writer thread is started only on the first Load.
  path_ = path;
  std::string text, reason;
  SeatHeights h;
  switch (profile::ReadFileText(path, &text, &reason)) {
    case profile::ReadResult::Ok:
      h = ParseSeatHeights(text);
      break;
    case profile::ReadResult::Missing:
      h.kind = SeatHeights::Kind::Missing;
      break;
    case profile::ReadResult::Failed:
      h.kind = SeatHeights::Kind::Broken;
      h.why = reason;
      break;
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    current_ = h;
    queued_ = h;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Writer(); });
  return h;
}

SeatHeights SeatHeightsKeeper::Current() const {
  std::lock_guard<std::mutex> lk(mu_);
  return current_;
}

void SeatHeightsKeeper::Note(const int32_t lift[3], double nowMs) {
  // Before Load the path is empty and notes are dropped.
  if (path_.empty()) return;
  SeatHeights h;
  h.kind = SeatHeights::Kind::Known;
  for (int s = 0; s < 3; ++s) h.lift[s] = lift[s];
  std::lock_guard<std::mutex> lk(mu_);
  current_ = h;
  // A change of what the record means goes out at once; movement within
  // it waits its turn and must be worth a write.
  const bool meaning = !queued_ || queued_->kind != h.kind || Lifted(*queued_) != Lifted(h);
  // Example: queued {1000,1000,1000} at 0 ms, note {1400,1000,1000} at 300 ms: gap passes, largest
  // change 400 ≤ 500, skipped; {1600,...} would be queued; {2500,...} goes at once because it
  // becomes lifted.
  if (!meaning) {
    if (nowMs - queuedAt_ < kMinGapMs) return;
    int32_t most = 0;
    for (int s = 0; s < 3; ++s) most = std::max(most, std::abs(h.lift[s] - queued_->lift[s]));
    if (most <= kMinChange) return;
  }
  Queue(h, nowMs);
}

void SeatHeightsKeeper::Settle() {
  if (path_.empty()) return;
  std::lock_guard<std::mutex> lk(mu_);
  // Only a Known record differing from the queued one is put out; queuedAt_ is reused so the
  // throttle's clock does not restart.
  if (queued_ && *queued_ == current_) return;
  if (current_.kind != SeatHeights::Kind::Known) return;
  Queue(current_, queuedAt_);
}

void SeatHeightsKeeper::Queue(const SeatHeights& h, double nowMs) {
  // Called with mu_ held; overwriting pending_ means the writer only ever takes the newest record.
  queued_ = h;
  queuedAt_ = nowMs;
  pending_ = h;
  ++gen_;
  wake_.notify_all();
}

bool SeatHeightsKeeper::MarkMoved(const std::string& why, std::string* reason) {
  if (path_.empty()) {
    *reason = "no data folder";
    return false;
  }
  SeatHeights h;
  h.kind = SeatHeights::Kind::Moved;
  h.why = why;
  // Whatever the writer holds is older than this: it must not land after.
  std::lock_guard<std::mutex> file(fileMu_);
  {
    std::lock_guard<std::mutex> lk(mu_);
    current_ = h;
    queued_ = h;
    // Dropping pending_ keeps an older Known record from following this Moved one.
    pending_.reset();
    ++gen_;
  }
  return profile::ReplaceFile(path_, FormatSeatHeights(h), reason);
}

void SeatHeightsKeeper::NoteMoved(const std::string& why) {
  if (path_.empty()) return;
  SeatHeights h;
  h.kind = SeatHeights::Kind::Moved;
  h.why = why;
  std::lock_guard<std::mutex> lk(mu_);
  current_ = h;
  // Reuses queuedAt_, so the throttle's clock does not restart.
  Queue(h, queuedAt_);
}

void SeatHeightsKeeper::Flush() {
  std::unique_lock<std::mutex> lk(mu_);
  // Also returns when no writer was ever started, instead of waiting forever.
  done_.wait(lk, [&] { return (!pending_ && !busy_) || !thread_.joinable(); });
}

std::string SeatHeightsKeeper::TakeWriteError() {
  std::lock_guard<std::mutex> lk(mu_);
  std::string e;
  // Swapping clears the stored error, so each failure is handed out once.
  e.swap(writeError_);
  return e;
}

void SeatHeightsKeeper::Writer() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    // Clearing busy_ and notifying done_ before each wait is what lets Flush return once nothing
    // is pending.
    busy_ = false;
    done_.notify_all();
    wake_.wait(lk, [&] { return stop_ || pending_.has_value(); });
    // A stop request still lets the last pending record be written first.
    if (!pending_) return;  // stopping with nothing left to write
    const SeatHeights h = *pending_;
    const uint64_t gen = gen_;
    pending_.reset();
    busy_ = true;
    lk.unlock();
    std::string reason;
    bool ok = true;
    {
      std::lock_guard<std::mutex> file(fileMu_);
      // Something newer came meanwhile (a move marked, or a later note
      // that this loop writes next): this one is history.
      bool latest = false;
      {
        std::lock_guard<std::mutex> g(mu_);
        latest = gen == gen_;
      }
      // A stale record is skipped with ok left true, so no error is recorded for it.
      if (latest) ok = profile::ReplaceFile(path_, FormatSeatHeights(h), &reason);
    }
    lk.lock();
    // Only the latest failure is kept, and a later success does not clear it.
    if (!ok) writeError_ = reason;
  }
}

}  // namespace rv
