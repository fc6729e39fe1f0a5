/*
 * Counts swallowed errors per call site in one process-wide, mutex-guarded table, and lets each
 * station read that table through its own watch. Record finds or adds a site by name, raises its
 * count and keeps its last message. ErrorWatch::Poll compares a Snapshot copy with the counts it
 * saw before, stamps the time of each change and issues at most one journal line per site per
 * minute. Fired lists the sites that changed since the watch began, newest first.
 */
#include "core/error_policy.h"

#include <algorithm>
#include <string_view>

namespace rv {

namespace {
constexpr double kJournalEveryMs = 60000;
constexpr size_t kMaxMessage = 200;
}  // namespace

ErrorSites& ErrorSites::Instance() {
  static ErrorSites sites;
  return sites;
}

void ErrorSites::Record(const std::string& site, const char* message) noexcept {
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    // index_ maps a name to its position in sites_, so sites_ keeps first-fired order; a new name
    // takes the next position.
    auto [it, added] = index_.try_emplace(site, sites_.size());
    if (added) sites_.push_back({site, 0, {}});
    ErrorSiteCount& s = sites_[it->second];
    ++s.count;
    s.lastMessage.assign(message ? message : "");
    // Cut to 200 bytes so a long message cannot grow the table.
    if (s.lastMessage.size() > kMaxMessage) s.lastMessage.resize(kMaxMessage);
  } catch (...) {
    // Out of memory while counting an error: the count is lost, the
    // station goes on, as the policy asks.
  }
}

void ErrorSites::Record(const SourceSite& where, const char* message) noexcept {
  try {
    Record(SiteName(where), message);
  } catch (...) {
  }
}

std::vector<ErrorSiteCount> ErrorSites::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sites_;
}

void ErrorSites::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  sites_.clear();
  index_.clear();
}

std::string SiteName(const SourceSite& where) {
  std::string_view file = where.file ? where.file : "";
  // From the source folder down: the build's absolute path says nothing.
  for (std::string_view root : {"/src/", "/tools/", "/sim/", "/venue/", "/tests/"}) {
    // rfind takes the last root in the path: "/build/src/core/numeric.cpp" becomes
    // "core/numeric.cpp".
    const auto at = file.rfind(root);
    if (at != std::string_view::npos) {
      file.remove_prefix(at + root.size());
      break;
    }
  }
  std::string name(file);
  name += ':';
  name += std::to_string(where.line);
  if (where.function && *where.function) {
    name += ' ';
    name += where.function;
  }
  return name;
}

std::vector<std::string> ErrorWatch::Poll(double nowMs) {
  std::vector<std::string> due;
  for (const ErrorSiteCount& c : ErrorSites::Instance().Snapshot()) {
    auto [it, added] = seen_.try_emplace(c.site);
    Seen& s = it->second;
    if (added) {
      // What fired before this watch began (another station in the same
      // process, a test before) is not this station's.
      s.baseline = s.count = s.journaledCount = started_ ? 0 : c.count;
      order_.push_back(c.site);
      if (!started_) continue;
    }
    if (c.count == s.count) continue;
    s.count = c.count;
    s.lastFiredMs = nowMs;
    s.lastMessage = c.lastMessage;
    // journaledMs starts at -1e300, so a site's first change is journaled at once; later changes
    // within the minute only raise the count, and the next line reports all of them together.
    if (nowMs - s.journaledMs >= kJournalEveryMs) {
      const uint64_t n = s.count - s.journaledCount;
      due.push_back("Skipped on error at " + c.site + ": " + c.lastMessage + " (" +
                    std::to_string(n) + (n == 1 ? " time" : " times") + " since last said).");
      s.journaledMs = nowMs;
      s.journaledCount = s.count;
    }
  }
  started_ = true;
  return due;
}

std::vector<ErrorWatch::Site> ErrorWatch::Fired() const {
  std::vector<Site> out;
  for (const std::string& site : order_) {
    const Seen& s = seen_.at(site);
    if (s.count == s.baseline) continue;
    // Counts are taken from the baseline, so errors before the watch began are left out.
    out.push_back({{site, s.count - s.baseline, s.lastMessage}, s.lastFiredMs});
  }
  // stable_sort keeps first-fired order among sites with the same time.
  std::stable_sort(out.begin(), out.end(),
                   [](const Site& a, const Site& b) { return a.lastFiredMs > b.lastFiredMs; });
  return out;
}

}  // namespace rv
