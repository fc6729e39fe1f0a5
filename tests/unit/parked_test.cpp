// The operator's word that the seat stands parked, after a controller boot
// with the seat parked: taken while nothing could have moved the seat, and
// refused once the struts were powered by hand with no zero to count from.
#include <gtest/gtest.h>

#include "sim_rig.h"

namespace rv::test {
namespace {

TEST(Parked, TakenAfterABootOnlyWhileNothingCouldHaveMovedTheSeat) {
  for (const bool handDriven : {false, true}) {
    SCOPED_TRACE(handDriven ? "manual mode in between" : "nothing in between");
    SimRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Run(500);  // a few records of the parked seat
    rig.ctl.PowerCycle(50);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.st->interlocks.zeroUnknown; }, 5000));
    rig.Run(3000);
    if (handDriven) {
      rig.Main()["cmdOverride"].Click();
      ASSERT_TRUE(rig.RunUntil([&] { return rig.MotorOn(0); }, 1000));
      rig.Main()["cmdOverride"].Click();
      ASSERT_TRUE(rig.RunUntil([&] { return rig.StrutsAtRest(); }, 1000));
    }
    rig.lines.clear();
    rig.Main()["cmdZeroParked"].Click();
    EXPECT_EQ(rig.st->interlocks.zeroUnknown, handDriven);
    EXPECT_EQ(rig.Logged("Seat Is Parked refused: the struts were powered while the zero was "
                         "unknown: the seat may have moved. Run Reset Zero Position."),
              handDriven);
    rig.Run(300);
    EXPECT_EQ(rig.ctl.Variable("ZC"), handDriven ? 0 : 1);
    // What the next station will read says the same.
    rig.st->interlocks.seatHeights.Flush();
    EXPECT_EQ(rig.dir.Read("seat-heights.txt").rfind(handDriven ? "moved\n" : "known ", 0), 0u);
  }
}

}  // namespace
}  // namespace rv::test
