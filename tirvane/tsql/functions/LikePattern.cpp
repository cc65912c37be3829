// LIKE matching over UTF-8 without copies: a pattern element is read in
// place, '%' backtracks to the last star only (linear memory).
#include "tsql/functions/LikePattern.h"

#include <string>

#include "tsql/TsqlError.h"
#include "tsql/functions/Collation.h"
#include "tsql/functions/FunctionArgs.h"
#include "tsql/functions/Utf8.h"

namespace tirvane::tsql {

namespace {

struct Element {
  enum Kind { Char, Any, Many, Set, Never } kind;
  char32_t c = 0;
  std::string_view set;  // the text between '[' and ']'
  size_t next = 0;
};

Element readElement(std::string_view p, size_t i, char32_t escape) {
  Element e{Element::Char};
  const char32_t c = utf8::decode(p, i);
  if (escape != 0 && c == escape && i < p.size()) {
    e.c = utf8::decode(p, i);
  } else if (c == '%') {
    e.kind = Element::Many;
  } else if (c == '_') {
    e.kind = Element::Any;
  } else if (c == '[') {
    const size_t close = p.find(']', i);
    if (close == std::string_view::npos) {
      e.kind = Element::Never;
      i = p.size();
    } else {
      e.kind = Element::Set;
      e.set = p.substr(i, close - i);
      i = close + 1;
    }
  } else {
    e.c = c;
  }
  e.next = i;
  return e;
}

bool sameChar(char32_t a, char32_t b) { return a == b || foldCase(a) == foldCase(b); }

int compareChars(char32_t a, char32_t b) {
  char ba[4], bb[4];
  return compareText(std::string_view(ba, utf8::encode(a, ba)), std::string_view(bb, utf8::encode(b, bb)));
}

bool inSet(std::string_view set, char32_t c) {
  bool negated = false;
  if (set.size() > 1 && set.front() == '^') {
    negated = true;
    set.remove_prefix(1);
  }
  bool found = false;
  for (size_t i = 0; i < set.size() && !found;) {
    const char32_t lo = utf8::decode(set, i);
    if (i + 1 < set.size() && set[i] == '-') {
      size_t j = i + 1;
      const char32_t hi = utf8::decode(set, j);
      i = j;
      found = sameChar(c, lo) || sameChar(c, hi) || (compareChars(lo, c) <= 0 && compareChars(c, hi) <= 0);
    } else {
      found = sameChar(c, lo);
    }
  }
  return found != negated;
}

bool matches(const Element& e, char32_t c) {
  switch (e.kind) {
    case Element::Char: return sameChar(e.c, c);
    case Element::Any: return true;
    case Element::Set: return inSet(e.set, c);
    default: return false;
  }
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
  char32_t escape = 0;
  if (argc > 2) {
    const std::string_view e = textView(argv[2]);
    if (utf8::length(e) != 1)
      return functionError(ctx, 506,
                           "The invalid escape character \"" + std::string(e) + "\" was specified in a LIKE predicate.");
    size_t i = 0;
    escape = utf8::decode(e, i);
  }
  std::string a, b;
  sqlite3_result_int(ctx, likeMatch(textArg(argv[0], a), textArg(argv[1], b), escape) ? 1 : 0);
}

void fnPatIndex(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (anyNull(2, argv)) return sqlite3_result_null(ctx);
  std::string a, b;
  sqlite3_result_int64(ctx, patternIndex(textArg(argv[0], a), textArg(argv[1], b)));
}

}  // namespace

bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape) {
  size_t s = 0, p = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (s < value.size()) {
    if (p < pattern.size()) {
      const Element e = readElement(pattern, p, escape);
      if (e.kind == Element::Many) {
        starP = p = e.next;
        starS = s;
        continue;
      }
      size_t next = s;
      if (matches(e, utf8::decode(value, next))) {
        p = e.next;
        s = next;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    // Let the last '%' take one more character and try again.
    utf8::decode(value, starS);
    s = starS;
    p = starP;
  }
  while (p < pattern.size()) {
    const Element e = readElement(pattern, p, escape);
    if (e.kind != Element::Many) return false;
    p = e.next;
  }
  return true;
}

int64_t patternIndex(std::string_view pattern, std::string_view value) {
  size_t p = 0;
  bool leading = false;
  while (p < pattern.size() && pattern[p] == '%') ++p, leading = true;
  if (!leading) return likeMatch(value, pattern) ? 1 : 0;
  const std::string_view rest = pattern.substr(p);
  int64_t position = 1;
  for (size_t s = 0;; ++position) {
    if (likeMatch(value.substr(s), rest)) return rest.empty() && value.empty() ? 0 : position;
    if (s >= value.size()) return 0;
    utf8::decode(value, s);
  }
}

int registerLikeFunctions(sqlite3* db) {
  constexpr int kDet = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function_v2(db, "tsql_like", 2, kDet, nullptr, fnLike, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_like", 3, kDet, nullptr, fnLike, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_patindex", 2, kDet, nullptr, fnPatIndex, nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace tirvane::tsql
