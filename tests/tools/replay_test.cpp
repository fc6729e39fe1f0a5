/*
 * Checks ReadReplayCsv, which turns a replay CSV into rows keyed by header names, with flags that
 * say whether the timestamp and game ID columns were present. The first test covers a well-formed
 * file. The second feeds malformed text and compares each InputError message, which is prefixed
 * with the file name and, where one applies, the line number.
 */
#include "lib/replay.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lib/csv.h"

namespace rigvane::tools {
namespace {

// The header has a comment line above it, CRLF endings and spaces around "game_id", and a blank
// line follows it; the test expects all of these to be skipped or trimmed.
TEST(ReplayCsv, ColumnsByNameInAnyOrderMissingOnesZero) {
  std::istringstream in(
      "# recorded on the test rig\r\n"
      "pitch, game_id ,timestamp_ms,accel_x\r\n"
      "\r\n"
      "0.5,101,4294967295,-9.81\r\n"
      "-1e-3,-7,0,+2\r\n");
  const ReplayData d = ReadReplayCsv(in, "r.csv");
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_TRUE(d.hasTimestamp);
  EXPECT_TRUE(d.hasGameId);
  EXPECT_FLOAT_EQ(d.rows[0].pitch, 0.5f);
  EXPECT_EQ(d.rows[0].gameId, 101);
  // 4294967295 is the largest 32-bit unsigned value, so the timestamp must parse without losing
  // any bits.
  EXPECT_EQ(d.rows[0].timestampMs, 4294967295u);
  EXPECT_FLOAT_EQ(d.rows[0].accelX, -9.81f);
  // There is no roll column, so its field stays zero.
  EXPECT_FLOAT_EQ(d.rows[0].roll, 0.0f);
  EXPECT_FLOAT_EQ(d.rows[1].pitch, -1e-3f);
  EXPECT_EQ(d.rows[1].gameId, -7);
  EXPECT_FLOAT_EQ(d.rows[1].accelX, 2.0f);

  // A file without timestamp_ms or game_id must leave both presence flags false.
  std::istringstream noIds("roll\n0.25\n");
  const ReplayData e = ReadReplayCsv(noIds, "r.csv");
  EXPECT_FALSE(e.hasTimestamp);
  EXPECT_FALSE(e.hasGameId);
  EXPECT_FLOAT_EQ(e.rows[0].roll, 0.25f);
}

TEST(ReplayCsv, ErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"pitch,rol\n1,2\n", "r.csv:1: unknown column 'rol'"},
      {"pitch,roll,pitch\n", "r.csv:1: column 'pitch' appears twice"},
      {"pitch,roll\n1,2\n\n1\n", "r.csv:4: expected 2 fields, found 1"},
      {"pitch,roll\n1,2,3\n", "r.csv:2: expected 2 fields, found 3"},
      {"# c\npitch,roll\n1,x\n", "r.csv:3: column roll: 'x' is not a number"},
      {"pitch,roll\n1,\n", "r.csv:2: column roll: '' is not a number"},
      {"pitch\nnan\n", "r.csv:2: column pitch: 'nan' is not a number"},
      {"pitch\n1e39\n", "r.csv:2: column pitch: '1e39' does not fit a float"},
      {"timestamp_ms\n-1\n",
       "r.csv:2: column timestamp_ms: '-1' is not a whole number from 0 to 4294967295"},
      {"timestamp_ms\n1.5\n",
       "r.csv:2: column timestamp_ms: '1.5' is not a whole number from 0 to 4294967295"},
      {"game_id\n2147483648\n",
       "r.csv:2: column game_id: '2147483648' is not a 32-bit whole number"},
      {"# only a comment\n", "r.csv: no header line"},
      {"pitch,roll\n", "r.csv: no data rows"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    try {
      ReadReplayCsv(in, "r.csv");
      // This line is reached only if nothing was thrown, so silently accepting bad input fails the
      // test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace rigvane::tools
