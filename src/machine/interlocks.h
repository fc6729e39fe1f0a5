// The one place that decides whether the machine may move. Every start
// path, every control that powers or releases an axis, the lock, the zero
// reset's premise and the banner read the same verdict, so they cannot
// disagree; a new safety rule is added here once.
//
// The decision itself is a pure function of facts (the controller's latest
// report, the link, the latches, the time), as flight-control and CNC code
// keep their failsafes: easy to table-test, impossible to half-apply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/seat_heights.h"

namespace rv {

class Station;

// Why the machine may not move, most important first: the first one held
// is what the operator hears.
enum class Cause : uint8_t {
  EStop,         // the e-stop input is pressed now
  InUse,         // another live station drives this controller
  StopLatched,   // a stop, software or hardware, waits for the operator's reset
  DoorBelt,      // door or belt open
  NetFault,      // a link lost, or the controller runs no servo code of ours
  AmpFault,      // position error latched by the servo code
  EncoderFault,  // encoder failure latched by the servo code
  BrakeFault,    // brake fault window waiting for the operator
  PowerAtRest,   // the controller reports power or a released brake at rest
  ZeroUnknown,   // the strut zero is not confirmed
};
inline constexpr int kCauseCount = 10;

// The console's word for a cause ("E-STOP", "ZERO UNKNOWN").
const char* CauseName(Cause c);

struct InterlockFacts {
  // The controller's own report.
  bool estopInput = false, doorBeltOpen = false;
  // Another station holds the controller, and its address.
  bool controllerInUse = false;
  std::string holder;
  bool ampFaultPending = false, encoderFaultPending = false;
  bool netFault = false;
  // A fresh record of our servo code says a motor is on or a brake
  // released, on any of the four axes.
  bool recordFresh = false, controllerPowered = false;
  // What the station holds: no streaming, no manual mode, no zero reset,
  // the switch-off sequence over.
  bool stationAtRest = false;
  // The operator's fault window for a brake fault is still open.
  bool brakeFaultShown = false;
  // Latches.
  bool stopLatched = false, zeroUnknown = false, powerAtRestLatched = false;
  // How long the controller has reported power while the station holds
  // rest, in ms (< 0: it does not).
  double poweredAtRestMs = -1;
};

struct Verdict {
  uint32_t causes = 0;
  // Who holds the controller, when another station does.
  std::string holder;
  // A condition holds: the supervisor locks the machine (MS_LOCK).
  bool lock = false;
  // Start, or stay active under the station's control.
  bool mayStart = false;
  // Drive by hand (manual mode, the zero reset, the advanced window, the
  // free-rotate box): everything but the unknown zero, which the zero
  // reset is there to settle.
  bool mayHandDrive = false;
  // Switch the power output on and give the motors their torque limit
  // (the servo reset): not while a stop waits for the operator's reset.
  bool mayPowerOutput = false;
  // The controller reports power where the station shows rest, now (the
  // lock for it waits for a grace period: the switch-off takes a few
  // records to show).
  bool mismatch = false;

  bool Has(Cause c) const { return ((causes >> static_cast<unsigned>(c)) & 1u) != 0; }
  bool Any() const { return causes != 0; }
  Cause First() const;
  // "E-STOP, DOOR/BELT" in order of precedence; "" when nothing holds.
  std::string Names() const;
  // One cause as the operator reads it ("CONTROLLER IN USE by 10.0.0.7").
  std::string Text(Cause c) const;
  // The status line for a refused start; "" when a start may come.
  std::string Refusal() const;
  // The same for driving by hand.
  std::string HandDriveRefusal() const;
};

// How long power at rest is allowed before it locks.
inline constexpr double kPowerAtRestGraceMs = 500;

Verdict Decide(const InterlockFacts& f);

// The latches and the facts gathered from the station; the verdict of now.
class Interlocks {
 public:
  explicit Interlocks(Station& st) : st_(st) {}

  InterlockFacts Facts() const;
  Verdict Now() const { return Decide(Facts()); }

  // A start path asks; a refusal is logged with its reason. Requests the
  // seat's button left pending die with the refusal.
  bool PermitStart();
  bool PermitHandDrive();
  // The controller port's question for every command it sends: one that
  // powers or moves an axis goes out only while an activity holds the port
  // (PortClaim) and the verdict allows that activity (the stream: a start;
  // manual mode and the zero reset: a hand drive; free rotation: its own
  // rule); with no claim held it is refused. The stop, the brakes, the rest
  // and everything that only reads or configures always go. A refusal is
  // counted and logged at most once a second.
  bool PortAllows(std::string_view text);
  // Free rotation (the rotation brake released, its motor off, for turning
  // the platform by hand): whether it may be on under `v`, and whether it
  // is. The box's enabling, its click and the port read the rule here.
  bool MayFreeRotate(const Verdict& v) const;
  bool RotationFreed() const;
  // The box's click asks; a refusal from the verdict is logged.
  bool PermitFreeRotate();
  uint64_t portRefused = 0;

  // The stop: latched first, then the one stop sequence on both channels.
  // `byInput` when the hardware e-stop input latched it.
  void LatchStop(bool byInput);
  // Motors off, brakes on, power output off, torque 0, on both channels.
  void SendStop();
  // The operator's reset; only once the e-stop input is released. The
  // caller then brings the controller back to its start configuration.
  bool MayResetStop() const;
  // Both marks go: the next press of the e-stop latches again.
  void ClearStop() { stopLatched = stopByInput = false; }

  // The strut zero is not confirmed any more (or yet).
  void MarkZeroUnknown(const std::string& why);
  // The zero is confirmed: a complete zero reset, or the operator's word
  // that the seat stands parked. The controller gets the mark that its
  // next boot clears.
  void ConfirmZero(const std::string& how);
  // A zero lost before the station last ended is still lost.
  void LoadZeroMark();
  // A zero reset is about to move the zero: unknown on disk (the zero and
  // the seat's heights) and in the controller, whatever it was before.
  // False, with `reason`, when the disk did not take it.
  bool ForgetZero(const std::string& why, std::string* reason);
  // Why the operator's word that the seat stands parked may not be taken,
  // or "" when it may.
  std::string ParkedRefusal() const;

  // Each supervisor pass: the hardware e-stop latch, the controller's
  // restart mark, power at rest; then the verdict applied and every start
  // control's state.
  void Supervise();
  // The one place where what the verdict decides is carried out: what may
  // not start may not stay active, a lock ends everything and rests the
  // machine in MS_LOCK, and the lock lifts once its causes are gone. Run
  // at the supervisor's step 3 with the lock its last pass decided
  // (`mayUnlock`), and again at the end of each pass, where the lock is
  // decided afresh and a new one acts at once (locking only).
  void ApplyVerdict(bool mayUnlock);
  // Every control that can start or power the machine, from the verdict;
  // the first form passes a failure on, the second skips it.
  void ApplyStartControls();
  void ShowStartControls();

  bool stopLatched = false;
  bool stopByInput = false;
  bool zeroUnknown = false;
  bool powerAtRestLatched = false;
  // Stops latched since start (a stop pressed while one holds is not
  // another), for the venue's figures.
  uint64_t stopsCounted = 0;
  // Where the seat was last seen while the zero was trusted.
  SeatHeightsKeeper seatHeights;

 private:
  // The controller's own counts of stop presses and watchdog stops, and
  // its motors while the station drives: what it did, not what it was told.
  void WatchControllerCounts();
  void WatchMotorsWhileActive();
  double lastPortRefusalLogMs_ = -1e18;
  // Active control ends now, whatever drove the machine.
  void EndActiveControl();
  bool SetZeroUnknown(bool unknown, const std::string& why);
  void WatchZeroMark();
  void WatchSeatHeights();
  void WatchPowerAtRest();
  void SendZeroMark();
  Station& st_;
  double poweredAtRestSince_ = -1;
  double markSentAt_ = -1;
  int markTries_ = 0;
  // The last counts acted on (-1: no record of them yet).
  int64_t seenPresses_ = -1, seenWatchdogStops_ = -1;
};

// The value the station writes into the controller's zero mark; a boot
// of the controller's own program sets it to 0.
inline constexpr int kZeroMarkValue = 1;

}  // namespace rv
