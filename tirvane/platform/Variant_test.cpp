// Text form and "reads as" rules of the variant, dictionary and collection.
#include <gtest/gtest.h>

#include "tirvane/Collection.h"
#include "tirvane/Dictionary.h"
#include "tirvane/Error.h"
#include "tirvane/Variant.h"

using namespace tirvane;

namespace {

// Runs f and returns the number carried by an Error it throws, or 0 when f returns normally;
// exceptions of any other type pass through to the test.
int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

// The int64 case is 2^53 + 1, which no double can hold, so its text shows the integer is printed
// without passing through double; 1/3 shows doubles print with 15 significant digits.
TEST(Variant, TextForm) {
  // Currency values are built from a count of ten-thousandths, so 12345 prints as 1.2345 and
  // -50000 as -5; a date on 1899-12-30 prints as its time alone.
  struct Case {
    Variant v;
    const char* text;
  } cases[] = {
      {Variant(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(int16_t(-7)), "-7"},
      {Variant(int32_t(123456)), "123456"},
      {Variant(int64_t(9007199254740993LL)), "9007199254740993"},
      {Variant(2.5), "2.5"},
      {Variant(0.1), "0.1"},
      {Variant(1e20), "1E+20"},
      {Variant(-0.0), "0"},
      {Variant(1.0 / 3.0), "0.333333333333333"},
      {Variant(Currency{12345}), "1.2345"},
      {Variant(Currency{-50000}), "-5"},
      {Variant(*vartext::makeDate(2003, 3, 12)), "3/12/2003"},
      {Variant(*vartext::makeDate(2003, 3, 7, 14, 5, 9)), "3/7/2003 2:05:09 PM"},
      {Variant(*vartext::makeDate(1899, 12, 30, 0, 30, 0)), "12:30:00 AM"},
      {Variant("abc"), "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.toString(), c.text);
  // Null and Empty differ: converting Null to text raises, while text() gives an empty string for
  // it.
  EXPECT_EQ(errorOf([] { (void)Variant::null().toString(); }), errnum::kInvalidUseOfNull);
  EXPECT_EQ(Variant::null().text(), "");
}

// Number text may carry a sign, surrounding spaces and a leading or trailing point, but not an
// exponent, a bare sign or point, a second point or an inner space.
TEST(Variant, ReadsAsNumber) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"12", true},   {"-3.5", true}, {"+.5", true},   {" 7 ", true}, {"5.", true},  {"", false},
      {"1e5", false}, {"12a", false}, {"-", false},    {".", false},  {"1.2.3", false}, {"1 2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Variant(c.text).readsAsNumber(), c.number) << c.text;
  EXPECT_DOUBLE_EQ(Variant("-3.5").toDouble(), -3.5);
  EXPECT_EQ(errorOf([] { (void)Variant("abc").toDouble(); }), errnum::kTypeMismatch);
}

TEST(Variant, ReadsAsDate) {
  struct Case {
    const char* text;
    // A y of 0 marks text that must be refused as a date; the other fields then go unchecked.
    int y, m, d, h, n, s;  // y == 0: not a date
  } cases[] = {
      {"12 Mar 2003", 2003, 3, 12, 0, 0, 0},
      {"31-JAN-2004", 2004, 1, 31, 0, 0, 0},
      {"31-01-2004", 2004, 1, 31, 0, 0, 0},
      {"2004-01-31", 2004, 1, 31, 0, 0, 0},
      {"3/12/2003", 2003, 3, 12, 0, 0, 0},
      {"March 12, 2003", 2003, 3, 12, 0, 0, 0},
      {"2003-03-07 14:05:09", 2003, 3, 7, 14, 5, 9},
      {"3/7/2003 2:05:09 PM", 2003, 3, 7, 14, 5, 9},
      {"12:00 AM", 1899, 12, 30, 0, 0, 0},
      {"1/1/99", 1999, 1, 1, 0, 0, 0},
      {"1/1/05", 2005, 1, 1, 0, 0, 0},
      {"2/30/2003", 0, 0, 0, 0, 0, 0},
      {"13/13/2003", 0, 0, 0, 0, 0, 0},
      {"hello", 0, 0, 0, 0, 0, 0},
      {"12", 0, 0, 0, 0, 0, 0},
      {"25:00", 0, 0, 0, 0, 0, 0},
      {"1/2/2003/4", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto d = vartext::parseDate(c.text);
    // ASSERT ends the whole test on a mismatch, since splitting an absent date below would be
    // meaningless.
    ASSERT_EQ(d.has_value(), c.y != 0) << c.text;
    if (!d) continue;
    // Two-digit years split at a window: 99 reads as 1999 and 05 as 2005; a time alone lands on
    // 1899-12-30; impossible days such as February 30 are refused.
    auto p = vartext::splitDate(*d);
    EXPECT_EQ((std::array{p.year, p.month, p.day, p.hour, p.minute, p.second}),
              (std::array{c.y, c.m, c.d, c.h, c.n, c.s}))
        << c.text;
  }
  EXPECT_EQ(vartext::formatIsoDate(*vartext::parseDate("31-01-2004")), "2004-01-31 00:00:00");
  // Weekday counts from Sunday as 1, so Wednesday is 4.
  EXPECT_EQ(vartext::splitDate(*vartext::makeDate(2003, 3, 12)).weekday, 4);  // a Wednesday
}

TEST(Variant, Conversions) {
  // Rounding to an integer goes to the even neighbour at exactly .5, True converts to -1, and a
  // value beyond the integer range raises overflow rather than wrapping.
  EXPECT_EQ(Variant(2.5).toLong(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).toLong(), 4);
  EXPECT_EQ(Variant(true).toLong(), -1);
  EXPECT_TRUE(Variant("TRUE").toBool());
  EXPECT_FALSE(Variant("0").toBool());
  EXPECT_EQ(errorOf([] { (void)Variant(1e12).toLong(); }), errnum::kOverflow);
  EXPECT_EQ(errorOf([] { (void)Variant("x").toBool(); }), errnum::kTypeMismatch);
  EXPECT_TRUE(Variant(int32_t(2)) == Variant(2.0));
  // Numbers of different types compare by value, but a string never equals a number, even when its
  // text reads as that number.
  EXPECT_FALSE(Variant("2") == Variant(2.0));
}

// Removing a key keeps the remaining keys in insertion order; Item on an absent key raises, and a
// constructor argument of true makes keys ignore letter case.
TEST(Dictionary, KeepsInsertionOrderAndRefusesDuplicates) {
  Dictionary<int> d;
  d.Add("b", 1);
  d.Add("a", 2);
  d.Add("c", 3);
  EXPECT_EQ(errorOf([&] { d.Add("a", 9); }), errnum::kKeyAlreadyExists);
  d.Remove("b");
  std::vector<std::string> keys;
  for (const auto& [k, v] : d) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(d.Item("c"), 3);
  EXPECT_EQ(errorOf([&] { (void)d.Item("zz"); }), errnum::kSubscriptOutOfRange);
  Dictionary<int> folded(true);
  folded.Add("Name", 1);
  EXPECT_TRUE(folded.Exists("NAME"));
}

// Item counts from 1, so both 0 and Count() + 1 are out of range.
TEST(Collection, IsOneBased) {
  Collection<std::string> c;
  c.Add("x");
  c.Add("y");
  EXPECT_EQ(c.Item(1), "x");
  EXPECT_EQ(c.Item(2), "y");
  EXPECT_EQ(errorOf([&] { (void)c.Item(0); }), errnum::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { (void)c.Item(3); }), errnum::kSubscriptOutOfRange);
}

}  // namespace
