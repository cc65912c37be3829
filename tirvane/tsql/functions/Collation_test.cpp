// The TSQL_CI collation and compareText: case-blind for all of Unicode,
// accent-sensitive, trailing blanks ignored, and one consistent order
// whether the ASCII fast path or ICU answers.
#include "tsql/functions/Collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareText, CaseBlindAccentSensitiveBlankPadded) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},      {"abc", "abc  ", 0},     {"", "   ", 0},        {"Straße", "STRAßE", 0},
      {"Äpfel", "äPFEL", 0},  {"ΣΟΦΙΑ", "σοφια", 0},   {"résumé", "resume", 1}, {"a", "b", -1},
      {"B", "a", 1},          {"abc", "abd", -1},      {"ab", "abc", -1},     {"9", "a", -1},
      {"10", "9", -1},        {"a-b", "ab", -1},        {" a", "a", -1},       {"é", "f", -1},
      {"Zebra", "zèbre", -1}, {"ÉCOLE", "école", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compareText(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compareText(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

// Hyphens are not ignorable at secondary strength in the root order, so "a-b"
// and "ab" are equal only if ICU says so; what matters is that the fast path
// agrees with ICU: sorting a mix of ASCII and non-ASCII texts gives one order
// in which every neighbour pair compares consistently.
TEST(CompareText, FastPathAndIcuGiveOneTotalOrder) {
  std::vector<std::string> words = {"abc", "ABD", "ab", "a-b", "a b", "a_c", "äbc", "Abc ", "b", "B1", "b10", "b9",
                                    "1", "10", "-", "z", "Ž", "zz", "a.b", "a", "A", "", "ÿ", "y", "Y!", "ab1"};
  std::sort(words.begin(), words.end(), [](const std::string& x, const std::string& y) { return compareText(x, y) < 0; });
  for (size_t i = 0; i < words.size(); ++i)
    for (size_t j = i + 1; j < words.size(); ++j)
      EXPECT_LE(compareText(words[i], words[j]), 0) << words[i] << " / " << words[j];
}

// The ASCII fast path must answer exactly as ICU's root collator at
// secondary strength would, or the order stops being transitive.
TEST(CompareText, AgreesWithIcuOnRandomTexts) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, void (*)(UCollator*)> coll(ucol_open("", &status), ucol_close);
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(coll.get(), UCOL_SECONDARY);
  auto icu = [&](std::string a, std::string b) {
    while (!a.empty() && a.back() == ' ') a.pop_back();
    while (!b.empty() && b.back() == ' ') b.pop_back();
    UErrorCode st = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(coll.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &st);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  };
  const std::vector<std::string> pieces = {"a", "A", "b", "B", "z", "0", "9", "1", " ", "-", "_", ".", "'",
                                           "~", "\t", "\x01", "\xC3\xA4", "\xC3\x84", "e\xCC\x81", "\xC3\x9F", "ss"};
  std::mt19937 rng(99);
  for (int n = 0; n < 30000; ++n) {
    std::string a, b;
    for (int k = static_cast<int>(rng() % 6); k > 0; --k) a += pieces[rng() % pieces.size()];
    b = a.substr(0, rng() % (a.size() + 1));
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) b += pieces[rng() % pieces.size()];
    ASSERT_EQ(sign(compareText(a, b)), icu(a, b)) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
  }
}

using CollationTest = FunctionTest;

TEST_F(CollationTest, SqliteUsesTheCollation) {
  check({
      {"'abc' = 'ABC  ' COLLATE TSQL_CI", "i:1"},
      {"'abc' = 'abd' COLLATE TSQL_CI", "i:0"},
      {"'é' = 'E' COLLATE TSQL_CI", "i:0"},
      {"'Ärger' < 'b' COLLATE TSQL_CI", "i:1"},
  });
  sqlite3_exec(db_, "CREATE TABLE t(v TEXT COLLATE TSQL_CI); INSERT INTO t VALUES ('b'), ('A'), ('á'), ('a '), ('C');",
               nullptr, nullptr, nullptr);
  EXPECT_EQ(eval("group_concat(v, ',') FROM (SELECT v FROM t ORDER BY v, rowid)"), "t:A,a ,á,b,C");
  EXPECT_EQ(eval("count(DISTINCT v) FROM t"), "i:4");
}

}  // namespace
}  // namespace tirvane::tsql
