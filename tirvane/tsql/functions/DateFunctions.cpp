// Date arithmetic on day numbers and ticks, and the SQLite functions over it.
#include "tsql/functions/DateFunctions.h"

#include <chrono>
#include <ctime>
#include <string>

#include "tsql/TsqlError.h"
#include "tsql/functions/FunctionArgs.h"

namespace tirvane::tsql {

namespace {

// Day number of the last supported date, counted from day 0 = 0001-01-01 as dayNumber counts.
// addTicks accepts only totals below the start of the day after it.
constexpr int64_t kMaxDays = 3'652'058;  // 9999-12-31

// Rounds toward negative infinity, where C++ '/' truncates toward zero. floorDiv(-1, 12) is -1
// rather than 0, because the remainder is nonzero and the signs differ.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Works on a running month count, year * 12 plus the zero-based month, then splits it back. For
// 2024-01-31 plus one month, 24288 + 1 = 24289 gives year 2024, month 2, and day 31 is clamped to
// 29. The time of day is carried unchanged, and the result is nullopt when the year leaves
// 1..9999.
std::optional<DateTime> addMonths(DateTime d, int64_t months) {
  const CivilDate c = civilDate(d.days);
  const int64_t total = int64_t{c.year} * 12 + (c.month - 1) + months;
  const int64_t year = floorDiv(total, 12);
  if (year < 1 || year > 9999) return std::nullopt;
  const int month = static_cast<int>(total - year * 12) + 1;
  const int day = std::min(c.day, daysInMonth(static_cast<int>(year), month));
  return DateTime{dayNumber(static_cast<int>(year), month, day), d.ticks};
}

// Sums in __int128, so n days times kTicksPerDay cannot overflow for any int64 n. Because the
// total is checked non-negative, '/' and '%' split it into a day and ticks in [0, kTicksPerDay).
std::optional<DateTime> addTicks(DateTime d, __int128 ticks) {
  const __int128 total = static_cast<__int128>(d.days) * kTicksPerDay + d.ticks + ticks;
  if (total < 0 || total >= static_cast<__int128>(kMaxDays + 1) * kTicksPerDay) return std::nullopt;
  return DateTime{static_cast<int64_t>(total / kTicksPerDay), static_cast<int64_t>(total % kTicksPerDay)};
}

// ISO 8601 week: weeks start Monday, week 1 holds the year's first Thursday.
int isoWeek(int64_t days) {
  // Valid day numbers are non-negative, so '%' yields 0..6 here.
  const int mondayBased = static_cast<int>(days % 7);  // 0 = Monday
  // The ISO week-year is the year holding this week's Thursday, so weeks are counted from January
  // 1 of that Thursday's year. 2024-12-30 is a Monday whose Thursday is 2025-01-02: 1 / 7 + 1
  // gives week 1.
  const int64_t thursday = days - mondayBased + 3;
  const CivilDate t = civilDate(thursday);
  return static_cast<int>((thursday - dayNumber(t.year, 1, 1)) / 7 + 1);
}

// Ticks in one unit of a time part (nanoseconds go by hundreds).
int64_t ticksOf(DatePart part) {
  // By this table a tick is 100 ns, since a microsecond is 10 ticks. Nanosecond and the non-time
  // parts fall to 1, and both callers handle Nanosecond before they get here.
  switch (part) {
    case DatePart::Hour: return 3600 * kTicksPerSecond;
    case DatePart::Minute: return 60 * kTicksPerSecond;
    case DatePart::Second: return kTicksPerSecond;
    case DatePart::Millisecond: return 10'000;
    case DatePart::Microsecond: return 10;
    default: return 1;
  }
}

// The datepart text argument; reports 155 when it names none.
bool partArg(sqlite3_context* ctx, sqlite3_value* v, DatePart& out) {
  const std::string_view name = textView(v);
  if (const auto p = parseDatePart(name)) {
    out = *p;
    return true;
  }
  // Returns false after reporting, so callers chain argument readers with || and stop at the first
  // bad one.
  functionError(ctx, msg::kInvalidDatePart, "'" + std::string(name) + "' is not a recognized datepart option.");
  return false;
}

void fnNow(sqlite3_context* ctx, bool utc) {
  // to_time_t keeps only whole seconds, so the millisecond remainder of the epoch count is added
  // back at 10'000 ticks per millisecond.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  if (utc) gmtime_r(&t, &tm);
  else localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and the +1.
  const DateTime v{dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                   ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * kTicksPerSecond + ms * 10'000};
  resultDateTime(ctx, v);
}

// The clock functions are registered without SQLITE_DETERMINISTIC, because each call can return a
// different value.
void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**) { fnNow(ctx, false); }
void fnGetUtcDate(sqlite3_context* ctx, int, sqlite3_value**) { fnNow(ctx, true); }

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A NULL in any argument yields NULL before the datepart is checked, so an unknown datepart next
  // to a NULL is not an error.
  if (anyNull(3, argv)) return sqlite3_result_null(ctx);
  DatePart part;
  int64_t n;
  DateTime d;
  // Arguments are read left to right, and the first reader that returns false ends the call.
  if (!partArg(ctx, argv[0], part) || !intArg(ctx, argv[1], n) || !dateArg(ctx, argv[2], d)) return;
  if (const auto r = dateAdd(part, n, d)) return resultDateTime(ctx, *r);
  // dateAdd gives nullopt only when the result leaves 0001-01-01 through 9999-12-31.
  functionError(ctx, 517, "Adding a value to a 'datetime' column caused an overflow.");
}

// Big selects the DATEDIFF_BIG form, which returns any int64 count; plain DATEDIFF also rejects
// counts outside int32. The seconds from 1900-01-01 to 2024-01-01 number 3913056000, above
// INT32_MAX, so only the big form returns them. A nullopt from dateDiff fails both forms.
template <bool Big>
void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(ctx);
  DatePart part;
  DateTime a, b;
  if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[1], a) || !dateArg(ctx, argv[2], b)) return;
  const auto r = dateDiff(part, a, b);
  if (r && (Big || (*r >= INT32_MIN && *r <= INT32_MAX))) return sqlite3_result_int64(ctx, *r);
  const char* name = Big ? "datediff_big" : "datediff";
  functionError(ctx, 535,
                std::string("The ") + name +
                    " function resulted in an overflow. The number of dateparts separating two date/time instances "
                    "is too large. Try to use " + name + " with a less precise datepart.");
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(2, argv)) return sqlite3_result_null(ctx);
  DatePart part;
  DateTime d;
  if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[1], d)) return;
  sqlite3_result_int64(ctx, datePart(part, d));
}

void fnDateName(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(2, argv)) return sqlite3_result_null(ctx);
  DatePart part;
  DateTime d;
  if (!partArg(ctx, argv[0], part) || !dateArg(ctx, argv[1], d)) return;
  // Month and weekday become English names; every other part becomes the decimal text of its
  // datePart number.
  if (part == DatePart::Month) return resultText(ctx, monthName(civilDate(d.days).month));
  if (part == DatePart::Weekday) return resultText(ctx, weekdayName(weekdayOf(d.days)));
  resultText(ctx, std::to_string(datePart(part, d)));
}

// One instance is registered per part (year, month, day). It takes a single argument, and NULL
// gives NULL.
template <DatePart Part>
void fnPartOf(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  DateTime d;
  if (dateArg(ctx, argv[0], d)) sqlite3_result_int64(ctx, datePart(Part, d));
}

// Registered for one and for two arguments, and argc tells whether a month offset is present;
// without one it stays 0. The date is first moved with month-end clamping, then replaced by the
// last day of the month it lands in, with the time dropped. For example, 2024-01-31 plus 1 becomes
// 2024-02-29.
void fnEoMonth(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
  DateTime d;
  int64_t months = 0;
  if (!dateArg(ctx, argv[0], d) || (argc > 1 && !intArg(ctx, argv[1], months))) return;
  const auto moved = addMonths(d, months);
  if (!moved) return functionError(ctx, 517, "Adding a value to a 'date' column caused an overflow.");
  const CivilDate c = civilDate(moved->days);
  resultDateTime(ctx, DateTime{dayNumber(c.year, c.month, daysInMonth(c.year, c.month)), 0});
}

void fnDateFromParts(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(ctx);
  int64_t y, m, d;
  if (!intArg(ctx, argv[0], y) || !intArg(ctx, argv[1], m) || !intArg(ctx, argv[2], d)) return;
  // validDate checks the month range and the month length with leap years, so 2023-02-29 gives
  // error 289.
  if (!validDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)))
    return functionError(ctx, 289, "Cannot construct data type date, some of the arguments have values which are not valid.");
  resultDateTime(ctx, DateTime{dayNumber(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)), 0});
}

// Years datetime holds from.
constexpr int64_t kFirstDateTimeDay = 639'905;  // 1753-01-01

// NULL gives 0, not NULL. The argument goes through textArg, so the number 20240305 is read as
// yyyymmdd text. A parseable date before 1753-01-01 still gives 0.
void fnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_int(ctx, 0);
  std::string scratch;
  const auto d = parseDateTime(textArg(argv[0], scratch));
  sqlite3_result_int(ctx, d && d->days >= kFirstDateTimeDay ? 1 : 0);
}

void fnToDateTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (isNull(v)) return sqlite3_result_null(ctx);
  std::optional<DateTime> d;
  bool outOfRange = false;
  // Text is read month-first. Any other value is taken as a day count from 1900-01-01 by
  // dateTimeFromNumber.
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    d = parseDateTime(textView(v), DateOrder::Mdy, &outOfRange);
    // Malformed text raises the conversion error. Text that forms a plausible but impossible date,
    // such as 2023-02-29, falls through with outOfRange set and gets error 242 below.
    if (!d && !outOfRange) return functionError(ctx, msg::kDateConversion, text::kDateConversion);
  } else {
    d = dateTimeFromNumber(sqlite3_value_double(v));
    if (!d) return overflowError(ctx, "expression", "datetime");
  }
  // d is empty here only by the outOfRange path. That case and a date before 1753-01-01 both give
  // 242.
  if (!d || d->days < kFirstDateTimeDay) return functionError(ctx, 242, text::kDateRange);
  // Snaps to datetime's 1/300-second grid, which can carry into the next day.
  resultDateTime(ctx, roundToDateTime(*d));
}

}  // namespace

std::optional<DateTime> dateAdd(DatePart part, int64_t n, DateTime d) {
  switch (part) {
    // Years and quarters go through addMonths so month ends clamp: 2024-02-29 plus one year is
    // 2025-02-28.
    case DatePart::Year: return addMonths(d, n * 12);
    case DatePart::Quarter: return addMonths(d, n * 3);
    case DatePart::Month: return addMonths(d, n);
    case DatePart::DayOfYear:
    case DatePart::Day:
    case DatePart::Weekday: return addTicks(d, static_cast<__int128>(n) * kTicksPerDay);
    case DatePart::Week:
    case DatePart::IsoWeek: return addTicks(d, static_cast<__int128>(n) * 7 * kTicksPerDay);
    // Nanoseconds become ticks by division that truncates toward zero, so fewer than 100 ns adds
    // nothing.
    case DatePart::Nanosecond: return addTicks(d, n / 100);
    default: return addTicks(d, static_cast<__int128>(n) * ticksOf(part));
  }
}

// Counts boundaries crossed, not whole elapsed units. The calendar parts compare only each part's
// index, so 2020-12-31 to 2021-01-01 is one year. When b is before a, the count is negative.
std::optional<int64_t> dateDiff(DatePart part, DateTime a, DateTime b) {
  const CivilDate ca = civilDate(a.days), cb = civilDate(b.days);
  switch (part) {
    case DatePart::Year: return int64_t{cb.year} - ca.year;
    // The quarter index is year * 4 plus the zero-based quarter, so 2024-03-31 to 2024-04-01
    // crosses one.
    case DatePart::Quarter: return (int64_t{cb.year} * 4 + (cb.month - 1) / 3) - (int64_t{ca.year} * 4 + (ca.month - 1) / 3);
    case DatePart::Month: return (int64_t{cb.year} * 12 + cb.month) - (int64_t{ca.year} * 12 + ca.month);
    case DatePart::DayOfYear:
    case DatePart::Day:
    // Counts whole days by day number and ignores the time of day.
    case DatePart::Weekday: return b.days - a.days;
    // Sundays crossed: day 6 (0001-01-07) is the first Sunday.
    case DatePart::Week:
    // (days + 1) / 7 steps up on each Sunday. Saturday 2024-03-02 to Sunday 2024-03-03 gives 1.
    // iso_week counts the same Sunday boundaries here.
    case DatePart::IsoWeek: return (b.days + 1) / 7 - (a.days + 1) / 7;
    default: {
      const __int128 ta = static_cast<__int128>(a.days) * kTicksPerDay + a.ticks;
      const __int128 tb = static_cast<__int128>(b.days) * kTicksPerDay + b.ticks;
      __int128 r;
      if (part == DatePart::Nanosecond) r = (tb - ta) * 100;
      else r = tb / ticksOf(part) - ta / ticksOf(part);
      // The nanosecond product can exceed int64 inside __int128; such counts give nullopt.
      if (r < INT64_MIN || r > INT64_MAX) return std::nullopt;
      return static_cast<int64_t>(r);
    }
  }
}

int64_t datePart(DatePart part, DateTime d) {
  const CivilDate c = civilDate(d.days);
  switch (part) {
    case DatePart::Year: return c.year;
    case DatePart::Quarter: return (c.month - 1) / 3 + 1;
    case DatePart::Month: return c.month;
    case DatePart::DayOfYear: return d.days - dayNumber(c.year, 1, 1) + 1;
    case DatePart::Day: return c.day;
    case DatePart::Week: {
      const int64_t jan1 = dayNumber(c.year, 1, 1);
      // Shifts by January 1's weekday (Sunday = 0), so week 2 begins on the first Sunday after
      // January 1. 2024-01-01 is a Monday (1): 2024-01-07 gives (6 + 1) / 7 + 1 = 2, and
      // 2024-12-31 gives (365 + 1) / 7 + 1 = 53.
      return (d.days - jan1 + weekdayOf(jan1)) / 7 + 1;
    }
    // Makes Sunday 1.
    case DatePart::Weekday: return weekdayOf(d.days) + 1;
    case DatePart::Hour: return d.ticks / (3600 * kTicksPerSecond);
    case DatePart::Minute: return d.ticks / (60 * kTicksPerSecond) % 60;
    case DatePart::Second: return d.ticks / kTicksPerSecond % 60;
    case DatePart::Millisecond: return d.ticks / 10'000 % 1000;
    case DatePart::Microsecond: return d.ticks / 10 % 1'000'000;
    // Takes the ticks within the second times 100, so results are multiples of 100 ns.
    case DatePart::Nanosecond: return d.ticks % kTicksPerSecond * 100;
    case DatePart::IsoWeek: return isoWeek(d.days);
  }
  // Reached only for a DatePart value outside the listed cases.
  return 0;
}

int registerDateFunctions(sqlite3* db) {
  // Every function except the three clock readers is marked deterministic.
  constexpr int kDet = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  struct Fn {
    const char* name;
    int args;
    int flags;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  // tsql_eomonth appears twice, once with one argument and once with two, both on fnEoMonth.
  // tsql_sysdatetime shares fnGetDate.
  const Fn fns[] = {
      {"tsql_getdate", 0, SQLITE_UTF8, fnGetDate},
      {"tsql_sysdatetime", 0, SQLITE_UTF8, fnGetDate},
      {"tsql_getutcdate", 0, SQLITE_UTF8, fnGetUtcDate},
      {"tsql_dateadd", 3, kDet, fnDateAdd},
      {"tsql_datediff", 3, kDet, fnDateDiff<false>},
      {"tsql_datediff_big", 3, kDet, fnDateDiff<true>},
      {"tsql_datepart", 2, kDet, fnDatePart},
      {"tsql_datename", 2, kDet, fnDateName},
      {"tsql_year", 1, kDet, fnPartOf<DatePart::Year>},
      {"tsql_month", 1, kDet, fnPartOf<DatePart::Month>},
      {"tsql_day", 1, kDet, fnPartOf<DatePart::Day>},
      {"tsql_eomonth", 1, kDet, fnEoMonth},
      {"tsql_eomonth", 2, kDet, fnEoMonth},
      {"tsql_datefromparts", 3, kDet, fnDateFromParts},
      {"tsql_isdate", 1, kDet, fnIsDate},
      {"tsql_todatetime", 1, kDet, fnToDateTime},
  };
  for (const Fn& f : fns) {
    // Registers scalar functions: no user data, no step or final callbacks and no destructor.
    const int rc = sqlite3_create_function_v2(db, f.name, f.args, f.flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    // Stops at the first failure and returns SQLite's code; functions registered before it stay
    // registered.
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace tirvane::tsql
