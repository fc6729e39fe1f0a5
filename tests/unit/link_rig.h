// Shared helpers of the controller-link tests: a station with its sockets
// opened on known settings and builders for the controller's record lines.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace rv::test {

constexpr uint32_t kControllerIp = 0x0A000005u;  // 10.0.0.5
constexpr NetAddr kController{kControllerIp, 3137};

// Input 6 high: the seat button is not pressed. Input 5 = E-stop, 8 = door/belt.
constexpr int kInputsIdle = 32, kInputEstop = 16, kInputDoorBelt = 128;

struct InpFields {
  int inputs = kInputsIdle;
  int servoFault = 0;           // field 5
  int errorCode = 0;            // field 6
  int ampAxis = 0;              // field 7
  int version = 433;            // field 8
  int generalId = 0;            // field 9
  int encoderId = 0;            // field 10
  int ampError = 0;             // field 11
  int zeroMark = 1;             // field 12: set, as on a controller that has not booted since
  int writeNumber = 0;          // field 13
  int stopPresses = 0;          // field 14
  int watchdogStops = 0;        // field 15
  int owner = kTestClaimToken;  // field 16: the test station holds the controller
  int ownerAge = 0;             // field 17
};

inline std::string Inp(const InpFields& f = {}) {
  return "INP " + std::to_string(f.inputs) + " 0 0 0 " + std::to_string(f.servoFault) + " " +
         std::to_string(f.errorCode) + " " + std::to_string(f.ampAxis) + " " +
         std::to_string(f.version) + " " + std::to_string(f.generalId) + " " +
         std::to_string(f.encoderId) + " " + std::to_string(f.ampError) + " " +
         std::to_string(f.zeroMark) + " " + std::to_string(f.writeNumber) + " " +
         std::to_string(f.stopPresses) + " " + std::to_string(f.watchdogStops) + " " +
         std::to_string(f.owner) + " " + std::to_string(f.ownerAge) + "\r\n";
}

inline std::string Syn() {
  return "SYN 1 1 1 0 0 0 0 0 85000 85000 85000 0 0 0 0 0 0 0 0 0\r\n";
}

struct LinkRig : Rig {
  explicit LinkRig(StationOptions opt = TestOptions()) : Rig(opt) {}

  Form& Main() { return st->Main(); }

  // Network settings as the operator would type them, then "Apply".
  void Apply(const std::string& controllerIp = "10.0.0.5") {
    Form& m = Main();
    m["txtGalilIP"].SetText(controllerIp);
    m["txtGalilPort"].SetText("3137");
    m["txtRemotePort"].SetText("25010");
    m["txtlPort"].SetText("2007");
    m["txtControlIP"].SetText("000.000.000.000");
    m["txtControlPort"].SetText("0000");
    st->life.DoApply();
  }

  // Start-up, then the known network settings; the log and the capture
  // start empty afterwards.
  void Boot() {
    Load();
    Apply();
    net.ClearSent();
    lines.clear();
  }

  // Sent texts of one socket, carriage return kept.
  std::vector<std::string> SentOn(Sock s) const {
    std::vector<std::string> out;
    for (auto& m : net.sent) {
      if (m.sock == s) out.push_back(m.bytes);
    }
    return out;
  }
  int CountCommand(const std::string& cmd) const {
    int n = 0;
    for (auto& c : Commands()) n += c == cmd ? 1 : 0;
    return n;
  }
};

}  // namespace rv::test
