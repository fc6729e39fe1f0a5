// A seat's whole picture in one reply: what a venue page polls several
// times a second, so one poll is one datagram each way instead of a dozen
// reads.
#pragma once

#include <string>
#include <string_view>

#include "core/remote_names.h"

namespace rv {

class Station;

// The reply to "summary;": "summary=1;state=IDLE;tone=rest;..." as
// name=value pairs, named as core/remote_names.h lists them (the README
// says what each means). Never longer than
// kSummaryMaxBytes, so it always goes out as one datagram that a client
// reading 16 KiB gets whole: a text value is cut at kSummaryTextMax bytes
// (ending "..."), the window's text at kSummaryWindowTextMax, and the
// preset list after the last name that fits, `presetsCut` saying how many
// were left out.
std::string SeatSummary(Station& st);
inline constexpr size_t kSummaryMaxBytes = 8192;
inline constexpr size_t kSummaryTextMax = 200;
inline constexpr size_t kSummaryWindowTextMax = 1000;

// A value made safe for a name=value; pair: "%", ";", "=", "|" and control
// characters as %XX. With `max`, cut to at most that many bytes, between
// two characters and never inside a %XX, ending "..." when cut.
std::string SummaryEscape(std::string_view value);
std::string SummaryEscape(std::string_view value, size_t max);

}  // namespace rv
