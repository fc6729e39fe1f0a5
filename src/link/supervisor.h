// Link and fault supervisor: one pass per control cycle.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;
class Form;

class Supervisor {
 public:
  // Wires the buttons of the three fault windows.
  explicit Supervisor(Station& st);
  void Supervise();
  static std::string FaultIdName(int32_t id);
  bool AnyFaultWindowOpen();

  int64_t StartupAge = 0, RecordAge = 10000, UdpReplyAge = 10000, TcpReplyAge = 10000;
  bool UdpLost = true, TcpLost = true, ServoCodeLost = true, WrongServoCode = false;
  bool NetFault = false, NetFaultSeen = false;
  // The lock the interlocks decided at the end of the last pass (written
  // by Interlocks::ApplyVerdict only).
  bool SafetyLock = false;
  bool ServoFaultShown = false, AmpFaultShown = false, EncoderFaultShown = false;
  bool AtTargets = false;
  int32_t ApplyHoldoff = 0, BurnHoldoff = 0;
  // Target distance per strut (Left, Back, Right) of the last pass.
  double targetDistance[3] = {};

 private:
  void WireFaultWindows();
  void Faults();
  // Steps 10 to 12, in link_watch.cpp.
  void WatchServoCode();
  void WatchUdp();
  void WatchTcp();
  void RestAfterLinkReturn();
  void OpenFaultWindow(Form& f);
  void CloseFaultWindow(Form& f);
  Station& st_;
};

}  // namespace rv
