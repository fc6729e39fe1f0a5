#include "link/command_kinds.h"

namespace rv {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

unsigned KindOf(std::string_view c) {
  // "SH" with or without its axes ("SHD"), and the brake releases SB1 to
  // SB4 (spaced or not); SB5 and SB7 are the watchdog and the power output,
  // which the station's own start and heartbeat own.
  if (StartsWith(c, "SH")) return kPowers;
  if (StartsWith(c, "SB")) {
    const std::string_view n = Trim(c.substr(2));
    if (n.size() == 1 && n[0] >= '1' && n[0] <= '4') return kPowers;
    return 0;
  }
  for (std::string_view m : {"PA", "PR", "JG", "BG", "IP"}) {
    if (StartsWith(c, m)) return kMoves;
  }
  return 0;
}

template <class F>
void ForEachCommand(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(";\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (f(Trim(text.substr(start, end - start)))) return;
    start = end + 1;
  }
}

}  // namespace

unsigned CommandKinds(std::string_view text) {
  unsigned kinds = 0;
  ForEachCommand(text, [&](std::string_view c) {
    kinds |= KindOf(c);
    return false;
  });
  return kinds;
}

std::string_view FirstActingCommand(std::string_view text) {
  std::string_view first;
  ForEachCommand(text, [&](std::string_view c) {
    if (KindOf(c) == 0) return false;
    first = c;
    return true;
  });
  return first;
}

}  // namespace rv
