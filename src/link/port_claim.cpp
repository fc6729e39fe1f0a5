/*
 * Records which activity holds the controller port and which one gets it back. Claim takes a free
 * port, or one held by the named enclosing activity, and Release returns it to that enclosing one.
 * EndAll clears both. Every change goes through Set, which refreshes the debug caption only when
 * the holder changes.
 */
#include "link/port_claim.h"

#include "core/error_policy.h"
#include "station/station.h"

namespace rv {

const char* PortHolderName(PortHolder h) {
  switch (h) {
    case PortHolder::Stream:
      return "stream";
    case PortHolder::Manual:
      return "manual mode";
    case PortHolder::ZeroReset:
      return "zero reset";
    case PortHolder::FreeRotate:
      return "free rotation";
    case PortHolder::Write:
      return "servo-code write";
    case PortHolder::None:
      break;
  }
  return "none";
}

bool PortClaim::Claim(PortHolder who, PortHolder within) {
  if (who == PortHolder::None) return false;
  if (holder_ == who) return true;
  if (holder_ == PortHolder::None) {
    Set(who, PortHolder::None);
    return true;
  }
  // A nested start: manual mode, say, becomes outer_ and gets the port back when the nested
  // activity releases it.
  if (within != PortHolder::None && holder_ == within) {
    Set(who, within);
    return true;
  }
  st_.UpdateStatus("Controller port held by " + std::string(PortHolderName(holder_)) + ": " +
                   PortHolderName(who) + " not started.");
  return false;
}

void PortClaim::Release(PortHolder who) {
  if (who == PortHolder::None) return;
  if (holder_ == who) {
    Set(outer_, PortHolder::None);
  } else if (outer_ == who) {
    // The enclosing activity ended first, so the nested holder keeps the port, and its later
    // release frees it.
    outer_ = PortHolder::None;
  }
}

void PortClaim::EndAll() {
  Set(PortHolder::None, PortHolder::None);
}

void PortClaim::Set(PortHolder holder, PortHolder outer) {
  const bool changed = holder != holder_;
  holder_ = holder;
  outer_ = outer;
  if (!changed) return;
  // For the service engineer: who may drive the machine now.
  SkipOnError([&] { st_.forms.frmDebug["lblPortHolder"].SetCaption(PortHolderName(holder_)); });
}

}  // namespace rv
