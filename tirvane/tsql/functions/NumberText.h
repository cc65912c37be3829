// Numbers as T-SQL reads and writes them in text: integer, decimal and float
// literals, rounding half away from zero on the decimal value (not the binary
// double), fixed-scale decimals and SQL Server's float styles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tirvane::tsql {

// A decimal number: (-1)^negative * 0.d[0]d[1]... * 10^exponent, at most
// kMaxDigits significant digits (more are rounded away).
struct DecimalNumber {
  static constexpr int kMaxDigits = 40;
  bool negative = false;
  int count = 0;  // 0: the value is zero
  int exponent = 0;
  char digits[kMaxDigits] = {};

  // Digits left of the point (0 for |x| < 1).
  int integerDigits() const { return count == 0 ? 0 : (exponent > 0 ? exponent : 0); }
};

enum class ParseResult { Ok, Invalid, Overflow };

// "  -123 ": blanks around, optional sign, digits only.
ParseResult parseInteger(std::string_view text, int64_t& out);
// "  -12.50 ": blanks around, optional sign, digits with an optional point.
bool parseDecimal(std::string_view text, DecimalNumber& out);
// A decimal with an optional exponent ("1.5e3").
bool parseFloat(std::string_view text, double& out);

// x to 15 significant digits, the precision a double holds exactly.
DecimalNumber decimalOf(double x);
double toDouble(const DecimalNumber& d);
// Keeps `scale` digits after the point (negative: rounds left of it); half
// away from zero, or toward zero when truncate is set.
void roundDecimal(DecimalNumber& d, int scale, bool truncate = false);
// Exactly `scale` digits after the point ("12.50"); the value must already be rounded.
std::string formatFixed(const DecimalNumber& d, int scale);
// x rounded half away from zero to `scale` places on its decimal value.
double roundHalfAway(double x, int scale, bool truncate = false);

// A float as CONVERT writes it with a style: 0 six significant digits
// ("1234.57", "1.23457e+006"), 1 eight in scientific form, 2 sixteen, 3 seventeen.
std::string formatFloat(double x, int style);
// A number value of unknown declared type as text: the shortest of up to 15
// significant digits, plain notation where SQL Server would write it so.
std::string formatReal(double x);

}  // namespace tirvane::tsql
