// Reading date/time text without allocation, calendar arithmetic and the
// stored text form.
#include "tsql/functions/DateTime.h"

#include <cmath>

namespace tirvane::tsql {

namespace {

// Indexed by month - 1. monthOfName also accepts the first three letters of each name.
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday, matching weekdayName's argument.
constexpr std::string_view kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
// dateTimeFromNumber rejects days beyond this bound, and the rounding helpers refuse to carry past
// it.
constexpr int64_t kMaxDays = 3'652'058;  // 9999-12-31

// ASCII only: adding 32 maps 'A'..'Z' onto 'a'..'z', and any other byte is left as is.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Lengths must match first, so "years" never equals "year".
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A cursor over the text being read.
struct Reader {
  std::string_view s;
  // The read position; every method only advances it.
  size_t i = 0;

  bool done() const { return i >= s.size(); }
  // Returns '\0' past the end, so callers can compare without a bounds check.
  char peek() const { return i < s.size() ? s[i] : '\0'; }
  // A run of up to maxDigits digits; its length in `count` (0: none).
  int number(int maxDigits, int& count) {
    // The cap lets a caller stop within a run: with cap 2, "0304" yields 3 and leaves "04" for the
    // next read. Eight digits, the largest cap used, still fit an int.
    int v = 0;
    count = 0;
    while (i < s.size() && isDigit(s[i]) && count < maxDigits) v = v * 10 + (s[i++] - '0'), ++count;
    return v;
  }
  // Returns how many blanks were skipped, so callers can require at least one.
  int skipBlanks() {
    const size_t from = i;
    while (i < s.size() && isBlank(s[i])) ++i;
    return static_cast<int>(i - from);
  }
  std::string_view word() {
    const size_t from = i;
    while (i < s.size() && isAlpha(s[i])) ++i;
    return s.substr(from, i - from);
  }
};

// Returns the 1-based month, or 0 when nothing matches. "Sept" is rejected because it is neither
// the full name nor three letters.
int monthOfName(std::string_view w) {
  for (int m = 0; m < 12; ++m)
    if (equalsNoCase(w, kMonths[m]) || equalsNoCase(w, kMonths[m].substr(0, 3))) return m + 1;
  return 0;
}

// Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950. Any digit count but 2 or 4
// gives -1, which the callers' y > 0 checks reject.
int fullYear(int year, int digits) {
  if (digits == 2) return year < 50 ? 2000 + year : 1900 + year;
  return digits == 4 ? year : -1;
}

// hh[:mi[:ss[.fffffff | :mmm]]] [AM|PM], or hh AM.
bool readTime(Reader& r, int64_t& ticks) {
  int n;
  int hour = r.number(2, n);
  if (n == 0) return false;
  int minute = 0, second = 0;
  int64_t fraction = 0;
  // Without a colon the text is a time only if AM or PM follows, as in "10 AM".
  bool colon = false;
  if (r.peek() == ':') {
    colon = true;
    ++r.i;
    minute = r.number(2, n);
    if (n == 0) return false;
    if (r.peek() == ':') {
      ++r.i;
      second = r.number(2, n);
      if (n == 0) return false;
      // After '.' up to seven digits are ticks, padded to seven: ".5" becomes 5000000 ticks, half
      // a second. After ':' at most three digits are milliseconds, each worth 10'000 ticks.
      if (r.peek() == '.' || r.peek() == ':') {
        const bool milliseconds = r.peek() == ':';
        ++r.i;
        int digits = 0;
        while (isDigit(r.peek()) && digits < 7) fraction = fraction * 10 + (r.s[r.i++] - '0'), ++digits;
        // An eighth fraction digit, or a fourth millisecond digit, rejects the time.
        if (isDigit(r.peek()) || (milliseconds && digits > 3)) return false;
        if (milliseconds) fraction *= 10'000;
        else
          for (; digits < 7; ++digits) fraction *= 10;
      }
    }
  }
  // Blanks before AM or PM are optional, so "1:05PM" and "1:05 PM" both read.
  r.skipBlanks();
  if (isAlpha(r.peek())) {
    const std::string_view w = r.word();
    const bool pm = equalsNoCase(w, "PM");
    if (!pm && !equalsNoCase(w, "AM")) return false;
    // A 12-hour hour must be 1..12. hour % 12 maps 12 AM to 0 and 12 PM to 12, and 1 PM becomes
    // 13.
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + (pm ? 12 : 0);
  } else if (!colon) {
    return false;
  }
  // Checked after the AM/PM conversion, so "13:00" passes and "25:00" fails.
  if (hour > 23 || minute > 59 || second > 59) return false;
  ticks = ((hour * 60 + minute) * 60 + second) * kTicksPerSecond + fraction;
  return true;
}

// The date part; `iso` tells whether a 'T' may follow.
bool readDate(Reader& r, DateOrder order, int& y, int& m, int& d, bool& iso) {
  int n1;
  iso = false;
  // A leading letter means month name first, then day, then year. A comma or blanks must separate
  // day and year, so "Mar 4,2024" reads but "Mar 42024" does not. validDate checks the day later.
  if (isAlpha(r.peek())) {
    // Mon dd[,] yyyy and Month dd, yyyy
    m = monthOfName(r.word());
    if (m == 0) return false;
    r.skipBlanks();
    int n;
    d = r.number(2, n);
    if (n == 0) return false;
    if (r.peek() == ',') ++r.i;
    if (r.skipBlanks() == 0 && r.s[r.i - 1] != ',') return false;
    const int year = r.number(4, n);
    y = fullYear(year, n);
    return y > 0;
  }
  const int a = r.number(8, n1);
  if (n1 == 0) return false;
  // Eight digits are yyyymmdd and allow a following 'T'.
  if (n1 == 8) {
    iso = true;
    y = a / 10000, m = a / 100 % 100, d = a % 100;
    return true;
  }
  const char sep = r.peek();
  // Unseparated forms are year first whatever the order: yymmdd, and yyyy alone for January 1.
  const bool alone = sep == '\0' || isBlank(sep);
  if (n1 == 6 && alone) {
    y = fullYear(a / 10000, 2), m = a / 100 % 100, d = a % 100;
    return true;
  }
  if (n1 == 4 && alone) {
    y = a, m = 1, d = 1;
    return true;
  }
  // One or two digits followed by a blank begin the dd Mon yyyy form; a blank must again come
  // before the year.
  if (sep == ' ' && n1 <= 2) {
    // dd Mon yyyy
    r.skipBlanks();
    m = monthOfName(r.word());
    if (m == 0 || r.skipBlanks() == 0) return false;
    d = a;
    int n;
    const int year = r.number(4, n);
    y = fullYear(year, n);
    return y > 0;
  }
  // The second separator must match the first, so "2024-03/04" fails. The third group takes up to
  // four digits but never a fifth.
  if (sep != '-' && sep != '/' && sep != '.') return false;
  ++r.i;
  int n2, n3;
  const int b = r.number(2, n2);
  if (n2 == 0 || r.peek() != sep) return false;
  ++r.i;
  const int c = r.number(4, n3);
  if (n3 == 0 || isDigit(r.peek())) return false;
  // A four-digit first group means year first whatever the order, with a day of at most two
  // digits. Only the '-' form counts as ISO and may take a 'T'.
  if (n1 == 4) {
    if (n3 > 2) return false;
    iso = sep == '-';
    y = a, m = b, d = c;
    return true;
  }
  // A three-digit first group fits no form.
  if (n1 > 2) return false;
  // Only here does order matter. Ymd needs the last group to be a day of at most two digits.
  switch (order) {
    case DateOrder::Mdy: m = a, d = b, y = fullYear(c, n3); break;
    case DateOrder::Dmy: d = a, m = b, y = fullYear(c, n3); break;
    case DateOrder::Ymd:
      if (n3 > 2) return false;
      y = fullYear(a, n1), m = b, d = c;
      break;
  }
  return y > 0;
}

}  // namespace

// Scans the names and abbreviations in order without regard to case; anything else gives nullopt.
std::optional<DatePart> parseDatePart(std::string_view name) {
  struct Entry {
    std::string_view name;
    DatePart part;
  };
  static constexpr Entry kNames[] = {
      {"year", DatePart::Year},           {"yy", DatePart::Year},           {"yyyy", DatePart::Year},
      {"quarter", DatePart::Quarter},     {"qq", DatePart::Quarter},        {"q", DatePart::Quarter},
      {"month", DatePart::Month},         {"mm", DatePart::Month},          {"m", DatePart::Month},
      {"dayofyear", DatePart::DayOfYear}, {"dy", DatePart::DayOfYear},      {"y", DatePart::DayOfYear},
      {"day", DatePart::Day},             {"dd", DatePart::Day},            {"d", DatePart::Day},
      {"week", DatePart::Week},           {"wk", DatePart::Week},           {"ww", DatePart::Week},
      {"weekday", DatePart::Weekday},     {"dw", DatePart::Weekday},        {"w", DatePart::Weekday},
      {"hour", DatePart::Hour},           {"hh", DatePart::Hour},           {"minute", DatePart::Minute},
      {"mi", DatePart::Minute},           {"n", DatePart::Minute},          {"second", DatePart::Second},
      {"ss", DatePart::Second},           {"s", DatePart::Second},          {"millisecond", DatePart::Millisecond},
      {"ms", DatePart::Millisecond},      {"microsecond", DatePart::Microsecond}, {"mcs", DatePart::Microsecond},
      {"nanosecond", DatePart::Nanosecond}, {"ns", DatePart::Nanosecond}, {"iso_week", DatePart::IsoWeek},
      {"isowk", DatePart::IsoWeek},       {"isoww", DatePart::IsoWeek},
  };
  for (const Entry& e : kNames)
    if (equalsNoCase(name, e.name)) return e.part;
  return std::nullopt;
}

bool validDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not a leap year, 2000 is. month must be 1..12 because it indexes
  // kDays.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Howard Hinnant's days-from-civil, shifted to day 0 = 0001-01-01.
int64_t dayNumber(int year, int month, int day) {
  // Years are taken to start in March so the leap day ends the year; January and February count
  // with the year before.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, with March 1 as 0.
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 306 makes dayNumber(1, 1, 1) = 0: there y = 0, doy = 306 and doe = 306.
  return era * 146097 + doe - 306;
}

CivilDate civilDate(int64_t days) {
  // Inverts dayNumber: adds 306 back, splits into 400-year eras of 146097 days, then into year,
  // day of year and month. civilDate(0) gives doy 306 and mp 10, so month 1, day 1, year 1.
  const int64_t z = days + 306;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next civil year of the March-based count.
  return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

std::optional<DateTime> parseDateTime(std::string_view text, DateOrder order, bool* outOfRange) {
  // Trims blanks at both ends; empty text is 1900-01-01 at midnight.
  if (outOfRange) *outOfRange = false;
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  DateTime v{kDay1900, 0};
  if (text.empty()) return v;
  Reader r{text};
  // A time alone: digits then ':' or an AM/PM.
  size_t k = 0;
  while (k < text.size() && isDigit(text[k])) ++k;
  // Decides time-only text by its shape: one or two digits, then ':', a letter, or a blank
  // followed by 'a' or 'p' and then 'm' or the end. "10 am" is a time, while "4 Apr 2024" is a
  // date because 'p' follows the 'A'.
  const bool timeOnly = k > 0 && k <= 2 && k < text.size() && (text[k] == ':' || isAlpha(text[k]) ||
                                                               (isBlank(text[k]) && k + 1 < text.size() &&
                                                                (lower(text[k + 1]) == 'a' || lower(text[k + 1]) == 'p') &&
                                                                (k + 2 >= text.size() || lower(text[k + 2]) == 'm')));
  if (!timeOnly) {
    int y = 0, m = 0, d = 0;
    bool iso;
    if (!readDate(r, order, y, m, d, iso)) return std::nullopt;
    if (!validDate(y, m, d)) {
      // outOfRange is set only when month and day are each plausible, so "2023-02-29" counts as
      // out of range and "2024-13-01" as malformed.
      if (outOfRange) *outOfRange = m >= 1 && m <= 12 && d >= 1 && d <= 31;
      return std::nullopt;
    }
    v.days = dayNumber(y, m, d);
    if (r.done()) return v;
    // A 'T' may join date and time only after an ISO form; otherwise at least one blank must.
    if (iso && (r.peek() == 'T' || r.peek() == 't')) ++r.i;
    else if (r.skipBlanks() == 0) return std::nullopt;
  }
  if (!readTime(r, v.ticks)) return std::nullopt;
  r.skipBlanks();
  // Anything left after the time and trailing blanks rejects the whole text.
  if (!r.done()) return std::nullopt;
  return v;
}

// The number counts days from 1900-01-01, with the fraction as part of a day. floor keeps negative
// values right: -0.25 is day -1 plus 0.75, which is 1899-12-31 18:00.
std::optional<DateTime> dateTimeFromNumber(double days) {
  if (!std::isfinite(days)) return std::nullopt;
  const double whole = std::floor(days);
  const double day = static_cast<double>(kDay1900) + whole;
  if (day < 0 || day > static_cast<double>(kMaxDays)) return std::nullopt;
  // Rounds to milliseconds. A fraction close to 1 can reach 86'400'000 ms, a full day, which
  // roundTicks with unit 1 carries into the next day.
  const auto ms = static_cast<int64_t>(std::llround((days - whole) * 86'400'000.0));
  return roundTicks(DateTime{static_cast<int64_t>(day), ms * 10'000}, 1);
}

DateTime roundTicks(DateTime v, int64_t unit) {
  // Rounds half up to a multiple of unit. A full day carries into the next date, but on the last
  // day the value is truncated instead so it stays in range.
  int64_t t = (v.ticks + unit / 2) / unit * unit;
  if (t >= kTicksPerDay) {
    if (v.days >= kMaxDays) return DateTime{v.days, v.ticks / unit * unit};
    ++v.days;
    t -= kTicksPerDay;
  }
  v.ticks = t;
  return v;
}

DateTime roundToDateTime(DateTime v) {
  // datetime keeps 1/300 s, so steps is the nearest count of such steps and t turns it back into
  // ticks. .002 s is 0.6 steps, so one step, formatted as .003.
  const int64_t steps = (v.ticks * 300 + kTicksPerSecond / 2) / kTicksPerSecond;
  int64_t t = (steps * kTicksPerSecond + 150) / 300;
  if (t >= kTicksPerDay) {
    // On the last day, a carry is replaced by the step before midnight, 23:59:59.997.
    if (v.days >= kMaxDays) return DateTime{v.days, (steps - 1) * kTicksPerSecond / 300};
    ++v.days;
    t -= kTicksPerDay;
  }
  v.ticks = t;
  return v;
}

size_t formatStored(DateTime v, char* buf) {
  // Rounds to whole milliseconds first, which can carry into the next day.
  v = roundTicks(v, 10'000);
  const CivilDate c = civilDate(v.days);
  const int64_t ms = v.ticks / 10'000;
  const int64_t s = ms / 1000;
  // Writes value right to left into width digits with leading zeros; digits beyond width are
  // dropped.
  auto put = [&buf](size_t at, int64_t value, int width) {
    for (int k = width - 1; k >= 0; --k, value /= 10) buf[at + static_cast<size_t>(k)] = static_cast<char>('0' + value % 10);
  };
  put(0, c.year, 4);
  buf[4] = '-';
  put(5, c.month, 2);
  buf[7] = '-';
  put(8, c.day, 2);
  buf[10] = ' ';
  put(11, s / 3600, 2);
  buf[13] = ':';
  put(14, s / 60 % 60, 2);
  buf[16] = ':';
  put(17, s % 60, 2);
  // Whole seconds omit the fraction. The buffer needs 23 bytes and gets no terminator; the return
  // value is the length.
  if (ms % 1000 == 0) return 19;
  buf[19] = '.';
  put(20, ms % 1000, 3);
  return 23;
}

std::string formatStored(DateTime v) {
  // One byte more than the longest form.
  char buf[24];
  return std::string(buf, formatStored(v, buf));
}

// Months 1..12 map to their names; the % 12 keeps larger numbers inside the table.
std::string_view monthName(int month) { return kMonths[(month - 1) % 12]; }
std::string_view weekdayName(int weekdayFromSunday) { return kWeekdays[weekdayFromSunday % 7]; }

}  // namespace tirvane::tsql
