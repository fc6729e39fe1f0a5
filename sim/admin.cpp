/*
 * Splits one admin line into words and maps each known command, with its exact word count, onto a
 * Controller fault-injection or inspection call. Numbers go through a parser that accepts only
 * finite values, and strut letters become axis indices 0 to 2. A line that matches no branch, or
 * has a wrong word count or argument, ends in one error quoting at most 80 characters of the line.
 */
#include "sim/admin.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace sim {

namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool ParseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // The whole word must be consumed: "12x" leaves end on 'x' and fails.
  v = std::strtod(s.c_str(), &end);
  // "nan" and "inf" read as numbers but are no value of any setting here.
  return end && *end == '\0' && std::isfinite(v);
}

int StrutIndex(const std::string& s) {
  // Each strut answers to two letters, so "L" and "X" both give axis 0; any other word gives -1,
  // which the stall branch rejects.
  if (s == "L" || s == "X") return 0;
  if (s == "B" || s == "Y") return 1;
  if (s == "R" || s == "Z") return 2;
  return -1;
}

}  // namespace

std::string AdminCommand(Controller& c, std::string_view line) {
  auto w = Words(line);
  if (w.empty()) return "error: empty command";
  const std::string& cmd = w[0];
  // Sets v and returns true only for one of the two given spellings, so "estop maybe" matches no
  // branch and is reported as malformed.
  auto onOff = [&](const std::string& s, const char* on, const char* off, bool& v) {
    if (s == on) {
      v = true;
      return true;
    }
    if (s == off) {
      v = false;
      return true;
    }
    return false;
  };
  bool v = false;
  if (cmd == "input" && w.size() == 3) {
    double n = 0;
    // The range test accepts fractions and the cast truncates them, so "2.5" sets input 2.
    if (!ParseNumber(w[1], n) || !((n >= 1 && n <= 8) || n == 84)) {
      return "error: input must be 1-8 or 84";
    }
    if (w[2] != "0" && w[2] != "1") return "error: value must be 0 or 1";
    c.SetInput(static_cast<int>(n), w[2] == "1");
    return "ok";
  }
  if (cmd == "estop" && w.size() == 2 && onOff(w[1], "on", "off", v)) {
    c.SetInput(5, v);
    return "ok";
  }
  if (cmd == "door" && w.size() == 2 && onOff(w[1], "open", "closed", v)) {
    c.SetInput(8, v);
    return "ok";
  }
  if (cmd == "button" && w.size() == 2 && onOff(w[1], "press", "release", v)) {
    c.SetInput(6, !v);  // input 6 reads 1 while the button is released
    return "ok";
  }
  if (cmd == "stall" && w.size() == 3 && StrutIndex(w[1]) >= 0 && onOff(w[2], "on", "off", v)) {
    c.SetJam(StrutIndex(w[1]), v);
    return "ok";
  }
  if (cmd == "link" && w.size() == 2 && onOff(w[1], "up", "down", v)) {
    c.SetLink(v);
    return "ok";
  }
  if (cmd == "power-cycle" && w.size() <= 2) {
    // A real controller takes seconds to boot; a few of them make the
    // station notice the reboot as it would on site.
    double bootMs = 3000;
    // Without an argument the boot lasts 3000 ms; "power-cycle 0" reboots with no silent period.
    if (w.size() == 2 && (!ParseNumber(w[1], bootMs) || bootMs < 0 || bootMs > 600000)) {
      return "error: boot time must be 0 to 600000 ms";
    }
    c.PowerCycle(static_cast<int64_t>(bootMs));
    return "ok";
  }
  if (cmd == "var" && w.size() == 3) {
    double value = 0;
    // Only the length and the first character are checked here; SetVariable then fails only when a
    // new name finds no free slot.
    if (w[1].empty() || w[1].size() > 8 || !std::isalpha(static_cast<unsigned char>(w[1][0]))) {
      return "error: bad variable name";
    }
    if (!ParseNumber(w[2], value)) return "error: bad value";
    if (!c.SetVariable(w[1], value)) return "error: variable table full";
    return "ok";
  }
  // The report's lines come before the closing "ok".
  if (cmd == "state" && w.size() == 1) return c.StateReport() + "ok";
  return "error: unknown or malformed command: " + std::string(line.substr(0, 80));
}

}  // namespace sim
