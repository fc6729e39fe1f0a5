// The least a process can spend to wake every 9 ms on this machine: a
// periodic timerfd watched by poll() and read, nothing else, as the
// station's event loop waits for its cycle. What the station's CPU share
// is set against in bench/cpu.sh: the difference is the cycle's own work
// and traffic.
//
//   wake_floor [SECONDS]        (default 20)
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) {
    std::perror("timerfd_create");
    return 1;
  }
  const itimerspec period{{0, 9'000'000}, {0, 9'000'000}};
  ::timerfd_settime(fd, 0, &period, nullptr);
  const auto wakes = static_cast<long>(seconds * 1000.0 / 9.0);
  for (long i = 0; i < wakes; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) continue;
    uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof expirations) < 0) continue;
  }
  ::close(fd);
  return 0;
}
