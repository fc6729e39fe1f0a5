// The echo of status lines on a real pipe: a reader that stops reading
// costs lines, counted where they went missing, but never holds up the
// caller; a reader that goes away ends the echo, not the process; and the
// end of the run does not wait for a reader that never comes back. A
// blocking write would hang these tests (ctest's time-out then fails them).
#include "core/line_echo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rv {
namespace {

struct Pipe {
  int rd = -1, wr = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    rd = fds[0];
    wr = fds[1];
    // The smallest pipe there is, so a few lines fill it.
    ::fcntl(wr, F_SETPIPE_SZ, 4096);
  }
  ~Pipe() {
    if (rd >= 0) ::close(rd);
    if (wr >= 0) ::close(wr);
  }
  std::string ReadAll() {
    ::close(wr);
    wr = -1;
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(rd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(LineEcho, AnUnreadOutputLosesCountedLinesAndNeverHoldsUpTheCaller) {
  Pipe pipe;
  constexpr int kLines = 10000;
  uint64_t dropped = 0;
  {
    LineEcho echo(pipe.wr);
    char line[128];
    for (int i = 0; i < kLines; ++i) {
      std::snprintf(line, sizeof line, "%05d %s", i, std::string(90, 'x').c_str());
      echo.Push(line);
    }
    // A megabyte went to a pipe of 4 KB that nobody reads: most of it
    // could not be kept.
    dropped = echo.Dropped();
    EXPECT_GT(dropped, 0u);
    // The reader comes back.
    std::string got;
    std::thread reader([&] {
      char buf[65536];
      ssize_t n;
      while ((n = ::read(pipe.rd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    });
    EXPECT_TRUE(echo.Flush(std::chrono::seconds(20)));
    ::close(pipe.wr);
    pipe.wr = -1;
    reader.join();
    // What was kept arrives whole and in order; where lines are missing,
    // the count of them stands in their place (at the end when the writer
    // was quick to block on the pipe, in the middle when it was slow to
    // take its first batch).
    const std::vector<std::string> lines = Lines(got);
    ASSERT_GE(lines.size(), 2u);
    const std::string countPrefix = "rigvane: ";
    const std::string countSuffix = " status lines not shown: the output was not being read";
    size_t kept = 0, next = 0;
    uint64_t counted = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l.rfind(countPrefix, 0) == 0) {
        ASSERT_GE(l.size(), countPrefix.size() + countSuffix.size()) << "line " << i;
        ASSERT_EQ(l.substr(l.size() - countSuffix.size()), countSuffix) << "line " << i;
        const uint64_t n = std::stoull(l.substr(countPrefix.size()));
        counted += n;
        next += n;
        continue;
      }
      char want[8];
      std::snprintf(want, sizeof want, "%05zu ", next);
      ASSERT_EQ(l.substr(0, 6), want) << "line " << i;
      ASSERT_EQ(l.size(), 96u);
      ++kept;
      ++next;
    }
    EXPECT_EQ(counted, dropped);
    // The output ends with what it could not show.
    EXPECT_EQ(lines.back().rfind(countPrefix, 0), 0u);
    EXPECT_EQ(kept + dropped, static_cast<size_t>(kLines));
  }
}

TEST(LineEcho, AReaderThatWentAwayEndsTheEchoNotTheProcess) {
  Pipe pipe;
  ::close(pipe.rd);
  pipe.rd = -1;
  LineEcho echo(pipe.wr);
  // Without its own handling the write's SIGPIPE would end this test
  // program here.
  echo.Push("nobody hears this");
  EXPECT_TRUE(echo.Flush(std::chrono::seconds(20)));
  echo.Push("nor this");
  EXPECT_TRUE(echo.Flush(std::chrono::seconds(20)));
}

TEST(LineEcho, TheEndDoesNotWaitForAStalledReader) {
  Pipe pipe;
  auto echo = std::make_unique<LineEcho>(pipe.wr);
  for (int i = 0; i < 200; ++i) echo->Push(std::string(100, 'y'));
  EXPECT_FALSE(echo->Flush(std::chrono::milliseconds(200)));
  echo.reset();  // gives up after its exit wait instead of blocking
  // The pipe held what fitted; every piece written is whole.
  const std::string got = pipe.ReadAll();
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), 200u * 101u);
  for (const std::string& l : Lines(got)) {
    if (l.size() != 100) {
      // Only the last piece may stop inside a line.
      EXPECT_EQ(got.rfind(l), got.size() - l.size());
    }
  }
}

}  // namespace
}  // namespace rv
