// Shared helpers: download the station's servo code the way the station does
// and collect what the controller prints.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace simtest {

inline std::vector<std::string> ServoCodeLines() {
  std::ifstream in(RIGVANE_SIM_FIXTURE_DIR "/servo_code_zk7.txt");
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

constexpr int kUdp = 7;  // the handle the station talks on

// HX, CFI, DL, the lines and the empty line, backslash, BP, gains, BV, XQ.
inline void WriteServoCode(sim::Controller& c, int handle = kUdp) {
  for (const char* cmd : {"HX", "CFI", "CW2", "I5=0", "I6=0", "I7=0", "I10=0", "I11=0", "I12=0",
                          "I13=0", "I14=0", "ZM=0", "DL"}) {
    c.CommandLine(handle, cmd);
  }
  for (const auto& l : ServoCodeLines()) c.CommandLine(handle, l);
  c.CommandLine(handle, "");
  c.CommandLine(handle, "\\");
  for (const char* cmd :
       {"BP", "KPB=2", "KDB=241", "KIB=0", "KPW=4", "KDW=519", "KIW=0", "BV", "I5=0", "I7=0",
        "XQ#OUTDAT,1", "XQ#BROKENX,2", "XQ#BROKENY,3", "XQ#BROKENZ,4", "CFI"}) {
    c.CommandLine(handle, cmd);
  }
}

struct Record {
  int64_t at;
  int handle;
  std::string text;
};

// Steps ms milliseconds and keeps every unsolicited line with its time.
inline std::vector<Record> RunAndCollect(sim::Controller& c, int ms) {
  std::vector<Record> out;
  for (int i = 0; i < ms; ++i) {
    c.Step();
    for (auto& u : c.TakeUnsolicited()) out.push_back({c.Now(), u.handle, std::move(u.text)});
  }
  return out;
}

inline std::vector<double> Fields(const std::string& line) {
  std::istringstream in(line.substr(3));
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

inline const Record* Last(const std::vector<Record>& rs, const char* kind) {
  for (auto it = rs.rbegin(); it != rs.rend(); ++it) {
    if (it->text.rfind(kind, 0) == 0) return &*it;
  }
  return nullptr;
}

// The activation sequence: motors on, brakes off, tracking, jog at 0.
inline void Activate(sim::Controller& c, int handle = kUdp) {
  c.CommandLine(handle, "TL*=9.9");
  c.CommandLine(handle, "ER20000,20000,20000");
  c.CommandLine(handle, "SH");
  c.Run(180);
  c.CommandLine(handle, "SB1;SB2;SB3");
  c.Run(180);
  c.CommandLine(handle, "SB4");
  c.Run(180);
  c.CommandLine(handle, "PT1,1,1,0");
  c.CommandLine(handle, "JG,,,0;BGW");
  c.CommandLine(handle, "DC800000,800000,800000,800000");
  c.CommandLine(handle, "AC800000,800000,800000,800000");
  c.CommandLine(handle, "SP133333,133333,133333");
}

// The station's streaming cycle for ms milliseconds: every 9 ms the position
// command, every 99 ms the heartbeat.
inline std::vector<Record> Stream(sim::Controller& c, int ms, const std::string& cmd,
                                  int handle = kUdp) {
  std::vector<Record> out;
  for (int i = 0; i < ms; ++i) {
    if (i % 9 == 0) c.CommandLine(handle, cmd);
    if (i % 99 == 0) c.CommandLine(handle, "SB5");
    c.Step();
    for (auto& u : c.TakeUnsolicited()) out.push_back({c.Now(), u.handle, std::move(u.text)});
  }
  return out;
}

// Steps ms milliseconds with the station's heartbeat every 99 ms, so the
// servo code's watchdog lets motion go on.
inline void RunWithHeartbeat(sim::Controller& c, int ms, int handle = kUdp) {
  for (int i = 0; i < ms; ++i) {
    if (i % 99 == 0) c.CommandLine(handle, "SB5");
    c.Step();
  }
}

}  // namespace simtest
