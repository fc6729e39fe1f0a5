// The servo code the station burns into the controller. Its record lines,
// fault codes and version number are what DoGalil and the supervisor read,
// so the text lives here, next to nothing else.
#include "link/servo_code.h"

#include <vector>

#include "station/station.h"

namespace rv {

std::string ServoCode::Text() const {
  const Vars& v = st_.vars;
  const std::string er = ShortestDecimal(v.errorLimit);
  const std::string fric = ShortestDecimal(v.frictionThreshold);
  const std::string version = std::to_string(kServoCodeVersion);
  const std::string torque = "*3277.355";
  // Input 5 is the e-stop; which level means pressed depends on the series.
  const std::string pressed = v.series1 ? "(@IN[5]=0)" : "(@IN[5]=1)";
  const std::string released = v.series1 ? "(@IN[5]=1)" : "(@IN[5]=0)";
  const std::vector<std::string> lines = {
      "#AUTO",
      // Only a boot runs #AUTO: the station's zero mark goes with it.
      "ZC=0",
      // A boot also frees the controller from any station's claim and starts
      // the stop and watchdog counts afresh.
      kCountersReset,
      "XQ#OUTDAT,1",
      "XQ#BROKENX,2",
      "XQ#BROKENY,3",
      "XQ#BROKENZ,4",
      "XQ#ESTOP,5",
      "EN",
      "#POSERR",
      "IF (@ABS[_TEX]>_ERX)",
      "STX",
      "I7=1",
      "I14=@ABS[_TEX]",
      "ER" + er,
      "ENDIF",
      "IF (@ABS[_TEY]>_ERY)",
      "STY",
      "I7=2",
      "I14=@ABS[_TEY]",
      "ER," + er,
      "ENDIF",
      "IF (@ABS[_TEZ]>_ERZ)",
      "STZ",
      "I7=3",
      "I14=@ABS[_TEZ]",
      "ER,," + er,
      "ENDIF",
      "RE",
      "#BROKENX",
      "FRICX=" + fric,
      "#LOOPX",
      "AT0",
      "JP#LOOPX,(@ABS[_TTX]<FRICX)|(@ABS[_TVX]>0)",
      "AT40",
      "JP#KILLX,(@ABS[_TTX]>FRICX)&(@ABS[_TVX]=0)",
      "JP#LOOPX",
      "#KILLX",
      "AB1",
      "I13=4",
      "JP#LOOPX",
      "EN",
      "#BROKENY",
      "FRICY=" + fric,
      "#LOOPY",
      "AT0",
      "JP#LOOPY,(@ABS[_TTY]<FRICY)|(@ABS[_TVY]>0)",
      "AT40",
      "JP#KILLY,(@ABS[_TTY]>FRICY)&(@ABS[_TVY]=0)",
      "JP#LOOPY",
      "#KILLY",
      "AB1",
      "I13=5",
      "JP#LOOPY",
      "EN",
      "#BROKENZ",
      "FRICZ=" + fric,
      "#LOOPZ",
      "AT0",
      "JP#LOOPZ,(@ABS[_TTZ]<FRICZ)|(@ABS[_TVZ]>0)",
      "AT40",
      "JP#KILLZ,(@ABS[_TTZ]>FRICZ)&(@ABS[_TVZ]=0)",
      "JP#LOOPZ",
      "#KILLZ",
      "AB1",
      "I13=6",
      "JP#LOOPZ",
      "EN",
      // Thread 5: a stop press counts however short it is. The record
      // samples the input every 20 ms; this loop looks every pass of the
      // controller, stops the motion at once and counts the press for the
      // station, which latches its own stop when the count moves.
      "#ESTOP",
      "JP#ESTOP," + released,
      "AB1",
      "ESN=ESN+1",
      "#ESHELD",
      "JP#ESHELD," + pressed,
      "JP#ESTOP",
      "EN",
      "#OUTDAT",
      "IF (_LFW=1);ULX=0",
      "ELSE;ULX=1",
      "ENDIF",
      "IF (_LRW=1);ULY=0",
      "ELSE;ULY=1",
      "ENDIF",
      "IF (@IN[84]>0);ULZ=1",
      "ELSE;ULZ=0",
      "ENDIF",
      "B1=@OUT[1];B2=@OUT[2];B3=@OUT[3]",
      "M1=_TSX & 32;M2=_TSY & 32;M3=_TSZ & 32",
      "IF ((M1=32)|(M2=32)|(M3=32))",
      "IF ((B1=1)|(B2=1)|(B3=1))",
      "CB 1",
      "CB 2",
      "CB 3",
      "CB 4",
      "AB1",
      "MO",
      "I5=1",
      "ENDIF",
      "ENDIF",
      "I8=" + version,
      "WN=" + std::to_string(writeNumber_),
      "I1=_TI;I2=_TI5;I3=_TI11;I4=@IN[84];I6=_TC",
      "O1=@OUT[1];O2=@OUT[2];O3=@OUT[3];O4=@OUT[4]",
      "S1=_TSX;S2=_TSY;S3=_TSZ;S4=_TSW",
      "T1=_TTX" + torque + ";T2=_TTY" + torque + ";T3=_TTZ" + torque + ";T4=_TTW" + torque,
      // With constant rotation the W position is meaningless; its error is
      // what the station watches instead.
      v.constantRotation ? "P1=_TPX;P2=_TPY;P3=_TPZ;P4=_TEW" : "P1=_TPX;P2=_TPY;P3=_TPZ;P4=_TPW",
      "I9=I9+1",
      // Passes since the owning station last said it is alive.
      "OWA=OWA+1",
      "IF(I9>20)",
      "I9=0",
      "CB5",
      "ENDIF",
      // The station's heartbeat stopped: every axis stops, not only the
      // rotation; the station's rest follows when the link returns.
      "IF((@OUT[5]<1)&(I9=20))",
      "STXYZW",
      // Counted, so the station learns that its controller gave up on it
      // even when the link was back before the station missed it.
      "WDN=WDN+1",
      "ENDIF",
      "MG\"INP\",I1{Z6.0},I2,I3,I4,I5,I6,I7,I8,I12,I13,I14,ZC,WN,ESN,WDN,OWN,OWA",
      "MG\"SYN\",O1{Z6.0},O2,O3,O4,S1,S2,S3,S4,P1,P2,P3,P4,T1,T2,T3,T4,ULX,ULY,ULZ,OWH",
      "WT20",
      "JP#OUTDAT",
      "EN",
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r";
  return text;
}

void ServoCode::Verify(bool recordFresh) {
  if (progress_.phase != WriteProgress::Verify) return;
  const ControllerStatus& cs = st_.Cs();
  // The version alone cannot tell the new program from the old one a
  // power cycle in the middle of the write brings back: the write number can.
  const bool ours = recordFresh && cs.OurProgram();
  if (ours && cs.WriteNumber == writeNumber_) {
    Finish(WriteProgress::Written, "Servo code written.");
  } else if (st_.clock.NowMs() > progress_.verifyUntilMs) {
    Finish(WriteProgress::Failed,
           ours
               ? "Servo code not confirmed: the controller runs an earlier program (write " +
                     std::to_string(cs.WriteNumber) + ", not " + std::to_string(writeNumber_) + ")."
               : "Servo code not confirmed: the controller does not report its version.");
  }
}

void ServoCode::Finish(WriteProgress::Phase phase, const std::string& line) {
  progress_.phase = phase;
  progress_.outcome = line;
  st_.UpdateStatus(line);
}

}  // namespace rv
