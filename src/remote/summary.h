// A seat's whole picture in one reply: what a venue page polls several
// times a second, so one poll is one datagram each way instead of a dozen
// reads.
#pragma once

#include <string>
#include <string_view>

namespace rv {

class Station;

// The format's number: a client that finds another one (or none, as an
// older station answers an unknown name) knows what it is talking to.
inline constexpr int kSummaryVersion = 1;

// The reply to "summary;": "summary=1;state=IDLE;tone=rest;..." as
// name=value pairs (see the README for the names).
std::string SeatSummary(Station& st);

// A value made safe for a name=value; pair: "%", ";", "=", "|" and control
// characters as %XX.
std::string SummaryEscape(std::string_view value);

}  // namespace rv
