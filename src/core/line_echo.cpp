#include "core/line_echo.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace rv {

namespace {
// A pipe says it has room once a page of it is free; a write of no more
// than that goes in without waiting, so the thread can look at its stop
// flag between pieces however slowly the reader drains.
constexpr size_t kPiece = 4096;
constexpr int kPollMs = 100;
}  // namespace

LineEcho::LineEcho(int fd) : fd_(fd) {
  thread_ = std::thread([this] { Run(); });
}

LineEcho::~LineEcho() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
    stopBy_ = std::chrono::steady_clock::now() + kExitWait;
  }
  wake_.notify_all();
  thread_.join();
}

void LineEcho::Push(std::string_view line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  if (queue_.size() + line.size() + 1 > kMaxQueued) {
    ++unsaid_;
    ++dropped_;
    return;
  }
  queue_.append(line);
  queue_.push_back('\n');
  ++pushed_;
  wake_.notify_one();
}

bool LineEcho::Flush(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  const uint64_t want = pushed_;
  return drained_.wait_for(lock, limit, [&] { return closed_ || done_ >= want; });
}

uint64_t LineEcho::Dropped() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dropped_;
}

bool LineEcho::WriteAll(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, kPollMs);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0) return false;
    if (r > 0) {
      const size_t n = std::min(kPiece, text.size() - at);
      const ssize_t w = ::write(fd_, text.data() + at, n);
      if (w > 0) {
        at += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_ && std::chrono::steady_clock::now() >= stopBy_) return false;
  }
  return true;
}

void LineEcho::Run() {
  // A reader that went away must end the echo, not the station: the
  // SIGPIPE of a write to it stays with this thread and the write fails.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::string batch;
  for (;;) {
    uint64_t generation = 0;
    {
      std::unique_lock<std::mutex> lock(mu_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) break;
      batch.swap(queue_);
      queue_.clear();
      // Everything dropped came after what was queued.
      if (unsaid_ > 0) {
        batch += "rigvane: " + std::to_string(unsaid_) +
                 " status lines not shown: the output was not being read\n";
        unsaid_ = 0;
      }
      generation = pushed_;
    }
    const bool ok = WriteAll(batch);
    batch.clear();
    std::lock_guard<std::mutex> lock(mu_);
    done_ = generation;
    if (!ok) {
      closed_ = true;
      queue_.clear();
    }
    drained_.notify_all();
    if (!ok) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  done_ = pushed_;
  drained_.notify_all();
}

}  // namespace rv
