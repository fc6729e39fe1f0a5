/*
 * Builds the recording's CSV text. Header names the columns, and AppendRows adds one line per
 * cycle sample to a caller's string, turning station-clock times into wall-clock text through
 * Journal::FormatTime. Numbers pass through std::to_chars helpers that write "nan" for non-finite
 * values, and byte fields become lowercase hex. Datagrams are matched to cycles by one index that
 * only moves forward, so both vectors must be in ascending seq order.
 */
#include "record/recording_csv.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "machine/state_machine.h"
#include "record/journal.h"

namespace rv {

namespace {

// Entry i names bit 1u << i, in RecordFault order; FaultNames ignores bits 12 and above.
constexpr const char* kFaultNames[] = {
    "SafetyLock", "NetFault", "UdpLost",    "TcpLost",  "ServoCodeLost", "WrongServoCode",
    "Estop",      "DoorBelt", "ServoFault", "AmpFault", "GeneralFault",  "EncoderFault",
};

void Num(std::string& out, double v, int decimals) {
  char buf[48];
  if (!std::isfinite(v)) {
    out += "nan";
    return;
  }
  // Fixed notation with `decimals` places, e.g. 3.14159 at 2 gives "3.14".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

void Int(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Shortest text that reads back as the same single-precision value.
void Float(std::string& out, float v) {
  char buf[32];
  if (!std::isfinite(v)) {
    out += "nan";
    return;
  }
  // Shortest round-trip form, e.g. 0.1f gives "0.1" rather than its widened double digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void Hex(std::string& out, const uint8_t* p, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
}

}  // namespace

// For example, faults 0b101 (bits 0 and 2) gives "SafetyLock|UdpLost".
std::string RecordingCsv::FaultNames(uint32_t faults) {
  std::string s;
  for (size_t i = 0; i < std::size(kFaultNames); ++i) {
    if ((faults & (1u << i)) == 0) continue;
    if (!s.empty()) s += '|';
    s += kFaultNames[i];
  }
  return s;
}

std::string RecordingCsv::Header() {
  return "time_ms,wall_time,cycle,period_ms,state,servo_active,manual,"
         "lateral,longitudinal,vertical,pitch,roll,speed,"
         "cue_left,cue_right,cue_back,rot_speed_cmd,"
         "cmd_left,cmd_right,cmd_back,pos_left,pos_right,pos_back,"
         "err_left,err_right,err_back,err_rot,"
         "torque_left,torque_right,torque_back,inputs,outputs,faults,datagram_ms,datagrams";
}

void RecordingCsv::AppendRows(std::string& out, const std::vector<CycleSample>& cycles,
                              const std::vector<DatagramSample>& datagrams,
                              std::chrono::system_clock::time_point wallAt, double monoAtMs) {
  size_t d = 0;
  for (const CycleSample& c : cycles) {
    Num(out, c.timeMs, 1);
    out += ',';
    // Offsets wallAt by the sample's distance from monoAtMs, rounded to whole microseconds: timeMs
    // 990.5 with monoAtMs 1000 lands 9500 µs before wallAt.
    const auto wall =
        wallAt +
        std::chrono::microseconds(static_cast<int64_t>(std::llround((c.timeMs - monoAtMs) * 1000)));
    out += Journal::FormatTime(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(wall));
    out += ',';
    Int(out, static_cast<int64_t>(c.cycle));
    out += ',';
    Num(out, c.periodMs, 2);
    out += ',';
    out += StateMachine::StateName(c.state);
    out += c.servoActive ? ",1," : ",0,";
    out += c.manual ? "1" : "0";
    for (float v : {c.lateral, c.longitudinal, c.vertical, c.pitch, c.roll, c.speed, c.cue[0],
                    c.cue[1], c.cue[2]}) {
      out += ',';
      Float(out, v);
    }
    out += ',';
    Num(out, c.rotCmd, 0);
    // The err_left/right/back columns are computed here as cmd minus pos; err_rot is the stored
    // following error.
    for (int32_t v : {c.cmd[0], c.cmd[1], c.cmd[2], c.pos[0], c.pos[1], c.pos[2],
                      c.cmd[0] - c.pos[0], c.cmd[1] - c.pos[1], c.cmd[2] - c.pos[2], c.errRot}) {
      out += ',';
      Int(out, v);
    }
    for (float v : c.torque) {
      out += ',';
      Float(out, v);
    }
    out += ',';
    Hex(out, c.inputs, 4);
    out += ',';
    // One digit per output byte: "1" for any nonzero value.
    for (uint8_t o : c.outputs) out += o != 0 ? '1' : '0';
    out += ',';
    out += FaultNames(c.faults);
    out += ',';
    // Datagrams are kept in arrival order, as are cycles. Their arrival
    // times first, shortest form (they read back as the same time), then
    // the bytes, in the same order.
    while (d < datagrams.size() && datagrams[d].cycleSeq < c.seq) ++d;
    // [d, end) is this cycle's run of datagrams; a cycle with none gets two empty columns.
    size_t end = d;
    while (end < datagrams.size() && datagrams[end].cycleSeq == c.seq) ++end;
    for (size_t i = d; i < end; ++i) {
      if (i > d) out += ' ';
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, datagrams[i].arrivedMs);
      out.append(buf, r.ptr);
    }
    out += ',';
    for (size_t i = d; i < end; ++i) {
      if (i > d) out += ' ';
      Hex(out, datagrams[i].bytes, datagrams[i].len);
    }
    // The next row's search starts past this run, so each datagram is visited once.
    d = end;
    out += '\n';
  }
}

}  // namespace rv
