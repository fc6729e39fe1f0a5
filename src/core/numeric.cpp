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
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

Fixed4 Fixed4::FromDouble(double v) {
  return Fixed4{static_cast<int64_t>(RoundHalfEven(v * 10000.0))};
}

namespace {
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}
}  // namespace

int32_t TextToLong(const std::string& text) {
  double d = 0;
  if (!ParseDouble(text, &d)) throw RuntimeError("Type mismatch");
  return CLng(d);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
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
template <typename T>
bool ParseWhole(const std::string& s, T* out) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e;
}
}  // namespace

bool ParseInt(const std::string& s, long long* out) {
  return ParseWhole(s, out);
}

bool ParseDouble(const std::string& s, double* out) {
  return ParseWhole(s, out) && std::isfinite(*out);
}

}  // namespace rv
