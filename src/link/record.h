// The controller's data record: the "INP" and "SYN" lines of the servo code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/record_line.h"

namespace rv {

class Station;

struct ControllerStatus {
  uint8_t Inputs = 0, InputBank5 = 0, InputBank11 = 0, Input84 = 0;
  int32_t ErrorCode = 0, LastErrorCode = 0, ErrorCount = 0;
  int32_t ServoCodeVersion = 0;
  // The station's zero mark in the controller (0 after every boot) and the
  // write number of the running program; see the servo code.
  int32_t ZeroMark = 0, WriteNumber = 0;
  bool ZeroMarkReported = false;
  // The program's own counts of stop presses and of watchdog stops, and the
  // claim on the controller: the token and IPv4 address of the station that
  // drives it, and the record passes since that station last said it is
  // alive. A program that reports none of them is not this station's.
  int32_t StopPresses = 0, WatchdogStops = 0, OwnerToken = 0, OwnerAge = 0;
  uint32_t OwnerHost = 0;
  bool CountsReported = false;
  // Our servo code, of our version, reporting everything the station relies on.
  bool OurProgram() const;
  bool ServoFaultPending = false, AmpFaultPending = false, GeneralFaultPending = false,
       EncoderFaultPending = false;
  int32_t AmpFaultAxis = 0, AmpFaultError = 0, GeneralFaultId = 0, EncoderFaultId = 0;
  uint8_t Outputs[4] = {};     // outputs 1..4
  uint8_t AxisStatus[4] = {};  // indexed Left, Right, Back, rotation
  int32_t Position[4] = {};    // indexed Left, Right, Back, rotation
  float Torque[4] = {};
  float PeakTorque[4] = {};
  bool UpperLimit[3] = {};  // Left, Back, Right as in the record
  bool ServoOn[4] = {};
  bool ReverseLimitClear[4] = {}, ForwardLimitClear[4] = {};
  bool ReverseLimitLatch[4] = {}, ForwardLimitLatch[4] = {};
  // Strut copies (Left, Right, Back) for the cueing and the display.
  float strutTorque[3] = {}, strutPosition[3] = {}, strutInMotion[3] = {};
  std::string ErrorLog;
  uint8_t InputBits[8] = {};
  bool EstopActive = false, DoorBeltOpen = false;
  int32_t ButtonHoldoff = 0;
  bool ButtonLatched = false;
  bool ButtonStartRequest = false, ButtonStopRequest = false, ButtonReadyRequest = false;
  bool SoftButtonPress = false;
};

// The struts in the controller's X, Y, Z order (Left, Back, Right), the
// order of every three-value command. Its fault records number them too:
// a position error's axis from 1, an encoder fault's ID from 4.
constexpr int kStrutCount = 3;
constexpr int32_t kFirstAmpFaultAxis = 1, kFirstEncoderFaultId = 4;
// "Left", "Back" or "Right"; "" for a number that is no strut.
std::string_view StrutWord(int strut);

class Record {
 public:
  explicit Record(Station& st) : st_(st) {}
  void DoGalil(const std::string& data, bool isTcp);
  static std::string ErrorMessage(int32_t code);

  ControllerStatus cs;
  // Debug text slots: 0 "Input Vars:", 1 "SYN", 2 empty, 3 "Last Error(s):",
  // 4 length of the last game datagram.
  std::string debugSlot[5];

 private:
  void ParseInp(std::string_view line, const RecordFields& f);
  void ParseSyn(const RecordFields& f);
  void DecodeInputs();
  Station& st_;
};

}  // namespace rv
