// Struts, brakes, faults and homing, with the servo code watching.
#include <gtest/gtest.h>

#include "sim/controller.h"
#include "sim_harness.h"

namespace {

using namespace simtest;

// A PA of -50000 leaves axis 0 at a height of 50000: heights are the negated targets, and 2 counts
// of tolerance is allowed.
TEST(Streaming, StrutsFollowTheLatestTargetAndRotationJogs) {
  sim::Controller c;
  WriteServoCode(c);
  Activate(c);
  auto recs = Stream(c, 3000, "I9=0;JG,,,2000;BGW;PA-50000,-60000,-70000");
  EXPECT_NEAR(c.Height(0), 50000, 2);
  EXPECT_NEAR(c.Height(1), 60000, 2);
  EXPECT_NEAR(c.Height(2), 70000, 2);
  EXPECT_GT(c.Position(3), 3000) << "rotation jogging at 2000 counts/s";
  // Retarget mid-move: the newest PA wins.
  Stream(c, 100, "I9=0;JG,,,2000;BGW;PA-100000,-60000,-70000");
  recs = Stream(c, 2000, "I9=0;JG,,,2000;BGW;PA-20000,-60000,-70000");
  EXPECT_NEAR(c.Height(0), 20000, 2);
  auto inp = Fields(Last(recs, "INP")->text);
  // INP fields 4, 6, 9 and 10 all read 0 on a healthy stream.
  for (int k : {4, 6, 9, 10}) EXPECT_EQ(inp[static_cast<size_t>(k)], 0) << "fault field " << k;
  auto syn = Fields(Last(recs, "SYN")->text);
  EXPECT_EQ(syn[0], 1);
  EXPECT_EQ(syn[3], 1);  // rotation brake released
  // SYN field 8 carries X's position, the negative of its height.
  EXPECT_EQ(syn[8], -20000);
  EXPECT_EQ(static_cast<int>(syn[4]) & (128 | 32), 0) << "X at rest, motor on";
  EXPECT_EQ(static_cast<int>(syn[7]) & 128, 128) << "W jogging";
  for (int k = 12; k < 15; ++k) {
    EXPECT_LT(std::abs(syn[static_cast<size_t>(k)]), 7 * 3277.355) << "holding under the threshold";
    EXPECT_GT(std::abs(syn[static_cast<size_t>(k)]), 0) << "the seat's weight is carried";
  }
  EXPECT_EQ(c.CommandLine(kUdp, "MG _TVX"), " 0.0000\r\n:") << "still for 250 ms reads exactly 0";
}

// No servo code runs here. The strut that stays put while its torque exceeds 5 shows the brake
// holding against the motor.
TEST(Streaming, BrakedOrMotorOffStrutDoesNotMove) {
  sim::Controller c;
  c.CommandLine(1, "SH;PT1,1,1,0;PA-5000,-5000,-5000");  // brakes still applied
  c.Run(500);
  EXPECT_EQ(c.Height(0), 0);
  EXPECT_GT(std::abs(c.Axis(0).torque), 5) << "motor strains against the brake";
  // With the motors off, even after SB1 to SB3 the strut stays put and carries zero torque.
  c.CommandLine(1, "MO;SB1;SB2;SB3;PA-5000,-5000,-5000");
  c.Run(500);
  EXPECT_EQ(c.Height(1), 0);
  EXPECT_EQ(c.Axis(1).torque, 0);
}

TEST(Faults, JammedStrutTripsTheStallWatch) {
  const std::pair<const char*, int> cases[] = {{"L", 4}, {"B", 5}, {"R", 6}};
  // Each strut gets a fresh controller. Its fault code minus 4 gives its axis, so L is 0, B is 1
  // and R is 2.
  for (auto [strut, code] : cases) {
    sim::Controller c;
    WriteServoCode(c);
    Activate(c);
    Stream(c, 2000, "I9=0;JG,,,0;BGW;PA-30000,-30000,-30000");
    EXPECT_EQ(c.Variable("I13"), 0) << "a healthy strut at rest is quiet";
    int axis = code - 4;
    c.SetJam(axis, true);
    auto recs = Stream(c, 1500, "I9=0;JG,,,0;BGW;PA-40000,-40000,-40000");
    EXPECT_EQ(c.Variable("I13"), code) << strut;
    EXPECT_EQ(Fields(Last(recs, "INP")->text)[9], code);
    // The first stream left every strut at 30000, so the jammed one must still be there.
    EXPECT_NEAR(c.Height(axis), 30000, 1) << "the jammed strut stayed";
    EXPECT_EQ(c.Status(axis) & 128, 0) << "motion aborted";
  }
}

TEST(Faults, ExcessiveErrorRunsPoserr) {
  sim::Controller c;
  WriteServoCode(c);
  Activate(c);
  c.CommandLine(kUdp, "ERY=300");  // far below the error of a fast move
  Stream(c, 1500, "I9=0;JG,,,0;BGW;PA0,-100000,0");
  // The fault is reported through I7 = 2, and I14 holds an error above the 300 limit. The error
  // limit of Y then reads 20000 again.
  EXPECT_EQ(c.Variable("I7"), 2);
  EXPECT_GT(c.Variable("I14"), 300);
  EXPECT_EQ(c.Axis(1).er, 20000);
  EXPECT_LT(c.Height(1), 100000) << "#POSERR stopped Y short of its target";
  EXPECT_EQ(c.Status(1) & 128, 0);
}

TEST(Faults, MotorOffWithBrakeReleasedSetsI5AndAppliesBrakes) {
  sim::Controller c;
  WriteServoCode(c);
  Activate(c);
  Stream(c, 200, "I9=0;JG,,,0;BGW;PA-1000,-1000,-1000");
  EXPECT_EQ(c.Variable("I5"), 0);
  // MOB turns off only Y's motor, with its brake released. Within 100 steps the servo code sets
  // I5, clears outputs 1 to 4, turns every motor off and reports 1 in INP field 4.
  c.CommandLine(kUdp, "MOB");
  auto recs = RunAndCollect(c, 100);
  EXPECT_EQ(c.Variable("I5"), 1);
  for (int o = 1; o <= 4; ++o) EXPECT_FALSE(c.Output(o));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(c.Axis(i).motorOn);
  EXPECT_EQ(Fields(Last(recs, "INP")->text)[4], 1);
}

// Without the station's heartbeat the servo code stops every axis: the
// rotation's jog and a strut move the station can no longer watch.
TEST(Faults, EveryAxisStopsWithoutHeartbeat) {
  for (bool heartbeat : {true, false}) {
    SCOPED_TRACE(heartbeat ? "heartbeat" : "no heartbeat");
    sim::Controller c;
    WriteServoCode(c);
    Activate(c);
    c.CommandLine(kUdp, "SP20000,20000,20000");
    c.CommandLine(kUdp, "JG,,,5000;BGW;PA-100000,-100000,-100000");
    for (int ms = 0; ms < 2000; ++ms) {
      // SB5 every 99 steps is the heartbeat. With it, all four axes are still moving after 2000
      // steps.
      if (heartbeat && ms % 99 == 0) c.CommandLine(kUdp, "SB5");
      c.Step();
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.Status(i) & 128, heartbeat ? 128 : 0) << "axis " << i;
    }
    if (!heartbeat) {
      for (int i = 0; i < 3; ++i) EXPECT_LT(c.Height(i), 20000) << "stopped early, axis " << i;
    }
  }
}

// The station's zero reset: up into the reverse limit switches, then down
// onto the bottom stops with a small error limit, all at manual torque 5.0.
TEST(Homing, UpToTheSwitchesDownOntoTheStops) {
  sim::Options opt;
  // A random zero with a fixed seed gives every run the same starting offsets.
  opt.randomZero = true;
  opt.seed = 7;
  sim::Controller c(opt);
  WriteServoCode(c);
  for (const char* cmd :
       {"TL*=9.9", "ER20000,20000,20000", "TLX=5.0;", "TLY=5.0;", "TLZ=5.0;", "AB1;", "SH;",
        "DC*=2000000", "AC*=300000", "SP*=10000", "PT1,1,1;", "SB1", "SB2", "SB3", "ZM=1"}) {
    ASSERT_EQ(c.CommandLine(kUdp, cmd).back(), ':') << cmd;
  }
  RunWithHeartbeat(c, 500);
  for (const char* cmd : {"SP10000,7000,10000", "AC500000,500000,500000",
                          "DC3800000,3800000,3800000", "AB1", "SH", "DP0,0,0", "PT1,1,1"}) {
    c.CommandLine(kUdp, cmd);
  }
  RunWithHeartbeat(c, 500);
  c.CommandLine(kUdp, "PAX=-173000;PAY=-173000;PAZ=-173000");
  // Steps 10 at a time until all three reverse limit switches are active, with 40000 as the bound
  // if they never are.
  for (int ms = 0; ms < 40000 && (c.ReverseLimit(0) + c.ReverseLimit(1) + c.ReverseLimit(2)) < 3;
       ms += 10) {
    RunWithHeartbeat(c, 10);
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.ReverseLimit(i)) << i;
  RunWithHeartbeat(c, 200);
  for (int i = 0; i < 3; ++i) {
    // Bits 128 and 4 of each status must both be clear once the switch stops the strut.
    EXPECT_EQ(c.Status(i) & (128 | 4), 0) << "stopped by the switch, switch active";
    EXPECT_LT(c.Height(i), sim::kTopStop) << "never reached the top stop";
  }
  for (const char* cmd : {"SP7000,9000,7000", "AC80000,80000,80000", "DC3800000,3800000,3800000",
                          "AB1", "DP0,0,0", "PT1,1,1"}) {
    c.CommandLine(kUdp, cmd);
  }
  RunWithHeartbeat(c, 1000);
  // The small error limit of 3000 is set before the move down onto the stops.
  c.CommandLine(kUdp, "ER3000,3000,3000");
  c.CommandLine(kUdp, "PAX=173000;PAY=173000;PAZ=173000");
  RunWithHeartbeat(c, 30000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.Height(i), 0) << "on the bottom stop";
    EXPECT_EQ(c.Status(i) & 128, 0) << "standing still";
    EXPECT_LE(std::abs(c.Axis(i).torque), 5.0);
  }
  EXPECT_EQ(c.Variable("I13"), 0) << "torque limit 5.0 keeps the stall watch quiet";
}

}  // namespace
