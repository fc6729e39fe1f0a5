// Which activity drives the machine through the controller port now. An
// activity claims the port when it begins and releases it when it ends;
// a command that powers or moves an axis goes out only for the holder, and
// only while the verdict lets the holder drive (Interlocks::PortAllows).
// Nothing that was running can power an axis after its end, or after a
// stop, without claiming again through its own start, which asks the
// verdict first.
//
// Not to be confused with ControllerClaim (link/claim.h): that one is this
// station's hold on the controller against other stations; this one is an
// activity's hold on the station's own port.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Station;

enum class PortHolder : uint8_t {
  None,
  Stream,      // active control: the activation, the sources, the cueing
  Manual,      // manual (override) mode
  ZeroReset,   // the strut zero reset, inside manual mode
  FreeRotate,  // the free-rotate box, at rest or inside manual mode
  Write,       // the servo-code write or erase
};

// "stream", "manual mode", "zero reset", "free rotation", "servo-code write",
// and "none".
const char* PortHolderName(PortHolder h);

class PortClaim {
 public:
  explicit PortClaim(Station& st) : st_(st) {}

  // `who` begins. True when it holds the port now: it held it already, the
  // port was free, or `within` held it (the activity `who` runs inside: the
  // zero reset and free rotation inside manual mode), which gets it back
  // when `who` releases. Refused while anything else holds it, with a
  // status line naming both; the caller then does not start.
  bool Claim(PortHolder who, PortHolder within = PortHolder::None);
  // `who` ends. The port goes back to the activity it was taken from, or
  // is free. An activity that ends while one inside it holds the port
  // leaves that one nothing to give it back to.
  void Release(PortHolder who);
  // The stop and the exit override every claim: nothing holds the port.
  void EndAll();

  PortHolder Holder() const { return holder_; }
  bool Holds(PortHolder who) const { return holder_ == who; }

  // Who is sending. Each activity's own code runs inside an ActingAs of
  // its own, and a command that powers or moves an axis goes out only when
  // its sender holds the port: the stream cannot move the struts while
  // manual mode or the zero reset has them, nor manual mode's code while
  // the zero reset runs inside it, whatever the verdict would allow the
  // holder. Scopes nest; the innermost is the sender.
  class ActingAs {
   public:
    ActingAs(PortClaim& port, PortHolder who) : port_(port), outer_(port.acting_) {
      port_.acting_ = who;
    }
    ~ActingAs() { port_.acting_ = outer_; }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

   private:
    PortClaim& port_;
    PortHolder outer_;
  };
  PortHolder Acting() const { return acting_; }

 private:
  void Set(PortHolder holder, PortHolder outer);
  Station& st_;
  PortHolder holder_ = PortHolder::None;
  // Who gets the port back when the holder releases it.
  PortHolder outer_ = PortHolder::None;
  PortHolder acting_ = PortHolder::None;
};

}  // namespace rv
