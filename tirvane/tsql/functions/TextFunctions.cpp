// String functions over UTF-8 text, with ASCII fast paths for the common case.
#include "tsql/functions/TextFunctions.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tsql/TsqlError.h"
#include "tsql/functions/Collation.h"
#include "tsql/functions/FunctionArgs.h"
#include "tsql/functions/NumberText.h"
#include "tsql/functions/Utf8.h"

namespace tirvane::tsql {

namespace {

// The largest 32-bit signed value, the byte limit named in error 7119.
constexpr int64_t kMaxLob = 2147483647;

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only A to Z change. Bytes at 0x80 and above fall outside that range whether char is signed or
// not, so UTF-8 lead and continuation bytes pass through unaltered.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// LEFT, RIGHT and SUBSTRING raise error 537 for a negative length. STUFF, REPLICATE and SPACE
// return NULL for one instead.
void invalidLength(sqlite3_context* ctx, const char* function) {
  functionError(ctx, 537, std::string("Invalid length parameter passed to the ") + function + " function.");
}

// Checks a result size against SQL Server's LOB limit and SQLite's own.
bool sizeAllowed(sqlite3_context* ctx, int64_t bytes) {
  // The T-SQL limit is tested first, so a size over both limits reports error 7119 rather than
  // SQLite's too-big error. Passing -1 to sqlite3_limit reads the connection's current limit
  // without changing it.
  if (bytes > kMaxLob) {
    functionError(ctx, 7119, "Attempting to grow LOB beyond maximum allowed size of 2147483647 bytes.");
    return false;
  }
  if (bytes > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1)) {
    sqlite3_result_error_toobig(ctx);
    return false;
  }
  return true;
}

// Trailing blanks are trimmed before counting, but leading ones are counted: '  abc' gives 5. The
// count is in characters, not bytes, so 'größe' gives 5. Non-text arguments go through textArg
// first, so 12345 gives 5.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string scratch;
  sqlite3_result_int64(ctx, static_cast<int64_t>(utf8::length(utf8::trimRight(textArg(argv[0], scratch)))));
}

// The second argument tells whether the value's declared type is Unicode; a NULL flag counts as
// non-Unicode. Integers give 4 when they fit in 32 bits and 8 otherwise, floats give 8, and blobs
// give their byte count.
void fnDataLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: {
      const int64_t i = sqlite3_value_int64(v);
      return sqlite3_result_int(ctx, i >= INT32_MIN && i <= INT32_MAX ? 4 : 8);
    }
    case SQLITE_FLOAT: return sqlite3_result_int(ctx, 8);
    case SQLITE_BLOB: return sqlite3_result_int(ctx, sqlite3_value_bytes(v));
    default: break;
  }
  const std::string_view s = textView(v);
  const bool unicode = !isNull(argv[1]) && sqlite3_value_int(argv[1]) != 0;
  int64_t n = 0;
  // UTF-16 code units for Unicode types, one byte per character otherwise.
  for (size_t i = 0; i < s.size();) n += (utf8::decode(s, i) > 0xFFFF && unicode) ? 2 : 1;
  // Example: with the Unicode flag set, a character above 0xFFFF counts 2 code units, and 2 × 2
  // gives 4 bytes. Without the flag 'é' gives 1, although it takes 2 bytes in UTF-8.
  sqlite3_result_int64(ctx, unicode ? n * 2 : n);
}

// LEFT and RIGHT.
template <bool Right>
void fnLeftRight(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A NULL in either argument gives NULL. When intArg fails, the function returns at once without
  // setting a result of its own.
  if (anyNull(2, argv)) return sqlite3_result_null(ctx);
  int64_t n;
  if (!intArg(ctx, argv[1], n)) return;
  if (n < 0) return invalidLength(ctx, Right ? "right" : "left");
  std::string scratch;
  const std::string_view s = textArg(argv[0], scratch);
  // utf8::offset turns a character count into a byte offset, so a cut never splits a character.
  // The tests show that a count past the end yields the whole string.
  if (!Right) return resultText(ctx, s.substr(0, utf8::offset(s, static_cast<size_t>(n))));
  const auto len = static_cast<int64_t>(utf8::length(s));
  // RIGHT starts at character len - n, clamped at 0. An n larger than the length returns the whole
  // string, and n = 0 starts at the end, giving empty text.
  resultText(ctx, s.substr(utf8::offset(s, static_cast<size_t>(std::max<int64_t>(0, len - n)))));
}

void fnSubstring(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(ctx);
  int64_t start, length;
  if (!intArg(ctx, argv[1], start) || !intArg(ctx, argv[2], length)) return;
  if (length < 0) return invalidLength(ctx, "substring");
  std::string scratch;
  const std::string_view s = textArg(argv[0], scratch);
  // Characters before position 1 count against the length.
  const int64_t from = std::max<int64_t>(start - 1, 0);
  // Example: start -2 with length 5 gives from 0 and to 2, so 'ab'. Start -5 with length 3 gives
  // to -3, which is at or before from, so the result is empty. A start past the end gives empty
  // text, not NULL.
  const int64_t to = start - 1 + length;
  if (to <= from) return resultText(ctx, "");
  resultText(ctx, utf8::slice(s, static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(ctx);
  std::string a, b, c;
  const std::string_view s = textArg(argv[0], a), find = textArg(argv[1], b), with = textArg(argv[2], c);
  // An empty pattern must return early. A zero-length match ends where it starts, so the loop
  // below would never advance.
  if (find.empty()) return resultText(ctx, s);
  std::string out;
  size_t at = 0, end = 0;
  // The search resumes at the byte after the previous match, so matches never overlap: 'aaa' with
  // 'aa' gives 'ba'. For non-ASCII text the matched span in s can differ in byte length from find.
  for (size_t hit; (hit = findNoCase(s, find, at, &end)) != std::string_view::npos; at = end) {
    out.append(s.substr(at, hit - at));
    out.append(with);
    // The size is checked after each replacement, so a long run of hits stops with an error before
    // the string grows further.
    if (!sizeAllowed(ctx, static_cast<int64_t>(out.size()))) return;
  }
  out.append(s.substr(at));
  resultText(ctx, out);
}

// This decodes the whole set for each character tested, so the cost grows with the set's length
// times the number of characters trimmed.
bool inTrimSet(std::string_view set, char32_t c) {
  for (size_t i = 0; i < set.size();)
    if (utf8::decode(set, i) == c) return true;
  return false;
}

// LTRIM (Left), RTRIM (Right) and TRIM (both); a second argument is the set of characters.
template <bool Left, bool Right>
void fnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // anyNull covers every argument, so a NULL character set also gives NULL.
  if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
  std::string a, b;
  std::string_view s = textArg(argv[0], a);
  // The one-argument forms use utf8::trimLeft and utf8::trimRight; the tests show they strip
  // blanks but leave a tab.
  if (argc == 1) {
    if (Left) s = utf8::trimLeft(s);
    if (Right) s = utf8::trimRight(s);
    return resultText(ctx, s);
  }
  const std::string_view set = textArg(argv[1], b);
  if (Left) {
    // decode advances next past one character. i only moves to next while that character is in the
    // set, so the first character outside the set stays.
    size_t i = 0, next = 0;
    while (i < s.size() && inTrimSet(set, utf8::decode(s, next = i))) i = next;
    s.remove_prefix(i);
  }
  if (Right) {
    // The last character that stays: scan forward, remember where the trimmable tail began.
    size_t keep = 0;
    // keep holds the byte after the last character outside the set. If every character is in the
    // set, keep stays 0 and the result is empty. For 'abcc' with 'c', keep ends at 2, giving 'ab'.
    // This scan runs on text the left pass has already shortened.
    for (size_t i = 0; i < s.size();)
      if (!inTrimSet(set, utf8::decode(s, i))) keep = i;
    s = s.substr(0, keep);
  }
  resultText(ctx, s);
}

// ASCII bytes are mapped inline. Other characters go through ICU's single code point mappings
// u_toupper and u_tolower, so one character always becomes one character and 'ß' stays 'ß'.
template <bool Upper>
void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string scratch;
  const std::string_view s = textArg(argv[0], scratch);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(Upper ? (b >= 'a' && b <= 'z' ? b - 32 : b) : asciiLower(static_cast<char>(b)));
      ++i;
      continue;
    }
    // decode advances i past the whole character, or past a malformed byte, which the tests show
    // comes out re-encoded rather than copied.
    const auto c = static_cast<UChar32>(utf8::decode(s, i));
    utf8::append(out, static_cast<char32_t>(Upper ? u_toupper(c) : u_tolower(c)));
  }
  resultText(ctx, out);
}

// The pattern comes first, then the text searched, then an optional start in characters that
// defaults to 1.
void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
  int64_t start = 1;
  if (argc > 2 && !intArg(ctx, argv[2], start)) return;
  std::string a, b;
  const std::string_view find = textArg(argv[0], a), s = textArg(argv[1], b);
  // An empty pattern gives 0, not a position.
  if (find.empty()) return sqlite3_result_int(ctx, 0);
  // A start below 1 counts as 1, so -5 searches the whole text. The character position is
  // converted to a byte offset for findNoCase.
  const size_t from = utf8::offset(s, static_cast<size_t>(std::max<int64_t>(start, 1) - 1));
  const size_t hit = findNoCase(s, find, from, nullptr);
  if (hit == std::string_view::npos) return sqlite3_result_int(ctx, 0);
  // hit is a byte offset, so the characters before it are counted and one is added for 1-based
  // positions. Example: '語' in '日本語' is found at byte 6, which is 2 characters in, giving 3.
  sqlite3_result_int64(ctx, static_cast<int64_t>(utf8::length(s.substr(0, hit))) + 1);
}

// Only the first three arguments are tested for NULL. A NULL replacement is allowed and leaves
// with empty, so the span is just deleted.
void fnStuff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(ctx);
  int64_t start, length;
  if (!intArg(ctx, argv[1], start) || !intArg(ctx, argv[2], length)) return;
  std::string a, b;
  const std::string_view s = textArg(argv[0], a);
  const std::string_view with = isNull(argv[3]) ? std::string_view() : textArg(argv[3], b);
  const auto len = static_cast<int64_t>(utf8::length(s));
  // start must name an existing character, 1 through len. Any start is therefore rejected for
  // empty text, and 7 is rejected for 'abcdef'.
  if (start < 1 || start > len || length < 0) return sqlite3_result_null(ctx);
  const size_t from = utf8::offset(s, static_cast<size_t>(start - 1));
  // The length is measured from `from` on the remaining text. The tests show that a length past
  // the end deletes to the end: 'abcdef', 5, 100 gives 'abcdX'.
  const size_t to = from + utf8::offset(s.substr(from), static_cast<size_t>(length));
  std::string out(s.substr(0, from));
  out.append(with);
  out.append(s.substr(to));
  resultText(ctx, out);
}

// REPLICATE(s, n) and SPACE(n).
void repeat(sqlite3_context* ctx, std::string_view s, sqlite3_value* count) {
  // A negative count gives NULL rather than error 537.
  int64_t n;
  if (!intArg(ctx, count, n)) return;
  if (n < 0) return sqlite3_result_null(ctx);
  // The byte count is checked before anything is allocated. The test's 8 bytes times 2000000000
  // copies exceeds kMaxLob and fails with error 7119.
  const int64_t bytes = static_cast<int64_t>(s.size()) * n;
  if (!sizeAllowed(ctx, bytes)) return;
  // Built in SQLite's own memory and handed over, not copied.
  char* out = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(bytes) + 1));
  // The extra byte keeps the request above zero when n is 0 or s is empty, because
  // sqlite3_malloc64 returns NULL for a zero-byte request, and that NULL would read as out of
  // memory.
  if (!out) return sqlite3_result_error_nomem(ctx);
  for (int64_t k = 0; k < n; ++k) std::copy(s.begin(), s.end(), out + k * static_cast<int64_t>(s.size()));
  // The destructor passed is sqlite3_free, which is why the buffer must come from
  // sqlite3_malloc64. The buffer belongs to SQLite from this call on.
  sqlite3_result_text64(ctx, out, static_cast<sqlite3_uint64>(bytes), sqlite3_free, SQLITE_UTF8);
}

void fnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(2, argv)) return sqlite3_result_null(ctx);
  std::string scratch;
  // The count goes through intArg; the tests show that 2.9 gives two copies.
  repeat(ctx, textArg(argv[0], scratch), argv[1]);
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // A one-byte string keeps the byte count equal to n.
  repeat(ctx, " ", argv[0]);
}

void fnReverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string scratch;
  const std::string_view s = textArg(argv[0], scratch);
  // Malformed bytes become U+FFFD, so measure the result first.
  size_t size = 0;
  char buf[4];
  for (size_t i = 0; i < s.size();) size += utf8::encode(utf8::decode(s, i), buf);
  std::string out(size, '\0');
  // Writing starts at the end and moves backward, so characters come out in reverse while each
  // character's bytes keep their order: 'añb' gives 'bña'.
  size_t w = size;
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8::encode(utf8::decode(s, i), buf);
    w -= n;
    std::copy(buf, buf + n, out.begin() + static_cast<std::ptrdiff_t>(w));
  }
  resultText(ctx, out);
}

// Length defaults to 10 and decimals to 0. A length outside 1..8000 or negative decimals gives
// NULL, and decimals are capped at 16.
void fnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
  double x;
  int64_t length = 10, decimals = 0;
  if (!doubleArg(ctx, argv[0], x) || (argc > 1 && !intArg(ctx, argv[1], length)) ||
      (argc > 2 && !intArg(ctx, argv[2], decimals)))
    return;
  if (length <= 0 || length > 8000 || decimals < 0) return sqlite3_result_null(ctx);
  decimals = std::min<int64_t>(decimals, 16);
  std::string s;
  // Fewer decimals when the number does not fit; stars when even none fit.
  for (int64_t d = decimals; d >= 0; --d) {
    // The value is rebuilt on each pass because roundDecimal changes it in place. Rounding its
    // 15-digit decimal value makes 2.675 at 2 places give 2.68. Example: 123.45 at length 5 and 2
    // decimals gives "123.45", 6 characters, so it retries with 1 and gets "123.5", which fits.
    DecimalNumber n = decimalOf(x);
    roundDecimal(n, static_cast<int>(d));
    s = formatFixed(n, static_cast<int>(d));
    if (static_cast<int64_t>(s.size()) <= length) break;
  }
  // A result that fits is padded on the left to exactly length characters. 12345 at length 3 needs
  // 5 characters even with no decimals, so it becomes "***".
  if (static_cast<int64_t>(s.size()) > length) s.assign(static_cast<size_t>(length), '*');
  else s.insert(0, static_cast<size_t>(length) - s.size(), ' ');
  resultText(ctx, s);
}

// NULL arguments are skipped, so all-NULL input gives empty text rather than NULL.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string out, scratch;
  for (int i = 0; i < argc; ++i) {
    if (isNull(argv[i])) continue;
    // scratch is reused for each argument; append copies the view's bytes before the next textArg
    // can overwrite them.
    out.append(textArg(argv[i], scratch));
    if (!sizeAllowed(ctx, static_cast<int64_t>(out.size()))) return;
  }
  resultText(ctx, out);
}

void fnChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t n;
  if (!intArg(ctx, argv[0], n)) return;
  // Only single-byte codes 0..255 are accepted. 0x80..0x9F come from the code page table, and
  // every other code maps to the same code point.
  if (n < 0 || n > 255) return sqlite3_result_null(ctx);
  const char32_t c = (n >= 0x80 && n < 0xA0) ? kCp1252High[n - 0x80] : static_cast<char32_t>(n);
  char buf[4];
  resultText(ctx, std::string_view(buf, utf8::encode(c, buf)));
}

void fnNChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t n;
  if (!intArg(ctx, argv[0], n)) return;
  // Values above 0x10FFFF and the surrogate range are not Unicode scalar values and cannot be
  // encoded, so they give NULL.
  if (n < 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return sqlite3_result_null(ctx);
  char buf[4];
  resultText(ctx, std::string_view(buf, utf8::encode(static_cast<char32_t>(n), buf)));
}

// ASCII (code page 1252, '?' for characters it lacks) and UNICODE.
template <bool Unicode>
void fnCodeOf(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Only the first character is used, and empty text gives NULL.
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string scratch;
  const std::string_view s = textArg(argv[0], scratch);
  if (s.empty()) return sqlite3_result_null(ctx);
  size_t i = 0;
  const char32_t c = utf8::decode(s, i);
  // UNICODE returns any code point. ASCII returns it unchanged below 0x80 and in 0xA0..0xFF, where
  // the code page matches its code points. Anything else is looked up in the table and falls back
  // to '?' (63).
  if (Unicode || c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return sqlite3_result_int64(ctx, c);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == c) return sqlite3_result_int(ctx, 0x80 + k);
  sqlite3_result_int(ctx, '?');
}

// The quote character defaults to '['. It must be exactly one byte, and a name over 128 characters
// gives NULL.
void fnQuoteName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
  std::string a, b;
  const std::string_view s = textArg(argv[0], a);
  const std::string_view q = argc > 1 ? textArg(argv[1], b) : std::string_view("[");
  if (q.size() != 1 || utf8::length(s) > 128) return sqlite3_result_null(ctx);
  // The quote character given, then the pair it stands for.
  static constexpr std::string_view kQuotes[] = {"[[]", "][]", "\"\"\"", "'''", "(()", ")()",
                                                 "<<>", "><>", "{{}", "}{}", "```"};
  // Each table entry holds a quote character as given, then the opening and closing characters it
  // selects. So ']' also yields brackets and ')' yields parentheses, and an unknown character
  // leaves open at 0.
  char open = 0, close = 0;
  for (std::string_view k : kQuotes)
    if (k[0] == q[0]) open = k[1], close = k[2];
  if (open == 0) return sqlite3_result_null(ctx);
  std::string out(1, open);
  // Copying byte by byte works because every quote character is ASCII and UTF-8 multibyte
  // sequences contain no ASCII bytes. Only the closing character is doubled: 'a]b' gives '[a]]b]'.
  for (char c : s) {
    out += c;
    if (c == close) out += c;
  }
  out += close;
  resultText(ctx, out);
}

}  // namespace

// The ASCII path compares bytes, and the general path compares decoded characters through
// foldCase. A match is reported at the first start where the needle matches character for
// character.
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from, size_t* end) {
  if (utf8::isAscii(needle)) {
    // One byte per character on both sides wherever an ASCII needle can match.
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
      // A start inside a multibyte character can never match, because asciiLower leaves bytes of
      // 0x80 and above unchanged and no needle byte is one. The match's byte length therefore
      // equals the needle's.
      size_t k = 0;
      while (k < needle.size() && asciiLower(hay[i + k]) == asciiLower(needle[k])) ++k;
      if (k == needle.size()) {
        if (end) *end = i + k;
        return i;
      }
    }
    return std::string_view::npos;
  }
  for (size_t i = from; i < hay.size();) {
    size_t h = i, n = 0;
    bool same = true;
    while (same && n < needle.size()) {
      // Later starts leave even fewer characters.
      if (h >= hay.size()) return std::string_view::npos;
      // Each comparison decodes one character from each side, advancing h and n together. h then
      // marks where the match ends in hay, which may differ in byte length from the needle.
      same = foldCase(utf8::decode(hay, h)) == foldCase(utf8::decode(needle, n));
    }
    if (same) {
      if (end) *end = h;
      return i;
    }
    // i advances by one whole character, so every start tried is a character boundary.
    utf8::decode(hay, i);
  }
  return std::string_view::npos;
}

int registerTextFunctions(sqlite3* db) {
  constexpr int kDet = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // One row per SQL name and argument count. Names with optional arguments appear once for each
  // count, and -1 lets tsql_concat take any count.
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  const Fn fns[] = {
      {"tsql_len", 1, fnLen},
      {"tsql_datalength", 2, fnDataLength},
      {"tsql_left", 2, fnLeftRight<false>},
      {"tsql_right", 2, fnLeftRight<true>},
      {"tsql_substring", 3, fnSubstring},
      {"tsql_replace", 3, fnReplace},
      {"tsql_ltrim", 1, fnTrim<true, false>},
      {"tsql_ltrim", 2, fnTrim<true, false>},
      {"tsql_rtrim", 1, fnTrim<false, true>},
      {"tsql_rtrim", 2, fnTrim<false, true>},
      {"tsql_trim", 1, fnTrim<true, true>},
      {"tsql_trim", 2, fnTrim<true, true>},
      {"tsql_upper", 1, fnCase<true>},
      {"tsql_lower", 1, fnCase<false>},
      {"tsql_charindex", 2, fnCharIndex},
      {"tsql_charindex", 3, fnCharIndex},
      {"tsql_stuff", 4, fnStuff},
      {"tsql_replicate", 2, fnReplicate},
      {"tsql_space", 1, fnSpace},
      {"tsql_reverse", 1, fnReverse},
      {"tsql_str", 1, fnStr},
      {"tsql_str", 2, fnStr},
      {"tsql_str", 3, fnStr},
      {"tsql_concat", -1, fnConcat},
      {"tsql_char", 1, fnChar},
      {"tsql_nchar", 1, fnNChar},
      {"tsql_ascii", 1, fnCodeOf<false>},
      {"tsql_unicode", 1, fnCodeOf<true>},
      {"tsql_quotename", 1, fnQuoteName},
      {"tsql_quotename", 2, fnQuoteName},
  };
  for (const Fn& f : fns) {
    // Each function is scalar, with no user data, no aggregate callbacks and no destructor. The
    // first failure returns its code, and functions registered before it stay registered.
    const int rc = sqlite3_create_function_v2(db, f.name, f.args, kDet, nullptr, f.fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace tirvane::tsql
