// The conversion rules of CAST/CONVERT: one function per target family, each
// reporting SQL Server's message, which TRY_CONVERT turns into NULL.
#include "tsql/functions/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tsql/TsqlError.h"
#include "tsql/functions/FunctionArgs.h"
#include "tsql/functions/NumberText.h"
#include "tsql/functions/Utf8.h"

namespace tirvane::tsql {

namespace {

// The style when argument 2 of the call is NULL. Style-based formatting treats it as the default
// for the kind, and the float branch of textOfValue maps it to 0.
constexpr int kNoStyle = -1;
constexpr int64_t kFirstDateTimeDay = 639'905;     // 1753-01-01
constexpr int64_t kLastSmallDateTimeDay = 758'968;  // 2079-06-06

bool isIntegerKind(TypeKind k) {
  return k == TypeKind::TinyInt || k == TypeKind::SmallInt || k == TypeKind::Int || k == TypeKind::BigInt;
}
bool isMoney(TypeKind k) { return k == TypeKind::Money || k == TypeKind::SmallMoney; }
bool isFloat(TypeKind k) { return k == TypeKind::Float || k == TypeKind::Real; }

// The name of a kind in conversion messages ("numeric" for decimal).
std::string_view messageName(TypeKind k) {
  // Conversion messages name decimal as "numeric", so the text matches SQL Server's wording.
  return k == TypeKind::Decimal ? std::string_view("numeric") : std::string_view(kindName(k));
}

// One conversion call: the value, its source type, the target and style.
class Conversion {
 public:
  // value_ and ctx_ are SQLite's own pointers for the current call, so a Conversion must run and
  // finish inside that function call.
  Conversion(sqlite3_context* ctx, sqlite3_value* value, SqlType source, SqlType target, int style, bool tryOnly)
      : ctx_(ctx), value_(value), source_(source), target_(target), style_(style), try_(tryOnly) {}

  // Picks the conversion by target family; each to* method sets exactly one result or error on
  // ctx_. Targets outside these families return the argument unchanged.
  void run() {
    switch (target_.kind) {
      case TypeKind::Char: case TypeKind::VarChar: case TypeKind::Text:
      case TypeKind::NChar: case TypeKind::NVarChar: case TypeKind::NText: return toText();
      case TypeKind::TinyInt: case TypeKind::SmallInt: case TypeKind::Int: case TypeKind::BigInt: return toInteger();
      case TypeKind::Decimal: case TypeKind::Money: case TypeKind::SmallMoney: return toDecimal();
      case TypeKind::Bit: return toBit();
      case TypeKind::Float: case TypeKind::Real: return toFloat();
      case TypeKind::Date: case TypeKind::Time: case TypeKind::SmallDateTime: case TypeKind::DateTime:
      case TypeKind::DateTime2: return toDateTime();
      case TypeKind::UniqueIdentifier: return toGuid();
      case TypeKind::Binary: case TypeKind::VarBinary: case TypeKind::Image: return toBinary();
      default: return sqlite3_result_value(ctx_, value_);
    }
  }

 private:
  // A failed conversion: NULL under TRY_CONVERT, the error otherwise.
  void fail(int32_t number, std::string_view message) {
    // Under TRY_CONVERT the whole call yields NULL instead of an error.
    if (try_) sqlite3_result_null(ctx_);
    else functionError(ctx_, number, message);
  }
  // Errors TRY_CONVERT raises as well: conversions SQL Server never allows.
  void notAllowed() {
    // Built from both kinds, e.g. "Explicit conversion from data type date to int is not allowed."
    functionError(ctx_, 529, "Explicit conversion from data type " + std::string(messageName(source_.kind)) +
                                 " to " + std::string(messageName(target_.kind)) + " is not allowed.");
  }
  // Goes through fail, so TRY_CONVERT turns overflows into NULL; from names the source in the
  // text, e.g. "numeric" or "expression".
  void overflow(std::string_view from) {
    fail(msg::kArithmeticOverflow, "Arithmetic overflow error converting " + std::string(from) + " to data type " +
                                       std::string(messageName(target_.kind)) + ".");
  }
  std::string_view text() const { return textView(value_); }
  // Text sources appear in messages as nvarchar when Unicode and as varchar otherwise.
  std::string_view textSourceName() const { return isUnicode(source_.kind) ? "nvarchar" : "varchar"; }
  bool fromText() const { return isText(source_.kind); }

  void toText();
  void toInteger();
  void toDecimal();
  void toBit();
  void toFloat();
  void toDateTime();
  void toGuid();
  void toBinary();
  std::optional<std::string> textOfValue();
  void resultChars(std::string s);

  sqlite3_context* ctx_;
  sqlite3_value* value_;
  SqlType source_;
  SqlType target_;
  int style_;
  bool try_;
};

// The last two decimal digits, zero-padded: put2(7) is "07" and put2(123) is "23". put3(5) is
// "005" and put4(987) is "0987".
std::string put2(int v) { return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)}; }
std::string put3(int v) { return std::to_string(v / 100 % 10) + put2(v % 100); }
std::string put4(int v) { return put2(v / 100) + put2(v % 100); }

// "12,345,678.90" for money style 1.
std::string withThousands(const std::string& s) {
  // A leading minus is kept outside the grouping. For "-1234567.50" the point is at 8, and commas
  // go where 6 and 3 digits remain, giving "-1,234,567.50".
  const size_t start = s[0] == '-' ? 1 : 0;
  size_t point = s.find('.');
  if (point == std::string::npos) point = s.size();
  std::string out = s.substr(0, start);
  for (size_t i = start; i < point; ++i) {
    out += s[i];
    const size_t left = point - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out += s.substr(point);
  return out;
}

// Chooses the text by source kind first and by storage class second. It returns nullopt only after
// reporting error 281 for a style the source date kind does not allow.
std::optional<std::string> Conversion::textOfValue() {
  const int type = sqlite3_value_type(value_);
  const TypeKind k = source_.kind;
  // Text, uniqueidentifier and blob values are passed through as their raw bytes.
  if (isText(k) || k == TypeKind::UniqueIdentifier || type == SQLITE_BLOB) return std::string(text());
  if (isDateTime(k)) {
    const auto d = parseDateTime(text());
    // Date text that does not parse is returned as it stands rather than failing.
    if (!d) return std::string(text());
    auto s = formatDateStyle(*d, style_, k, source_.scale);
    if (!s) {
      functionError(ctx_, 281, std::to_string(style_) +
                                   " is not a valid style number when converting from " + kindName(k) +
                                   " to a character string.");
      return std::nullopt;
    }
    return s;
  }
  // Text stored under a non-text, non-date source type is returned verbatim.
  if (type == SQLITE_TEXT) return std::string(text());
  if (k == TypeKind::Decimal || isMoney(k)) {
    // Decimal and money go through a double into DecimalNumber and are rounded to the shown scale.
    // Money keeps 4 digits for styles 2 and 126 and 2 otherwise, so 1234.5678 gives "1234.57", and
    // under style 1 "1,234.57".
    DecimalNumber d = decimalOf(sqlite3_value_double(value_));
    int scale = source_.scale;
    if (isMoney(k)) scale = style_ == 2 || style_ == 126 ? 4 : 2;
    roundDecimal(d, scale);
    const std::string s = formatFixed(d, scale);
    return isMoney(k) && style_ == 1 ? withThousands(s) : s;
  }
  // Float styles go to formatFloat, with the missing style passed as 0.
  if (isFloat(k)) return formatFloat(sqlite3_value_double(value_), style_ == kNoStyle ? 0 : style_);
  if (type == SQLITE_INTEGER) return std::to_string(sqlite3_value_int64(value_));
  return formatReal(sqlite3_value_double(value_));
}

// Non-Unicode targets keep what code page 1252 holds; the rest becomes '?'.
std::string toCodePage(std::string_view s) {
  static constexpr char16_t kHigh[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                       0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char32_t c = utf8::decode(s, i);
    // Each character is decoded and re-encoded as UTF-8, so the result stays UTF-8. Characters
    // below 0x80, those from 0xA0 to 0xFF and those listed in kHigh are kept; every other
    // character becomes one '?'.
    const bool kept = c < 0x80 || (c >= 0xA0 && c <= 0xFF) || std::find(std::begin(kHigh), std::end(kHigh), c) != std::end(kHigh);
    utf8::append(out, kept ? c : U'?');
  }
  return out;
}

void Conversion::toText() {
  auto s = textOfValue();
  if (!s) return;
  // Narrowing happens only for a Unicode source going to a non-Unicode target, and only when the
  // text holds non-ASCII characters.
  if (!isUnicode(target_.kind) && isUnicode(source_.kind) && !utf8::isAscii(*s)) *s = toCodePage(*s);
  resultChars(std::move(*s));
}

void Conversion::resultChars(std::string s) {
  // A target length of 0 counts as 30. Max lengths, text and ntext are never cut or padded.
  const int32_t n = target_.length == 0 ? 30 : target_.length;
  if (n != SqlType::kMax && target_.kind != TypeKind::Text && target_.kind != TypeKind::NText) {
    const size_t chars = utf8::length(s);
    const auto limit = static_cast<size_t>(n);
    // Length is counted in characters, not bytes. Overlong integer, money or bit text becomes "*"
    // in a non-Unicode target, e.g. 12345 as varchar(3), and raises an overflow in a Unicode one.
    // Decimal always overflows, and other text is cut at a character boundary, e.g. "abcdef" as
    // char(3) gives "abc".
    if (chars > limit) {
      // Numbers never lose digits silently.
      if (isIntegerKind(source_.kind) || isMoney(source_.kind) || source_.kind == TypeKind::Bit) {
        if (isUnicode(target_.kind)) return overflow("expression");
        s = "*";
      } else if (source_.kind == TypeKind::Decimal) {
        return overflow("numeric");
      } else {
        s.resize(utf8::offset(s, limit));
      }
    } else if (target_.kind == TypeKind::Char || target_.kind == TypeKind::NChar) {
      // char and nchar are blank-padded to the full length: "ab" as char(5) gives "ab   ".
      s.append(limit - chars, ' ');
    }
  }
  resultText(ctx_, s);
}

void Conversion::toInteger() {
  const TypeKind t = target_.kind;
  // Target ranges: tinyint 0..255, smallint -32768..32767, int and bigint their 32- and 64-bit
  // limits.
  const int64_t lo = t == TypeKind::TinyInt ? 0 : t == TypeKind::SmallInt ? -32768 : t == TypeKind::Int ? INT32_MIN : INT64_MIN;
  const int64_t hi = t == TypeKind::TinyInt ? 255 : t == TypeKind::SmallInt ? 32767 : t == TypeKind::Int ? INT32_MAX : INT64_MAX;
  int64_t v = 0;
  // Text stored under an Unknown source type is parsed like text as well.
  if (fromText() || (source_.kind == TypeKind::Unknown && sqlite3_value_type(value_) == SQLITE_TEXT)) {
    const std::string_view s = text();
    // Blank or all-space text counts as parsed and leaves v at 0.
    const ParseResult r = utf8::trimRight(utf8::trimLeft(s)).empty() ? ParseResult::Ok : parseInteger(s, v);
    if (r == ParseResult::Invalid) {
      std::string m = "Conversion failed when converting the " + std::string(textSourceName()) + " value '" +
                      std::string(s) + "' to data type " + kindName(t) + ".";
      return fail(msg::kConversionFailed, m);
    }
    // Each target gets its own message: int raises 248, bigint an arithmetic overflow, and tinyint
    // or smallint 244 naming INT1 or INT2.
    if (r == ParseResult::Overflow || v < lo || v > hi) {
      const std::string head = "The conversion of the " + std::string(textSourceName()) + " value '" + std::string(s);
      if (t == TypeKind::Int) return fail(248, head + "' overflowed an int column.");
      if (t == TypeKind::BigInt) return overflow("expression");
      return fail(244, head + "' overflowed an " + (t == TypeKind::TinyInt ? "INT1" : "INT2") +
                           " column. Use a larger integer column.");
    }
    return sqlite3_result_int64(ctx_, v);
  }
  if (isDateTime(source_.kind)) {
    const auto d = parseDateTime(text());
    // The text is parsed before the kind check, but only datetime and smalldatetime convert to
    // integers; date, time and datetime2 raise 529, which TRY_CONVERT does not suppress.
    if (source_.kind != TypeKind::DateTime && source_.kind != TypeKind::SmallDateTime) return notAllowed();
    if (!d) return fail(msg::kDateConversion, text::kDateConversion);
    // Days since 1900, half a day and more rounding up.
    v = d->days - kDay1900 + (d->ticks >= kTicksPerDay / 2 ? 1 : 0);
  } else if (sqlite3_value_type(value_) == SQLITE_INTEGER) {
    v = sqlite3_value_int64(value_);
  } else {
    // Float, decimal and money storage arrive here as doubles.
    double x = sqlite3_value_double(value_);
    // Money rounds to the nearest integer; float and decimal truncate.
    x = isMoney(source_.kind) ? roundHalfAway(x, 0) : std::trunc(x);
    // x is already whole, so the exclusive bound hi + 1 admits exactly hi, e.g. 255 for tinyint
    // but not 256. The negated test also rejects NaN.
    if (!(x >= static_cast<double>(lo) && x < static_cast<double>(hi) + 1.0)) return overflow("expression");
    v = static_cast<int64_t>(x);
  }
  // Checks integer storage and date day counts, e.g. 300 to tinyint overflows.
  if (v < lo || v > hi) return overflow("expression");
  sqlite3_result_int64(ctx_, v);
}

void Conversion::toDecimal() {
  const bool money = isMoney(target_.kind);
  DecimalNumber d;
  std::string_view from;
  // Dates never convert to decimal or money, under TRY_CONVERT either.
  if (isDateTime(source_.kind)) return notAllowed();
  if (sqlite3_value_type(value_) == SQLITE_TEXT) {
    std::string_view s = text();
    // Messages name the text source type, or varchar when text storage carries a non-text type.
    from = fromText() ? textSourceName() : "varchar";
    std::string cleaned;
    if (money) {
      // Money text may carry a currency sign and thousands separators.
      for (char c : s)
        if (c != ',' && c != '$') cleaned += c;
      // The filter removes every ',' and '$' anywhere in the text, so "$1,234.50" is parsed as
      // 1234.50.
      s = cleaned;
    }
    if (!parseDecimal(s, d)) {
      if (money) return fail(235, "Cannot convert a char value to money. The char value has incorrect syntax.");
      return fail(8114, "Error converting data type " + std::string(from) + " to numeric.");
    }
  } else if (sqlite3_value_type(value_) == SQLITE_INTEGER) {
    char buf[24];
    // Integers become decimal text and are parsed from it, so every digit stays exact instead of
    // passing through a double; 24 bytes hold any int64.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, sqlite3_value_int64(value_));
    parseDecimal(std::string_view(buf, static_cast<size_t>(end - buf)), d);
    // An Unknown source appears as "int" in messages, and as "float" in the branch below.
    from = source_.kind == TypeKind::Unknown ? "int" : messageName(source_.kind);
  } else {
    d = decimalOf(sqlite3_value_double(value_));
    from = source_.kind == TypeKind::Unknown ? "float" : messageName(source_.kind);
  }
  // Money has scale 4 and precision 19, smallmoney precision 10; decimal uses the target's own
  // values. Rounding comes before the digit check, so in decimal(5,2) 999.99 fits but a value that
  // rounds up to 1000.00 overflows.
  const int scale = money ? 4 : target_.scale;
  const int precision = money ? (target_.kind == TypeKind::Money ? 19 : 10) : target_.precision;
  roundDecimal(d, scale);
  if (d.integerDigits() > precision - scale) return money ? overflow("expression") : overflow(from);
  // The decimal result is returned as a number through a double.
  resultNumber(ctx_, toDouble(d));
}

void Conversion::toBit() {
  // For non-text values any non-zero number gives 1.
  if (sqlite3_value_type(value_) != SQLITE_TEXT) return sqlite3_result_int(ctx_, sqlite3_value_double(value_) != 0);
  const std::string_view s = text();
  const std::string_view t = utf8::trimRight(utf8::trimLeft(s));
  // Compares case-blind against a lowercase word; only ASCII letters are folded.
  auto is = [&t](std::string_view word) {
    return t.size() == word.size() && std::equal(t.begin(), t.end(), word.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
           });
  };
  if (is("true")) return sqlite3_result_int(ctx_, 1);
  // Blank text converts to 0, like "false".
  if (is("false") || t.empty()) return sqlite3_result_int(ctx_, 0);
  int64_t v;
  const ParseResult r = parseInteger(t, v);
  if (r == ParseResult::Invalid)
    return fail(msg::kConversionFailed, "Conversion failed when converting the " + std::string(textSourceName()) +
                                            " value '" + std::string(s) + "' to data type bit.");
  // Any non-zero integer gives 1, and so does one too large to parse.
  sqlite3_result_int(ctx_, r == ParseResult::Overflow || v != 0);
}

void Conversion::toFloat() {
  double x = 0;
  if (isDateTime(source_.kind)) {
    const auto d = parseDateTime(text());
    if (source_.kind != TypeKind::DateTime && source_.kind != TypeKind::SmallDateTime) return notAllowed();
    if (!d) return fail(msg::kDateConversion, text::kDateConversion);
    // A date becomes days since 1900 plus the fraction of the day, so noon on the day after day
    // 1900 gives 1.5.
    x = static_cast<double>(d->days - kDay1900) + static_cast<double>(d->ticks) / static_cast<double>(kTicksPerDay);
  } else if (sqlite3_value_type(value_) == SQLITE_TEXT) {
    const std::string_view s = text();
    // Blank text leaves x at 0 instead of failing.
    if (!utf8::trimRight(utf8::trimLeft(s)).empty() && !parseFloat(s, x))
      return fail(8114, "Error converting data type " + std::string(fromText() ? textSourceName() : "varchar") +
                            " to " + kindName(target_.kind) + ".");
  } else {
    x = sqlite3_value_double(value_);
  }
  // A real target overflows when the magnitude exceeds the float range. Otherwise the value is
  // rounded to float precision and still returned as a double.
  if (target_.kind == TypeKind::Real) {
    if (std::fabs(x) > 3.40282346638528859812e+38) return overflow("expression");
    x = static_cast<float>(x);
  }
  sqlite3_result_double(ctx_, x);
}

// Only style % 100 matters, so 3 and 103 both read day first and 2 and 102 both read year first;
// any other style reads month first.
DateOrder orderOfStyle(int style) {
  switch (style % 100) {
    case 3: case 4: case 5: case 6: case 13: return DateOrder::Dmy;
    case 2: case 11: case 12: return DateOrder::Ymd;
    default: return DateOrder::Mdy;
  }
}

void Conversion::toDateTime() {
  const TypeKind t = target_.kind;
  std::optional<DateTime> d;
  if (sqlite3_value_type(value_) == SQLITE_TEXT) {
    bool outOfRange = false;
    // Text of a date-typed source is in the stored form and always read month-first, whatever the
    // style; only other text follows the style's order.
    d = parseDateTime(text(), isDateTime(source_.kind) ? DateOrder::Mdy : orderOfStyle(style_), &outOfRange);
    if (!d) {
      // Out-of-range text raises 242 only for datetime and smalldatetime targets; every other
      // parse failure gets the general date conversion error.
      if (outOfRange && (t == TypeKind::DateTime || t == TypeKind::SmallDateTime))
        return fail(242, "The conversion of a varchar data type to a " + std::string(kindName(t)) +
                             " data type resulted in an out-of-range value.");
      return fail(msg::kDateConversion, text::kDateConversion);
    }
  } else {
    // Numbers convert only to datetime and smalldatetime. An Unknown source is renamed int or
    // float so that the message names it.
    if (t != TypeKind::DateTime && t != TypeKind::SmallDateTime) {
      if (source_.kind == TypeKind::Unknown)
        source_.kind = sqlite3_value_type(value_) == SQLITE_INTEGER ? TypeKind::Int : TypeKind::Float;
      return notAllowed();
    }
    d = dateTimeFromNumber(sqlite3_value_double(value_));
    if (!d) return overflow("expression");
  }
  DateTime v = *d;
  const std::string sourceName = isDateTime(source_.kind) ? kindName(source_.kind) : "varchar";
  auto outOfRange = [&] {
    fail(242, "The conversion of a " + sourceName + " data type to a " + kindName(t) +
                  " data type resulted in an out-of-range value.");
  };
  switch (t) {
    // date keeps the day and drops the time, while time keeps the time of day on day kDay1900.
    case TypeKind::Date: v.ticks = 0; break;
    case TypeKind::Time: v.days = kDay1900; break;
    case TypeKind::DateTime:
      // datetime is rounded by roundToDateTime, then any day before kFirstDateTimeDay is rejected.
      v = roundToDateTime(v);
      if (v.days < kFirstDateTimeDay) return outOfRange();
      break;
    case TypeKind::SmallDateTime:
      // smalldatetime rounds to a whole minute (60 seconds of ticks) and must lie from kDay1900 to
      // kLastSmallDateTimeDay inclusive.
      v = roundTicks(v, 60 * kTicksPerSecond);
      if (v.days < kDay1900 || v.days > kLastSmallDateTimeDay) return outOfRange();
      break;
    default: break;
  }
  resultDateTime(ctx_, v);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void Conversion::toGuid() {
  if (sqlite3_value_type(value_) != SQLITE_TEXT) return notAllowed();
  std::string_view s = utf8::trimRight(utf8::trimLeft(text()));
  // A braced form of 38 characters is stripped to its inner 36. These must have hyphens at 8, 13,
  // 18 and 23 and hex digits elsewhere. The output is uppercased.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  bool ok = s.size() == 36;
  for (size_t i = 0; ok && i < s.size(); ++i)
    ok = (i == 8 || i == 13 || i == 18 || i == 23) ? s[i] == '-' : isHex(s[i]);
  if (!ok) return fail(8169, "Conversion failed when converting from a character string to uniqueidentifier.");
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  resultText(ctx_, out);
}

void Conversion::toBinary() {
  std::string bytes;
  if (sqlite3_value_type(value_) == SQLITE_INTEGER) {
    // Integers as their big-endian bytes (4 for int, 8 for bigint).
    const int64_t v = sqlite3_value_int64(value_);
    // Big-endian bytes: 1 gives 00 00 00 01 and -1 gives FF FF FF FF. A bigint source always takes
    // 8 bytes, as does any value outside the int32 range.
    const int width = (v >= INT32_MIN && v <= INT32_MAX && source_.kind != TypeKind::BigInt) ? 4 : 8;
    for (int k = width - 1; k >= 0; --k) bytes += static_cast<char>((static_cast<uint64_t>(v) >> (8 * k)) & 0xFF);
  } else {
    bytes.assign(reinterpret_cast<const char*>(sqlite3_value_blob(value_)), static_cast<size_t>(sqlite3_value_bytes(value_)));
  }
  // Truncates to a positive target length and never pads; a length of 0 leaves the bytes as they
  // are.
  if (target_.length > 0 && bytes.size() > static_cast<size_t>(target_.length))
    bytes.resize(static_cast<size_t>(target_.length));
  sqlite3_result_blob64(ctx_, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

// The target (argument 0) or source (argument 3) type, parsed once per statement.
bool typeArg(sqlite3_context* ctx, sqlite3_value** argv, int arg, SqlType& out) {
  // The parsed type is kept as SQLite auxdata for this argument, so while the same type text is
  // passed it is parsed once, not per row. Only successful parses are cached, and the deleter
  // frees the copy.
  if (const auto* t = static_cast<const SqlType*>(sqlite3_get_auxdata(ctx, arg))) {
    out = *t;
    return true;
  }
  const std::string_view text = textView(argv[arg]);
  auto t = parseTypeText(text);
  if (!t) {
    // An unparsable source type (argument 3) or empty text gives an Unknown type; only a bad
    // target name raises error 243.
    if (arg != 0 || text.empty()) {
      out = SqlType{};
      return true;
    }
    functionError(ctx, 243, "Type " + std::string(text) + " is not a defined system type.");
    return false;
  }
  out = *t;
  sqlite3_set_auxdata(ctx, arg, new SqlType(*t), [](void* p) { delete static_cast<SqlType*>(p); });
  return true;
}

template <bool Try>
void fnConvert(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SqlType target, source;
  if (!typeArg(ctx, argv, 0, target) || !typeArg(ctx, argv, 3, source)) return;
  sqlite3_value* value = argv[1];
  if (isNull(value)) return sqlite3_result_null(ctx);
  int style = kNoStyle;
  if (!isNull(argv[2])) style = sqlite3_value_int(argv[2]);
  if (source.kind == TypeKind::Unknown) {
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER: source.kind = TypeKind::Int; break;
      case SQLITE_FLOAT: source.kind = TypeKind::Float; break;
      case SQLITE_BLOB: source.kind = TypeKind::VarBinary; break;
      default: source.kind = TypeKind::VarChar; break;
    }
  }
  Conversion(ctx, value, source, target, style, Try).run();
}

}  // namespace

// "decimal(10, 2)" gives the name "decimal" with arguments 10 and 2, and "varchar(max)" gives
// kMax. Blanks around the name and before each argument are skipped. A negative argument, or one
// that is neither a number nor max, gives nullopt; arguments after the second are ignored.
std::optional<SqlType> parseTypeText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const size_t open = text.find('(');
  std::string_view name = text.substr(0, open);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::optional<int32_t> args[2];
  if (open != std::string_view::npos) {
    size_t k = open + 1;
    for (int n = 0; n < 2 && k < text.size(); ++n) {
      while (k < text.size() && text[k] == ' ') ++k;
      int32_t v = 0;
      const auto [end, ec] = std::from_chars(text.data() + k, text.data() + text.size(), v);
      if (ec == std::errc()) {
        if (v < 0) return std::nullopt;
        args[n] = v;
      } else if (text.size() - k >= 3 && (text[k] | 0x20) == 'm' && (text[k + 1] | 0x20) == 'a' && (text[k + 2] | 0x20) == 'x')
        args[n] = SqlType::kMax;
      else return std::nullopt;
      k = text.find(',', k);
      if (k == std::string_view::npos) break;
      ++k;
    }
  }
  auto t = typeFromName(name, args[0], args[1]);
  // SQL Server's limits: 8000 bytes for a non-max length.
  if (!t || (t->length != SqlType::kMax && t->length > (isUnicode(t->kind) ? 4000 : 8000))) return std::nullopt;
  // castDefaults is told whether a first argument was given.
  return castDefaults(*t, args[0].has_value());
}

std::optional<std::string> formatDateStyle(DateTime v, int style, TypeKind kind, int scale) {
  // Ticks are rounded to whole milliseconds (10,000 ticks each), the finest unit any format below
  // shows.
  v = roundTicks(v, 10'000);
  const CivilDate c = civilDate(v.days);
  const int64_t ms = v.ticks / 10'000;
  const int h = static_cast<int>(ms / 3'600'000), mi = static_cast<int>(ms / 60'000 % 60);
  const int s = static_cast<int>(ms / 1000 % 60), f = static_cast<int>(ms % 1000);
  const std::string yyyy = put4(c.year), yy = put2(c.year % 100), mm = put2(c.month), dd = put2(c.day);
  const std::string mon(monthName(c.month).substr(0, 3));
  const std::string hms = put2(h) + ":" + put2(mi) + ":" + put2(s);
  const std::string ampm = h < 12 ? "AM" : "PM";
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  // The 12-hour hour is blank-padded to two characters, with 0 and 12 both shown as 12: hour 9
  // gives " 9" and hour 0 gives "12".
  const std::string h12s = (h12 < 10 ? " " : "") + std::to_string(h12);
  const std::string dayPadded = (c.day < 10 ? " " : "") + std::to_string(c.day);
  // Styles from 100 up print a four-digit year and lower ones two digits, e.g. style 1 gives
  // mm/dd/yy and 101 mm/dd/yyyy.
  const bool century = style >= 100;
  const std::string& y = century ? yyyy : yy;
  const std::string iso = yyyy + "-" + mm + "-" + dd;
  // Without a style, date gives ISO and time gives hh:mm:ss, plus a 7-digit fraction when the
  // milliseconds are non-zero (250 ms gives ".2500000"). datetime2 cuts that fraction to its
  // scale, e.g. ".250" at scale 3, and every other kind uses style 0.
  if (style == kNoStyle) {
    switch (kind) {
      case TypeKind::Date: return iso;
      case TypeKind::Time: return f == 0 ? hms : hms + "." + put3(f) + "0000";
      case TypeKind::DateTime2: {
        std::string out = iso + " " + hms;
        if (scale > 0) out += "." + (put3(f) + "0000").substr(0, static_cast<size_t>(scale));
        return out;
      }
      default: style = 0; break;
    }
  }
  switch (style) {
    case 0: case 100:
      if (kind == TypeKind::Date) return mon + " " + dayPadded + " " + yyyy;
      // Style 0 for time has no seconds, so 14:05 gives " 2:05PM".
      if (kind == TypeKind::Time) return h12s + ":" + put2(mi) + ampm;
      return mon + " " + dayPadded + " " + yyyy + " " + h12s + ":" + put2(mi) + ampm;
    case 1: case 101: return mm + "/" + dd + "/" + y;
    case 2: case 102: return y + "." + mm + "." + dd;
    case 3: case 103: return dd + "/" + mm + "/" + y;
    case 4: case 104: return dd + "." + mm + "." + y;
    case 5: case 105: return dd + "-" + mm + "-" + y;
    case 6: case 106: return dd + " " + mon + " " + y;
    case 7: case 107: return mon + " " + dd + ", " + y;
    case 8: case 108: case 24: return hms;
    case 9: case 109:
      return mon + " " + dayPadded + " " + yyyy + " " + h12s + ":" + put2(mi) + ":" + put2(s) + ":" + put3(f) + ampm;
    case 10: case 110: return mm + "-" + dd + "-" + y;
    case 11: case 111: return y + "/" + mm + "/" + dd;
    case 12: case 112: return y + mm + dd;
    case 13: case 113: return dd + " " + mon + " " + yyyy + " " + hms + ":" + put3(f);
    case 14: case 114: return hms + ":" + put3(f);
    case 20: case 120: return iso + " " + hms;
    case 21: case 121: case 25: return iso + " " + hms + "." + put3(f);
    // Style 22 always uses a two-digit year and has no century form.
    case 22: return mm + "/" + dd + "/" + yy + " " + h12s + ":" + put2(mi) + ":" + put2(s) + " " + ampm;
    case 23: return iso;
    // The fraction is left out when the milliseconds are zero.
    case 126: case 127: return iso + "T" + hms + (f == 0 ? "" : "." + put3(f));
    // An unsupported style gives nullopt, which textOfValue reports as error 281.
    default: return std::nullopt;
  }
}

int registerConversions(sqlite3* db) {
  constexpr int kDet = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // Both functions take exactly 4 arguments and are registered as deterministic.
  int rc = sqlite3_create_function_v2(db, "tsql_convert", 4, kDet, nullptr, fnConvert<false>, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_try_convert", 4, kDet, nullptr, fnConvert<true>, nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace tirvane::tsql
