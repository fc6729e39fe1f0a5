// The main() the command-line programs share: --help and --version first,
// then the program's own parsing and run, each kind of error to its exit
// status. Header only, so the simulator's program uses it without linking
// the tools' library.
#pragma once

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/csv.h"
#include "lib/net.h"

namespace rigvane::tools {

// A command line the program cannot take: printed with the usage, exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ToolText {
  std::string name;  // as on the version line and before each message
  std::string version;
  std::string usage;
};

// --help (or -h) and --version answer wherever they stand and before
// anything else is read, so a mistake elsewhere on the line does not hide
// them. The exit status when one of them answered.
inline std::optional<int> AnswerHelpOrVersion(const ToolText& tool, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(tool.usage.c_str(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s %s\n", tool.name.c_str(), tool.version.c_str());
      return 0;
    }
  }
  return std::nullopt;
}

// The whole main(): the answers above, then run(parse(argc, argv)). A
// UsageError prints its message and the usage (exit 2); an InputError or a
// NetError prints its message (exit 1).
template <class Parse, class Run>
int ToolMain(const ToolText& tool, int argc, char** argv, Parse parse, Run run) {
  if (auto answered = AnswerHelpOrVersion(tool, argc, argv)) return *answered;
  try {
    return run(parse(argc, argv));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", tool.name.c_str(), e.what(), tool.usage.c_str());
    return 2;
  } catch (const InputError& e) {
    std::fprintf(stderr, "%s: %s\n", tool.name.c_str(), e.what());
    return 1;
  } catch (const NetError& e) {
    std::fprintf(stderr, "%s: %s\n", tool.name.c_str(), e.what());
    return 1;
  }
}

}  // namespace rigvane::tools
