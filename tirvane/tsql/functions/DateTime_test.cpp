// The calendar and the date text reader underneath the date functions:
// every day of years 1..9999 round-trips, the stored form reads back to the
// same value, and arbitrary bytes are refused without faults.
#include "tsql/functions/DateTime.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tirvane::tsql {
namespace {

TEST(Calendar, EveryDayRoundTrips) {
  EXPECT_EQ(dayNumber(1, 1, 1), 0);
  EXPECT_EQ(dayNumber(1900, 1, 1), kDay1900);
  EXPECT_EQ(weekdayOf(dayNumber(2024, 3, 3)), 0);  // a Sunday
  int64_t day = 0;
  for (int y = 1; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= daysInMonth(y, m); ++d, ++day) {
        ASSERT_EQ(dayNumber(y, m, d), day) << y << "-" << m << "-" << d;
        const CivilDate c = civilDate(day);
        ASSERT_TRUE(c.year == y && c.month == m && c.day == d) << day;
      }
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
}

TEST(StoredForm, WritesAndReadsBack) {
  std::mt19937_64 rng(42);
  for (int n = 0; n < 20000; ++n) {
    const DateTime v{static_cast<int64_t>(rng() % 3'652'059), static_cast<int64_t>(rng() % 86'400'000) * 10'000};
    const std::string s = formatStored(v);
    const auto back = parseDateTime(s);
    ASSERT_TRUE(back) << s;
    EXPECT_EQ(back->days, v.days) << s;
    EXPECT_EQ(back->ticks, v.ticks) << s;
  }
  EXPECT_EQ(formatStored(DateTime{dayNumber(2024, 3, 4), 0}), "2024-03-04 00:00:00");
  EXPECT_EQ(formatStored(DateTime{dayNumber(2024, 3, 4), 5'000'000}), "2024-03-04 00:00:00.500");
  // Rounding to milliseconds carries into the next day.
  EXPECT_EQ(formatStored(DateTime{dayNumber(2024, 12, 31), kTicksPerDay - 1}), "2025-01-01 00:00:00");
  EXPECT_EQ(formatStored(DateTime{dayNumber(9999, 12, 31), kTicksPerDay - 1}), "9999-12-31 23:59:59.999");
}

TEST(DateText, ArbitraryBytesNeverFault) {
  std::mt19937 rng(3);
  const std::string alphabet = "0123456789-/:. TAPMmarJn,\xC3\xA4\xFF";
  for (int n = 0; n < 50000; ++n) {
    std::string s;
    for (int k = static_cast<int>(rng() % 30); k > 0; --k) s += alphabet[rng() % alphabet.size()];
    for (DateOrder order : {DateOrder::Mdy, DateOrder::Dmy, DateOrder::Ymd}) {
      bool outOfRange = false;
      if (const auto v = parseDateTime(s, order, &outOfRange)) {
        EXPECT_GE(v->days, 0) << s;
        EXPECT_LT(v->ticks, kTicksPerDay) << s;
        EXPECT_FALSE(outOfRange) << s;
      }
    }
  }
}

TEST(DateText, DayOrderOfNumericDates) {
  EXPECT_EQ(parseDateTime("04/03/2024", DateOrder::Dmy)->days, dayNumber(2024, 3, 4));
  EXPECT_EQ(parseDateTime("04/03/2024", DateOrder::Mdy)->days, dayNumber(2024, 4, 3));
  EXPECT_EQ(parseDateTime("24/03/04", DateOrder::Ymd)->days, dayNumber(2024, 3, 4));
  // Four-digit years first are year-month-day whatever the order.
  EXPECT_EQ(parseDateTime("2024/03/04", DateOrder::Dmy)->days, dayNumber(2024, 3, 4));
  EXPECT_EQ(parseDateTime("1/2/49")->days, dayNumber(2049, 1, 2));
  EXPECT_EQ(parseDateTime("1/2/50")->days, dayNumber(1950, 1, 2));
  bool outOfRange = false;
  EXPECT_FALSE(parseDateTime("2023-02-29", DateOrder::Mdy, &outOfRange));
  EXPECT_TRUE(outOfRange);
  EXPECT_FALSE(parseDateTime("2023-13-01", DateOrder::Mdy, &outOfRange));
  EXPECT_FALSE(outOfRange);
}

}  // namespace
}  // namespace tirvane::tsql
