// The machine state and the servo-active flag. Every requester goes through
// DoState, so the log shows each change once and the Run check boxes always
// match what the cycle will do.
#include "machine/state_machine.h"

#include <exception>

#include "station/station.h"

namespace rv {

namespace {

// Active requests are only honoured along these edges; ZERO, MANUAL and
// LOCK can only be entered inactive, and READY only from the lift.
bool ActiveTransitionAllowed(int32_t requested, int32_t from) {
  switch (requested) {
    case MS_IDLE:
    case MS_HOME:
    case MS_UNHOME:
    case MS_REACT:
      return true;
    case MS_READY:
      return from == MS_UNHOME;
    default:
      return false;
  }
}

// The states in which the Run boxes are out of the operator's hands.
bool IsHeldState(int32_t s) {
  return s >= MS_ZERO && s <= MS_LOCK;
}

// Each state's name in the log and its words on the status line.
struct StateNames {
  int32_t state;
  const char* name;
  const char* statusText;
};
constexpr StateNames kStateNames[] = {
    {MS_IDLE, "MS_IDLE", "Motion off."},
    {MS_ZERO, "MS_ZERO", "Zeroing..."},
    {MS_MANUAL, "MS_MANUAL", "Manual mode on."},
    {MS_LOCK, "MS_LOCK", "User lockout - please wait."},
    {MS_HOME, "MS_HOME", "Homing..."},
    {MS_UNHOME, "MS_UNHOME", "Getting ready..."},
    {MS_READY, "MS_READY", "Ready."},
    {MS_REACT, "MS_REACT", "Motion on."},
};

}  // namespace

void StateMachine::DoState(bool active, int32_t newState) {
  try {
    if (!active) {
      // Repeating the last request is the normal every-cycle case of the
      // Run boxes; it must not undo an activation made elsewhere.
      if (newState == lastRequestedState) return;
      servoActive = false;
      st_.port.Release(PortHolder::Stream);
      if (newState == MS_LOCK && currentState != MS_LOCK) ++locksCounted;
      currentState = newState;
      lastRequestedState = newState;
      stateChanged = true;
      st_.UpdateStatus("Changing state " + StateName(newState));
      ShowState();
      return;
    }
    // The interlocks hold every start, whoever asks: the Run boxes, the
    // seat's button, the soft button, the motors button, the supervisor.
    if (!st_.interlocks.PermitStart()) {
      servoActive = false;
      st_.port.Release(PortHolder::Stream);
      ShowState();
      return;
    }
    // Going active is the stream's claim on the controller port: refused
    // while manual mode, a zero reset or a write holds it. Free rotation at
    // rest gives way: the cycle clears its box (brake on) before the
    // activation powers anything, as it always did; inside manual mode the
    // port goes back to manual mode, which refuses.
    if (st_.port.Holds(PortHolder::FreeRotate)) st_.port.Release(PortHolder::FreeRotate);
    if (!st_.port.Claim(PortHolder::Stream)) {
      servoActive = false;
      // A request the seat's button left would only be refused again.
      ControllerStatus& cs = st_.Cs();
      cs.ButtonStartRequest = cs.ButtonReadyRequest = cs.ButtonStopRequest = false;
      ShowState();
      return;
    }
    servoActive = true;
    if (newState == lastRequestedState) return;
    lastRequestedState = newState;
    if (ActiveTransitionAllowed(newState, currentState)) {
      currentState = newState;
      stateChanged = true;
      st_.UpdateStatus("Changing state " + StateName(newState));
      ShowState();
      return;
    }
    st_.UpdateStatus("Logic Error: State change to " + StateName(newState) + " from bad state " +
                     StateName(currentState));
    servoActive = false;
    st_.port.Release(PortHolder::Stream);
    currentState = MS_IDLE;
    stateChanged = true;
    ShowState();
  } catch (const std::exception& e) {
    st_.ReportError(std::string(e.what()) + " in DoState");
  }
}

void StateMachine::ForceInactive(int32_t newState) {
  if (newState == lastRequestedState && servoActive) lastRequestedState = MS_NONE;
  DoState(false, newState);
}

std::string StateMachine::StateName(int32_t state, bool asStatusText) {
  for (const StateNames& n : kStateNames) {
    if (n.state == state) return asStatusText ? n.statusText : n.name;
  }
  return "";
}

void StateMachine::ShowState() {
  Form& m = st_.Main();
  Control& active = m["chkActive"];
  Control& home = m["chkHome"];
  Control& react = m["chkReact"];
  m["lblState"].SetCaption(StateName(currentState));
  auto set = [](Control& box, bool enabled, int value) {
    box.SetEnabled(enabled);
    box.SetValue(value);
  };
  if (servoActive) {
    set(active, true, 1);
    switch (currentState) {
      case MS_IDLE:
        set(home, false, 1);
        set(react, false, 0);
        break;
      case MS_HOME:
        set(home, true, 1);
        set(react, false, 0);
        break;
      case MS_UNHOME:
        set(home, true, 0);
        set(react, false, 0);
        break;
      case MS_READY:
        set(home, true, 0);
        react.SetEnabled(true);
        break;
      case MS_REACT:
        set(home, true, 0);
        set(react, true, 1);
        break;
      default:
        break;
    }
    return;
  }
  set(active, !IsHeldState(currentState), 0);
  set(home, false, 1);
  set(react, false, 0);
}

void StateMachine::PollRunSwitches() {
  if (IsHeldState(currentState)) return;
  Form& m = st_.Main();
  const int active = m["chkActive"].Value();
  if (active == 0) {
    DoState(false, MS_IDLE);
    return;
  }
  if (active != 1) return;  // greyed: neither on nor off
  if (currentState == MS_IDLE) DoState(true, MS_IDLE);
  const int home = m["chkHome"].Value();
  const int react = m["chkReact"].Value();
  if (home == 1) {
    if (currentState != MS_IDLE) DoState(true, MS_HOME);
  } else if (home == 0 && react == 0) {
    if (currentState != MS_READY) DoState(true, MS_UNHOME);
  } else if (home == 0 && react == 1) {
    DoState(true, MS_REACT);
  }
}

}  // namespace rv
