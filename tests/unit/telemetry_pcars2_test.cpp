// The decoder of Project CARS 2 / Automobilista 2 ("Project CARS 2" UDP
// protocol): the telemetry packet in both lengths, the game state.

#include <gtest/gtest.h>

#include "telemetry_fixtures.h"

namespace rv::telemetry::test {
namespace {

using S = VehicleSample;

// Both accepted telemetry lengths, 538 and 559 bytes, must decode one and the same corner into a
// full sample. Each length gets a fresh decoder, so no state carries from one length to the other.
TEST(TelemetryPCars2, TelemetryInBothLengths) {
  for (std::size_t size : {538u, 559u}) {
    Decoder d(Format::PCars2);
    // PCars2Corner(-1.1, 0) writes a heading of -1.1 rad into the packet, and the expected heading
    // below is that same value.
    const Got got = DecodeOne(d, Packet(size, PCars2Corner(-1.1, 0)));
    ASSERT_EQ(got.outcome, Outcome::Sample) << size;
    ExpectSample(*got.sample,
                 {{"heading", &S::heading, -1.1},
                  {"pitch", &S::pitch, kPitch},
                  {"roll", &S::roll, kRoll},
                  {"yawRate", &S::yawRate, kYawRate},
                  {"pitchRate", &S::pitchRate, -0.02},
                  {"rollRate", &S::rollRate, -0.05},
                  {"lateral", &S::lateral, kLateral},
                  {"longitudinal", &S::longitudinal, kLongitudinal},
                  {"vertical", &S::vertical, 0.4},
                  {"velForward", &S::velForward, kSpeed},
                  {"velRight", &S::velRight, 0.75},
                  {"velUp", &S::velUp, -0.1}},
                 1e-6, std::to_string(size));
    // The decoded sample must leave timestampMs false (unset or zero) for either length.
    EXPECT_FALSE(got.sample->timestampMs) << size;
  }
}

TEST(TelemetryPCars2, TheGameStateSaysWhenNobodyDrives) {
  Decoder d(Format::PCars2);
  // A first sample at heading 0.6 gives the decoder a heading to hold once a non-driving state
  // arrives.
  ASSERT_EQ(DecodeOne(d, Packet(559, PCars2Corner(0.6, 0))).outcome, Outcome::Sample);
  // 0 exited, 1 front end, 3 paused, 4 menu with time ticking, 5
  // restarting, 6 replay, 7 front-end replay: a neutral seat, heading held,
  // from the state packet itself and from the telemetry after it.
  for (int state : {3, 0, 1, 4, 5, 6, 7}) {
    const std::string what = "state " + std::to_string(state);
    const Got got = DecodeOne(d, PCars2State(state));
    ASSERT_EQ(got.outcome, Outcome::Paused) << what;
    EXPECT_TRUE(got.sample->paused) << what;
    // Telemetry at heading 2.0 sent during a non-driving state is still paused. It keeps the held
    // 0.6 and zeroes lateral, yaw rate and roll.
    const Got during = DecodeOne(d, Packet(538, PCars2Corner(2.0, 0)));
    ASSERT_EQ(during.outcome, Outcome::Paused) << what;
    ExpectSample(*during.sample,
                 {{"heading", &S::heading, 0.6},
                  {"lateral", &S::lateral, 0},
                  {"yawRate", &S::yawRate, 0},
                  {"roll", &S::roll, 0}},
                 1e-6, what);
  }
  // Playing again: the state packet carries no motion, the telemetry does.
  EXPECT_EQ(DecodeOne(d, PCars2State(2)).outcome, Outcome::Ignored);
  // Once state 2 has come, the next telemetry is a sample again and takes its own heading of 2.0.
  const Got back = DecodeOne(d, Packet(538, PCars2Corner(2.0, 0)));
  ASSERT_EQ(back.outcome, Outcome::Sample);
  EXPECT_NEAR(back.sample->heading, 2.0, 1e-6);
  // The session bits above the state do not matter.
  EXPECT_EQ(DecodeOne(d, PCars2State(2, 7)).outcome, Outcome::Ignored);
  // With the session bits at 0, state 3 still pauses, so only the state part decides.
  EXPECT_EQ(DecodeOne(d, PCars2State(3, 0)).outcome, Outcome::Paused);
}

TEST(TelemetryPCars2, OtherPacketsAreIgnoredAndBadOnesDropped) {
  // The reason field is compared only when the outcome is Dropped, so in the Ignored rows it is
  // never checked.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Outcome outcome;
    DropReason reason;
  } cases[] = {
      {"race definition (type 1)", Packet(308, {{10, T::U8, 1}}), Outcome::Ignored,
       DropReason::Size},
      {"participants (type 2)", Packet(1136, {{10, T::U8, 2}}), Outcome::Ignored, DropReason::Size},
      {"timings (type 3)", Packet(1063, {{10, T::U8, 3}}), Outcome::Ignored, DropReason::Size},
      {"base cut short", Packet(11, {}), Outcome::Dropped, DropReason::Size},
      {"telemetry 537", Packet(537, PCars2Corner(0, 0)), Outcome::Dropped, DropReason::Size},
      {"telemetry 560", Packet(560, PCars2Corner(0, 0)), Outcome::Dropped, DropReason::Size},
      {"game state 23", Packet(23, {{10, T::U8, 4}}), Outcome::Dropped, DropReason::Size},
      {"NaN heading", Packet(538, With(PCars2Corner(0, 0), {{56, T::F32, kNaN}})), Outcome::Dropped,
       DropReason::NonFinite},
      {"infinite acceleration", Packet(559, With(PCars2Corner(0, 0), {{100, T::F32, kInf}})),
       Outcome::Dropped, DropReason::NonFinite},
  };
  // Each case gets its own decoder, so no earlier case's held heading or state shapes the next
  // one.
  for (const auto& c : cases) {
    Decoder d(Format::PCars2);
    const Got got = DecodeOne(d, c.bytes);
    // Neither an ignored nor a dropped packet may yield a sample.
    EXPECT_FALSE(got.sample) << c.what;
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    if (c.outcome == Outcome::Dropped) {
      EXPECT_EQ(got.reason, c.reason) << c.what;
    }
  }
}

}  // namespace
}  // namespace rv::telemetry::test
