// The date functions on a real SQLite connection, expected values worked out
// from SQL Server's documented behaviour.
#include "tsql/functions/DateFunctions.h"

#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

using DateFunctionsTest = FunctionTest;

// Matching ignores case, as the mixed-case YEAR, Mm and ISOWK entries show.
TEST(DatePartNames, NamesAndAbbreviationsWithoutCase) {
  const std::pair<const char*, DatePart> cases[] = {
      {"YEAR", DatePart::Year},        {"yy", DatePart::Year},         {"yyyy", DatePart::Year},
      {"qq", DatePart::Quarter},       {"q", DatePart::Quarter},       {"Mm", DatePart::Month},
      {"m", DatePart::Month},          {"dy", DatePart::DayOfYear},    {"y", DatePart::DayOfYear},
      {"dd", DatePart::Day},           {"d", DatePart::Day},           {"wk", DatePart::Week},
      {"ww", DatePart::Week},          {"dw", DatePart::Weekday},      {"w", DatePart::Weekday},
      {"hh", DatePart::Hour},          {"mi", DatePart::Minute},       {"n", DatePart::Minute},
      {"ss", DatePart::Second},        {"s", DatePart::Second},        {"ms", DatePart::Millisecond},
      {"mcs", DatePart::Microsecond},  {"ns", DatePart::Nanosecond},   {"iso_week", DatePart::IsoWeek},
      {"ISOWK", DatePart::IsoWeek},    {"isoww", DatePart::IsoWeek},
  };
  for (const auto& [name, part] : cases) EXPECT_EQ(parseDatePart(name), part) << name;
  // Matching is exact apart from case, so a plural or an empty name names no part.
  EXPECT_EQ(parseDatePart("years"), std::nullopt);
  EXPECT_EQ(parseDatePart(""), std::nullopt);
}

// Covers the forms readDate accepts under month-first order, plus time-only text and the empty
// string, both placed on 1900-01-01. Numbers count days from 1900-01-01: 45353.5 is 45353 days on
// plus half a day, noon of 2024-03-04.
TEST_F(DateFunctionsTest, ImplicitConversionAcceptsSqlServerForms) {
  // Expected strings carry the result type: t: for text, i: for an integer, NULL, or error with
  // its number and message. '240304' is six digits alone, read as yymmdd with 24 below 50, so
  // 2024. For rounding, .002 s is 0.6 of a 1/300 step and rounds up to one step, shown as .003.
  // .999 reaches midnight and carries, except on 9999-12-31, where it stays one step short at
  // .997.
  check({
      {"tsql_todatetime('2024-03-04')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('20240304')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('240304')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('2024')", "t:2024-01-01 00:00:00"},
      {"tsql_todatetime('20240304 10:30')", "t:2024-03-04 10:30:00"},
      {"tsql_todatetime('2024-03-04T13:05:09.123')", "t:2024-03-04 13:05:09.123"},
      // datetime keeps 1/300 s: milliseconds end in 0, 3 or 7.
      {"tsql_todatetime('2024-03-04 13:05:09.1234567')", "t:2024-03-04 13:05:09.123"},
      {"tsql_todatetime('2024-03-04 13:05:09.001')", "t:2024-03-04 13:05:09"},
      {"tsql_todatetime('2024-03-04 13:05:09.002')", "t:2024-03-04 13:05:09.003"},
      {"tsql_todatetime('2024-03-04 13:05:09.005')", "t:2024-03-04 13:05:09.007"},
      {"tsql_todatetime('2024-03-04 13:05:09.009')", "t:2024-03-04 13:05:09.010"},
      {"tsql_todatetime('2024-03-04 23:59:59.999')", "t:2024-03-05 00:00:00"},
      {"tsql_todatetime('9999-12-31 23:59:59.999')", "t:9999-12-31 23:59:59.997"},
      {"tsql_todatetime('03/04/2024')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('3/4/2024 1:05 PM')", "t:2024-03-04 13:05:00"},
      {"tsql_todatetime('03/04/2024 12:30:15 AM')", "t:2024-03-04 00:30:15"},
      {"tsql_todatetime('03-04-2024')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('4 Mar 2024')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('Mar 4 2024')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('Mar 4, 2024')", "t:2024-03-04 00:00:00"},
      {"tsql_todatetime('March 4, 2024 10:00')", "t:2024-03-04 10:00:00"},
      {"tsql_todatetime('  13:45:30 ')", "t:1900-01-01 13:45:30"},
      {"tsql_todatetime('10:15')", "t:1900-01-01 10:15:00"},
      {"tsql_todatetime('')", "t:1900-01-01 00:00:00"},
      {"tsql_todatetime(1)", "t:1900-01-02 00:00:00"},
      {"tsql_todatetime(-1)", "t:1899-12-31 00:00:00"},
      {"tsql_todatetime(45353.5)", "t:2024-03-04 12:00:00"},
      {"tsql_todatetime(NULL)", "NULL"},
  });
}

// 241 is for text that does not parse; 242 is for text whose month and day look plausible but form
// no real date, or a date before 1753-01-01. So 2024-13-01, with month 13, is 241, while
// 2023-02-29 is 242.
TEST_F(DateFunctionsTest, ImplicitConversionErrors) {
  const std::string bad =
      "error 241: Conversion failed when converting date and/or time from character string.";
  const std::string range =
      "error 242: The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";
  // '2024-03' fails because no second separator follows the month. '13:61' fails the minute range,
  // and '2024-03-04 x' has no time after the blank.
  check({
      {"tsql_todatetime('abc')", bad.c_str()},
      {"tsql_todatetime('2024-13-01')", bad.c_str()},
      {"tsql_todatetime('2024-03-04 25:00')", bad.c_str()},
      {"tsql_todatetime('2024-03-04 x')", bad.c_str()},
      {"tsql_todatetime('2024-03')", bad.c_str()},
      {"tsql_todatetime('13:61')", bad.c_str()},
      {"tsql_todatetime('1752-12-31')", range.c_str()},
      {"tsql_todatetime('2023-02-29')", range.c_str()},
      {"tsql_todatetime('2024-02-29')", "t:2024-02-29 00:00:00"},
  });
}

// Month arithmetic clamps to the target month's last day and keeps the time. quarter -1 from
// 2024-05-31 10:00 moves three months back to February and clamps 31 to 29. The 1.9-day case is
// expected to add one day. Hours run over into days: 25 hours from 23:00 lands on midnight two
// days later.
TEST_F(DateFunctionsTest, DateAddClampsMonthEndsAndCarriesTime) {
  // Failures are checked in argument order: an unknown datepart gives 155, reaching year 10000
  // gives 517, and unparseable date text gives 241.
  check({
      {"tsql_dateadd('month', 1, '2024-01-31')", "t:2024-02-29 00:00:00"},
      {"tsql_dateadd('mm', 1, '2023-01-31')", "t:2023-02-28 00:00:00"},
      {"tsql_dateadd('year', 1, '2024-02-29')", "t:2025-02-28 00:00:00"},
      {"tsql_dateadd('quarter', -1, '2024-05-31 10:00:00')", "t:2024-02-29 10:00:00"},
      {"tsql_dateadd('day', 1.9, '2024-03-04')", "t:2024-03-05 00:00:00"},
      {"tsql_dateadd('dd', -4, '2024-03-04')", "t:2024-02-29 00:00:00"},
      {"tsql_dateadd('week', 2, '2024-12-25')", "t:2025-01-08 00:00:00"},
      {"tsql_dateadd('hour', 25, '2024-03-04 23:00:00')", "t:2024-03-06 00:00:00"},
      {"tsql_dateadd('minute', -1, '2024-01-01')", "t:2023-12-31 23:59:00"},
      {"tsql_dateadd('ss', 90, '2024-03-04 10:00:00')", "t:2024-03-04 10:01:30"},
      {"tsql_dateadd('ms', 1500, '2024-03-04 10:00:00')", "t:2024-03-04 10:00:01.500"},
      {"tsql_dateadd('day', 1, NULL)", "NULL"},
      {"tsql_dateadd('day', NULL, '2024-03-04')", "NULL"},
      {"tsql_dateadd('fortnight', 1, '2024-03-04')",
       "error 155: 'fortnight' is not a recognized datepart option."},
      {"tsql_dateadd('year', 1, '9999-06-01')",
       "error 517: Adding a value to a 'datetime' column caused an overflow."},
      {"tsql_dateadd('day', 1, 'not a date')",
       "error 241: Conversion failed when converting date and/or time from character string."},
  });
}

// Every count is of boundaries crossed. 2024-01-31 to 2024-02-01 is a month, and March back to
// January is -2. Weeks turn on Sunday, so Saturday to Sunday is 1, while Sunday to the next
// Saturday is 0.
TEST_F(DateFunctionsTest, DateDiffCountsBoundariesCrossed) {
  // Plain datediff fails with 535 for 3913056000 seconds, beyond int32, where datediff_big returns
  // the count. 24 days in milliseconds, 2073600000, still fits below 2147483647.
  check({
      {"tsql_datediff('year', '2020-12-31', '2021-01-01')", "i:1"},
      {"tsql_datediff('year', '2021-01-01', '2021-12-31')", "i:0"},
      {"tsql_datediff('quarter', '2024-03-31', '2024-04-01')", "i:1"},
      {"tsql_datediff('month', '2024-01-31', '2024-02-01')", "i:1"},
      {"tsql_datediff('month', '2024-03-01', '2024-01-31')", "i:-2"},
      {"tsql_datediff('day', '2024-03-04 23:59:59', '2024-03-05 00:00:00')", "i:1"},
      {"tsql_datediff('dy', '2024-01-01', '2024-12-31')", "i:365"},
      // 2024-03-02 is a Saturday, 2024-03-03 a Sunday.
      {"tsql_datediff('week', '2024-03-02', '2024-03-03')", "i:1"},
      {"tsql_datediff('week', '2024-03-03', '2024-03-09')", "i:0"},
      {"tsql_datediff('wk', '2024-03-09', '2024-03-17')", "i:2"},
      {"tsql_datediff('hour', '2024-03-04 10:59', '2024-03-04 11:00')", "i:1"},
      {"tsql_datediff('minute', '2024-03-04', '2024-03-05')", "i:1440"},
      {"tsql_datediff('second', '2024-03-04 10:00:00.999', '2024-03-04 10:00:01')", "i:1"},
      {"tsql_datediff('ms', '2024-03-04 10:00:00', '2024-03-04 10:00:01.5')", "i:1500"},
      {"tsql_datediff('day', NULL, '2024-03-04')", "NULL"},
      {"tsql_datediff('second', '1900-01-01', '2024-01-01')",
       "error 535: The datediff function resulted in an overflow. The number of dateparts separating two "
       "date/time instances is too large. Try to use datediff with a less precise datepart."},
      {"tsql_datediff_big('second', '1900-01-01', '2024-01-01')", "i:3913056000"},
      {"tsql_datediff('ms', '2024-01-01', '2024-01-25')", "i:2073600000"},
      {"tsql_datediff('xx', '2024-01-01', '2024-01-25')", "error 155: 'xx' is not a recognized datepart option."},
  });
}

// 2024-01-01 is a Monday, so Saturday the 6th is week 1 and Sunday the 7th starts week 2. ISO
// weeks go by the week's Thursday: Sunday 2021-01-03 lies in the week whose Thursday is
// 2020-12-31, so it is week 53.
TEST_F(DateFunctionsTest, DatePartAndDateName) {
  // The sub-second parts come from the same ticks: .250 is 250 milliseconds, 250000 microseconds
  // and 250000000 nanoseconds. A date with no time gives hour 0.
  check({
      {"tsql_datepart('year', '2024-03-05 14:07:09.250')", "i:2024"},
      {"tsql_datepart('quarter', '2024-03-05')", "i:1"},
      {"tsql_datepart('dayofyear', '2024-03-05')", "i:65"},
      {"tsql_datepart('weekday', '2024-03-05')", "i:3"},  // a Tuesday, Sunday = 1
      {"tsql_datepart('dw', '2024-03-03')", "i:1"},
      {"tsql_datepart('week', '2024-01-06')", "i:1"},   // Saturday in the week of Jan 1
      {"tsql_datepart('week', '2024-01-07')", "i:2"},   // the first Sunday starts week 2
      {"tsql_datepart('week', '2024-12-31')", "i:53"},
      {"tsql_datepart('iso_week', '2024-12-30')", "i:1"},
      {"tsql_datepart('isowk', '2021-01-03')", "i:53"},
      {"tsql_datepart('isoww', '2024-03-05')", "i:10"},
      {"tsql_datepart('hour', '2024-03-05 14:07:09.250')", "i:14"},
      {"tsql_datepart('minute', '2024-03-05 14:07:09.250')", "i:7"},
      {"tsql_datepart('second', '2024-03-05 14:07:09.250')", "i:9"},
      {"tsql_datepart('ms', '2024-03-05 14:07:09.250')", "i:250"},
      {"tsql_datepart('mcs', '2024-03-05 14:07:09.250')", "i:250000"},
      {"tsql_datepart('ns', '2024-03-05 14:07:09.250')", "i:250000000"},
      {"tsql_datepart('hour', '2024-03-05')", "i:0"},
      {"tsql_datename('month', '2024-03-05')", "t:March"},
      {"tsql_datename('weekday', '2024-03-05')", "t:Tuesday"},
      {"tsql_datename('dw', '2024-03-10')", "t:Sunday"},
      {"tsql_datename('year', '2024-03-05')", "t:2024"},
      {"tsql_datename('day', '2024-03-05')", "t:5"},
      {"tsql_year('2024-03-05')", "i:2024"},
      {"tsql_month('2024-03-05')", "i:3"},
      {"tsql_day('2024-03-05')", "i:5"},
      {"tsql_day(0)", "i:1"},
      {"tsql_year(NULL)", "NULL"},
  });
}

// EOMONTH drops the time and applies the month offset before taking the month end. -2 from
// 2024-01-15 reaches November 2023, which ends on the 30th.
TEST_F(DateFunctionsTest, EndOfMonthAndDateFromParts) {
  check({
      {"tsql_eomonth('2024-02-10')", "t:2024-02-29 00:00:00"},
      {"tsql_eomonth('2023-02-10 13:00')", "t:2023-02-28 00:00:00"},
      {"tsql_eomonth('2024-01-31', 1)", "t:2024-02-29 00:00:00"},
      {"tsql_eomonth('2024-01-15', -2)", "t:2023-11-30 00:00:00"},
      {"tsql_eomonth(NULL)", "NULL"},
      {"tsql_datefromparts(2024, 2, 29)", "t:2024-02-29 00:00:00"},
      {"tsql_datefromparts(2024, NULL, 1)", "NULL"},
      {"tsql_datefromparts(2023, 2, 29)",
       "error 289: Cannot construct data type date, some of the arguments have values which are not valid."},
      {"tsql_datefromparts(2024, 13, 1)",
       "error 289: Cannot construct data type date, some of the arguments have values which are not valid."},
  });
}

// ISDATE never raises an error: an impossible date, a year before 1753, text with no date and NULL
// all give 0. 20240305 reads as yyyymmdd, while 12 matches no date form.
TEST_F(DateFunctionsTest, IsDate) {
  check({
      {"tsql_isdate('2024-03-05')", "i:1"},
      {"tsql_isdate('March 5, 2024')", "i:1"},
      {"tsql_isdate('2024-02-30')", "i:0"},
      {"tsql_isdate('1752-01-01')", "i:0"},
      {"tsql_isdate('hello')", "i:0"},
      {"tsql_isdate(NULL)", "i:0"},
      {"tsql_isdate(20240305)", "i:1"},
      {"tsql_isdate(12)", "i:0"},
  });
}

// The clock results are checked only for shape. Each must parse back as a date and be at least the
// two-character prefix plus the 19 characters of yyyy-mm-dd hh:mi:ss.
TEST_F(DateFunctionsTest, CurrentTimeIsStoredForm) {
  for (const char* fn : {"tsql_getdate()", "tsql_sysdatetime()", "tsql_getutcdate()"}) {
    const std::string v = eval(std::string("tsql_isdate(") + fn + ")");
    EXPECT_EQ(v, "i:1") << fn;
    const std::string s = eval(fn);
    ASSERT_GE(s.size(), 21u) << fn;
    // Offsets 6 and 12 are the '-' after the year and the blank before the time, each shifted by
    // the prefix.
    EXPECT_EQ(s[6], '-');
    EXPECT_EQ(s[12], ' ');
  }
}

}  // namespace
}  // namespace tirvane::tsql
