// The simulator's command language on its own: each line of the input is cut
// into statements and each compiled, as a host line or a downloaded program
// line is, and the number formats a message asks for are applied. Besides
// not crashing: the statements put back together give the line, and the
// variable table stays within its fixed size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/expr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  sim::VarTable vars;
  while (!in.empty()) {
    const size_t end = in.find('\n');
    const std::string_view line = in.substr(0, end);
    in = end == std::string_view::npos ? std::string_view{} : in.substr(end + 1);

    std::string again;
    bool first = true;
    for (const std::string_view piece : sim::SplitStatements(line)) {
      if (!first) again += ';';
      first = false;
      again += piece;
      const sim::Stmt s = sim::CompileStatement(piece, vars);
      for (const sim::MgItem& item : s.items) {
        if (item.isText) continue;
        for (const double v : {sim::kMaxNumber, -sim::kMaxNumber, 0.5}) {
          (void)sim::FormatValue(v, item.format, item.width, item.decimals);
        }
      }
    }
    if (again != line) std::abort();
    if (vars.Names().size() > sim::VarTable::kCapacity) std::abort();
  }
  return 0;
}
