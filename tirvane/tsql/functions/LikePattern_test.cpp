// LIKE and PATINDEX: SQL Server's pattern forms through SQLite, and random
// patterns checked against a plain backtracking model so the linear matcher
// never answers differently, reads out of bounds or hangs.
#include "tsql/functions/LikePattern.h"

#include <random>
#include <string>

#include "tsql/functions/Collation.h"
#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

using LikePatternTest = FunctionTest;

TEST_F(LikePatternTest, LikeAndPatIndex) {
  check({
      {"tsql_like('abc', 'a%')", "i:1"},
      {"tsql_like('ABC', 'a_c')", "i:1"},
      {"tsql_like('abc', 'a_')", "i:0"},
      {"tsql_like('abc ', 'abc')", "i:0"},
      {"tsql_like('abc', 'abc%')", "i:1"},
      {"tsql_like('b', '[abc]')", "i:1"},
      {"tsql_like('B', '[a-c]')", "i:1"},
      {"tsql_like('d', '[a-c]')", "i:0"},
      {"tsql_like('d', '[^a-c]')", "i:1"},
      {"tsql_like('a', '[^a-c]')", "i:0"},
      {"tsql_like('5', '[0-9]')", "i:1"},
      {"tsql_like('-', '[a-]')", "i:1"},
      {"tsql_like('Äpfel', 'ä%')", "i:1"},
      {"tsql_like('Apfel', 'ä%')", "i:0"},
      {"tsql_like('日本語', '_本_')", "i:1"},
      {"tsql_like('50%', '50!%', '!')", "i:1"},
      {"tsql_like('500', '50!%', '!')", "i:0"},
      {"tsql_like('a_b', 'a\\_b', '\\')", "i:1"},
      {"tsql_like('axb', 'a\\_b', '\\')", "i:0"},
      {"tsql_like('a[b', 'a[b')", "i:0"},
      {"tsql_like('a[', 'a[')", "i:0"},
      {"tsql_like('a[', 'a[[]')", "i:1"},
      {"tsql_like('abcabcabd', '%abc%abd')", "i:1"},
      {"tsql_like('mississippi', '%s%s%s%s%')", "i:1"},
      {"tsql_like('mississippi', '%s%s%s%s%s%')", "i:0"},
      {"tsql_like('', '%')", "i:1"},
      {"tsql_like(NULL, '%')", "NULL"},
      {"tsql_like(123, '1%')", "i:1"},
      {"tsql_like('a', 'a', 'xy')", "error 506: The invalid escape character \"xy\" was specified in a LIKE predicate."},
      {"tsql_patindex('%ter%', 'interesting data')", "i:3"},
      {"tsql_patindex('%[0-9]%', 'abc42')", "i:4"},
      {"tsql_patindex('%ter', 'interesting')", "i:0"},
      {"tsql_patindex('int%', 'interesting')", "i:1"},
      {"tsql_patindex('%x%', 'abc')", "i:0"},
      {"tsql_patindex('%語%', '日本語')", "i:3"},
      {"tsql_patindex(NULL, 'abc')", "NULL"},
  });
}

// The model: exponential but obviously right, for short ASCII texts.
bool modelSet(const std::string& set, char c) {
  size_t i = 0;
  bool negated = false;
  if (set.size() > 1 && set[0] == '^') negated = true, i = 1;
  bool found = false;
  auto lower = [](char x) { return static_cast<char>(x >= 'A' && x <= 'Z' ? x + 32 : x); };
  for (; i < set.size(); ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      // Range ends compare under the collation, as SQL Server's do.
      const std::string lo(1, set[i]), hi(1, set[i + 2]), ch(1, c);
      if (lower(c) == lower(set[i]) || lower(c) == lower(set[i + 2]) ||
          (compareText(lo, ch) <= 0 && compareText(ch, hi) <= 0))
        found = true;
      i += 2;
    } else if (lower(c) == lower(set[i])) {
      found = true;
    }
  }
  return found != negated;
}

bool model(const std::string& v, size_t s, const std::string& p, size_t i) {
  if (i == p.size()) return s == v.size();
  if (p[i] == '%') return model(v, s, p, i + 1) || (s < v.size() && model(v, s + 1, p, i));
  if (s == v.size()) return false;
  auto lower = [](char x) { return static_cast<char>(x >= 'A' && x <= 'Z' ? x + 32 : x); };
  if (p[i] == '_') return model(v, s + 1, p, i + 1);
  if (p[i] == '[') {
    const size_t close = p.find(']', i + 1);
    if (close == std::string::npos) return false;
    return modelSet(p.substr(i + 1, close - i - 1), v[s]) && model(v, s + 1, p, close + 1);
  }
  return lower(p[i]) == lower(v[s]) && model(v, s + 1, p, i + 1);
}

TEST(LikeMatch, AgreesWithABacktrackingModel) {
  std::mt19937 rng(20240304);
  const std::string patternChars = "abB%_[]^-", valueChars = "abAB";
  for (int n = 0; n < 20000; ++n) {
    std::string p, v;
    for (int k = static_cast<int>(rng() % 7); k > 0; --k) p += patternChars[rng() % patternChars.size()];
    for (int k = static_cast<int>(rng() % 7); k > 0; --k) v += valueChars[rng() % valueChars.size()];
    ASSERT_EQ(likeMatch(v, p), model(v, 0, p, 0)) << "'" << v << "' LIKE '" << p << "'";
  }
}

TEST(LikeMatch, ArbitraryBytesNeverFault) {
  std::mt19937 rng(7);
  const std::string bytes = std::string("a%_[]^-!\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\x80", 19);
  for (int n = 0; n < 20000; ++n) {
    std::string p, v;
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) p += bytes[rng() % bytes.size()];
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) v += bytes[rng() % bytes.size()];
    likeMatch(v, p, U'!');
    const int64_t at = patternIndex(p, v);
    EXPECT_GE(at, 0);
    EXPECT_LE(at, static_cast<int64_t>(v.size()) + 1);
  }
}

}  // namespace
}  // namespace tirvane::tsql
