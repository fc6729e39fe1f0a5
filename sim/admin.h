// The admin port's text commands: fault injection beside the station.
#pragma once

#include <string>
#include <string_view>

#include "sim/controller.h"

namespace sim {

// One admin command line; the answer is "ok", "error: ..." or data then "ok".
std::string AdminCommand(Controller& c, std::string_view line);

// Splits a byte stream into lines at CR (a LF after it, or alone, also ends
// a line). A line that grows past the limit is cut off and reported once as
// overlong instead of growing the buffer without bound.
class LineSplitter {
 public:
  explicit LineSplitter(size_t maxLine = 1024) : max_(maxLine) {}
  template <typename F>
  void Feed(std::string_view bytes, F&& onLine) {
    for (char ch : bytes) {
      if (ch == '\r' || ch == '\n') {
        if (ch == '\n' && lastCr_) {
          lastCr_ = false;
          continue;
        }
        lastCr_ = ch == '\r';
        onLine(std::string_view(buf_), overlong_);
        buf_.clear();
        overlong_ = false;
        continue;
      }
      lastCr_ = false;
      if (buf_.size() >= max_) {
        overlong_ = true;
        continue;
      }
      buf_.push_back(ch);
    }
  }
  size_t Pending() const { return buf_.size(); }

 private:
  std::string buf_;
  size_t max_;
  bool overlong_ = false;
  bool lastCr_ = false;
};

}  // namespace sim
