// The simulated controller's command language and admin port: each line of
// the input is a command line from the host (handle 1, or handle 2 after a
// leading "%"), or an admin command after a leading "!"; the controller
// runs a few milliseconds after each, so downloaded programs run too.
#include <string_view>

#include "sim/admin.h"
#include "sim/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::Controller c;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    const size_t end = in.find('\n');
    std::string_view line = in.substr(0, end);
    in = end == std::string_view::npos ? std::string_view{} : in.substr(end + 1);
    if (!line.empty() && line.front() == '!') {
      sim::AdminCommand(c, line.substr(1));
    } else if (!line.empty() && line.front() == '%') {
      c.CommandLine(2, line.substr(1));
    } else {
      c.CommandLine(1, line);
    }
    c.Run(5);
  }
  return 0;
}
