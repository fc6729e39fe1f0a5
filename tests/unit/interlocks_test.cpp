// The interlock verdict from facts: which causes hold, in which order, what
// locks the machine, what refuses a start and what still lets a person
// drive the struts by hand.
#include "machine/interlocks.h"

#include <gtest/gtest.h>

#include <functional>

namespace rv {
namespace {

// Checks Decide against a table of interlock facts: each case starts from a default
// InterlockFacts, sets a few flags through its lambda, and compares the verdict's cause names, its
// lock, start, hand-drive and mismatch flags and its refusal text. The cases fix the order of the
// names. They show that a latched stop or a shown brake fault refuses a start without locking, and
// that an unknown zero alone still lets a person drive by hand. Power at rest counts only in a
// fresh record with the station at rest, once it has lasted past the grace, or while its latch
// holds.
struct VerdictCase {
  const char* name;
  std::function<void(InterlockFacts&)> facts;
  const char* causes;
  bool lock, mayStart, mayHandDrive, mismatch;
  const char* refusal;
};

// Powered where the station holds rest, seen in a fresh record.
void PoweredAtRest(InterlockFacts& f, double ms) {
  // The mismatch needs all four; the cases below clear stationAtRest or recordFresh one at a time
  // to show that either alone removes it, even at 900 ms.
  f.recordFresh = true;
  f.stationAtRest = true;
  f.controllerPowered = true;
  f.poweredAtRestMs = ms;
}

TEST(Interlocks, VerdictFromFacts) {
  const std::vector<VerdictCase> cases = {
      {"nothing holds", [](InterlockFacts&) {}, "", false, true, true, false, ""},
      {"e-stop pressed, its latch with it",
       [](InterlockFacts& f) { f.estopInput = f.stopLatched = true; }, "E-STOP, STOP LATCHED", true,
       false, false, false,
       "Emergency stop pressed: release it and reset the stop before starting."},
      {"stop latched, input released", [](InterlockFacts& f) { f.stopLatched = true; },
       "STOP LATCHED", false, false, false, false,
       "Emergency stop latched: reset the stop before starting."},
      {"stop outranks the zero", [](InterlockFacts& f) { f.stopLatched = f.zeroUnknown = true; },
       "STOP LATCHED, ZERO UNKNOWN", false, false, false, false,
       "Emergency stop latched: reset the stop before starting."},
      {"zero unknown: hand drive only", [](InterlockFacts& f) { f.zeroUnknown = true; },
       "ZERO UNKNOWN", false, false, true, false,
       "Zero unknown: run Reset Zero Position or confirm the seat is parked before starting."},
      {"door with an unknown zero",
       [](InterlockFacts& f) { f.doorBeltOpen = f.zeroUnknown = true; }, "DOOR/BELT, ZERO UNKNOWN",
       true, false, false, false, "Safety lock (DOOR/BELT, ZERO UNKNOWN): start refused."},
      {"every fault latch in order",
       [](InterlockFacts& f) {
         // Assigned in an order unlike the expected names, so the name order must come from Decide
         // itself and not from which flag was set first.
         f.brakeFaultShown = f.encoderFaultPending = f.ampFaultPending = f.netFault = true;
       },
       "NET FAULT, POSITION ERROR, ENCODER, BRAKE", true, false, false, false,
       "Safety lock (NET FAULT, POSITION ERROR, ENCODER, BRAKE): start refused."},
      {"brake fault window alone refuses but does not lock",
       [](InterlockFacts& f) { f.brakeFaultShown = true; }, "BRAKE", false, false, false, false,
       "Safety lock (BRAKE): start refused."},
      {"power at rest within the grace", [](InterlockFacts& f) { PoweredAtRest(f, 300); }, "",
       false, true, true, true, ""},
      {"power at rest past the grace", [](InterlockFacts& f) { PoweredAtRest(f, 500); },
       "POWER AT REST", true, false, false, true, "Safety lock (POWER AT REST): start refused."},
      {"power while active is no mismatch",
       [](InterlockFacts& f) {
         PoweredAtRest(f, 900);
         f.stationAtRest = false;
       },
       "", false, true, true, false, ""},
      {"a stale record judges nothing",
       [](InterlockFacts& f) {
         PoweredAtRest(f, 900);
         f.recordFresh = false;
       },
       "", false, true, true, false, ""},
      {"power at rest stays latched until the controller agrees",
       [](InterlockFacts& f) { f.powerAtRestLatched = true; }, "POWER AT REST", true, false, false,
       false, "Safety lock (POWER AT REST): start refused."},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh InterlockFacts for each case, so flags set by one lambda never leak into the next
    // case's verdict.
    InterlockFacts f;
    c.facts(f);
    const Verdict v = Decide(f);
    // Names joins the causes with a comma and a space; it is empty when nothing holds, as in the
    // first case.
    EXPECT_EQ(v.Names(), c.causes);
    EXPECT_EQ(v.lock, c.lock);
    EXPECT_EQ(v.mayStart, c.mayStart);
    EXPECT_EQ(v.mayHandDrive, c.mayHandDrive);
    EXPECT_EQ(v.mismatch, c.mismatch);
    EXPECT_EQ(v.Refusal(), c.refusal);
  }
}

}  // namespace
}  // namespace rv
