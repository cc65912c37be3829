// Implementations of the engine's functions over SQLite values.
#include "platform/jet/JetFunctions.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/jet/JetValues.h"
#include "tirvane/Variant.h"

namespace tirvane::jet {

namespace {

// ---------------------------------------------------------------- helpers

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// Reads the text before the byte count, the order SQLite needs so the count is of the UTF-8 form
// it just produced. A null pointer from SQLite gives an empty view.
std::string_view textView(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void resultText(sqlite3_context* ctx, std::string_view s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass views of local
  // strings that die when they return.
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void resultDate(sqlite3_context* ctx, Date d) { resultText(ctx, vartext::formatIsoDate(d)); }

// Both error helpers set the message that SQLite reports for the statement. The caller must return
// right after, without setting another result.
void invalidCall(sqlite3_context* ctx) { sqlite3_result_error(ctx, "Invalid procedure call or argument", -1); }
void typeMismatch(sqlite3_context* ctx) {
  sqlite3_result_error(ctx, "Data type mismatch in criteria expression.", -1);
}

// A number from a value: numbers as they are, text that reads as a number.
bool numberOf(sqlite3_value* v, double& out) {
  // Integers come back as doubles too. Blobs and Nulls are not numbers, and neither is text that
  // vartext::parseNumber rejects.
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
    case SQLITE_TEXT: {
      auto n = vartext::parseNumber(textView(v));
      if (!n) return false;
      out = *n;
      return true;
    }
    default: return false;
  }
}

// Banker's rounding, as the engine rounds.
double roundEven(double v) {
  // std::nearbyint follows the current floating-point rounding mode. Under the default
  // round-to-nearest mode, ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  return r;
}

// Offsets of UTF-8 code points.
size_t utf8Length(std::string_view s) {
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). The two-byte "é" counts
  // once, so "héllo" gives 5.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Byte offset of code point k (k may be the length).
size_t utf8Offset(std::string_view s, size_t k) {
  // Steps over one lead byte and its continuation bytes per code point. When k passes the end, the
  // result stops at s.size().
  size_t i = 0;
  while (i < s.size() && k > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --k;
  }
  return i;
}

std::optional<Date> storedDateOf(sqlite3_value* v) {
  // Only TEXT can hold a stored date. Numbers are never read as dates here, so they stay numbers
  // in "+" and "-".
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  return parseStoredDate(textView(v));
}

bool integerArg(sqlite3_value* v, int64_t& out) {
  double d;
  // Refuses NaN, infinities and magnitudes above 9e15, which keeps the cast below exact and inside
  // int64_t. Fractions round half to even, so 2.5 gives 2.
  if (!numberOf(v, d) || !std::isfinite(d) || std::fabs(d) > 9e15) return false;
  out = static_cast<int64_t>(roundEven(d));
  return true;
}

// ---------------------------------------------------------------- text

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // Skips Null arguments and joins the text of the rest. Concat(Null, "a", Null) is "a", but a
  // call where every argument is Null gives Null, not empty text.
  std::string out;
  bool any = false;
  for (int i = 0; i < argc; ++i) {
    if (isNull(argv[i])) continue;
    any = true;
    out += textOfValue(argv[i]);
  }
  if (!any) return sqlite3_result_null(ctx);
  resultText(ctx, out);
}

// A value the "+" and "-" carry from one term of a chain to the next.
struct Operand {
  // The value's SQLite type decides which of the other fields holds it. Nulls keep the defaults.
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // TEXT and BLOB
};

Operand operandOf(sqlite3_value* v) {
  // Copies the value out of SQLite so the operand stays valid after the call. An empty blob leaves
  // text empty, which the blob check guards against.
  Operand o;
  o.type = sqlite3_value_type(v);
  if (o.type == SQLITE_INTEGER) o.integer = sqlite3_value_int64(v);
  else if (o.type == SQLITE_FLOAT) o.real = sqlite3_value_double(v);
  else if (o.type == SQLITE_TEXT) o.text = textView(v);
  else if (o.type == SQLITE_BLOB && sqlite3_value_bytes(v) > 0)
    o.text.assign(static_cast<const char*>(sqlite3_value_blob(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
  return o;
}

bool numberOf(const Operand& o, double& out) {
  // Mirrors numberOf for values: integers and floats as they are, text only when it parses. Blobs
  // and Nulls fail.
  if (o.type == SQLITE_INTEGER) out = static_cast<double>(o.integer);
  else if (o.type == SQLITE_FLOAT) out = o.real;
  else if (o.type != SQLITE_TEXT) return false;
  else if (auto n = vartext::parseNumber(o.text)) out = *n;
  else return false;
  return true;
}

std::optional<Date> storedDateOf(const Operand& o) {
  // Only TEXT operands are tried as stored dates, the same rule storedDateOf uses for sqlite3
  // values.
  if (o.type != SQLITE_TEXT) return std::nullopt;
  return parseStoredDate(o.text);
}

// The engine's "+" and "-" (sign 1 or -1), into a: Null gives Null; "+" joins
// two texts; a stored date moves by a number of days, two dates subtract to
// days; anything else is arithmetic on numbers. False after reporting an error.
bool additive(sqlite3_context* ctx, Operand& a, const Operand& b, int sign) {
  // Null on either side wins before any type check, so Null + "x" is Null, not an error.
  if (a.type == SQLITE_NULL || b.type == SQLITE_NULL) {
    a = Operand{};
    return true;
  }
  // Only "+" joins texts. "a" - "b" goes on to the number and date rules and ends in a type
  // mismatch unless both parse.
  if (sign > 0 && a.type == SQLITE_TEXT && b.type == SQLITE_TEXT) {
    a.text += b.text;
    return true;
  }
  // Both date checks run before the integer fast path, so a stored-date text is never added as
  // plain text or as a number.
  const auto dateA = storedDateOf(a);
  const auto dateB = storedDateOf(b);
  double x, y, serial;
  int64_t r;
  // Replaces a with a FLOAT result and reports success. Every case except the integer path and the
  // date results ends here.
  const auto real = [&a](double d) {
    a = Operand{SQLITE_FLOAT, 0, d, {}};
    return true;
  };
  // Date minus date gives a FLOAT count of days. Serials 45003.5 and 45000 give 3.5.
  if (dateA && dateB && sign < 0) return real(dateA->serial - dateB->serial);
  // Date ± number moves the date by that many days. Serial 45000 - 2 gives 45998 - 45996 style
  // arithmetic, here 44998, and the result is written back as a stored date below. A number may
  // precede a date only under "+".
  if (dateA && !dateB && numberOf(b, y)) serial = dateA->serial + sign * y;
  else if (dateB && !dateA && sign > 0 && numberOf(a, x)) serial = dateB->serial + x;
  else if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER &&
           !(sign > 0 ? __builtin_add_overflow(a.integer, b.integer, &r)
                      : __builtin_sub_overflow(a.integer, b.integer, &r))) {
    a.integer = r;
    return true;
  } else if (!numberOf(a, x) || !numberOf(b, y)) {
    // Reached when one side is neither a number nor text that parses as one, for example a blob.
    typeMismatch(ctx);
    return false;
  } else
    return real(sign > 0 ? x + y : x - y);
  // Date results outside the accepted serial range, or not finite, raise the invalid-call error
  // instead of formatting a date.
  if (!std::isfinite(serial) || serial < -657434.0 || serial > 2958465.99999) {
    invalidCall(ctx);
    return false;
  }
  // A date result becomes TEXT in the ISO form, so it can feed the next term of a chain as a
  // stored date.
  a = Operand{SQLITE_TEXT, 0, 0, vartext::formatIsoDate(Date{serial})};
  return true;
}

void resultOperand(sqlite3_context* ctx, const Operand& o) {
  // A BLOB or NULL operand is reported as Null. Only the three scalar types reach the result as
  // values.
  if (o.type == SQLITE_INTEGER) sqlite3_result_int64(ctx, o.integer);
  else if (o.type == SQLITE_FLOAT) sqlite3_result_double(ctx, o.real);
  else if (o.type == SQLITE_TEXT) resultText(ctx, o.text);
  else sqlite3_result_null(ctx);
}

void additiveCall(sqlite3_context* ctx, sqlite3_value** argv, int sign) {
  // jet_plus and jet_minus always take exactly two arguments, as kDefs registers them. On an
  // error, additive has already set the result.
  Operand a = operandOf(argv[0]);
  if (additive(ctx, a, operandOf(argv[1]), sign)) resultOperand(ctx, a);
}

// A long "+"/"-" chain is written as jet_sum(jet_terms(1, t1, s2, t2, ...), ...):
// flat calls that SQLite parses without nesting one call per term. jet_terms
// packs its (sign, term) pairs into a blob: per term a sign byte, the value's
// type byte, then 8 bytes of number or an 8-byte length and the bytes.
void putBytes(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

// Arguments come in (sign, term) pairs. A trailing argument without a partner is skipped. A
// negative sign argument packs '-', and anything else packs '+'.
void fnTerms(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string pack;
  for (int k = 0; k + 1 < argc; k += 2) {
    const Operand o = operandOf(argv[k + 1]);
    pack += sqlite3_value_int(argv[k]) < 0 ? '-' : '+';
    // The type byte is the SQLite type code. fnSum reads it back to choose how many payload bytes
    // follow.
    pack += static_cast<char>(o.type);
    // The 8 bytes of int64_t or double are copied in host byte order. The blob is read only by
    // fnSum in the same process, so the layout never leaves it.
    if (o.type == SQLITE_INTEGER) putBytes(pack, &o.integer, 8);
    else if (o.type == SQLITE_FLOAT) putBytes(pack, &o.real, 8);
    else if (o.type != SQLITE_NULL) {
      // Text and blob terms get an 8-byte length before their bytes. Null terms carry no payload
      // at all.
      const uint64_t n = o.text.size();
      putBytes(pack, &n, 8);
      pack += o.text;
    }
  }
  // Zero terms pack to an empty blob, which fnSum folds to Null.
  sqlite3_result_blob64(ctx, pack.data(), pack.size(), SQLITE_TRANSIENT);
}

// Folds the packed terms left to right, as the nested jet_plus/jet_minus calls would.
void fnSum(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // acc starts as the first term itself, and that term's sign byte is not applied. That matches
  // jet_terms(1, t1, ...) feeding t1 as the left operand of the chain.
  Operand acc;
  bool first = true;
  for (int k = 0; k < argc; ++k) {
    const auto* p = static_cast<const char*>(sqlite3_value_blob(argv[k]));
    const size_t size = static_cast<size_t>(sqlite3_value_bytes(argv[k]));
    // Terms may span several jet_terms blobs in the argument list. The fold carries acc across
    // them in order.
    for (size_t at = 0; at < size;) {
      // Every read is bounds-checked against the bytes left. A truncated or malformed pack raises
      // the invalid-call error rather than reading past the blob.
      if (size - at < 2) return invalidCall(ctx);
      const int sign = p[at] == '-' ? -1 : 1;
      Operand o;
      o.type = static_cast<unsigned char>(p[at + 1]);
      at += 2;
      if (o.type != SQLITE_NULL) {
        if (size - at < 8) return invalidCall(ctx);
        uint64_t n;
        // FLOAT payloads go straight into real. Every other type reads a uint64_t that is either
        // the integer's bits or the text length.
        std::memcpy(o.type == SQLITE_FLOAT ? static_cast<void*>(&o.real) : &n, p + at, 8);
        at += 8;
        if (o.type == SQLITE_INTEGER) o.integer = static_cast<int64_t>(n);
        else if (o.type == SQLITE_TEXT || o.type == SQLITE_BLOB) {
          // Text and blob payloads need n more bytes after the length. Types other than the four
          // packed ones are rejected.
          if (size - at < n) return invalidCall(ctx);
          o.text.assign(p + at, static_cast<size_t>(n));
          at += static_cast<size_t>(n);
        } else if (o.type != SQLITE_FLOAT)
          return invalidCall(ctx);
      }
      if (first) acc = std::move(o);
      else if (!additive(ctx, acc, o, sign)) return;
      first = false;
    }
  }
  resultOperand(ctx, acc);
}

// A number as a yes/no value: 0 is false (0), any other number true (-1).
void fnYesNo(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d;
  // Null stays Null. A value that is not a number, such as non-numeric text, is returned
  // unchanged.
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (!numberOf(argv[0], d)) return sqlite3_result_value(ctx, argv[0]);
  // The result follows the engine's yes/no form: 0 for zero, and -1 for any other number,
  // including fractions such as 0.5.
  sqlite3_result_int(ctx, d == 0 ? 0 : -1);
}

void fnPlus(sqlite3_context* ctx, int, sqlite3_value** argv) { additiveCall(ctx, argv, 1); }
void fnMinus(sqlite3_context* ctx, int, sqlite3_value** argv) { additiveCall(ctx, argv, -1); }

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Counts code points of the value's text, so "héllo" gives 5 even though it holds 6 bytes.
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(utf8Length(textOfValue(argv[0]))));
}

void fnLeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t n;
  // A negative count or one that is not an integer is an invalid call. A count past the end is
  // clamped to the length.
  if (!integerArg(argv[1], n) || n < 0) return invalidCall(ctx);
  const std::string s = textOfValue(argv[0]);
  const size_t len = utf8Length(s);
  const size_t take = static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len;
  if (left) return resultText(ctx, std::string_view(s).substr(0, utf8Offset(s, take)));
  // Right keeps the last take characters by cutting at character len - take. "abcde" with 2 gives
  // len 5, offset of character 3, so the result is "de".
  resultText(ctx, std::string_view(s).substr(utf8Offset(s, len - take)));
}
void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) { fnLeftRight(ctx, argv, true); }
void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv) { fnLeftRight(ctx, argv, false); }

void fnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Without a third argument the count is large enough to take the rest of the text.
  int64_t start, count = std::numeric_limits<int32_t>::max();
  if (!integerArg(argv[1], start) || start < 1) return invalidCall(ctx);
  if (argc == 3 && (!integerArg(argv[2], count) || count < 0)) return invalidCall(ctx);
  const std::string s = textOfValue(argv[0]);
  const size_t len = utf8Length(s);
  // A start past the end gives empty text, not an error. Start 6 of "abcde" gives "".
  if (static_cast<size_t>(start) > len) return resultText(ctx, "");
  const size_t from = utf8Offset(s, static_cast<size_t>(start - 1));
  const size_t avail = len - static_cast<size_t>(start - 1);
  const size_t take = static_cast<size_t>(count) < avail ? static_cast<size_t>(count) : avail;
  // The end offset is measured within the tail from the start offset. Mid("héllo", 2, 3) starts at
  // byte 1, and three characters "éll" span 4 bytes, so bytes 1..5 are taken.
  const size_t to = from + utf8Offset(std::string_view(s).substr(from), take);
  resultText(ctx, std::string_view(s).substr(from, to - from));
}

// Folds only ASCII capitals. Bytes of multi-byte UTF-8 characters pass unchanged, so "É" and "é"
// do not match each other.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Position (1-based, in characters) of find in s from character start, 0 when absent.
void fnInstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int64_t start = 1;
  int base = 0;
  // With three or more arguments, the start comes first and the text and find shift right by one.
  // An explicit Null start is an error, not a Null result.
  if (argc >= 3) {
    if (isNull(argv[0])) return invalidCall(ctx);
    if (!integerArg(argv[0], start) || start < 1) return invalidCall(ctx);
    base = 1;
  }
  if (isNull(argv[base]) || isNull(argv[base + 1])) return sqlite3_result_null(ctx);
  const std::string s = textOfValue(argv[base]);
  const std::string f = textOfValue(argv[base + 1]);
  const size_t len = utf8Length(s);
  // A start past the end gives 0. This check comes before the empty-find rule, so Instr(9, "abc",
  // "") is 0.
  if (static_cast<size_t>(start) > len) return sqlite3_result_int(ctx, 0);
  // An empty find matches at the start itself.
  if (f.empty()) return sqlite3_result_int64(ctx, start);
  const size_t from = utf8Offset(s, static_cast<size_t>(start - 1));
  // The scan compares bytes with ASCII case folding. A byte position that matches is turned back
  // into a 1-based character position. Instr(2, "abcabc", "B") starts at byte 1, matches there,
  // and gives 2.
  for (size_t i = from; i + f.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < f.size() && lowerAscii(s[i + k]) == lowerAscii(f[k])) ++k;
    if (k == f.size()) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(utf8Length(s.substr(0, i)) + 1));
  }
  sqlite3_result_int(ctx, 0);
}

// Replace(text, find, with): every occurrence, letter case ignored as in comparisons.
void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A Null in any of the three arguments gives Null.
  if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  const std::string s = textOfValue(argv[0]);
  const std::string f = textOfValue(argv[1]);
  // An empty find would match everywhere, so the text comes back unchanged.
  if (f.empty()) return resultText(ctx, s);
  const std::string with = textOfValue(argv[2]);
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  // Matches are found left to right and never overlap. After a match the scan resumes past it, so
  // Replace("aaa", "aa", "b") is "ba".
  for (size_t i = 0; i + f.size() <= s.size();) {
    size_t k = 0;
    while (k < f.size() && lowerAscii(s[i + k]) == lowerAscii(f[k])) ++k;
    if (k < f.size()) {
      ++i;
      continue;
    }
    // Copies the unmatched stretch since the last match, then the replacement. The tail after the
    // final match is appended once the loop ends.
    out.append(s, copied, i - copied);
    out += with;
    i += f.size();
    copied = i;
  }
  out.append(s, copied);
  resultText(ctx, out);
}

void trimWith(sqlite3_context* ctx, sqlite3_value** argv, bool front, bool back) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const std::string s = textOfValue(argv[0]);
  size_t b = 0, e = s.size();
  // Only the blank character ' ' is stripped. Tabs and other whitespace stay.
  if (front)
    while (b < e && s[b] == ' ') ++b;
  if (back)
    while (e > b && s[e - 1] == ' ') --e;
  resultText(ctx, std::string_view(s).substr(b, e - b));
}
void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv) { trimWith(ctx, argv, true, true); }
void fnLTrim(sqlite3_context* ctx, int, sqlite3_value** argv) { trimWith(ctx, argv, true, false); }
void fnRTrim(sqlite3_context* ctx, int, sqlite3_value** argv) { trimWith(ctx, argv, false, true); }

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n;
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Counts above one million are refused as invalid calls, which caps the result's size.
  if (!integerArg(argv[0], n) || n < 0 || n > 1000000) return invalidCall(ctx);
  resultText(ctx, std::string(static_cast<size_t>(n), ' '));
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n;
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (!integerArg(argv[0], n) || n < 0 || n > 255) return invalidCall(ctx);
  // Codes 0 to 127 are one byte. Codes 128 to 255 become the two-byte UTF-8 form of that code
  // point, so 233 gives bytes C3 A9.
  if (n < 128) return resultText(ctx, std::string(1, static_cast<char>(n)));
  const char two[2] = {static_cast<char>(0xC0 | (n >> 6)), static_cast<char>(0x80 | (n & 0x3F))};
  resultText(ctx, std::string_view(two, 2));
}

void fnAsc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const std::string s = textOfValue(argv[0]);
  if (s.empty()) return invalidCall(ctx);
  // Returns the first byte's value. For a text starting with a multi-byte character, that is the
  // UTF-8 lead byte.
  sqlite3_result_int(ctx, static_cast<unsigned char>(s[0]));
}

// ---------------------------------------------------------------- conversions

void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Any non-Null value becomes text through textOfValue. Null stays Null.
  resultText(ctx, textOfValue(argv[0]));
}

// A date written in one of SQL Server's numbered CONVERT styles; nullopt for other styles.
std::optional<std::string> styledDate(Date d, int64_t style) {
  const auto p = vartext::splitDate(d);
  char buf[40];
  auto two = [](int v) { return v % 100; };
  // Styles of 100 and up write four-digit years. Lower styles keep year % 100, so style 3 gives
  // dd/mm/yy where 103 gives dd/mm/yyyy.
  const bool full = style >= 100;
  const int year = full ? p.year : two(p.year);
  const char* y = full ? "%04d" : "%02d";
  auto dmy = [&](const char* order, char sep) {
    // order: "mdy", "dmy" or "ymd"
    std::string out;
    for (const char* c = order; *c; ++c) {
      // A separator of 0 means none, which gives style 12/112 its plain yyyymmdd digits.
      if (c != order && sep) out += sep;
      if (*c == 'y') std::snprintf(buf, sizeof buf, y, year);
      else std::snprintf(buf, sizeof buf, "%02d", *c == 'm' ? p.month : p.day);
      out += buf;
    }
    return out;
  };
  // The time and ISO pieces are built once up front. They always use a four-digit year, whatever
  // the style number.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  const std::string time = buf;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  const std::string iso = buf;
  switch (style) {
    case 1: case 101: return dmy("mdy", '/');
    case 2: case 102: return dmy("ymd", '.');
    case 3: case 103: return dmy("dmy", '/');
    case 4: case 104: return dmy("dmy", '.');
    case 5: case 105: return dmy("dmy", '-');
    case 10: case 110: return dmy("mdy", '-');
    case 11: case 111: return dmy("ymd", '/');
    case 12: case 112: return dmy("ymd", 0);
    case 8: case 108: return time;
    case 20: case 120: return iso + " " + time;
    case 21: case 121: return iso + " " + time + ".000";
    case 23: return iso;
    case 126: return iso + "T" + time;
    default: return std::nullopt;
  }
}

// CONVERT(VARCHAR(n) or CHAR(n), value[, style]) of SQL Server: the value's
// text (a stored date in the style's form when a style is given) cut to n
// characters; CHAR pads it with blanks to n. Length or style -1: none given.
void fnConvertText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // Arguments 1 and 2 are optional and Null when absent. Argument 3 is non-zero for CHAR, which
  // pads.
  int64_t length = -1, style = -1;
  if (!isNull(argv[1]) && !integerArg(argv[1], length)) return invalidCall(ctx);
  if (!isNull(argv[2]) && !integerArg(argv[2], style)) return invalidCall(ctx);
  std::optional<std::string> styled;
  // Only a value that reads as a stored date uses the style. Other values, and dates with a style
  // not in the table, fall back to their plain text.
  if (style >= 0)
    if (const auto d = storedDateOf(argv[0])) styled = styledDate(*d, style);
  std::string text = styled ? std::move(*styled) : textOfValue(argv[0]);
  if (length >= 0) {
    // Lengths are capped at 8000 characters. Cutting is by code point, so a multi-byte character
    // is never split.
    const size_t n = static_cast<size_t>(std::min<int64_t>(length, 8000));
    const size_t chars = utf8Length(text);
    if (chars > n) text.resize(utf8Offset(text, n));
    else if (sqlite3_value_int(argv[3]) != 0) text.append(n - chars, ' ');
  }
  resultText(ctx, text);
}

void convertInteger(sqlite3_context* ctx, sqlite3_value* v, int64_t lo, int64_t hi) {
  if (isNull(v)) return sqlite3_result_null(ctx);
  double d;
  if (!numberOf(v, d)) return typeMismatch(ctx);
  const double r = roundEven(d);
  // The check is on the rounded value, so CInt(32767.5) rounds to 32768 and overflows. The negated
  // form also rejects NaN.
  if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi))) return sqlite3_result_error(ctx, "Overflow", -1);
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
}
void fnCLng(sqlite3_context* ctx, int, sqlite3_value** argv) { convertInteger(ctx, argv[0], INT32_MIN, INT32_MAX); }
void fnCInt(sqlite3_context* ctx, int, sqlite3_value** argv) { convertInteger(ctx, argv[0], INT16_MIN, INT16_MAX); }

void fnCDbl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  double d;
  if (!numberOf(argv[0], d)) return typeMismatch(ctx);
  sqlite3_result_double(ctx, d);
}

void fnCCur(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  double d;
  if (!numberOf(argv[0], d)) return typeMismatch(ctx);
  // Rounds to four decimal places, half to even, and returns a double.
  sqlite3_result_double(ctx, roundEven(d * 10000.0) / 10000.0);
}

void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  auto d = dateOfValue(argv[0]);
  // Null stays Null. A non-Null value that dateOfValue cannot read is a type mismatch.
  if (!d) return typeMismatch(ctx);
  resultDate(ctx, *d);
}

void fnCBool(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  double d;
  // Numbers, and text that parses as one, follow the yes/no rule: non-zero gives -1.
  if (numberOf(argv[0], d)) return sqlite3_result_int(ctx, d != 0 ? -1 : 0);
  const std::string_view s = textView(argv[0]);
  // Other texts are matched by length and their first two letters in any ASCII case: four
  // characters starting "tr" give -1, and five starting "fa" give 0.
  if (s.size() == 4 && lowerAscii(s[0]) == 't' && lowerAscii(s[1]) == 'r') return sqlite3_result_int(ctx, -1);
  if (s.size() == 5 && lowerAscii(s[0]) == 'f' && lowerAscii(s[1]) == 'a') return sqlite3_result_int(ctx, 0);
  typeMismatch(ctx);
}

// The number at the start of a text, blanks ignored; 0 when there is none.
void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const int t = sqlite3_value_type(argv[0]);
  // Numbers pass through unchanged. Only text, including a blob's text view, is scanned.
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
  std::string digits;
  bool point = false, seenDigit = false;
  // Blanks and tabs are skipped anywhere, even between digits. A sign counts only before anything
  // else, and a second point stops the scan. " 1 2.5x" collects "12.5".
  for (char c : textView(argv[0])) {
    if (c == ' ' || c == '\t') continue;
    if ((c == '-' || c == '+') && digits.empty()) digits += c;
    else if (c >= '0' && c <= '9') digits += c, seenDigit = true;
    else if (c == '.' && !point) digits += c, point = true;
    else break;
  }
  // No digit at all, as in "abc" or "-", gives the integer 0.
  if (!seenDigit) return sqlite3_result_int(ctx, 0);
  auto n = vartext::parseNumber(digits);
  if (!n) return sqlite3_result_int(ctx, 0);
  // A result with no decimal point and a magnitude below 9e15 is an integer. "-3" gives -3, and
  // "12.5" stays a double.
  if (!point && std::fabs(*n) < 9e15) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(*n));
  sqlite3_result_double(ctx, *n);
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d;
  // Yes/no result: -1 when the value is a number or text that parses as one, 0 otherwise, Null
  // included.
  sqlite3_result_int(ctx, !isNull(argv[0]) && numberOf(argv[0], d) ? -1 : 0);
}

void fnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Only TEXT values are tried. A number is never a date here, even one dateOfValue could read.
  const bool date = sqlite3_value_type(argv[0]) == SQLITE_TEXT && dateOfValue(argv[0]).has_value();
  sqlite3_result_int(ctx, date ? -1 : 0);
}

// IsNull(x) is -1 or 0; IsNull(x, y) is SQL Server's: y when x is Null.
void fnIsNull(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The single-argument form answers with the engine's -1/0. The two-argument form returns one of
  // the arguments as is.
  if (argc == 1) return sqlite3_result_int(ctx, isNull(argv[0]) ? -1 : 0);
  sqlite3_result_value(ctx, isNull(argv[0]) ? argv[1] : argv[0]);
}

void fnNz(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // With no replacement given, a Null becomes empty text.
  if (!isNull(argv[0])) return sqlite3_result_value(ctx, argv[0]);
  if (argc == 2) return sqlite3_result_value(ctx, argv[1]);
  resultText(ctx, "");
}

// ---------------------------------------------------------------- numbers

void roundTo(sqlite3_context* ctx, sqlite3_value* v, double (*fn)(double)) {
  if (isNull(v)) return sqlite3_result_null(ctx);
  // Integers return unchanged. Floats and numeric text go through fn and come back as doubles.
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_result_value(ctx, v);
  double d;
  if (!numberOf(v, d)) return typeMismatch(ctx);
  sqlite3_result_double(ctx, fn(d));
}
// Int floors and Fix truncates, so -2.5 gives -3 from Int and -2 from Fix.
void fnInt(sqlite3_context* ctx, int, sqlite3_value** argv) { roundTo(ctx, argv[0], [](double d) { return std::floor(d); }); }
void fnFix(sqlite3_context* ctx, int, sqlite3_value** argv) { roundTo(ctx, argv[0], [](double d) { return std::trunc(d); }); }

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t places = 0;
  // Places must be an integer from 0 to 15. That is checked before the integer passthrough, so
  // Round(5, 20) is still an invalid call.
  if (argc == 2 && (!integerArg(argv[1], places) || places < 0 || places > 15)) return invalidCall(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_value(ctx, argv[0]);
  double d;
  if (!numberOf(argv[0], d)) return typeMismatch(ctx);
  const double scale = std::pow(10.0, static_cast<double>(places));
  // Scales, rounds half to even, and scales back, so Round(2.5) gives 2 and Round(3.5) gives 4.
  sqlite3_result_double(ctx, roundEven(d * scale) / scale);
}

void fnSgn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  double d;
  if (!numberOf(argv[0], d)) return typeMismatch(ctx);
  sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
}

void fnSqr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  double d;
  if (!numberOf(argv[0], d)) return typeMismatch(ctx);
  // A negative argument is an invalid call rather than NaN.
  if (d < 0) return invalidCall(ctx);
  sqlite3_result_double(ctx, std::sqrt(d));
}

void fnStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  double d;
  if (!numberOf(argv[0], d)) return typeMismatch(ctx);
  // Uses the value's own text, so numeric text keeps its spelling. Zero and positive numbers get a
  // leading blank in place of the sign.
  const std::string t = textOfValue(argv[0]);
  resultText(ctx, d >= 0 ? " " + t : t);
}

// ---------------------------------------------------------------- dates

Date nowLocal() {
  // Local wall-clock time in whole seconds, built through vartext::makeDate.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return *vartext::makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**) { resultDate(ctx, nowLocal()); }
void fnDate(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto p = vartext::splitDate(nowLocal());
  // Today at midnight: only the date parts of now are kept.
  resultDate(ctx, *vartext::makeDate(p.year, p.month, p.day));
}
void fnTime(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto p = vartext::splitDate(nowLocal());
  // The current time on the fixed base day the code passes to makeDate, so only the time of day
  // carries information.
  resultDate(ctx, *vartext::makeDate(1899, 12, 30, p.hour, p.minute, p.second));
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second, Millisecond, Bad };

Interval intervalOf(sqlite3_value* v) {
  std::string s;
  // Interval codes are matched after ASCII upper-casing, so "yyyy" and "YYYY" both work. "n" and
  // "mi" both mean minutes.
  for (char c : textView(v)) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s == "YYYY") return Interval::Year;
  if (s == "Q") return Interval::Quarter;
  if (s == "M") return Interval::Month;
  if (s == "Y") return Interval::DayOfYear;
  if (s == "D") return Interval::Day;
  if (s == "W") return Interval::Weekday;
  if (s == "WW") return Interval::Week;
  if (s == "H") return Interval::Hour;
  if (s == "N" || s == "MI") return Interval::Minute;
  if (s == "S") return Interval::Second;
  if (s == "MS") return Interval::Millisecond;
  return Interval::Bad;
}

int64_t dayNumber(const vartext::DateParts& p) {
  // The whole-day serial of the date parts, rounded to the nearest integer, with the time of day
  // dropped.
  return static_cast<int64_t>(std::llround(vartext::makeDate(p.year, p.month, p.day)->serial));
}

int64_t secondNumber(const vartext::DateParts& p) {
  // Seconds since serial day 0, used where differences need second resolution.
  return dayNumber(p) * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  const Interval iv = intervalOf(argv[0]);
  auto d1 = dateOfValue(argv[1]);
  auto d2 = dateOfValue(argv[2]);
  // The interval is checked before the dates, so a bad interval code is reported even when the
  // dates are also unreadable.
  if (iv == Interval::Bad) return invalidCall(ctx);
  if (!d1 || !d2) return typeMismatch(ctx);
  const auto a = vartext::splitDate(*d1);
  const auto b = vartext::splitDate(*d2);
  int64_t r = 0;
  switch (iv) {
    // Counts boundaries crossed rather than time elapsed: from the last day of one year to the
    // first of the next is 1 year, though one day passed.
    case Interval::Year: r = b.year - a.year; break;
    case Interval::Quarter: r = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3); break;
    case Interval::Month: r = (b.year * 12 + b.month) - (a.year * 12 + a.month); break;
    case Interval::DayOfYear:
    case Interval::Day: r = dayNumber(b) - dayNumber(a); break;
    // The "w" interval counts whole seven-day spans between the two days.
    case Interval::Weekday: r = (dayNumber(b) - dayNumber(a)) / 7; break;
    case Interval::Week: {
      // The "ww" interval moves each day back to the first day of its week using weekday, where 1
      // is the first day. It then counts the weeks between those starts.
      const int64_t wa = dayNumber(a) - (a.weekday - 1);
      const int64_t wb = dayNumber(b) - (b.weekday - 1);
      r = (wb - wa) / 7;
      break;
    }
    case Interval::Hour: r = (dayNumber(b) * 24 + b.hour) - (dayNumber(a) * 24 + a.hour); break;
    case Interval::Minute:
      r = (dayNumber(b) * 1440 + b.hour * 60 + b.minute) - (dayNumber(a) * 1440 + a.hour * 60 + a.minute);
      break;
    case Interval::Second: r = secondNumber(b) - secondNumber(a); break;
    // Stored dates keep whole seconds only, so milliseconds are just seconds times 1000.
    case Interval::Millisecond: r = (secondNumber(b) - secondNumber(a)) * 1000; break;
    case Interval::Bad: break;
  }
  sqlite3_result_int64(ctx, r);
}

std::optional<Date> addMonths(Date d, int64_t months) {
  auto p = vartext::splitDate(d);
  // Counts months from year 0 so a sum carries into years. The check limits the result to years
  // 100 through 9999.
  int64_t total = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + months;
  if (total < 100 * 12 || total > 9999 * 12 + 11) return std::nullopt;
  const int year = static_cast<int>(total / 12);
  const int month = static_cast<int>(total % 12) + 1;
  int day = p.day;
  std::optional<Date> r;
  while (day > 27 && !(r = vartext::makeDate(year, month, day, p.hour, p.minute, p.second))) --day;
  // Days of 27 or less skip the loop and are built here. A failure leaves r empty, which the
  // caller reports.
  if (!r) r = vartext::makeDate(year, month, day, p.hour, p.minute, p.second);
  return r;
}

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  const Interval iv = intervalOf(argv[0]);
  double n;
  auto d = dateOfValue(argv[2]);
  // The count must be a finite number of at most 1e9 in magnitude. An unreadable date is a type
  // mismatch after that check.
  if (iv == Interval::Bad || !numberOf(argv[1], n) || !std::isfinite(n) || std::fabs(n) > 1e9) return invalidCall(ctx);
  if (!d) return typeMismatch(ctx);
  // The count is truncated toward zero, so 2.9 adds 2 and -2.9 adds -2.
  const int64_t k = static_cast<int64_t>(std::trunc(n));
  std::optional<Date> r;
  switch (iv) {
    case Interval::Year: r = addMonths(*d, k * 12); break;
    case Interval::Quarter: r = addMonths(*d, k * 3); break;
    case Interval::Month: r = addMonths(*d, k); break;
    // "y", "d" and "w" all add whole days. Time units add a fraction of a day to the serial.
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday: r = Date{d->serial + static_cast<double>(k)}; break;
    case Interval::Week: r = Date{d->serial + static_cast<double>(k) * 7}; break;
    case Interval::Hour: r = Date{d->serial + static_cast<double>(k) / 24.0}; break;
    case Interval::Minute: r = Date{d->serial + static_cast<double>(k) / 1440.0}; break;
    case Interval::Second: r = Date{d->serial + static_cast<double>(k) / 86400.0}; break;
    case Interval::Millisecond: r = Date{d->serial + static_cast<double>(k) / 86400000.0}; break;
    case Interval::Bad: break;
  }
  // A month step that leaves years 100..9999, or any serial outside the accepted range, is an
  // invalid call.
  if (!r || r->serial < -657434.0 || r->serial > 2958465.99999) return invalidCall(ctx);
  resultDate(ctx, *r);
}

int64_t datePart(Interval iv, const vartext::DateParts& p) {
  switch (iv) {
    case Interval::Year: return p.year;
    case Interval::Quarter: return (p.month - 1) / 3 + 1;
    case Interval::Month: return p.month;
    // Day of the year counts from the first day of the same year, which is day 1.
    case Interval::DayOfYear: return dayNumber(p) - dayNumber({p.year, 1, 1, 0, 0, 0, 1}) + 1;
    case Interval::Day: return p.day;
    case Interval::Weekday: return p.weekday;
    case Interval::Week: {
      // Week 1 is the week holding the first day of the year. With that day on weekday 3,
      // day-of-year offset 5 gives (5 + 2) / 7 + 1 = 2.
      const auto jan1 = vartext::splitDate(*vartext::makeDate(p.year, 1, 1));
      const int64_t doy = dayNumber(p) - dayNumber(jan1);
      return (doy + jan1.weekday - 1) / 7 + 1;
    }
    case Interval::Hour: return p.hour;
    case Interval::Minute: return p.minute;
    case Interval::Second: return p.second;
    // Intervals with no part here, such as milliseconds, give 0.
    default: return 0;
  }
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Null date gives Null. The interval is then checked before the date, as in DateDiff.
  if (isNull(argv[1])) return sqlite3_result_null(ctx);
  const Interval iv = intervalOf(argv[0]);
  if (iv == Interval::Bad) return invalidCall(ctx);
  auto d = dateOfValue(argv[1]);
  if (!d) return typeMismatch(ctx);
  sqlite3_result_int64(ctx, datePart(iv, vartext::splitDate(*d)));
}

// One instance per fixed interval backs jet_year, jet_month and the other single-part functions.
// Each behaves like DatePart with that code.
template <Interval IV>
void fnPart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  auto d = dateOfValue(argv[0]);
  if (!d) return typeMismatch(ctx);
  sqlite3_result_int64(ctx, datePart(IV, vartext::splitDate(*d)));
}

// ---------------------------------------------------------------- table

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

// One SQL function registration: args is the arity, with -1 meaning any count. deterministic is
// false only for functions that read the clock.
struct Def {
  const char* name;
  int args;
  Fn fn;
  bool deterministic;
};

// A name may appear once per arity. SQLite keeps each (name, arity) pair as a separate function
// and picks the entry matching the call's argument count.
const Def kDefs[] = {
    {"jet_concat", -1, fnConcat, true},     {"jet_plus", 2, fnPlus, true},
    {"jet_minus", 2, fnMinus, true},        {"jet_terms", -1, fnTerms, true},       {"jet_sum", -1, fnSum, true},
           {"jet_yesno", 1, fnYesNo, true},        {"jet_len", 1, fnLen, true},
    {"jet_left", 2, fnLeft, true},          {"jet_right", 2, fnRight, true},
    {"jet_mid", 2, fnMid, true},            {"jet_mid", 3, fnMid, true},
    {"jet_instr", 2, fnInstr, true},        {"jet_instr", 3, fnInstr, true},
    {"jet_instr", 4, fnInstr, true},        {"jet_trim", 1, fnTrim, true},
    {"jet_replace", 3, fnReplace, true},
    {"jet_ltrim", 1, fnLTrim, true},        {"jet_rtrim", 1, fnRTrim, true},
    {"jet_space", 1, fnSpace, true},        {"jet_chr", 1, fnChr, true},
    {"jet_asc", 1, fnAsc, true},            {"jet_cstr", 1, fnCStr, true},
    {"jet_converttext", 4, fnConvertText, true},
    {"jet_clng", 1, fnCLng, true},          {"jet_cint", 1, fnCInt, true},
    {"jet_cdbl", 1, fnCDbl, true},          {"jet_ccur", 1, fnCCur, true},
    {"jet_cdate", 1, fnCDate, true},        {"jet_cbool", 1, fnCBool, true},
    {"jet_val", 1, fnVal, true},            {"jet_isnumeric", 1, fnIsNumeric, true},
    {"jet_isdate", 1, fnIsDate, true},      {"jet_isnull", 1, fnIsNull, true},
    {"jet_isnull", 2, fnIsNull, true},      {"jet_nz", 1, fnNz, true},
    {"jet_nz", 2, fnNz, true},              {"jet_int", 1, fnInt, true},
    {"jet_fix", 1, fnFix, true},            {"jet_round", 1, fnRound, true},
    {"jet_round", 2, fnRound, true},        {"jet_sgn", 1, fnSgn, true},
    {"jet_sqr", 1, fnSqr, true},            {"jet_str", 1, fnStr, true},
    {"jet_now", 0, fnNow, false},           {"jet_date", 0, fnDate, false},
    {"jet_time", 0, fnTime, false},         {"jet_datediff", 3, fnDateDiff, true},
    {"jet_datediff", 4, fnDateDiff, true},  {"jet_datediff", 5, fnDateDiff, true},
    {"jet_dateadd", 3, fnDateAdd, true},    {"jet_datepart", 2, fnDatePart, true},
    {"jet_datepart", 3, fnDatePart, true},  {"jet_datepart", 4, fnDatePart, true},
    {"jet_year", 1, fnPart<Interval::Year>, true},   {"jet_month", 1, fnPart<Interval::Month>, true},
    {"jet_day", 1, fnPart<Interval::Day>, true},     {"jet_hour", 1, fnPart<Interval::Hour>, true},
    {"jet_minute", 1, fnPart<Interval::Minute>, true}, {"jet_second", 1, fnPart<Interval::Second>, true},
    {"jet_weekday", 1, fnPart<Interval::Weekday>, true},
};

// Compares bytes after ASCII case folding. When one text is a prefix of the other, the shorter
// sorts first.
int compareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::optional<Date> dateOfText(std::string_view s) {
  if (auto d = parseStoredDate(s)) return d;
  // The looser vartext::parseDate is tried only for text that starts with a digit, so ordinary
  // words never read as dates.
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
  return vartext::parseDate(s);
}

// A collation: when both sides read as dates they compare by time, and otherwise by
// case-insensitive text. The second side is not parsed when the first fails.
int compareDateText(void*, int na, const void* pa, int nb, const void* pb) {
  const std::string_view a(static_cast<const char*>(pa), static_cast<size_t>(na));
  const std::string_view b(static_cast<const char*>(pb), static_cast<size_t>(nb));
  const auto da = dateOfText(a);
  const auto db = da ? dateOfText(b) : std::nullopt;
  if (!da || !db) return compareNoCase(a, b);
  // Whole seconds: stored dates keep no finer part.
  const int64_t x = std::llround(da->serial * 86400.0);
  // Rounds each serial to whole seconds before comparing, so tiny floating-point differences
  // between equal times compare as equal.
  const int64_t y = std::llround(db->serial * 86400.0);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

int registerJetFunctions(sqlite3* db) {
  // The collation is registered first. A failure returns its code before any function is added.
  if (const int rc = sqlite3_create_collation_v2(db, kDateTextCollation, SQLITE_UTF8, nullptr, compareDateText, nullptr);
      rc != SQLITE_OK)
    return rc;
  for (const Def& d : kDefs) {
    // Every function is marked SQLITE_INNOCUOUS. SQLITE_DETERMINISTIC is added only for entries
    // flagged deterministic, so the clock functions are re-evaluated each time.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function_v2(db, d.name, d.args, flags, nullptr, d.fn, nullptr, nullptr, nullptr);
    // Stops at the first failed registration and returns its SQLite code. Functions registered
    // before it stay registered.
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace tirvane::jet
