// The controller's two record lines and what the station makes of them.
#include "link/record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

namespace {

// Record order X, Y, Z, W -> the station's Left, Right, Back, rotation.
constexpr int kAxisOfField[4] = {AxLeft, AxBack, AxRight, AxRot};

// Wraps to one day and drops the fraction: 90061.7 floors to 90061, which mod 86400 is 3661 and
// prints as 01:01:01.
std::string ClockText(double secondsSinceMidnight) {
  const long s = static_cast<long>(std::floor(secondsSinceMidnight)) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// Indexed by strut number; StrutWord returns an empty view for any index outside the array.
constexpr std::string_view kStrutWords[kStrutCount] = {"Left", "Back", "Right"};

// The controller's error codes and their texts, kept to the letter (trailing
// spaces too): the error log shows them as they are.
struct ErrorText {
  int32_t code;
  const char* text;
};
// Searched front to back by ErrorMessage; any code missing here, 23 say, reads as "Unknown error".
constexpr ErrorText kErrorTexts[] = {
    {0, "No Error"},
    {1, "Unrecognized command "},
    {2, "Command only valid from program "},
    {3, "Command not valid in program "},
    {4, "Operand error "},
    {5, "Input buffer full "},
    {6, "Number out of range "},
    {7, "Command not valid while running "},
    {8, "Command not valid when not running "},
    {9, "Variable error "},
    {10, "Empty program line or undefined label "},
    {11, "Invalid label or line number "},
    {12, "Subroutine more than 16 deep "},
    {13, "JG only valid when running in jog mode"},
    {14, "EEPROM check sum error "},
    {15, "EEPROM write error "},
    {16, "IP incorrect sign during position move or IP given during forced deceleration"},
    {17, "ED and DL not valid while program running"},
    {18, "Command not valid when contouring "},
    {19, "Application strand already executing "},
    {20, "Begin not valid with motor off "},
    {21, "Begin not valid while running "},
    {22, "Begin not possible due to Limit Switch "},
    {24, "Begin not valid because no sequence defined"},
    {25, "Variable not given in IN command "},
    {28, "S operand not valid "},
    {29, "Not valid during coordinated move "},
    {30, "Sequence segment too short "},
    {31, "Total move distance in a sequence > 2 billion"},
    {32, "More than 511 segments in a sequence"},
    {33, "VP or CR commands cannot be mixed with LI commands"},
    {41, "Contouring record range error "},
    {42, "Contour data being sent too slowly "},
    {46, "Gear axis both master and follower "},
    {50, "Not enough fields "},
    {51, "Question mark not valid "},
    {52, "Missing \" or string too long"},
    {53, "Error in {} "},
    {54, "Question mark part of string "},
    {55, "Missing [ or [] "},
    {56, "Array index invalid or out of range "},
    {57, "Bad function or array "},
    {58, "Bad command response (i.e._GNX) "},
    {59, "Mismatched parentheses "},
    {60, "Download error - line too long or too many lines"},
    {61, "Duplicate or bad label"},
    {62, "Too many labels"},
    {63, "IF statement without ENDIF"},
    {65, "IN command must have a comma"},
    {66, "Array space full"},
    {67, "Too many arrays or variables"},
    {68, "Not valid from USB Port"},
    {71, "IN only valid in task #0"},
    {80, "Record mode already running"},
    {81, "No array or source specified"},
    {82, "Undefined Array"},
    {83, "Not a valid number"},
    {84, "Too many elements"},
    {90, "Only A B C D valid operand"},
    {96, "SM jumper needs to be installed for stepper motor operation"},
    {97, "Bad Binary Command Format"},
    {98, "Binary Commands not valid in application program"},
    {99, "Bad binary command number"},
    {100, "Not valid when running ECAM"},
    {101, "Improper index into ET (must be 0-256)"},
    {102, "No master axis defined for ECAM"},
    {103, "Master axis modulus greater than 256*EP value"},
    {104, "Not valid when axis performing ECAM"},
    {105, "EB1 command must be given first"},
    {110, "No hall effect sensors detected"},
    {111, "Must be made brushless by BA command"},
    {112, "BZ command timeout"},
    {113, "No movement in BZ command"},
    {114, "BZ command runaway"},
    {118, "Controller has GL1600 not GL1800"},
    {120, "Bad Ethernet transmit"},
    {121, "Bad Ethernet packet received"},
    {122, "Ethernet input buffer overrun"},
    {123, "TCP lost sync"},
    {124, "Ethernet handle already in use"},
    {125, "No ARP response from IP address"},
    {126, "Closed Ethernet Handle"},
    {127, "Illegal Modbus Function Code"},
    {128, "IP address not valid"},
    {130, "Illegal IOC command"},
    {131, "Timeout On Serial Port"},
    {132, "Analog inputs not present"},
    {133, "Handle must be UDP"},
};

}  // namespace

// Splits the reply into complete record lines and parses the Inp and Syn ones. Any other line is
// skipped.
void Record::DoGalil(const std::string& data, bool isTcp) {
  SkipOnError([&] { st_.forms.frmDebug["lblCodeBytes"].SetCaption(std::to_string(data.size())); });
  bool sawRecord = false;
  for (const std::string_view piece : CompleteRecordLines(data)) {
    const RecordFields f(piece);
    if (f.LineKind() == RecordFields::Kind::Inp) {
      ParseInp(piece, f);
      sawRecord = true;
    } else if (f.LineKind() == RecordFields::Kind::Syn) {
      ParseSyn(f);
      sawRecord = true;
    }
  }
  // Any TCP reply resets the TCP age. A UDP reply resets the UDP age only when it held no record,
  // so record traffic alone never counts as a UDP reply; the parsers reset RecordAge for that
  // instead.
  if (isTcp) {
    st_.supervisor.TcpReplyAge = 0;
  } else if (!sawRecord) {
    st_.supervisor.UdpReplyAge = 0;
  }
}

// Each field is applied only when present and readable, so a short or malformed line leaves the
// earlier values in ControllerStatus untouched.
void Record::ParseInp(std::string_view line, const RecordFields& f) {
  ControllerStatus& c = cs;
  const Vars& v = st_.vars;
  debugSlot[0].assign("Input Vars:\r").append(line).append("\r");
  const auto inputs = f.Byte(1);
  if (inputs) c.Inputs = *inputs;
  if (auto b = f.Byte(2)) c.InputBank5 = *b;
  if (auto b = f.Byte(3)) c.InputBank11 = *b;
  if (auto b = f.Byte(4)) c.Input84 = *b;
  if (auto n = f.Long(8)) c.ServoCodeVersion = *n;
  // The zero mark that a controller boot clears, and the number of the
  // write the running program came from. A program that reports neither
  // is not the servo code this station writes.
  const auto mark = f.Long(12);
  // The flag follows every line, while ZeroMark keeps its last value. A program that stops sending
  // field 12 is therefore no longer reported on the very next record.
  c.ZeroMarkReported = mark.has_value();
  if (mark) c.ZeroMark = *mark;
  if (auto n = f.Long(13)) c.WriteNumber = *n;
  const auto presses = f.Long(14), watchdog = f.Long(15), owner = f.Long(16), age = f.Long(17);
  // All four counts arrive or none are taken. A line missing any of fields 14 to 17 marks them
  // unreported and keeps the old counts, and OurProgram then refuses the program.
  c.CountsReported = presses && watchdog && owner && age;
  if (c.CountsReported) {
    c.StopPresses = *presses;
    c.WatchdogStops = *watchdog;
    c.OwnerToken = *owner;
    c.OwnerAge = *age;
  }

  // A servo fault is raised once and not raised again while it is still pending; its bypass stops
  // it being raised at all.
  if (auto n = f.Long(5); n && *n == 1 && !c.ServoFaultPending && !v.ServoFaultBypass) {
    c.ServoFaultPending = true;
  }
  // General and encoder faults, unlike servo and amp faults, overwrite their id on every line that
  // reports 2 or more; 0 and 1 raise nothing.
  if (auto n = f.Long(9); n && *n >= 2 && !v.GeneralFaultBypass) {
    c.GeneralFaultId = *n;
    c.GeneralFaultPending = true;
  }
  if (auto n = f.Long(10); n && *n >= 2 && !v.EncoderFaultBypass) {
    c.EncoderFaultId = *n;
    c.EncoderFaultPending = true;
  }
  // Only the first nonzero axis is kept while a fault is pending, and its error code is taken from
  // field 11 only together with it.
  if (auto n = f.Long(7); n && *n != 0 && !c.AmpFaultPending && !v.AmpFaultBypass) {
    c.AmpFaultAxis = *n;
    if (auto e = f.Long(11)) c.AmpFaultError = *e;
    c.AmpFaultPending = true;
  }
  // A code other than 7 is counted and logged only when it differs from the last such code. A 7
  // leaves LastErrorCode unchanged, so the codes 4, 7, 4 count once. TC0 goes out for every non-7
  // code, repeats included.
  if (auto n = f.Long(6); n && *n != 7) {
    c.ErrorCode = *n;
    if (c.ErrorCode != c.LastErrorCode) {
      ++c.ErrorCount;
      c.ErrorLog +=
          ClockText(st_.clock.SecondsSinceMidnight()) + " " + ErrorMessage(c.ErrorCode) + "\r";
      debugSlot[3] = "Last Error(s):\r" + c.ErrorLog;
    }
    SkipOnError([&] { st_.SendG("TC0\r", true); });
    c.LastErrorCode = c.ErrorCode;
  }
  // Only a line that carried field 1 is decoded, so the button holdoff counts down once per input
  // reading.
  if (inputs) DecodeInputs();
  st_.supervisor.RecordAge = 0;
}

void Record::DecodeInputs() {
  ControllerStatus& c = cs;
  const Vars& v = st_.vars;
  for (int i = 0; i < 8; ++i) {
    c.InputBits[i] = static_cast<uint8_t>((c.Inputs >> i) & 1);
    SkipOnError([&] { st_.forms.frmDebug("lblBitOn", i).SetVisible(c.InputBits[i] == 1); });
  }
  // Inputs are numbered from 1: input n is bit n - 1.
  const bool pressed = c.InputBits[5] == 0 || c.SoftButtonPress;
  // Input 5 is active when low on series1 and active when high otherwise; its bypass forces false.
  c.EstopActive = (v.series1 ? c.InputBits[4] == 0 : c.InputBits[4] == 1) && !v.EstopBypass;
  c.DoorBeltOpen = c.InputBits[7] == 1 && !v.DoorBeltBypass;

  // The holdoff counts decoded readings, even while the button is held. A press acts only on the
  // first reading after a release, and only once the holdoff is zero; a press made during the
  // holdoff is latched and swallowed until released.
  if (c.ButtonHoldoff > 0) --c.ButtonHoldoff;
  // The lock clears the latch, so a button still held when the lock lifts acts on the next
  // reading.
  if (st_.supervisor.SafetyLock || !pressed) {
    c.ButtonLatched = false;
    return;
  }
  if (c.ButtonLatched) return;
  c.ButtonLatched = true;
  if (c.ButtonHoldoff != 0) return;
  const int32_t state = st_.sm.currentState;
  // In react or unhome a press stops and goes idle. In lock it is latched and ignored, and in any
  // other state it starts.
  if (state == MS_REACT || state == MS_UNHOME) {
    c.ButtonStartRequest = false;
    c.ButtonStopRequest = true;
    SkipOnError([&] { st_.DoState(false, MS_IDLE); });
    st_.UpdateStatus("Button Pressed, Deactivating.");
    c.ButtonHoldoff = 20;
  } else if (state != MS_LOCK) {
    // A refused start also sets the holdoff, so holding the button does not retry on every
    // reading.
    if (!st_.interlocks.PermitStart()) {
      c.ButtonHoldoff = 20;
      return;
    }
    c.ButtonStopRequest = false;
    if (!st_.sm.servoActive) {
      SkipOnError([&] { st_.DoState(true, MS_IDLE); });
      // Refused (the controller port held by manual mode, say): a request
      // left pending would steer the next start, whoever makes it.
      if (!st_.sm.servoActive) {
        c.ButtonHoldoff = 20;
        return;
      }
      c.ButtonStartRequest = true;
    } else {
      // The servo is already on, so the press moves straight to unhome and asks for ready rather
      // than start.
      SkipOnError([&] { st_.DoState(true, MS_UNHOME); });
      c.ButtonReadyRequest = true;
    }
    st_.UpdateStatus("Button Pressed, Activating.");
    c.ButtonHoldoff = 20;
  }
}

void Record::ParseSyn(const RecordFields& f) {
  ControllerStatus& c = cs;
  std::string& slot = debugSlot[1];
  slot.assign(">>\r");
  // Fields are joined by " . ", with a break after fields 0, 4, 8, 12 and 16: field 0 stands
  // alone, then 1 to 4, then 5 to 8, and so on.
  for (size_t k = 0; k < f.Size(); ++k) {
    slot.append(" . ").append(f.Text(k));
    if (k <= 16 && k % 4 == 0) slot += "\r";
  }

  for (int i = 0; i < 4; ++i) {
    if (auto b = f.Byte(1 + static_cast<size_t>(i))) c.Outputs[i] = *b;
  }
  // Indexed by station axis: below, only axes whose status byte came in this line get their flags
  // derived again.
  bool statusRead[4] = {};
  for (int j = 0; j < 4; ++j) {
    // Status fields 5 to 8, positions 9 to 12 and torques 13 to 16 all pass through the same
    // field-to-axis map.
    const int ax = kAxisOfField[j];
    if (auto b = f.Byte(5 + static_cast<size_t>(j))) {
      c.AxisStatus[ax] = *b;
      statusRead[ax] = true;
    }
    if (auto n = f.Long(9 + static_cast<size_t>(j))) c.Position[ax] = *n;
  }

  bool faker = false;
  SkipOnError([&] { faker = st_.forms.frmDebug["chkTorqueFake"].Value() == 1; });
  // With the fake box checked, the three strut axes take the debug sliders and the rotation still
  // takes field 16. In that mode PeakTorque is not updated.
  if (!faker) {
    for (int j = 0; j < 4; ++j) {
      const int ax = kAxisOfField[j];
      if (auto t = f.Num(13 + static_cast<size_t>(j))) {
        c.Torque[ax] = static_cast<float>(*t);
        // Keeps the largest magnitude seen; nothing here lowers it.
        if (std::fabs(c.Torque[ax]) > c.PeakTorque[ax]) c.PeakTorque[ax] = std::fabs(c.Torque[ax]);
      }
    }
  } else {
    for (int j = 0; j < 3; ++j) {
      SkipOnError([&] {
        c.Torque[kAxisOfField[j]] =
            static_cast<float>(st_.forms.frmDebug("sldFakeTorque", j).Value());
      });
    }
    if (auto t = f.Num(16)) c.Torque[AxRot] = static_cast<float>(*t);
  }

  for (int i = 0; i < 3; ++i) {
    // Fields 17 to 19 go to the limits by plain index, not through the axis map; any nonzero value
    // counts as set.
    if (auto n = f.Num(17 + static_cast<size_t>(i))) c.UpperLimit[i] = *n != 0;
  }
  // An IPv4 address does not fit the controller's signed numbers: it is
  // kept shifted down by 2^31.
  if (auto n = f.Num(20); n && *n >= -2147483648.0 && *n < 2147483648.0) {
    c.OwnerHost = static_cast<uint32_t>(static_cast<int64_t>(std::llround(*n)) + 2147483648LL);
  }

  for (int ax = 0; ax < 4; ++ax) {
    if (!statusRead[ax]) continue;
    const uint8_t s = c.AxisStatus[ax];
    // Bit 32 clear means the servo is on, and bits 4 and 8 set mean the reverse and forward limits
    // are clear. A limit that is not clear drops its latch.
    c.ServoOn[ax] = (s & 32) == 0;
    c.ReverseLimitClear[ax] = (s & 4) != 0;
    c.ForwardLimitClear[ax] = (s & 8) != 0;
    if ((s & 8) == 0) c.ForwardLimitLatch[ax] = false;
    if ((s & 4) == 0) c.ReverseLimitLatch[ax] = false;
  }

  for (int i = 0; i < 3; ++i) {
    // Holds 128 or 0, not 1 or 0; only the three struts, by station axis index.
    c.strutInMotion[i] = static_cast<float>(c.AxisStatus[i] & 128);
    c.strutTorque[i] = c.Torque[i];
    c.strutPosition[i] = static_cast<float>(c.Position[i]);
  }
  st_.supervisor.RecordAge = 0;
}

bool ControllerStatus::OurProgram() const {
  // The program counts as ours only when the version matches and the last record carried both the
  // zero mark and all four counts.
  return ServoCodeVersion == kServoCodeVersion && ZeroMarkReported && CountsReported;
}

std::string_view StrutWord(int strut) {
  return strut >= 0 && strut < kStrutCount ? kStrutWords[strut] : "";
}

std::string Record::ErrorMessage(int32_t code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return "Unknown error";
}

}  // namespace rv
