// Numbers in text: T-SQL's integer and decimal literals, decimal rounding
// of doubles, fixed scales and the float styles of CONVERT.
#include "tsql/functions/NumberText.h"

#include <gtest/gtest.h>

namespace tirvane::tsql {
namespace {

// The most negative int64 parses because its digits are one more than INT64_MAX, while the same
// digits without the sign overflow. Twenty-three digits also give Overflow rather than Invalid. A
// point, a lone sign or an inner blank give Invalid.
TEST(NumberText, ParsesIntegersWithOverflow) {
  int64_t v = 0;
  EXPECT_EQ(parseInteger(" -42 ", v), ParseResult::Ok);
  EXPECT_EQ(v, -42);
  EXPECT_EQ(parseInteger("-9223372036854775808", v), ParseResult::Ok);
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_EQ(parseInteger("9223372036854775808", v), ParseResult::Overflow);
  EXPECT_EQ(parseInteger("99999999999999999999999", v), ParseResult::Overflow);
  EXPECT_EQ(parseInteger("1.0", v), ParseResult::Invalid);
  EXPECT_EQ(parseInteger("-", v), ParseResult::Invalid);
  EXPECT_EQ(parseInteger("1 2", v), ParseResult::Invalid);
}

TEST(NumberText, DecimalsKeepTheirDigits) {
  // One literal, the scale it is rounded to, and the fixed text expected after rounding half away
  // from zero.
  struct Case {
    const char* text;
    int scale;
    const char* fixed;
  };
  const Case cases[] = {
      {"12.345", 2, "12.35"},    {"-12.345", 2, "-12.35"},  {"0.005", 2, "0.01"},      {"0.004", 2, "0.00"},
      {"999.995", 2, "1000.00"}, {".5", 0, "1"},            {"-0.4", 0, "0"},          {"00012.5000", 3, "12.500"},
      {"1234.5", -2, "1200"},    {"12345678901234567890123456789012345678.4", 0, "12345678901234567890123456789012345678"},
      // Beyond forty digits the rest rounds into the last kept one.
      {"0.99999999999999999999999999999999999999999", 2, "1.00"},
  };
  for (const Case& c : cases) {
    DecimalNumber d;
    ASSERT_TRUE(parseDecimal(c.text, d)) << c.text;
    roundDecimal(d, c.scale);
    // A negative scale rounds left of the point but prints no decimals, so formatting clamps it to
    // 0: "1234.5" at -2 rounds to 1200 and prints "1200".
    EXPECT_EQ(formatFixed(d, c.scale < 0 ? 0 : c.scale), c.fixed) << c.text;
  }
  DecimalNumber d;
  // parseDecimal rejects an exponent ("1e5") that parseFloat accepts, as well as empty text, a
  // bare point and a doubled sign.
  for (const char* bad : {"", ".", "1e5", "1..2", "abc", "+-1", "1 2"}) EXPECT_FALSE(parseDecimal(bad, d)) << bad;
}

// The double nearest 2.675 lies just below it in binary, so rounding the binary value would give
// 2.67. Rounding its decimal value gives 2.68. Truncation moves toward zero on both signs, and
// 1e300 comes back unchanged.
TEST(NumberText, RoundsTheDecimalValueOfDoubles) {
  EXPECT_EQ(roundHalfAway(2.675, 2), 2.68);
  EXPECT_EQ(roundHalfAway(1.005, 2), 1.01);
  EXPECT_EQ(roundHalfAway(-2.5, 0), -3.0);
  EXPECT_EQ(roundHalfAway(0.125, 2), 0.13);
  EXPECT_EQ(roundHalfAway(1234.5, -2), 1200.0);
  EXPECT_EQ(roundHalfAway(2.679, 2, true), 2.67);
  EXPECT_EQ(roundHalfAway(-2.679, 2, true), -2.67);
  EXPECT_EQ(roundHalfAway(1e300, 2), 1e300);
}

// Style 0 writes a three-digit exponent ("e+006") while formatReal writes "e+20". 0.1 + 0.2 is not
// 0.3 in binary, but it prints "0.3" at 15 significant digits. Negative zero prints without a
// sign. parseFloat rejects inf, nan, hex, a dangling exponent and 1e999, which is beyond double
// range.
TEST(NumberText, FloatStylesAndPlainReals) {
  EXPECT_EQ(formatFloat(1234.5678, 0), "1234.57");
  EXPECT_EQ(formatFloat(1234567.0, 0), "1.23457e+006");
  EXPECT_EQ(formatFloat(0.0001, 0), "0.0001");
  EXPECT_EQ(formatFloat(0.00001, 0), "1e-005");
  EXPECT_EQ(formatFloat(-1.5e-300, 0), "-1.5e-300");
  EXPECT_EQ(formatFloat(1234.5678, 1), "1.2345678e+003");
  EXPECT_EQ(formatFloat(1234.5678, 2), "1.234567800000000e+003");
  EXPECT_EQ(formatReal(12.5), "12.5");
  EXPECT_EQ(formatReal(-0.0), "0");
  EXPECT_EQ(formatReal(1e20), "1e+20");
  EXPECT_EQ(formatReal(0.1 + 0.2), "0.3");
  double x = 0;
  EXPECT_TRUE(parseFloat(" 1.5E+3 ", x));
  EXPECT_EQ(x, 1500.0);
  for (const char* bad : {"inf", "nan", "1e", "e5", "", "0x10", "1e999"}) EXPECT_FALSE(parseFloat(bad, x)) << bad;
}

}  // namespace
}  // namespace tirvane::tsql
