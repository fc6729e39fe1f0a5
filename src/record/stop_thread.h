// The journal's writer and the flight recorder's saver sleep on a condition
// variable until there is work or they are told to stop; both are stopped
// the same way when their owner goes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace rv {

// Raises `stop` under `mu`, wakes the thread and waits until it has
// finished what it still holds; nothing when it never started.
inline void StopThread(std::thread& thread, std::mutex& mu, std::condition_variable& wake,
                       bool& stop) {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(mu);
    stop = true;
  }
  wake.notify_all();
  thread.join();
}

}  // namespace rv
