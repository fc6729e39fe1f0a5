// Skipped errors are counted where they are swallowed: the step is still
// skipped, and the station can say which place failed, how often and why.
#include "core/error_policy.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/numeric.h"

namespace rv {
namespace {

int ThrowingLine() {
  int line = 0;
  SkipOnError([&] {
    line = __LINE__;
    throw RuntimeError("Overflow");
  });
  return line;
}

TEST(ErrorPolicy, EachSiteCountsWhatItSwallowsAndItsLastMessage) {
  ErrorSites::Instance().Clear();
  ErrorWatch watch;
  EXPECT_TRUE(watch.Poll(0).empty());

  bool after = false;
  const int line = ThrowingLine();
  ThrowingLine();
  SkipOnError([] { throw 42; });
  SkipOnError([&] { after = true; });  // a statement that succeeds counts nothing
  EXPECT_TRUE(after);

  const auto all = ErrorSites::Instance().Snapshot();
  ASSERT_EQ(all.size(), 2u);
  // The site is the call's own place: file from the source folder, line, function.
  EXPECT_NE(all[0].site.find("error_policy_test.cpp:"), std::string::npos) << all[0].site;
  EXPECT_NE(all[0].site.find("ThrowingLine"), std::string::npos) << all[0].site;
  EXPECT_EQ(all[0].site.find("/work"), std::string::npos) << all[0].site;
  EXPECT_LT(std::abs(std::stoi(all[0].site.substr(all[0].site.find(':') + 1)) - line), 4);
  EXPECT_EQ(all[0].count, 2u);
  EXPECT_EQ(all[0].lastMessage, "Overflow");
  EXPECT_EQ(all[1].count, 1u);
  EXPECT_EQ(all[1].lastMessage, "unknown error");
}

TEST(ErrorPolicy, TheJournalHearsOfASiteOncePerMinuteWhileItKeepsFiring) {
  ErrorSites::Instance().Clear();
  ThrowingLine();  // before the watch began: not this station's
  ErrorWatch watch;
  EXPECT_TRUE(watch.Poll(0).empty());
  EXPECT_TRUE(watch.Fired().empty());

  ThrowingLine();
  auto lines = watch.Poll(1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Overflow (1 time since last said)"), std::string::npos) << lines[0];
  // Firing every second for the next minute: said again only after it.
  int said = 0;
  for (int s = 2; s <= 61; ++s) {
    ThrowingLine();
    said += static_cast<int>(watch.Poll(s * 1000.0).size());
  }
  EXPECT_EQ(said, 1);
  // Quiet sites are not repeated.
  EXPECT_TRUE(watch.Poll(200000).empty());

  const auto fired = watch.Fired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].counts.count, 61u);  // the one before the watch is left out
  EXPECT_DOUBLE_EQ(fired[0].lastFiredMs, 61000);
}

}  // namespace
}  // namespace rv
