// The station's error policy: a failing statement of the cycle, the screen
// refresh or a settings procedure is skipped and the procedure goes on.
// Skipping must not hide how often that happens, so every place that
// swallows an error counts it here, with its last message.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace rv {

// Where a call was written, filled in at the call by the compiler's own
// builtins (std::source_location is not in every compiler we build with).
struct SourceSite {
  const char* file;
  int line;
  const char* function;
};

struct ErrorSiteCount {
  std::string site;  // "station/lifecycle.cpp:120 Lifecycle::FormInit", or a cycle step
  uint64_t count = 0;
  std::string lastMessage;
};

// Process-wide, because the skipping helper is a free function; a station
// reads it through its own `ErrorWatch` (which keeps its own times).
class ErrorSites {
 public:
  static ErrorSites& Instance();
  void Record(const std::string& site, const char* message) noexcept;
  void Record(const SourceSite& where, const char* message) noexcept;
  // Every site that has fired, in the order they first fired.
  std::vector<ErrorSiteCount> Snapshot() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<ErrorSiteCount> sites_;
  std::unordered_map<std::string, size_t> index_;
};

// "file:line Function" of a call site, the file from the source folder down.
std::string SiteName(const SourceSite& where);

// Runs one statement of a procedure that skips a failing statement and
// goes on with the next (the cycle, the refresh, the settings procedures).
template <typename F>
void SkipOnError(F&& f, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                 const char* function = __builtin_FUNCTION()) {
  try {
    f();
  } catch (const std::exception& e) {
    ErrorSites::Instance().Record(SourceSite{file, line, function}, e.what());
  } catch (...) {
    ErrorSites::Instance().Record(SourceSite{file, line, function}, "unknown error");
  }
}

// A station's view of the sites: when each last fired, and one journal
// line per site per minute while it keeps firing.
class ErrorWatch {
 public:
  struct Site {
    ErrorSiteCount counts;
    double lastFiredMs = 0;  // when this watch first saw the latest count
  };
  // Takes the new counts at `nowMs`; returns the journal lines now due.
  std::vector<std::string> Poll(double nowMs);
  // The sites that fired since this watch began, most recent first.
  std::vector<Site> Fired() const;

 private:
  struct Seen {
    uint64_t baseline = 0;  // count when this watch first looked
    uint64_t count = 0;
    uint64_t journaledCount = 0;
    double lastFiredMs = 0;
    double journaledMs = -1e300;
    std::string lastMessage;
  };
  bool started_ = false;
  std::unordered_map<std::string, Seen> seen_;
  std::vector<std::string> order_;
};

}  // namespace rv
