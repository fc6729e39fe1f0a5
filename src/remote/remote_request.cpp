/*
 * Converts text between the wire's one byte per character and UTF-8, splits one request into its
 * name, optional index and written value, and gives a cheap first check for stop writes. Both
 * request functions cut the name at the first "=" and at "(".
 */
#include "remote/remote_request.h"

#include <cctype>

#include "core/numeric.h"
#include "core/remote_names.h"

namespace rv {

// The wire carries one byte per character; the model keeps UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // Bytes 0x80 to 0xFF need two UTF-8 bytes: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
      // 0x29).
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Characters that have no single byte become "?", as the code page would.
std::string Utf8ToLatin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length and the code point's first bits; a stray
    // continuation byte or a longer lead leaves len at 0.
    size_t len = 0;
    uint32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07u;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // A bad or cut-off sequence costs one '?' and skips only its lead byte, so the next byte is
    // tried as a fresh start.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    // 0xC3 0xA9 decodes to 0xE9 and goes out as that byte; anything above 0xFF has no byte and
    // becomes '?'.
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += len;
  }
  return out;
}

RemoteRequest ParseRemoteRequest(std::string_view piece) {
  RemoteRequest p;
  const size_t eq = piece.find('=');
  p.isWrite = eq != std::string_view::npos;
  std::string_view namePart = piece.substr(0, eq);
  if (p.isWrite) {
    const size_t end = piece.find('=', eq + 1);
    // The value is the text between the first and second '=', so "a=b=c" writes "b"; its blanks
    // are kept.
    p.value = std::string(piece.substr(
        eq + 1, end == std::string_view::npos ? std::string_view::npos : end - eq - 1));
  }
  // Each request starts without an index; nothing carries over from the
  // previous one.
  const size_t open = namePart.find('(');
  if (open != std::string_view::npos) {
    p.hasIndex = true;
    const size_t close = namePart.find(')');
    // The ')' is searched from the start, so one before the '(' also marks the piece malformed.
    if (close == std::string_view::npos || close < open) {
      p.malformed = true;
    } else {
      double d = 0;
      // Text that is not a number leaves index empty while hasIndex stays true; "speed (2) = 5"
      // gives name "speed", index 2, value " 5".
      if (ParseDouble(std::string(namePart.substr(open + 1, close - open - 1)), &d)) p.index = d;
    }
    namePart = namePart.substr(0, open);
  }
  for (char ch : namePart) {
    if (ch != ' ') p.name += ch;
  }
  return p;
}

namespace {

// `text` equals `want` when blanks are left out and letter case ignored.
bool SameName(std::string_view text, std::string_view want) {
  size_t k = 0;
  for (char ch : text) {
    if (ch == ' ') continue;
    // Running past want means text has more non-blank characters; the final check rejects a text
    // that covers only a prefix of want.
    if (k == want.size() || std::tolower(static_cast<unsigned char>(ch)) !=
                                std::tolower(static_cast<unsigned char>(want[k]))) {
      return false;
    }
    ++k;
  }
  return k == want.size();
}

}  // namespace

bool MayBeStopRequest(std::string_view piece) {
  const size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view name = piece.substr(0, eq);
  name = name.substr(0, name.find('('));
  const size_t dot = name.find('.');
  // Only the part after the first '.' is compared, so any window prefix is ignored.
  if (dot != std::string_view::npos) name = name.substr(dot + 1);
  return SameName(name, remote_control::kEmergencyStop) || SameName(name, "cmdBAES");
}

}  // namespace rv
