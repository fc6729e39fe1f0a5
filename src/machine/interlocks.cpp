#include "machine/interlocks.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/error_policy.h"
#include "core/strut_order.h"
#include "link/command_kinds.h"
#include "settings/profile_file.h"
#include "station/station.h"

namespace rv {

namespace {

constexpr const char* kResettingRefusal = "Start refused: the servo reset is still running.";

constexpr uint32_t Bit(Cause c) {
  return 1u << static_cast<unsigned>(c);
}

// Conditions that hold the machine locked while they last.
constexpr uint32_t kLockCauses = Bit(Cause::EStop) | Bit(Cause::InUse) | Bit(Cause::DoorBelt) |
                                 Bit(Cause::NetFault) | Bit(Cause::AmpFault) |
                                 Bit(Cause::EncoderFault) | Bit(Cause::PowerAtRest);

// Only records this fresh of our own servo code tell the truth about power.
constexpr int64_t kFreshRecordMs = 100;
// The controller shows a written zero mark within a few records.
constexpr double kMarkAnswerMs = 1000;
constexpr int kMarkTries = 3;

std::string ZeroMarkPath(const Station& st) {
  return JoinDataPath(st.opt.dataDir, "zero-unknown.txt");
}

// In the order of Cause.
constexpr const char* kCauseNames[] = {
    "E-STOP",         "CONTROLLER IN USE", "STOP LATCHED", "DOOR/BELT",     "NET FAULT",
    "POSITION ERROR", "ENCODER",           "BRAKE",        "POWER AT REST", "ZERO UNKNOWN",
};
static_assert(std::size(kCauseNames) == kCauseCount);

}  // namespace

const char* CauseName(Cause c) {
  const auto i = static_cast<size_t>(c);
  return i < std::size(kCauseNames) ? kCauseNames[i] : "";
}

Cause Verdict::First() const {
  for (int i = 0; i < kCauseCount; ++i) {
    if (Has(static_cast<Cause>(i))) return static_cast<Cause>(i);
  }
  return Cause::ZeroUnknown;
}

std::string Verdict::Text(Cause c) const {
  if (c == Cause::InUse && !holder.empty()) return std::string(CauseName(c)) + " by " + holder;
  return CauseName(c);
}

std::string Verdict::Names() const {
  std::string out;
  for (int i = 0; i < kCauseCount; ++i) {
    const auto c = static_cast<Cause>(i);
    if (Has(c)) out += (out.empty() ? "" : ", ") + Text(c);
  }
  return out;
}

std::string Verdict::Refusal() const {
  if (!Any()) return "";
  switch (First()) {
    case Cause::EStop:
      return "Emergency stop pressed: release it and reset the stop before starting.";
    case Cause::StopLatched:
      return "Emergency stop latched: reset the stop before starting.";
    case Cause::ZeroUnknown:
      return "Zero unknown: run Reset Zero Position or confirm the seat is parked before "
             "starting.";
    default:
      return "Safety lock (" + Names() + "): start refused.";
  }
}

std::string Verdict::HandDriveRefusal() const {
  if (mayHandDrive) return "";
  return Refusal();
}

Verdict Decide(const InterlockFacts& f) {
  Verdict v;
  auto hold = [&v](Cause c, bool on) {
    if (on) v.causes |= Bit(c);
  };
  v.mismatch = f.recordFresh && f.stationAtRest && f.controllerPowered;
  hold(Cause::EStop, f.estopInput);
  hold(Cause::InUse, f.controllerInUse);
  if (f.controllerInUse) v.holder = f.holder;
  hold(Cause::StopLatched, f.stopLatched);
  hold(Cause::DoorBelt, f.doorBeltOpen);
  hold(Cause::NetFault, f.netFault);
  hold(Cause::AmpFault, f.ampFaultPending);
  hold(Cause::EncoderFault, f.encoderFaultPending);
  hold(Cause::BrakeFault, f.brakeFaultShown);
  hold(Cause::PowerAtRest,
       f.powerAtRestLatched || (v.mismatch && f.poweredAtRestMs >= kPowerAtRestGraceMs));
  hold(Cause::ZeroUnknown, f.zeroUnknown);
  v.lock = (v.causes & kLockCauses) != 0;
  v.mayStart = v.causes == 0;
  v.mayHandDrive = (v.causes & ~Bit(Cause::ZeroUnknown)) == 0;
  v.mayPowerOutput = !f.stopLatched;
  return v;
}

InterlockFacts Interlocks::Facts() const {
  const Station& st = st_;
  const ControllerStatus& cs = st.record.cs;
  const Supervisor& sup = st.supervisor;
  InterlockFacts f;
  f.estopInput = cs.EstopActive;
  f.doorBeltOpen = cs.DoorBeltOpen;
  f.controllerInUse = st.claim.InUse();
  if (f.controllerInUse) f.holder = st.claim.Holder();
  f.ampFaultPending = cs.AmpFaultPending;
  f.encoderFaultPending = cs.EncoderFaultPending;
  f.netFault = sup.NetFault;
  f.recordFresh = sup.RecordAge <= kFreshRecordMs && !sup.ServoCodeLost;
  // The free-rotate box releases the rotation brake on purpose, with the
  // rotation motor off; anything else powered or released is power.
  const bool rotationFree = RotationFreed();
  bool powered = false;
  for (int ax : {AxLeft, AxRight, AxBack, AxRot}) powered = powered || cs.ServoOn[ax];
  for (int o = 0; o < 3; ++o) powered = powered || cs.Outputs[o] != 0;
  powered = powered || (cs.Outputs[3] != 0 && !rotationFree);
  f.controllerPowered = powered;
  f.stationAtRest = !st.sm.servoActive && !st.manual.manualMode && !st.zero.homeRunning &&
                    st.streaming.deactivationCounter >= 20;
  f.brakeFaultShown = sup.ServoFaultShown;
  f.stopLatched = stopLatched;
  f.zeroUnknown = zeroUnknown;
  f.powerAtRestLatched = powerAtRestLatched;
  f.poweredAtRestMs = poweredAtRestSince_ < 0 ? -1 : st.clock.NowMs() - poweredAtRestSince_;
  return f;
}

bool Interlocks::PermitStart() {
  const Verdict v = Now();
  // The servo reset's commands (power output, torque limit, idle) are
  // still to come: a start now would be undone by them. A cause of the
  // verdict is the operator's to clear and is said first; the reset ends
  // by itself.
  const bool resetting = st_.start.doStartBusy;
  if (v.mayStart && !resetting) return true;
  st_.UpdateStatus(v.mayStart ? kResettingRefusal : v.Refusal());
  ControllerStatus& cs = st_.Cs();
  cs.ButtonStartRequest = cs.ButtonReadyRequest = cs.ButtonStopRequest = false;
  return false;
}

bool Interlocks::PortAllows(std::string_view text) {
  const unsigned kinds = CommandKinds(text);
  if (kinds == 0) return true;
  const Verdict v = Now();
  const PortHolder holder = st_.port.Holder();
  const PortHolder sender = st_.port.Acting();
  bool allowed = false;
  switch (holder) {
    case PortHolder::Stream:
      allowed = v.mayStart;
      break;
    case PortHolder::Manual:
    case PortHolder::ZeroReset:
      allowed = v.mayHandDrive;
      break;
    case PortHolder::FreeRotate:
      allowed = MayFreeRotate(v);
      break;
    case PortHolder::None:
    case PortHolder::Write:  // its program lines go out as the owner's, past this gate
      break;
  }
  // Only the holder's own code drives on its claim: the verdict that lets
  // manual mode drive says nothing about a stray stream step, nor about an
  // arrow clicked while the zero reset has the struts.
  if (allowed && sender == holder) return true;
  ++portRefused;
  const double now = st_.clock.NowMs();
  if (now - lastPortRefusalLogMs_ >= 1000) {
    lastPortRefusalLogMs_ = now;
    auto upper = [](PortHolder h) {
      std::string name = h == PortHolder::None ? "no activity" : PortHolderName(h);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return name;
    };
    // What holds the machine still comes first; with nothing else, the
    // claim is why, and then who sent it.
    std::string why = v.Names();
    if (holder == PortHolder::None && v.mayStart) {
      why = "NO CLAIM";
    } else if (holder == PortHolder::Write) {
      why = "HELD BY THE SERVO-CODE WRITE";
    } else if (allowed) {
      why = "SENT BY " + upper(sender) + ", HELD BY " + upper(holder);
    } else if (why.empty()) {
      why = upper(holder) + " NOT ALLOWED";
    }
    st_.UpdateStatus("Controller port refused \"" + std::string(FirstActingCommand(text)) +
                     "\": " + why + ".");
  }
  return false;
}

bool Interlocks::RotationFreed() const {
  const Control* box = st_.forms.frmMain.FindLiteral("chkRAxisTest");
  return box != nullptr && box->Value() == 1;
}

bool Interlocks::MayFreeRotate(const Verdict& v) const {
  return st_.vars.MachineModel == 1 && !st_.sm.servoActive && v.mayHandDrive &&
         st_.sm.currentState != MS_LOCK;
}

bool Interlocks::PermitFreeRotate() {
  const Verdict v = Now();
  if (MayFreeRotate(v)) return true;
  if (!v.mayHandDrive) st_.UpdateStatus(v.HandDriveRefusal());
  return false;
}

bool Interlocks::PermitHandDrive() {
  const Verdict v = Now();
  // Manual mode's torque and override mark would be undone by the reset's.
  const bool resetting = st_.start.doStartBusy;
  if (v.mayHandDrive && !resetting) return true;
  st_.UpdateStatus(v.mayHandDrive ? kResettingRefusal : v.HandDriveRefusal());
  return false;
}

void Interlocks::SendStop() {
  // Both channels, whatever else fails: a lost TCP link must not keep the
  // struts powered. The brakes follow the motors so the seat is held, not
  // dropped.
  Sockets& net = st_.sockets;
  for (const char* c : {"CB7", "TL*=0", "MO", "CB1;CB2;CB3;CB4"}) {
    const std::string t = std::string(c) + "\r";
    SkipOnError([&] { net.SendG(t, false); });
    SkipOnError([&] { net.SendGFast(t, false); });
  }
}

void Interlocks::LatchStop(bool byInput) {
  // Latched before anything is sent, so nothing that runs after it (a
  // click, the next step of a zero reset or a servo reset) can start the
  // machine.
  const bool wasLatched = stopLatched;
  stopLatched = true;
  if (!wasLatched) ++stopsCounted;
  stopByInput = stopByInput || byInput;
  // A write of the controller program owns the port: it ends here, its
  // download closed, so that what the stop sends are commands.
  SkipOnError([&] { st_.servoCode.EndEarly("the emergency stop"); });
  // Whatever held the port holds it no more: the stream, manual mode, the
  // zero reset and free rotation each claim again through their own
  // start, which asks the verdict, before they may power anything.
  st_.port.EndAll();
  if (st_.zero.homeRunning) st_.zero.homingAbort = true;
  if (!byInput) return;  // the software stop sends its own sequence
  SendStop();
  if (!wasLatched) st_.UpdateStatus("Emergency stop latched: motors off, brakes on.");
  ShowStartControls();
}

bool Interlocks::MayResetStop() const {
  return stopLatched && !st_.record.cs.EstopActive && !st_.zero.homeRunning;
}

bool Interlocks::SetZeroUnknown(bool unknown, const std::string& why) {
  zeroUnknown = unknown;
  const std::string path = ZeroMarkPath(st_);
  std::error_code ec;
  if (!unknown) {
    std::filesystem::remove(path, ec);
    if (ec) st_.UpdateStatus("Cannot remove " + path + ": " + ec.message());
    return !ec;
  }
  // Whole or not at all: a torn mark would still say "unknown", but a
  // failed one must be heard.
  std::string reason;
  if (!profile::ReplaceFile(
          path,
          "The strut zero is unknown: run Reset Zero Position, or confirm the seat is parked.\n" +
              why + "\n",
          &reason)) {
    st_.UpdateStatus("Cannot keep the zero-unknown mark in " + path + " (" + reason +
                     "); a restart of the station would forget it.");
    return false;
  }
  return true;
}

void Interlocks::MarkZeroUnknown(const std::string& why) {
  if (!why.empty()) st_.UpdateStatus(why);
  markSentAt_ = -1;
  if (zeroUnknown) return;
  // The last trusted heights are what a later station will judge by: a
  // write the throttle held back goes out now.
  seatHeights.Settle();
  SetZeroUnknown(true, why);
  // The controller forgets the confirmation too: a later station must not
  // read it there.
  SkipOnError([&] { st_.SendG("ZC=0\r"); });
  st_.UpdateStatus("Zero unknown: run Reset Zero Position");
  ShowStartControls();
}

void Interlocks::ConfirmZero(const std::string& how) {
  if (zeroUnknown) {
    SetZeroUnknown(false, "");
    st_.UpdateStatus(how);
  }
  markTries_ = 0;
  SendZeroMark();
  ShowStartControls();
}

void Interlocks::SendZeroMark() {
  ++markTries_;
  markSentAt_ = st_.clock.NowMs();
  const std::string c = "ZC=" + std::to_string(kZeroMarkValue) + "\r";
  SkipOnError([&] { st_.SendG(c); });
  SkipOnError([&] { st_.SendGFast(c); });
}

void Interlocks::LoadZeroMark() {
  const std::string heightsPath = JoinDataPath(st_.opt.dataDir, "seat-heights.txt");
  const SeatHeights h = seatHeights.Load(heightsPath);
  if (h.kind == SeatHeights::Kind::Missing) {
    st_.UpdateStatus("No record of where the seat was last seen (" + heightsPath +
                     "): \"Seat Is Parked\" rests on the operator's word.");
  } else if (h.kind == SeatHeights::Kind::Broken) {
    st_.UpdateStatus("Cannot read where the seat was last seen from " + heightsPath + " (" + h.why +
                     "): \"Seat Is Parked\" is refused until a zero reset completes.");
  }
  std::error_code ec;
  if (!std::filesystem::exists(ZeroMarkPath(st_), ec)) return;
  zeroUnknown = true;
  st_.UpdateStatus("Zero unknown since an earlier run: run Reset Zero Position");
  ShowStartControls();
}

bool Interlocks::ForgetZero(const std::string& why, std::string* reason) {
  st_.UpdateStatus(why);
  markSentAt_ = -1;
  // The heights first: a station killed between the two writes then finds
  // a confirmed zero it will check against the controller's mark, never a
  // parked seat it would take the operator's word for.
  bool kept = seatHeights.MarkMoved(
      "a zero reset was cut off: the seat may stand anywhere in its travel.", reason);
  if (!kept) {
    st_.UpdateStatus("Cannot keep the seat's heights in " + seatHeights.Path() + " (" + *reason +
                     ").");
  }
  if (!SetZeroUnknown(true, why) && kept) {
    kept = false;
    *reason = "cannot write " + ZeroMarkPath(st_);
  }
  // Said on both channels whatever the station thought before: the
  // controller's mark must be gone before its zero moves.
  const std::string c = "ZC=0\r";
  SkipOnError([&] { st_.SendG(c); });
  SkipOnError([&] { st_.SendGFast(c); });
  ShowStartControls();
  return kept;
}

std::string Interlocks::ParkedRefusal() const {
  return rv::ParkedRefusal(seatHeights.Current(), seatHeights.Path());
}

void Interlocks::WatchSeatHeights() {
  const std::string failed = seatHeights.TakeWriteError();
  if (!failed.empty()) {
    st_.UpdateStatus("Cannot keep the seat's heights in " + seatHeights.Path() + " (" + failed +
                     ").");
  }
  const ControllerStatus& cs = st_.record.cs;
  const Supervisor& sup = st_.supervisor;
  const bool fresh = sup.RecordAge <= kFreshRecordMs && !sup.ServoCodeLost && cs.ZeroMarkReported;
  // Only a record that itself shows the confirmed mark counts from the
  // trusted zero; the first records after a boot count from elsewhere.
  if (fresh && !zeroUnknown && cs.ZeroMark == kZeroMarkValue) {
    int32_t lift[3];
    for (int s = 0; s < 3; ++s) lift[s] = -cs.Position[kStrutAxis[s]];
    seatHeights.Note(lift, st_.clock.NowMs());
    return;
  }
  if (!zeroUnknown) return;
  // Struts powered while nobody knows their zero may have carried the seat
  // anywhere: the last trusted heights no longer say where it stands. Manual
  // mode counts at once, before (or without) a record showing its power.
  bool powered = st_.manual.manualMode;
  if (fresh) {
    for (int ax : {AxLeft, AxBack, AxRight}) powered = powered || cs.ServoOn[ax];
    for (int o = 0; o < 3; ++o) powered = powered || cs.Outputs[o] != 0;
  }
  if (!powered || seatHeights.Current().kind == SeatHeights::Kind::Moved) return;
  seatHeights.NoteMoved(
      "the struts were powered while the zero was unknown: the seat may have moved.");
}

void Interlocks::WatchZeroMark() {
  WatchSeatHeights();
  const ControllerStatus& cs = st_.record.cs;
  const Supervisor& sup = st_.supervisor;
  const bool fresh = sup.RecordAge <= kFreshRecordMs && !sup.ServoCodeLost;
  if (!fresh || !cs.ZeroMarkReported) {
    // A confirmation in flight while the controller went quiet may have
    // died in a boot: only a record showing the mark proves it arrived.
    if (sup.RecordAge > kFreshRecordMs) markSentAt_ = -1;
    return;
  }
  if (cs.ZeroMark == kZeroMarkValue) {
    markSentAt_ = -1;
    markTries_ = 0;
    return;
  }
  if (zeroUnknown) return;  // the operator has yet to confirm it
  if (markSentAt_ >= 0) {
    if (st_.clock.NowMs() - markSentAt_ < kMarkAnswerMs) return;
    if (markTries_ < kMarkTries) {
      SendZeroMark();
      return;
    }
    MarkZeroUnknown("The controller does not keep the strut zero mark.");
    return;
  }
  // The mark is gone only when the controller booted: whatever stood
  // where, the encoders count from where they stood then.
  MarkZeroUnknown(
      "No zero mark in the controller (restarted, or never confirmed): strut zero unknown.");
}

void Interlocks::WatchPowerAtRest() {
  const InterlockFacts f = Facts();
  const double now = st_.clock.NowMs();
  // Another station's ride is powered on purpose; this one sends it nothing.
  if (!f.recordFresh || f.controllerInUse) {
    poweredAtRestSince_ = -1;
    return;
  }
  if (!f.stationAtRest || !f.controllerPowered) {
    poweredAtRestSince_ = -1;
    if (powerAtRestLatched && !f.controllerPowered) {
      powerAtRestLatched = false;
      st_.UpdateStatus("Safety: controller reports the machine at rest again.");
    }
    return;
  }
  if (poweredAtRestSince_ < 0) poweredAtRestSince_ = now;
  if (now - poweredAtRestSince_ < kPowerAtRestGraceMs) return;
  // Powered where the console shows a machine at rest: say the rest again
  // (each grace period while it lasts) and lock until the controller agrees.
  if (!powerAtRestLatched) {
    st_.UpdateStatus("Safety: controller reports motor power or brakes released at rest; locking.");
  }
  powerAtRestLatched = true;
  poweredAtRestSince_ = now;
  st_.streaming.SendRest();
}

void Interlocks::Supervise() {
  // Releasing an e-stop never re-enables anything: its input latches the
  // stop as the software stop does, until the operator's reset.
  SkipOnError([&] {
    if (st_.record.cs.EstopActive && !stopByInput) LatchStop(true);
  });
  SkipOnError([&] { WatchControllerCounts(); });
  SkipOnError([&] { WatchMotorsWhileActive(); });
  SkipOnError([&] { WatchZeroMark(); });
  SkipOnError([&] { WatchPowerAtRest(); });
  ApplyVerdict(false);
  ShowStartControls();
}

void Interlocks::ApplyVerdict(bool mayUnlock) {
  Station& st = st_;
  if (!mayUnlock) {
    // What may not start may not stay active either. The lock ends active
    // control for its own causes below; the others (a latched stop, a zero
    // the controller no longer vouches for, a brake fault) end it here.
    SkipOnError([&] {
      const Verdict v = Now();
      if (!st.sm.servoActive || v.mayStart || v.lock) return;
      st.UpdateStatus("Safety: active control ended (" + v.Names() + ").");
      st.streaming.ReactionStop();
      st.sm.ForceInactive(MS_IDLE);
    });
    SkipOnError([&] { st.supervisor.SafetyLock = Now().lock; });
    // A zero reset checks its premise after every cycle and ends itself, in
    // its own words; the lock follows at the next pass as it always did.
    if (st.zero.homeRunning) return;
  }
  const bool lock = st.supervisor.SafetyLock;
  ControllerStatus& cs = st.record.cs;
  Streaming& sm = st.streaming;
  SkipOnError([&] {
    if (lock && st.sm.currentState != MS_LOCK) {
      // The motion stops before the state changes (the reaction stop acts
      // only while following the game), and the rest goes out at once on
      // both channels rather than trusting the switch-off to arrive.
      SkipOnError([&] { sm.ReactionStop(); });
      SkipOnError([&] { sm.SendRest(); });
      if (st.manual.manualMode) SkipOnError([&] { st.manual.LeaveManual(); });
      SkipOnError([&] { st.DoState(false, MS_LOCK); });
      ShowStartControls();
      cs.ButtonStartRequest = cs.ButtonStopRequest = cs.ButtonReadyRequest = false;
      sm.AutoDeactivateRequest = sm.AutoReadyRequest = false;
      st.sources.lowerThenDeactivate = false;
      st.UpdateStatus("Safety: ActiveDisable Lock");
      SkipOnError([&] {
        const std::string why = Now().Names();
        if (!why.empty()) st.UpdateStatus("Safety lock cause: " + why + ".");
      });
    } else if (mayUnlock && !lock && st.sm.currentState == MS_LOCK && !st.start.doStartBusy) {
      // A servo reset still settling keeps the lock until its commands are
      // out: its end brings the machine to idle, as it always did.
      SkipOnError([&] { st.DoState(false, MS_IDLE); });
      ShowStartControls();
    }
  });
}

void Interlocks::EndActiveControl() {
  Station& st = st_;
  if (st.zero.homeRunning) st.zero.homingAbort = true;
  if (st.manual.manualMode && !st.zero.homeRunning) SkipOnError([&] { st.manual.LeaveManual(); });
  if (st.sm.servoActive) {
    SkipOnError([&] { st.streaming.ReactionStop(); });
    st.sm.ForceInactive(MS_IDLE);
  }
  // A request the seat's button or a source left would start it again.
  ControllerStatus& cs = st.Cs();
  cs.ButtonStartRequest = cs.ButtonReadyRequest = cs.ButtonStopRequest = false;
  st.streaming.AutoReactRequest = st.streaming.AutoDeactivateRequest = false;
  st.streaming.AutoReadyRequest = false;
}

void Interlocks::WatchControllerCounts() {
  const ControllerStatus& cs = st_.record.cs;
  const Supervisor& sup = st_.supervisor;
  if (sup.RecordAge > kFreshRecordMs || !cs.OurProgram()) return;
  // A count that went down belongs to a program started afresh (a boot or
  // a write): it is the new starting point, not news.
  if (seenPresses_ < 0 || cs.StopPresses < seenPresses_) seenPresses_ = cs.StopPresses;
  if (seenWatchdogStops_ < 0 || cs.WatchdogStops < seenWatchdogStops_) {
    seenWatchdogStops_ = cs.WatchdogStops;
  }
  if (cs.StopPresses > seenPresses_) {
    seenPresses_ = cs.StopPresses;
    if (!st_.vars.EstopBypass) {
      st_.UpdateStatus("Emergency stop pressed (counted by the controller).");
      LatchStop(true);
    }
  }
  if (cs.WatchdogStops > seenWatchdogStops_) {
    seenWatchdogStops_ = cs.WatchdogStops;
    // Another station's heartbeat is that station's business.
    if (st_.claim.InUse()) return;
    const bool active = st_.sm.servoActive || st_.manual.manualMode || st_.zero.homeRunning;
    if (active) {
      st_.UpdateStatus(
          "Controller watchdog stopped the machine: no heartbeat from this station reached it; "
          "active control ended, start again when ready.");
      EndActiveControl();
    } else {
      st_.UpdateStatus(
          "Controller watchdog stopped the machine: no heartbeat from this station reached it "
          "(the machine was at rest).");
    }
  }
}

void Interlocks::WatchMotorsWhileActive() {
  const Station& st = st_;
  const ControllerStatus& cs = st.record.cs;
  // The switch-on takes a record or two to show; after that, a motor the
  // controller reports off is off, whoever or whatever switched it off.
  constexpr int kMotorsShownAfterCycles = 30;
  if (!st.sm.servoActive || st.streaming.activationCounter < kMotorsShownAfterCycles) return;
  if (st.supervisor.RecordAge > kFreshRecordMs || !cs.OurProgram()) return;
  std::string off;
  for (int ax : {AxLeft, AxBack, AxRight, AxRot}) {
    if (cs.ServoOn[ax]) continue;
    off += (off.empty() ? "" : ", ") + std::string(ax == AxRot ? "rotation"
                                                               : StrutWord(ax == AxLeft   ? 0
                                                                           : ax == AxBack ? 1
                                                                                          : 2));
  }
  if (off.empty()) return;
  st_.UpdateStatus("Safety: the controller reports motors off while active (" + off +
                   "); active control ended.");
  EndActiveControl();
}

void Interlocks::ShowStartControls() {
  SkipOnError([&] { ApplyStartControls(); });
}

void Interlocks::ApplyStartControls() {
  {
    Station& st = st_;
    Form& m = st.Main();
    const Verdict v = Now();
    m("lblStopLatch", 0).SetVisible(stopLatched);
    m["cmdResetStop"].SetEnabled(MayResetStop());
    m["lblZeroUnknown"].SetVisible(zeroUnknown);
    m["cmdZeroParked"].SetEnabled(zeroUnknown);
    const bool manual = st.manual.manualMode;
    const bool locked = st.sm.currentState == MS_LOCK;
    // A servo reset still settling refuses starts and hand drives: its
    // buttons wait for it rather than answer a press with a refusal.
    const bool resetting = st.start.doStartBusy;
    const bool held = locked || manual || resetting || m["tmrAutoReact"].Enabled();
    m["cmdAutoReact"].SetEnabled(v.mayStart && !held);
    // In manual mode the same button is the way out, except while a zero
    // reset runs (its own button stops that) or a stop holds (its reset
    // leaves manual mode).
    m["cmdOverride"].SetEnabled(v.mayHandDrive && !locked && !(manual && st.zero.homeRunning) &&
                                !(resetting && !manual));
    Control& freeRotate = m["chkRAxisTest"];
    if (MayFreeRotate(v)) {
      freeRotate.SetEnabled(true);
    } else {
      // Unticking runs its click handler, which puts the brake back on.
      freeRotate.SetValue(0);
      freeRotate.SetEnabled(false);
    }
  }
}

}  // namespace rv
