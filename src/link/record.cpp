// The controller's two record lines and what the station makes of them.
#include "link/record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/station.h"

namespace rv {

namespace {

// Record order X, Y, Z, W -> the station's Left, Right, Back, rotation.
constexpr int kAxisOfField[4] = {AX_LEFT, AX_BACK, AX_RIGHT, AX_ROT};

std::string ClockText(double secondsSinceMidnight) {
  const long s = static_cast<long>(std::floor(secondsSinceMidnight)) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

}  // namespace

void Record::DoGalil(const std::string& data, bool isTcp) {
  SkipOnError([&] { st_.forms.frmDebug["lblCodeBytes"].SetCaption(std::to_string(data.size())); });
  bool sawRecord = false;
  for (const std::string& piece : CompleteRecordLines(data)) {
    const RecordFields f(piece);
    if (f.kind() == RecordFields::Kind::Inp) {
      ParseInp(piece, f);
      sawRecord = true;
    } else if (f.kind() == RecordFields::Kind::Syn) {
      ParseSyn(f);
      sawRecord = true;
    }
  }
  if (isTcp) {
    st_.supervisor.TcpReplyAge = 0;
  } else if (!sawRecord) {
    st_.supervisor.UdpReplyAge = 0;
  }
}

void Record::ParseInp(const std::string& line, const RecordFields& f) {
  ControllerStatus& c = cs;
  const Vars& v = st_.vars;
  debugSlot[0] = "Input Vars:\r" + line + "\r";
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
  c.ZeroMarkReported = mark.has_value();
  if (mark) c.ZeroMark = *mark;
  if (auto n = f.Long(13)) c.WriteNumber = *n;

  if (auto n = f.Long(5); n && *n == 1 && !c.ServoFaultPending && !v.ServoFaultBypass) {
    c.ServoFaultPending = true;
  }
  if (auto n = f.Long(9); n && *n >= 2 && !v.GeneralFaultBypass) {
    c.GeneralFaultId = *n;
    c.GeneralFaultPending = true;
  }
  if (auto n = f.Long(10); n && *n >= 2 && !v.EncoderFaultBypass) {
    c.EncoderFaultId = *n;
    c.EncoderFaultPending = true;
  }
  if (auto n = f.Long(7); n && *n != 0 && !c.AmpFaultPending && !v.AmpFaultBypass) {
    c.AmpFaultAxis = *n;
    if (auto e = f.Long(11)) c.AmpFaultError = *e;
    c.AmpFaultPending = true;
  }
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
  c.EstopActive = (v.series1 ? c.InputBits[4] == 0 : c.InputBits[4] == 1) && !v.EstopBypass;
  c.DoorBeltOpen = c.InputBits[7] == 1 && !v.DoorBeltBypass;

  if (c.ButtonHoldoff > 0) --c.ButtonHoldoff;
  if (st_.supervisor.SafetyLock || !pressed) {
    c.ButtonLatched = false;
    return;
  }
  if (c.ButtonLatched) return;
  c.ButtonLatched = true;
  if (c.ButtonHoldoff != 0) return;
  const int32_t state = st_.sm.currentState;
  if (state == MS_REACT || state == MS_UNHOME) {
    c.ButtonStartRequest = false;
    c.ButtonStopRequest = true;
    SkipOnError([&] { st_.DoState(false, MS_IDLE); });
    st_.UpdateStatus("Button Pressed, Deactivating.");
    c.ButtonHoldoff = 20;
  } else if (state != MS_LOCK) {
    if (!st_.interlocks.PermitStart()) {
      c.ButtonHoldoff = 20;
      return;
    }
    c.ButtonStopRequest = false;
    if (!st_.sm.servoActive) {
      SkipOnError([&] { st_.DoState(true, MS_IDLE); });
      c.ButtonStartRequest = true;
    } else {
      SkipOnError([&] { st_.DoState(true, MS_UNHOME); });
      c.ButtonReadyRequest = true;
    }
    st_.UpdateStatus("Button Pressed, Activating.");
    c.ButtonHoldoff = 20;
  }
}

void Record::ParseSyn(const RecordFields& f) {
  ControllerStatus& c = cs;
  std::string slot = ">>\r";
  for (size_t k = 0; k < f.size(); ++k) {
    slot += " . " + f.text(k);
    if (k <= 16 && k % 4 == 0) slot += "\r";
  }
  debugSlot[1] = slot;

  for (int i = 0; i < 4; ++i) {
    if (auto b = f.Byte(1 + static_cast<size_t>(i))) c.Outputs[i] = *b;
  }
  bool statusRead[4] = {};
  for (int j = 0; j < 4; ++j) {
    const int ax = kAxisOfField[j];
    if (auto b = f.Byte(5 + static_cast<size_t>(j))) {
      c.AxisStatus[ax] = *b;
      statusRead[ax] = true;
    }
    if (auto n = f.Long(9 + static_cast<size_t>(j))) c.Position[ax] = *n;
  }

  bool faker = false;
  SkipOnError([&] { faker = st_.forms.frmDebug["chkTorqueFake"].value() == 1; });
  if (!faker) {
    for (int j = 0; j < 4; ++j) {
      const int ax = kAxisOfField[j];
      if (auto t = f.Num(13 + static_cast<size_t>(j))) {
        c.Torque[ax] = static_cast<float>(*t);
        if (std::fabs(c.Torque[ax]) > c.PeakTorque[ax]) c.PeakTorque[ax] = std::fabs(c.Torque[ax]);
      }
    }
  } else {
    for (int j = 0; j < 3; ++j) {
      SkipOnError([&] {
        c.Torque[kAxisOfField[j]] =
            static_cast<float>(st_.forms.frmDebug("sldFakeTorque", j).value());
      });
    }
    if (auto t = f.Num(16)) c.Torque[AX_ROT] = static_cast<float>(*t);
  }

  for (int i = 0; i < 3; ++i) {
    if (auto n = f.Num(17 + static_cast<size_t>(i))) c.UpperLimit[i] = *n != 0;
  }

  for (int ax = 0; ax < 4; ++ax) {
    if (!statusRead[ax]) continue;
    const uint8_t s = c.AxisStatus[ax];
    c.ServoOn[ax] = (s & 32) == 0;
    c.ReverseLimitClear[ax] = (s & 4) != 0;
    c.ForwardLimitClear[ax] = (s & 8) != 0;
    if ((s & 8) == 0) c.ForwardLimitLatch[ax] = false;
    if ((s & 4) == 0) c.ReverseLimitLatch[ax] = false;
  }

  for (int i = 0; i < 3; ++i) {
    c.strutInMotion[i] = static_cast<float>(c.AxisStatus[i] & 128);
    c.strutTorque[i] = c.Torque[i];
    c.strutPosition[i] = static_cast<float>(c.Position[i]);
  }
  st_.supervisor.RecordAge = 0;
}

std::string Record::ErrorMessage(int32_t code) {
  switch (code) {
    case 0:
      return "No Error";
    case 1:
      return "Unrecognized command ";
    case 2:
      return "Command only valid from program ";
    case 3:
      return "Command not valid in program ";
    case 4:
      return "Operand error ";
    case 5:
      return "Input buffer full ";
    case 6:
      return "Number out of range ";
    case 7:
      return "Command not valid while running ";
    case 8:
      return "Command not valid when not running ";
    case 9:
      return "Variable error ";
    case 10:
      return "Empty program line or undefined label ";
    case 11:
      return "Invalid label or line number ";
    case 12:
      return "Subroutine more than 16 deep ";
    case 13:
      return "JG only valid when running in jog mode";
    case 14:
      return "EEPROM check sum error ";
    case 15:
      return "EEPROM write error ";
    case 16:
      return "IP incorrect sign during position move or IP given during forced deceleration";
    case 17:
      return "ED and DL not valid while program running";
    case 18:
      return "Command not valid when contouring ";
    case 19:
      return "Application strand already executing ";
    case 20:
      return "Begin not valid with motor off ";
    case 21:
      return "Begin not valid while running ";
    case 22:
      return "Begin not possible due to Limit Switch ";
    case 24:
      return "Begin not valid because no sequence defined";
    case 25:
      return "Variable not given in IN command ";
    case 28:
      return "S operand not valid ";
    case 29:
      return "Not valid during coordinated move ";
    case 30:
      return "Sequence segment too short ";
    case 31:
      return "Total move distance in a sequence > 2 billion";
    case 32:
      return "More than 511 segments in a sequence";
    case 33:
      return "VP or CR commands cannot be mixed with LI commands";
    case 41:
      return "Contouring record range error ";
    case 42:
      return "Contour data being sent too slowly ";
    case 46:
      return "Gear axis both master and follower ";
    case 50:
      return "Not enough fields ";
    case 51:
      return "Question mark not valid ";
    case 52:
      return "Missing \" or string too long";
    case 53:
      return "Error in {} ";
    case 54:
      return "Question mark part of string ";
    case 55:
      return "Missing [ or [] ";
    case 56:
      return "Array index invalid or out of range ";
    case 57:
      return "Bad function or array ";
    case 58:
      return "Bad command response (i.e._GNX) ";
    case 59:
      return "Mismatched parentheses ";
    case 60:
      return "Download error - line too long or too many lines";
    case 61:
      return "Duplicate or bad label";
    case 62:
      return "Too many labels";
    case 63:
      return "IF statement without ENDIF";
    case 65:
      return "IN command must have a comma";
    case 66:
      return "Array space full";
    case 67:
      return "Too many arrays or variables";
    case 68:
      return "Not valid from USB Port";
    case 71:
      return "IN only valid in task #0";
    case 80:
      return "Record mode already running";
    case 81:
      return "No array or source specified";
    case 82:
      return "Undefined Array";
    case 83:
      return "Not a valid number";
    case 84:
      return "Too many elements";
    case 90:
      return "Only A B C D valid operand";
    case 96:
      return "SM jumper needs to be installed for stepper motor operation";
    case 97:
      return "Bad Binary Command Format";
    case 98:
      return "Binary Commands not valid in application program";
    case 99:
      return "Bad binary command number";
    case 100:
      return "Not valid when running ECAM";
    case 101:
      return "Improper index into ET (must be 0-256)";
    case 102:
      return "No master axis defined for ECAM";
    case 103:
      return "Master axis modulus greater than 256*EP value";
    case 104:
      return "Not valid when axis performing ECAM";
    case 105:
      return "EB1 command must be given first";
    case 110:
      return "No hall effect sensors detected";
    case 111:
      return "Must be made brushless by BA command";
    case 112:
      return "BZ command timeout";
    case 113:
      return "No movement in BZ command";
    case 114:
      return "BZ command runaway";
    case 118:
      return "Controller has GL1600 not GL1800";
    case 120:
      return "Bad Ethernet transmit";
    case 121:
      return "Bad Ethernet packet received";
    case 122:
      return "Ethernet input buffer overrun";
    case 123:
      return "TCP lost sync";
    case 124:
      return "Ethernet handle already in use";
    case 125:
      return "No ARP response from IP address";
    case 126:
      return "Closed Ethernet Handle";
    case 127:
      return "Illegal Modbus Function Code";
    case 128:
      return "IP address not valid";
    case 130:
      return "Illegal IOC command";
    case 131:
      return "Timeout On Serial Port";
    case 132:
      return "Analog inputs not present";
    case 133:
      return "Handle must be UDP";
    default:
      return "Unknown error";
  }
}

}  // namespace rv
