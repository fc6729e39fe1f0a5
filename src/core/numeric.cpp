#include "core/numeric.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace rv {

double RoundHalfEven(double v) {
  return std::nearbyint(v);
}  // default FE_TONEAREST

int32_t CLng(double v) {
  if (std::isnan(v)) throw RuntimeError("Overflow");
  const double r = RoundHalfEven(v);
  if (r < -2147483648.0 || r > 2147483647.0) throw RuntimeError("Overflow");
  return static_cast<int32_t>(r);
}

int16_t CInt(double v) {
  if (std::isnan(v)) throw RuntimeError("Overflow");
  const double r = RoundHalfEven(v);
  if (r < -32768.0 || r > 32767.0) throw RuntimeError("Overflow");
  return static_cast<int16_t>(r);
}

double Divide(double a, double b) {
  if (b == 0.0) throw RuntimeError("Division by zero");
  return a / b;
}

float DivideF(float a, float b) {
  if (b == 0.0f) throw RuntimeError("Division by zero");
  return a / b;
}

std::string ShortestDecimal(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string ShortestDecimal(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FormatWhole(double v) {
  const double r = RoundHalfEven(v);
  if (r == 0) return "0";  // no "-0"
  char buf[64];
  // The cycle shows whole numbers many times a second; an integer that fits
  // is printed as one, the same digits for a fraction of the work.
  if (std::fabs(r) < 9.0e18) {
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(r));
    return std::string(buf, res.ptr);
  }
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

Fixed4 Fixed4::FromDouble(double v) {
  return Fixed4{static_cast<int64_t>(RoundHalfEven(v * 10000.0))};
}

int32_t TextToLong(const std::string& text) {
  double d = 0;
  if (!ParseDouble(text, &d)) throw RuntimeError("Type mismatch");
  return CLng(d);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

namespace {
// Parses the whole of `s` (blanks around it allowed, a leading "+" too).
// Read in place: the controller's records are parsed field by field many
// times a second, so no copy of the text is made.
template <typename T>
bool ParseWhole(std::string_view s, T* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (b == e) return false;
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e;
}
}  // namespace

bool ParseInt(std::string_view s, long long* out) {
  return ParseWhole(s, out);
}

namespace {
// The controller writes plain decimals ("433.0000"). Up to 15 digits the
// digits are an exact double and so is the power of ten, and one IEEE
// division rounds correctly: the same value from_chars gives, at a fraction
// of its cost. Anything else (exponents, more digits, a bare ".5") is left
// to from_chars.
bool ParsePlainDecimal(std::string_view s, double* out) {
  static constexpr double kTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  uint64_t digits = 0;
  int count = 0, fraction = 0;
  const size_t intStart = i;
  const auto takeDigits = [&] {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(s[i++] - '0');
      ++count;
    }
  };
  takeDigits();
  if (i == intStart) return false;
  if (i < s.size() && s[i] == '.') {
    const size_t fracStart = ++i;
    takeDigits();
    fraction = static_cast<int>(i - fracStart);
    if (fraction == 0) return false;
  }
  if (i != s.size() || count > 15) return false;
  const double v = static_cast<double>(digits) / kTen[fraction];
  *out = negative ? -v : v;
  return true;
}
}  // namespace

bool ParseDouble(std::string_view s, double* out) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (b < e && *b == '+') ++b;
  if (ParsePlainDecimal(std::string_view(b, static_cast<size_t>(e - b)), out)) return true;
  return ParseWhole(s, out) && std::isfinite(*out);
}

}  // namespace rv
