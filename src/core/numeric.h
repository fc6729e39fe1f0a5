// Numbers as the station types them, and the run-time errors of the
// original: arithmetic that overflows a 16/32-bit target or divides by zero
// throws, and the step boundaries catch it (skip-on-error).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rv {

// A run-time error with the description the status log shows
// ("Overflow", "Division by zero", "Invalid property value", ...).
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& description) : std::runtime_error(description) {}
};

// Round to nearest, halves to even.
double RoundHalfEven(double v);
// Checked conversions to whole numbers (round half to even); throw "Overflow".
int32_t CLng(double v);
int16_t CInt(double v);
// Checked division; throws "Division by zero".
double Divide(double a, double b);
float DivideF(float a, float b);

// Shortest decimal text that reads back as the same value ("9.9", "20000", "-2").
std::string ShortestDecimal(float v);
std::string ShortestDecimal(double v);
// Whole number with no decimals, rounded half to even ("Format(x, "0")").
std::string FormatWhole(double v);

// Four-decimal fixed point, stored as value * 10000.
struct Fixed4 {
  int64_t raw = 0;
  static Fixed4 FromDouble(double v);
  static Fixed4 FromInt(int64_t v) { return Fixed4{v * 10000}; }
  double ToDouble() const { return static_cast<double>(raw) / 10000.0; }
  friend bool operator==(Fixed4 a, Fixed4 b) { return a.raw == b.raw; }
  friend auto operator<=>(Fixed4 a, Fixed4 b) { return a.raw <=> b.raw; }
};

// A number from a settings text: blanks allowed, fractions rounded half to
// even; anything else, an empty text included, throws "Type mismatch".
int32_t TextToLong(const std::string& text);

// Names compared without regard to letter case (ASCII).
bool EqualNoCase(std::string_view a, std::string_view b);

// Whole-number text parse as the station's conversions do: leading and
// trailing blanks allowed, anything else refused.
bool ParseInt(std::string_view s, long long* out);
bool ParseDouble(std::string_view s, double* out);

}  // namespace rv
