/*
 * Reads a replay CSV into game samples. The header row becomes a list of columns, each tagged as
 * time stamp, game ID or float channel; a float column keeps a pointer to its field entry, so each
 * data row writes its values straight into the sample member that entry names. Each row must have
 * as many fields as the header, and each value is range-checked before it is narrowed.
 */
#include "replay.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "csv.h"

namespace rigvane::tools {

namespace {
enum class Kind { Timestamp, GameId, Float };
struct Column {
  std::string name;
  Kind kind;
  // Null for the time stamp and game ID columns, which are written by name.
  const FloatField* field;
};

std::string Quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}
}  // namespace

ReplayData ReadReplayCsv(std::istream& in, std::string_view source) {
  ReplayData out;
  std::vector<Column> cols;
  ForEachCsvRow(in, source, [&](const std::vector<std::string_view>& fields, std::size_t lineNo) {
    if (cols.empty()) {
      for (auto name : fields) {
        Column c{std::string(name), Kind::Float, nullptr};
        if (name == "timestamp_ms") {
          c.kind = Kind::Timestamp;
          out.hasTimestamp = true;
        } else if (name == "game_id") {
          c.kind = Kind::GameId;
          out.hasGameId = true;
        } else if (!(c.field = FindFloatField(name))) {
          throw InputError(Where(source, lineNo, "unknown column " + Quoted(name)));
        }
        for (const auto& prev : cols)
          if (prev.name == name)
            throw InputError(Where(source, lineNo, "column " + Quoted(name) + " appears twice"));
        cols.push_back(std::move(c));
      }
      return;
    }
    RequireFieldCount(fields.size(), cols.size(), source, lineNo);
    GameSample g;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const Column& c = cols[i];
      auto v = ParseNumber(fields[i]);
      auto bad = [&](std::string_view why) {
        return InputError(
            Where(source, lineNo,
                  "column " + c.name + ": " + Quoted(fields[i]) + " " + std::string(why)));
      };
      if (!v) throw bad("is not a number");
      switch (c.kind) {
        case Kind::Timestamp:
          // The range is checked before the cast because converting an out-of-range double to an
          // integer is undefined.
          if (*v != std::floor(*v) || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max())
            throw bad("is not a whole number from 0 to 4294967295");
          g.timestampMs = static_cast<std::uint32_t>(*v);
          break;
        case Kind::GameId:
          if (*v != std::floor(*v) || *v < std::numeric_limits<std::int32_t>::min() ||
              *v > std::numeric_limits<std::int32_t>::max())
            throw bad("is not a 32-bit whole number");
          g.gameId = static_cast<std::int32_t>(*v);
          break;
        case Kind::Float:
          // Values beyond float range are refused so that the narrowing cast below is defined.
          if (std::abs(*v) > std::numeric_limits<float>::max()) throw bad("does not fit a float");
          g.*(c.field->member) = static_cast<float>(*v);
          break;
      }
    }
    out.rows.push_back(g);
  });
  // Checked after reading, so a file with only comments and blank lines reports no header.
  if (cols.empty()) throw InputError(std::string(source) + ": no header line");
  if (out.rows.empty()) throw InputError(std::string(source) + ": no data rows");
  return out;
}

}  // namespace rigvane::tools
