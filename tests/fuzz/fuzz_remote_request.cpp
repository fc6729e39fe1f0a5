// The remote client's datagram on its own, without a station: the bytes of
// the wire into text, the text cut into requests, each request taken apart
// as the handlers see it. Besides not crashing: the wire's bytes survive the
// way into the model and back, a parsed name holds no blank, and no request
// that names a stop button slips past the cheap look the flood path relies on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/numeric.h"
#include "remote/remote_request.h"

namespace {

bool NamesAStop(const rv::RemoteRequest& r) {
  if (!r.isWrite || r.malformed) return false;
  const size_t dot = r.name.find('.');
  const std::string control = dot == std::string::npos ? r.name : r.name.substr(dot + 1);
  return rv::EqualNoCase(control, "cmdEmergencyManualKill") || rv::EqualNoCase(control, "cmdBAES");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = rv::Latin1ToUtf8(bytes);
  if (rv::Utf8ToLatin1(text) != bytes) std::abort();
  // Replies carry whatever the model holds, valid UTF-8 or not.
  (void)rv::Utf8ToLatin1(bytes);

  const std::string_view all(text);
  for (size_t pos = 0;;) {
    const size_t semi = all.find(';', pos);
    if (semi == std::string_view::npos) break;
    const std::string_view piece = all.substr(pos, semi - pos);
    pos = semi + 1;

    const rv::RemoteRequest r = rv::ParseRemoteRequest(piece);
    if (r.name.find(' ') != std::string::npos) std::abort();
    if (!r.isWrite && !r.value.empty()) std::abort();
    if ((r.malformed || r.index) && !r.hasIndex) std::abort();
    if (NamesAStop(r) && !rv::MayBeStopRequest(piece)) std::abort();
  }
  return 0;
}
