// The shared values that VarsInit gives their defaults: the machine model,
// its option switches and its fixed dimensions.
#pragma once

#include <cstdint>
#include <string>

#include "core/numeric.h"

namespace rv {

enum MachineState : int32_t {
  MS_IDLE = 0,
  MS_ZERO = 2,
  MS_MANUAL = 3,
  MS_LOCK = 4,
  MS_HOME = 7,
  MS_UNHOME = 8,
  MS_READY = 9,
  MS_REACT = 10,
  MS_NONE = 11,
};

// Per-axis index order of the station's own arrays.
enum Axis { AxLeft = 0, AxRight = 1, AxBack = 2, AxRot = 3 };

struct Vars {
  std::string keyDoLoop = "HRTimerDoLoop", keyPVT = "HRTimerPVT", keyGUI = "HRTimerGUI";
  int16_t intervalDoLoop = 9, intervalPVT = 5, intervalGUI = 50;
  int MachineModel = 1;
  bool constantRotation = true;
  bool series1 = false;
  bool powerOutputEnabled = true;
  bool NetFaultBypass = false;
  bool DoorBeltBypass = false;
  bool AmpFaultBypass = false;
  bool EstopBypass = false;
  bool ServoFaultBypass = true;
  bool GeneralFaultBypass = true;
  bool EncoderFaultBypass = false;
  bool rotationZeroDone = true;
  bool rotationZeroBypass = true;
  float errorLimit = 20000.0f;
  float frictionThreshold = 7.0f;
  float strutNeutral = 8.5f;
  float countsPerUnit = 10000.0f;
  float strutMax = 17.0f;
  float strutMin = 0.5f;
  Fixed4 accelReset = Fixed4::FromInt(100000);
  Fixed4 rotAccelTarget = Fixed4::FromInt(800000);
  Fixed4 rotDecelTarget = Fixed4::FromInt(800000);
  float torqueLimit = 9.9f;
  float atTargetsTolerance = 2000.0f;
  std::string homeStatus[3] = {"idle", "idle", "idle"};

  // "ZK7" for model 1.
  std::string ModelLabel() const;
};

// The station's version: major, minor, revision; their sum is the servo
// code's version number.
constexpr int kVersionMajor = 4, kVersionMinor = 0, kVersionRevision = 429;
constexpr int kServoCodeVersion = kVersionMajor + kVersionMinor + kVersionRevision;
inline constexpr const char* kProductName = "Rigvane";

}  // namespace rv
