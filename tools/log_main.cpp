// rigvane-log: prints the station's event journal of a day, and follows it
// live as the station writes it.

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: rigvane-log [--data-dir DIR] [--date YYYY-MM-DD] [--follow] [--errors]\n"
    "  or:  rigvane-log [--data-dir DIR] --list\n"
    "Prints a day of the station's event journal (DIR/journal/YYYY-MM-DD.log), and\n"
    "follows it live as the station writes it.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR     the station's data folder (default: the folder of this\n"
    "                     program)\n"
    "  --date YYYY-MM-DD  the day to print (default: today)\n"
    "  -f, --follow       keep printing lines as the station writes them, into the\n"
    "                     next days, until SIGINT or SIGTERM\n"
    "  --errors           only the error lines\n"
    "  --list             list the days the journal holds\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Exit status: 0 printed, 1 no journal for that day (or no days to list), 2 bad\n"
    "arguments.\n";

// Set only by the signal handler and polled by the follow loop, which stops at its next wake-up.
volatile std::sig_atomic_t gStop = 0;
extern "C" void OnSignal(int) {
  gStop = 1;
}

// Local time, so the journal file switches over at local midnight.
std::string Today() {
  const time_t now = ::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  // Large enough for any int printed in each field, so snprintf cannot cut the text short.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

// Only the shape is checked: four digits, dash, two digits, dash, two digits. Month and day values
// are not range-checked.
bool IsDay(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Falls back to argv[0] made absolute when /proc/self/exe cannot be read.
std::string ExeFolder(const char* argv0) {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) p = fs::absolute(argv0, ec);
  return p.parent_path().string();
}

// Prints whole lines from `carry` + what was read; keeps a line the station
// has not finished writing for the next read.
class Printer {
 public:
  explicit Printer(bool errorsOnly) : errorsOnly_(errorsOnly) {}
  void Feed(const char* data, std::size_t n) {
    carry_.append(data, n);
    std::size_t start = 0;
    // Each pass takes one line including its newline; start moves past it, so text after the last
    // newline stays in carry_.
    for (std::size_t nl; (nl = carry_.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line(carry_.data() + start, nl - start + 1);
      // "YYYY-MM-DD hh:mm:ss.mmm error  text"
      const bool error = line.size() > 30 && line.substr(24, 6) == "error ";
      // The level field begins at character 24, right after the 23-character time stamp and its
      // space; lines of 30 characters or fewer never count as errors.
      if (!errorsOnly_ || error) std::fwrite(line.data(), 1, line.size(), stdout);
    }
    // Drops the printed lines and keeps an unfinished tail, which the next Feed completes.
    carry_.erase(0, start);
    std::fflush(stdout);
  }

 private:
  bool errorsOnly_;
  std::string carry_;
};

// Reads `path` from `*offset` to its end; false when it cannot be opened.
bool ReadFrom(const std::string& path, off_t* offset, Printer& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Resuming at the saved offset prints only what was appended since the last read.
  if (::lseek(fd, *offset, SEEK_SET) < 0) {
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read cut short by a signal is retried; end of file or an error ends the read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.Feed(buf, static_cast<std::size_t>(n));
    *offset += n;
  }
  ::close(fd);
  // True even when nothing new was read, so it only tells whether the file exists and can be
  // opened.
  return true;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "rigvane-log: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir = ExeFolder(argv[0]);
  std::string day;
  bool follow = false, errorsOnly = false, list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Takes the next argument as the option's value and steps past it; null when the option is
    // last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("rigvane-log %s\n", RIGVANE_VERSION);
      return 0;
    } else if (a == "--data-dir") {
      const char* v = value();
      if (v == nullptr) return Usage("--data-dir needs a value");
      dataDir = v;
    } else if (a == "--date") {
      const char* v = value();
      if (v == nullptr || !IsDay(v)) return Usage("--date needs a day as YYYY-MM-DD");
      day = v;
    } else if (a == "--follow" || a == "-f") {
      follow = true;
    } else if (a == "--errors") {
      errorsOnly = true;
    } else if (a == "--list") {
      list = true;
    } else {
      return Usage("unknown argument '" + std::string(a) + "'");
    }
  }
  const std::string folder = (fs::path(dataDir) / "journal").string();
  if (list) {
    std::vector<std::string> days;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // 14 characters means a 10-character day followed by ".log".
      if (name.size() == 14 && name.ends_with(".log") && IsDay(name.substr(0, 10)))
        days.push_back(name.substr(0, 10));
    }
    // Fixed-width days sort by text in calendar order.
    std::sort(days.begin(), days.end());
    for (const auto& d : days) std::printf("%s\n", d.c_str());
    // An unreadable or missing folder also gives exit status 1, since no days are collected.
    return days.empty() ? 1 : 0;
  }
  // Only a day chosen by the program itself moves on at midnight; a day given with --date is
  // followed forever.
  const bool fixedDay = !day.empty();
  if (!fixedDay) day = Today();

  Printer out(errorsOnly);
  off_t offset = 0;
  // Prints the whole day so far; offset ends at the file's end, where following picks up.
  const bool found = ReadFrom(folder + "/" + day + ".log", &offset, out);
  if (!follow) {
    if (found) return 0;
    std::fprintf(stderr, "rigvane-log: no journal for %s in %s\n", day.c_str(), folder.c_str());
    return 1;
  }

  // sigaction without SA_RESTART, so a signal cuts the nanosleep short and the loop sees gStop at
  // once.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Polled: the station appends at most every 200 ms, and a poll works on
  // any file system the data folder may live on.
  while (!gStop) {
    timespec ts{0, 200'000'000};
    nanosleep(&ts, nullptr);
    // A missing file leaves offset where it was, so following waits for the station to create that
    // day's file.
    ReadFrom(folder + "/" + day + ".log", &offset, out);
    if (!fixedDay) {
      const std::string now = Today();
      if (now != day) {
        // Finish the old day, then go on in the new one.
        ReadFrom(folder + "/" + day + ".log", &offset, out);
        day = now;
        // The new day's file is read from its start.
        offset = 0;
      }
    }
  }
  return 0;
}
