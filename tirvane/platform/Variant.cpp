// Conversions and text rules of the variant type (invariant locale).
#include "tirvane/Variant.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "tirvane/Error.h"

namespace tirvane {

namespace {

[[noreturn]] void typeMismatch() { raiseError(errnum::kTypeMismatch, "Type mismatch"); }
[[noreturn]] void invalidNull() { raiseError(errnum::kInvalidUseOfNull, "Invalid use of Null"); }
[[noreturn]] void overflow() { raiseError(errnum::kOverflow, "Overflow"); }

// Only ASCII space, TAB, CR and LF count as blank, for trim and for the date tokenizer.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares byte by byte; the unsigned char cast keeps bytes above 0x7F from reaching tolower as
// negative values.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so February and its leap day end the year. era is a 400-year cycle of
  // 146097 days, and 719468 shifts the count so that (1970,1,1) gives 0; (1899,12,30) gives
  // -25569.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil for z days from 1970-01-01, so 0 gives 1970-01-01. Negative z uses a
// floored era, so dates before 1970 are handled.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Adding this (-25569) to a serial gives days from 1970-01-01, e.g. serial 25569 is 1970-01-01.
const int64_t kEpochOffset = daysFromCivil(1899, 12, 30);

// Uses the Gregorian leap rule: 2000 and 2004 get 29, and 1900 gets 28. m must be 1 to 12.
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

const std::array<const char*, 12> kMonthNames = {"january", "february", "march",     "april",
                                                 "may",     "june",     "july",      "august",
                                                 "september", "october", "november", "december"};

// Month number of a full or three-letter (or "Sept") month name, 0 when none.
int monthFromName(std::string_view w) {
  for (int i = 0; i < 12; ++i) {
    std::string_view full = kMonthNames[i];
    if (equalsNoCase(w, full)) return i + 1;
    // Only an exact three-letter prefix matches, so Mar gives 3 but Marc and Ma give 0.
    if (w.size() == 3 && equalsNoCase(w, full.substr(0, 3))) return i + 1;
  }
  if (equalsNoCase(w, "sept")) return 9;
  return 0;
}

// Years written with one or two digits map into 1930 to 2029: 5 gives 2005 and 99 gives 1999.
// Longer years are kept as written.
int expandYear(int y, int digits) {
  if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
  return y;
}

// One lexeme of the date text. text views into the trimmed input, and value is set only for Num.
struct DateToken {
  enum Kind { Num, Word, Sep } kind;
  std::string_view text;
  int value = 0;
};

}  // namespace

Variant Variant::array(std::vector<Variant> items, int32_t lowerBound) {
  return Variant(VariantArray{lowerBound, std::move(items)});
}

const VariantArray* Variant::arrayPtr() const {
  auto p = std::get_if<std::shared_ptr<VariantArray>>(&v_);
  return p ? p->get() : nullptr;
}

bool Variant::isNumeric() const {
  switch (type()) {
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Double:
    case VarType::Currency:
      return true;
    default:
      return false;
  }
}

std::string Variant::toString() const {
  switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: invalidNull();
    case VarType::Missing: typeMismatch();
    case VarType::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case VarType::Integer: return std::to_string(std::get<int16_t>(v_));
    case VarType::Long: return std::to_string(std::get<int32_t>(v_));
    case VarType::LongLong: return std::to_string(std::get<int64_t>(v_));
    case VarType::Double: return vartext::formatDouble(std::get<double>(v_));
    case VarType::Currency: return vartext::formatCurrency(std::get<Currency>(v_));
    case VarType::Date: return vartext::formatDate(std::get<Date>(v_));
    case VarType::String: return std::get<std::string>(v_);
    case VarType::Array: typeMismatch();
  }
  typeMismatch();
}

// Unlike toString, gives an empty text for Null and Missing instead of raising.
std::string Variant::text() const {
  if (isNull() || isEmpty() || isMissing()) return {};
  return toString();
}

// True converts to -1. A string is tried as a number first and then as a date, so 3.12.2003 gives
// the serial of March 12, 2003. Missing and Array fall to the default and raise Type mismatch.
double Variant::toDouble() const {
  switch (type()) {
    case VarType::Empty: return 0;
    case VarType::Null: invalidNull();
    case VarType::Boolean: return std::get<bool>(v_) ? -1 : 0;
    case VarType::Integer: return std::get<int16_t>(v_);
    case VarType::Long: return std::get<int32_t>(v_);
    case VarType::LongLong: return static_cast<double>(std::get<int64_t>(v_));
    case VarType::Double: return std::get<double>(v_);
    case VarType::Currency: return static_cast<double>(std::get<Currency>(v_).scaled) / 10000.0;
    case VarType::Date: return std::get<Date>(v_).serial;
    case VarType::String: {
      if (auto n = vartext::parseNumber(std::get<std::string>(v_))) return *n;
      if (auto d = vartext::parseDate(std::get<std::string>(v_))) return d->serial;
      typeMismatch();
    }
    default: typeMismatch();
  }
}

int64_t Variant::toLongLong() const {
  switch (type()) {
    case VarType::Integer: return std::get<int16_t>(v_);
    case VarType::Long: return std::get<int32_t>(v_);
    case VarType::LongLong: return std::get<int64_t>(v_);
    default: break;
  }
  const double d = toDouble();
  if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) overflow();
  return static_cast<int64_t>(std::nearbyint(d));  // round half to even, as the classic conversions do
}

int32_t Variant::toLong() const {
  // Every type goes through toLongLong and must then fit 32 bits, so 2147483648 raises Overflow.
  const int64_t v = toLongLong();
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) overflow();
  return static_cast<int32_t>(v);
}

bool Variant::toBool() const {
  switch (type()) {
    case VarType::Boolean: return std::get<bool>(v_);
    case VarType::String: {
      // Accepts only true or false in any case, or a number. A padded False and 0.0 both give
      // false; yes raises Type mismatch.
      std::string_view s = trim(std::get<std::string>(v_));
      if (equalsNoCase(s, "true")) return true;
      if (equalsNoCase(s, "false")) return false;
      if (auto n = vartext::parseNumber(s)) return *n != 0;
      typeMismatch();
    }
    default: return toDouble() != 0;
  }
}

Date Variant::toDate() const {
  switch (type()) {
    case VarType::Date: return std::get<Date>(v_);
    case VarType::Null: invalidNull();
    case VarType::String: {
      if (auto d = vartext::parseDate(std::get<std::string>(v_))) return *d;
      if (auto n = vartext::parseNumber(std::get<std::string>(v_))) return Date{*n};
      typeMismatch();
    }
    case VarType::Missing:
    case VarType::Array: typeMismatch();
    default: return Date{toDouble()};
  }
}

Currency Variant::toCurrency() const {
  if (type() == VarType::Currency) return std::get<Currency>(v_);
  // Scales to ten-thousandths and rounds, so 1.23456 becomes 12345.6 and then 12346.
  const double d = toDouble() * 10000.0;
  if (!std::isfinite(d) || std::fabs(d) >= 9.2233720368547758e18) overflow();
  return Currency{static_cast<int64_t>(std::nearbyint(d))};
}

bool Variant::readsAsNumber() const {
  switch (type()) {
    case VarType::Empty: return true;  // IsNumeric(Empty) is True
    case VarType::String: return vartext::parseNumber(std::get<std::string>(v_)).has_value();
    case VarType::Date: return false;
    default: return isNumeric();
  }
}

bool Variant::readsAsDate() const {
  switch (type()) {
    case VarType::Date: return true;
    case VarType::String: return vartext::parseDate(std::get<std::string>(v_)).has_value();
    default: return false;
  }
}

bool Variant::operator==(const Variant& other) const {
  // Numeric variants of different types compare by value, so Integer 1 equals Double 1.0 and True
  // equals Integer -1. Any other pair of differing types is unequal, so a string never equals a
  // number.
  if (isNumeric() && other.isNumeric() && type() != other.type()) return toDouble() == other.toDouble();
  if (type() != other.type()) return false;
  if (type() == VarType::Array) {
    // Arrays are held through a shared_ptr, so they are compared by bounds and items rather than
    // by pointer.
    const VariantArray* a = arrayPtr();
    const VariantArray* b = other.arrayPtr();
    return a->lowerBound == b->lowerBound && a->items == b->items;
  }
  return v_ == other.v_;
}

namespace vartext {

std::optional<double> parseNumber(std::string_view text) {
  // After trimming, accepts an optional sign, digits and at most one decimal point. Exponents,
  // thousands separators and a lone sign or point are rejected. A padded -3.25 gives -3.25.
  std::string_view s = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digits = 0;
  const size_t start = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0 || i != s.size()) return std::nullopt;
  double value = 0;
  // The sign is kept out of body and applied at the end. A value out of double's range makes
  // from_chars fail and gives nullopt.
  auto body = s.substr(start);
  auto res = std::from_chars(body.data(), body.data() + body.size(), value);
  if (res.ec == std::errc::invalid_argument) {
    // "5." and ".5" are numbers here; from_chars wants a digit before the end.
    std::string padded = "0" + std::string(body) + "0";
    res = std::from_chars(padded.data(), padded.data() + padded.size(), value);
    if (res.ec != std::errc()) return std::nullopt;
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<Date> makeDate(int year, int month, int day, int hour, int minute, double second) {
  // Accepts years 100 to 9999 and the real month length, with February 29 only in leap years.
  // Times must be below 24:00:00.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > daysInMonth(year, month)) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second >= 60) return std::nullopt;
  // Gives serial days from 1899-12-30: 2004-01-31 at 12:00 gives 38017 + 0.5 = 38017.5.
  const double days = static_cast<double>(daysFromCivil(year, month, day) - kEpochOffset);
  const double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before the epoch the classic serial keeps the time as a positive fraction
  // away from zero; dates that old do not occur in business data, so plain
  // arithmetic is used throughout.
  return Date{days + frac};
}

DateParts splitDate(Date d) {
  DateParts p{};
  double serial = d.serial;
  // NaN and infinities read as 0 (1899-12-30 midnight); other serials are clamped to a fixed range
  // before use.
  if (!std::isfinite(serial)) serial = 0;
  serial = std::clamp(serial, -657434.0, 2958465.99999);
  // Rounding to whole seconds first lets 23:59:59.6 carry into the next day instead of giving
  // second 60.
  const int64_t totalSeconds = std::llround(serial * 86400.0);
  int64_t days = totalSeconds / 86400;
  int64_t secs = totalSeconds % 86400;
  // Division truncates toward zero, so a negative remainder is moved into the previous day. Serial
  // -0.5 gives days -1 and secs 43200, i.e. 1899-12-29 12:00.
  if (secs < 0) secs += 86400, days -= 1;
  civilFromDays(days + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  const int64_t z = days + kEpochOffset;  // 1970-01-01 was a Thursday
  // Adding 7 keeps the remainder non-negative before the Thursday shift. Results run from 1 for
  // Sunday to 7 for Saturday, so z 0 gives 5.
  p.weekday = static_cast<int>(((z % 7) + 7 + 4) % 7) + 1;
  return p;
}

std::string formatDate(Date d) {
  const DateParts p = splitDate(d);
  // A serial on 1899-12-30 prints only its time, and one at midnight prints only its date: 0.5
  // gives 12:00:00 PM and 0 gives 12/30/1899.
  const bool hasTime = p.hour || p.minute || p.second;
  const bool hasDate = !(p.year == 1899 && p.month == 12 && p.day == 30);
  char buf[64];
  std::string out;
  if (hasDate || !hasTime) {
    std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
    out = buf;
  }
  if (hasTime) {
    const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

std::string formatIsoDate(Date d) {
  const DateParts p = splitDate(d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

std::string formatDouble(double v) {
  // Zero, including -0, prints as 0. Other values keep 15 significant digits, so 0.1+0.2 prints
  // 0.3, and large values use an upper-case exponent.
  if (v == 0) return "0";
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  return buf;
}

std::string formatCurrency(Currency c) {
  const bool negative = c.scaled < 0;
  // Negating scaled + 1 avoids overflow on the most negative value. For -12500, mag is 12500; the
  // fraction 2500 loses its trailing zeros, giving -1.25.
  const uint64_t mag = negative ? static_cast<uint64_t>(-(c.scaled + 1)) + 1 : static_cast<uint64_t>(c.scaled);
  std::string out = std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(frac));
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += '.' + f;
  }
  return negative ? "-" + out : out;
}

std::optional<Date> parseDate(std::string_view text) {
  std::string_view s = trim(text);
  if (s.empty() || s.size() > 64) return std::nullopt;

  std::vector<DateToken> tokens;
  // Splits the text into numbers of at most 9 digits (a longer run rejects it), letter words, and
  // the separators - / . , :. Blanks only end tokens and are not kept, and any other character
  // rejects the text.
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      int value = 0;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - i < 9)
        value = value * 10 + (s[j++] - '0');
      if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) return std::nullopt;
      tokens.push_back({DateToken::Num, s.substr(i, j - i), value});
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      tokens.push_back({DateToken::Word, s.substr(i, j - i)});
      i = j;
    } else if (c == '-' || c == '/' || c == '.' || c == ',' || c == ':' || isBlank(c)) {
      if (!isBlank(c)) tokens.push_back({DateToken::Sep, s.substr(i, 1)});
      ++i;
    } else {
      return std::nullopt;
    }
  }

  // The time part: h:mm[:ss[.fff]] [AM|PM], at the end.
  int hour = 0, minute = 0;
  double second = 0;
  size_t dateEnd = tokens.size();
  // Takes the first number:number pair, then optional seconds, fraction and AM/PM after it. The
  // time must end the text, so 10:30 2004-01-31 is rejected.
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i].kind == DateToken::Num && tokens[i + 1].kind == DateToken::Sep && tokens[i + 1].text == ":" &&
        tokens[i + 2].kind == DateToken::Num) {
      hour = tokens[i].value;
      minute = tokens[i + 2].value;
      size_t k = i + 3;
      if (k + 1 < tokens.size() && tokens[k].kind == DateToken::Sep && tokens[k].text == ":" &&
          tokens[k + 1].kind == DateToken::Num) {
        second = tokens[k + 1].value;
        k += 2;
        if (k + 1 < tokens.size() && tokens[k].kind == DateToken::Sep && tokens[k].text == "." &&
            tokens[k + 1].kind == DateToken::Num) {
          // The fraction token keeps its own digits, so .5 adds 0.5 and .05 adds 0.05.
          second += std::stod("0." + std::string(tokens[k + 1].text));
          k += 2;
        }
      }
      if (k < tokens.size() && tokens[k].kind == DateToken::Word) {
        const bool am = equalsNoCase(tokens[k].text, "am");
        const bool pm = equalsNoCase(tokens[k].text, "pm");
        if (!am && !pm) return std::nullopt;
        // With AM or PM the hour must be 1 to 12: 12 AM becomes 0 and 3 PM becomes 15. Without
        // them, makeDate range-checks the hour and minute.
        if (hour < 1 || hour > 12) return std::nullopt;
        if (am && hour == 12) hour = 0;
        if (pm && hour != 12) hour += 12;
        ++k;
      }
      if (k != tokens.size()) return std::nullopt;
      dateEnd = i;
      break;
    }
  }
  if (second >= 60) return std::nullopt;

  // The date part: three components, one of which may be a month name.
  std::vector<DateToken> parts;
  char separator = 0;
  // Every separator in the date must be the same, except commas, which may appear anywhere. So
  // 2004-01/31 is rejected, while January 31, 2004 passes.
  for (size_t i = 0; i < dateEnd; ++i) {
    const DateToken& t = tokens[i];
    if (t.kind == DateToken::Sep) {
      if (t.text == ":") return std::nullopt;
      if (t.text != ",") {
        if (separator && separator != t.text[0]) return std::nullopt;
        separator = t.text[0];
      }
      continue;
    }
    // ISO text such as 2004-01-31T10:00 tokenizes T as a word of its own; it is skipped unless it
    // comes first.
    if (t.kind == DateToken::Word && equalsNoCase(t.text, "T") && i > 0) continue;  // ISO 'T'
    parts.push_back(t);
  }
  // A time alone, such as 10:30 PM, gives that time on 1899-12-30. Text with neither a date nor a
  // time is rejected.
  if (parts.empty()) {
    if (dateEnd == tokens.size()) return std::nullopt;
    return makeDate(1899, 12, 30, hour, minute, second);
  }
  if (parts.size() != 3) return std::nullopt;

  int year = 0, month = 0, day = 0;
  int monthIndex = -1;
  for (int i = 0; i < 3; ++i) {
    if (parts[i].kind == DateToken::Word) {
      if (monthIndex >= 0) return std::nullopt;
      month = monthFromName(parts[i].text);
      if (!month) return std::nullopt;
      monthIndex = i;
    }
  }
  if (monthIndex >= 0) {
    std::vector<const DateToken*> nums;
    for (int i = 0; i < 3; ++i)
      if (i != monthIndex) nums.push_back(&parts[i]);
    // The year is the four-digit (or larger than 31) number; otherwise the last one.
    const DateToken* y = nums[1];
    const DateToken* d = nums[0];
    // Jan 5 04 keeps 04 as the year (2004). 2004 Jan 31 swaps, so 2004 is the year and 31 the day.
    if (nums[0]->text.size() >= 3 || nums[0]->value > 31) std::swap(y, d);
    year = expandYear(y->value, static_cast<int>(y->text.size()));
    day = d->value;
  } else {
    const DateToken &a = parts[0], &b = parts[1], &c = parts[2];
    // A year-first date takes its year as written without expanding it, so 100-1-2 stays in year
    // 100.
    if (a.text.size() >= 3 || a.value > 31) {  // year first: 2004-01-31
      year = a.value;
      month = b.value;
      day = c.value;
    } else {  // month first, day first when the month cannot be one: 3/12/2003, 31-01-2004
      year = expandYear(c.value, static_cast<int>(c.text.size()));
      if (a.value >= 1 && a.value <= 12) {
        month = a.value;
        day = b.value;
        if (day > 31 || (day > daysInMonth(year >= 100 ? year : 2000, month) && b.value <= 12)) std::swap(month, day);
      } else {
        month = b.value;
        day = a.value;
      }
    }
  }
  return makeDate(year, month, day, hour, minute, second);
}

}  // namespace vartext
}  // namespace tirvane
