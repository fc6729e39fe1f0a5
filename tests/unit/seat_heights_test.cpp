// Where the seat was last seen: what the file may hold, what each content
// means for the operator's word that the seat is parked, and a writer that
// keeps up without writing on every record.
#include "machine/seat_heights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness.h"

namespace rv::test {
namespace {

TEST(SeatHeights, WhatTheFileSaysDecidesTheParkedConfirmation) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    SeatHeights::Kind kind;
    bool refused;
    const char* says;  // part of the refusal
  };
  const std::vector<Case> cases = {
      {"no file: a first run", nullptr, SeatHeights::Kind::Missing, false, ""},
      {"parked", "known 0 -120 330\nCounts above the strut zero.\n", SeatHeights::Kind::Known,
       false, ""},
      {"parked, CRLF", "known 2000 0 0\r\n", SeatHeights::Kind::Known, false, ""},
      {"one strut lifted", "known 0 2001 0\n", SeatHeights::Kind::Known, true,
       "last seen lifted (Left 0, Back 2001, Right 0 counts above its zero)"},
      {"following at ready height", "known 85000 85000 85000\n", SeatHeights::Kind::Known, true,
       "last seen lifted"},
      {"moved by a cut-off reset", "moved\na zero reset was cut off.\n", SeatHeights::Kind::Moved,
       true, "Seat Is Parked refused: a zero reset was cut off. Run Reset Zero Position."},
      {"moved, no reason given", "moved\n", SeatHeights::Kind::Moved, true, "may have moved"},
      {"empty file", "", SeatHeights::Kind::Broken, true, "cannot be read"},
      {"two numbers", "known 0 0\n", SeatHeights::Kind::Broken, true, "cannot be read"},
      {"not a number", "known 0 x 0\n", SeatHeights::Kind::Broken, true, "\"known 0 x 0\""},
      {"beyond any travel", "known 0 0 9999999\n", SeatHeights::Kind::Broken, true,
       "cannot be read"},
      {"a stranger's text", "parked, trust me\n", SeatHeights::Kind::Broken, true,
       "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.text != nullptr) dir.Write("seat-heights.txt", c.text);
    SeatHeightsKeeper keeper;
    const std::string path = dir.File("seat-heights.txt");
    const SeatHeights h = keeper.Load(path);
    EXPECT_EQ(h.kind, c.kind);
    const std::string refusal = ParkedRefusal(h, path);
    EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
    EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    if (c.refused) {
      EXPECT_EQ(refusal.rfind("Seat Is Parked refused: ", 0), 0u) << refusal;
      EXPECT_NE(refusal.find("Run Reset Zero Position."), std::string::npos) << refusal;
    }
    // Whatever was read, what is written reads back the same.
    if (h.kind == SeatHeights::Kind::Known || h.kind == SeatHeights::Kind::Moved) {
      EXPECT_EQ(ParseSeatHeights(FormatSeatHeights(h)), h);
    }
  }
}

TEST(SeatHeights, AnUnreadableFileIsRefusedNotTrusted) {
  TempDir dir;
  // Unreadable for anyone, root included.
  const std::string path = dir.File("seat-heights.txt");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  SeatHeightsKeeper keeper;
  const SeatHeights h = keeper.Load(path);
  EXPECT_EQ(h.kind, SeatHeights::Kind::Broken);
  EXPECT_NE(ParkedRefusal(h, path).find(path), std::string::npos);
}

TEST(SeatHeights, WritesWhatMattersAtOnceAndMovementAtMostFourTimesASecond) {
  TempDir dir;
  const std::string path = dir.File("seat-heights.txt");
  SeatHeightsKeeper keeper;
  keeper.Load(path);
  auto onDisk = [&] {
    keeper.Flush();
    return ParseSeatHeights(dir.Read("seat-heights.txt"));
  };
  const int32_t parked[3] = {0, 0, 0};
  keeper.Note(parked, 0);
  EXPECT_EQ(onDisk().kind, SeatHeights::Kind::Known);  // the first, at once
  // Small wobble, or too soon: not worth a write.
  const int32_t wobble[3] = {400, -300, 0};
  keeper.Note(wobble, 1000);
  EXPECT_EQ(onDisk().lift[0], 0);
  const int32_t higher[3] = {1500, 0, 0};
  keeper.Note(higher, 1000);
  EXPECT_EQ(onDisk().lift[0], 1500);
  const int32_t soon[3] = {1900, 0, 0};
  keeper.Note(soon, 1100);
  EXPECT_EQ(onDisk().lift[0], 1500);
  // Crossing into "lifted" cannot wait for its turn.
  const int32_t lifted[3] = {2500, 0, 0};
  keeper.Note(lifted, 1150);
  EXPECT_EQ(onDisk().lift[0], 2500);
  // What the throttle held back goes out when the zero is lost.
  const int32_t up[3] = {2900, 0, 0};
  keeper.Note(up, 1200);
  EXPECT_EQ(onDisk().lift[0], 2500);
  keeper.Settle();
  EXPECT_EQ(onDisk().lift[0], 2900);
  // A move marked is on disk when the call returns, and nothing queued
  // before it lands after it.
  keeper.Note(parked, 5000);
  std::string reason;
  ASSERT_TRUE(keeper.MarkMoved("moved by hand.", &reason)) << reason;
  EXPECT_EQ(ParseSeatHeights(dir.Read("seat-heights.txt")).kind, SeatHeights::Kind::Moved);
  EXPECT_EQ(onDisk().kind, SeatHeights::Kind::Moved);
  // The control thread's way: queued, not waited for, and never undone by
  // an older note.
  keeper.Note(parked, 6000);
  keeper.NoteMoved("powered by hand.");
  EXPECT_EQ(onDisk().why, "powered by hand.");
  EXPECT_EQ(keeper.TakeWriteError(), "");
}

TEST(SeatHeights, AWriteThatFailsIsReported) {
  TempDir dir;
  const std::string path = dir.File("no-such-folder/seat-heights.txt");
  SeatHeightsKeeper keeper;
  keeper.Load(path);
  const int32_t lifted[3] = {85000, 85000, 85000};
  keeper.Note(lifted, 0);
  keeper.Flush();
  EXPECT_NE(keeper.TakeWriteError(), "");
  std::string reason;
  EXPECT_FALSE(keeper.MarkMoved("moved.", &reason));
  EXPECT_NE(reason, "");
}

}  // namespace
}  // namespace rv::test
