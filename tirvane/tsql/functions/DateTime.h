// Date and time values of the T-SQL engine: a day number and the time of day
// in 100 ns ticks, read from the stored text and the other forms SQL Server
// converts implicitly (us_english, dateformat mdy), and written back in the
// stored form 'YYYY-MM-DD HH:MM:SS[.fff]'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tirvane::tsql {

inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

struct DateTime {
  int64_t days = 0;   // since 0001-01-01 (proleptic Gregorian), a Monday
  int64_t ticks = 0;  // 100 ns since midnight, < kTicksPerDay
};

struct CivilDate {
  int year, month, day;
};

enum class DatePart {
  Year, Quarter, Month, DayOfYear, Day, Week, Weekday, Hour, Minute, Second, Millisecond, Microsecond,
  Nanosecond, IsoWeek
};

// SQL Server's datepart names and abbreviations, without regard to case.
std::optional<DatePart> parseDatePart(std::string_view name);

bool validDate(int year, int month, int day);
int daysInMonth(int year, int month);
int64_t dayNumber(int year, int month, int day);
CivilDate civilDate(int64_t days);
// Day 0 of SQL Server's datetime numbers: 1900-01-01.
inline constexpr int64_t kDay1900 = 693'595;

// The day order of all-numeric dates: month/day/year, day/month/year, year/month/day.
enum class DateOrder { Mdy, Dmy, Ymd };

// A date and/or time in any text form the engine reads (see the file
// comment); blanks around are ignored. nullopt when it is not one;
// *outOfRange is then set when the form was right but the day does not exist
// ('2023-02-30'), which SQL Server reports as a range error.
std::optional<DateTime> parseDateTime(std::string_view text, DateOrder order = DateOrder::Mdy,
                                      bool* outOfRange = nullptr);

// Days since 1900-01-01, the fraction a time of day (datetime's number form).
std::optional<DateTime> dateTimeFromNumber(double days);

// Rounds the time to a multiple of `unit` ticks, carrying into the day.
DateTime roundTicks(DateTime v, int64_t unit);
// Rounds to datetime's 1/300 s steps (.000, .003, .007 in milliseconds).
DateTime roundToDateTime(DateTime v);

// The stored form; the fraction (milliseconds, rounded) only when not zero.
// Writes at most 24 bytes into buf and returns the length.
size_t formatStored(DateTime v, char* buf);
std::string formatStored(DateTime v);

// Names in us_english.
std::string_view monthName(int month);
std::string_view weekdayName(int weekdayFromSunday);  // 0 = Sunday
// 0 = Sunday.
inline int weekdayOf(int64_t days) { return static_cast<int>((days + 1) % 7); }

}  // namespace tirvane::tsql
