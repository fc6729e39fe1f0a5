// The remote client's text on its own: the bytes of the wire and the
// requests in them, taken apart without a station.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rv {

// The wire carries one byte per character; the model keeps UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);
// Characters that have no single byte become "?", as the code page would.
std::string Utf8ToLatin1(const std::string& text);

// One request (the text between two ";") taken apart: the name part (index
// cut off, blanks removed) and, for a write, the value.
struct RemoteRequest {
  bool isWrite = false;
  std::string name;
  std::string value;
  bool hasIndex = false;
  bool malformed = false;  // a "(" without its ")": names nothing
  std::optional<double> index;
};
RemoteRequest ParseRemoteRequest(std::string_view piece);

// A first look that costs no allocation and no control search, so that a
// flood's datagrams can all be looked through: only a write naming a
// control called like one of the stop buttons (on whatever window) can be
// a stop. Never false for a request that names one.
bool MayBeStopRequest(std::string_view piece);

}  // namespace rv
