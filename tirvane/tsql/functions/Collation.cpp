// Text comparison through ICU, with a fast path for ASCII letters and digits.
#include "tsql/functions/Collation.h"

#include <unicode/ucol.h>
#include <unicode/uchar.h>

namespace tirvane::tsql {

namespace {

// One collator per thread: ICU collators are not to be shared while comparing.
struct Collator {
  UCollator* coll = nullptr;
  Collator() {
    UErrorCode status = U_ZERO_ERROR;
    coll = ucol_open("", &status);
    if (U_FAILURE(status)) {
      coll = nullptr;
      return;
    }
    ucol_setStrength(coll, UCOL_SECONDARY);
  }
  ~Collator() {
    if (coll) ucol_close(coll);
  }
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;
};

UCollator* threadCollator() {
  thread_local Collator c;
  return c.coll;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

std::string_view withoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The answer of the root collation where it is certain from ASCII alone:
// after a case-blind equal prefix of printable ASCII (one primary weight per
// character, no contractions), two letters or digits differ at the primary
// level in alphabetical order, digits first; a letter or digit after the
// end of the other text makes the longer one greater. false: ask ICU.
bool asciiCompare(std::string_view a, std::string_view b, int& result) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i < n; ++i) {
    const char x = asciiLower(a[i]), y = asciiLower(b[i]);
    if (x == y && isPrintable(x)) continue;
    if (isAlnum(x) && isAlnum(y)) {
      result = x < y ? -1 : 1;
      return true;
    }
    return false;
  }
  if (a.size() == b.size()) {
    result = 0;
    return true;
  }
  const std::string_view longer = a.size() > b.size() ? a : b;
  if (!isAlnum(longer[i])) return false;
  result = a.size() < b.size() ? -1 : 1;
  return true;
}

int collate(void*, int na, const void* pa, int nb, const void* pb) {
  return compareText(std::string_view(static_cast<const char*>(pa), static_cast<size_t>(na)),
                     std::string_view(static_cast<const char*>(pb), static_cast<size_t>(nb)));
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
  a = withoutTrailingBlanks(a);
  b = withoutTrailingBlanks(b);
  int result;
  if (asciiCompare(a, b, result)) return result;
  UCollator* coll = threadCollator();
  if (!coll) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(coll, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

char32_t foldCase(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(asciiLower(static_cast<char>(c)));
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

int registerCollation(sqlite3* db) {
  return sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
}

}  // namespace tirvane::tsql
