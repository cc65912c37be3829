// The string functions on a real SQLite connection: positions in characters,
// case-insensitive searches, SQL Server's NULL and error rules.
#include "tsql/functions/TextFunctions.h"

#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

using TextFunctionsTest = FunctionTest;

// len trims trailing blanks and counts characters, so 'größe' gives 5. Numbers are turned into
// text first, so -1.5 gives 4. datalength keeps trailing blanks. Its second argument selects the
// Unicode size: 'abc' gives 6, '😀' a surrogate pair of 4 bytes, and non-Unicode 'é' 1 byte.
TEST_F(TextFunctionsTest, LengthsIgnoreTrailingBlanksButNotBytes) {
  check({
      {"tsql_len('abc  ')", "i:3"},
      {"tsql_len('  abc')", "i:5"},
      {"tsql_len('')", "i:0"},
      {"tsql_len('größe')", "i:5"},
      {"tsql_len('日本語')", "i:3"},
      {"tsql_len(12345)", "i:5"},
      {"tsql_len(-1.5)", "i:4"},
      {"tsql_len(NULL)", "NULL"},
      {"tsql_datalength('abc  ', 0)", "i:5"},
      {"tsql_datalength('abc', 1)", "i:6"},
      {"tsql_datalength('é', 0)", "i:1"},
      {"tsql_datalength('😀', 1)", "i:4"},
      {"tsql_datalength(7, 0)", "i:4"},
      {"tsql_datalength(7.5, 0)", "i:8"},
      {"tsql_datalength(NULL, 1)", "NULL"},
  });
}

// Characters before position 1 use up the length. Start 0 with length 3 covers positions 0 to 2,
// giving 'ab', and -5 with length 3 ends before position 1, giving empty text. A start past the
// end gives empty text, not NULL, while a negative length raises error 537 naming the function.
TEST_F(TextFunctionsTest, LeftRightSubstring) {
  check({
      {"tsql_left('abcdef', 3)", "t:abc"},
      {"tsql_left('abc', 10)", "t:abc"},
      {"tsql_left('äöü', 2)", "t:äö"},
      {"tsql_right('abcdef', 2)", "t:ef"},
      {"tsql_right('äöü', 1)", "t:ü"},
      {"tsql_right('abc', 0)", "t:"},
      {"tsql_left(12345, 2)", "t:12"},
      {"tsql_left('abc', -1)", "error 537: Invalid length parameter passed to the left function."},
      {"tsql_right('abc', -1)", "error 537: Invalid length parameter passed to the right function."},
      {"tsql_left(NULL, 1)", "NULL"},
      {"tsql_substring('abcdef', 2, 3)", "t:bcd"},
      {"tsql_substring('abcdef', 0, 3)", "t:ab"},
      {"tsql_substring('abcdef', -2, 5)", "t:ab"},
      {"tsql_substring('abcdef', -5, 3)", "t:"},
      {"tsql_substring('abcdef', 5, 100)", "t:ef"},
      {"tsql_substring('abcdef', 10, 2)", "t:"},
      {"tsql_substring('日本語テキスト', 3, 2)", "t:語テ"},
      {"tsql_substring('abc', 1, -1)", "error 537: Invalid length parameter passed to the substring function."},
      {"tsql_substring('abc', NULL, 1)", "NULL"},
  });
}

// Each blob cast to text ends partway through a character. Slicing and RIGHT return the lone byte
// untouched, while reverse and upper decode and re-encode it as U+FFFD. charindex counts the lone
// byte as one character, so 'b' is found at 2.
TEST_F(TextFunctionsTest, InvalidUtf8NeverReadsPastTheEnd) {
  // A lead byte with its continuation bytes missing counts as one character.
  check({
      {"tsql_len(CAST(X'61E2' AS TEXT))", "i:2"},
      {"tsql_substring(CAST(X'F0' AS TEXT), 1, 5)", "t:\xF0"},
      {"tsql_right(CAST(X'61C3' AS TEXT), 1)", "t:\xC3"},
      {"tsql_reverse(CAST(X'E282' AS TEXT))", "t:\xEF\xBF\xBD"},
      {"tsql_upper(CAST(X'C3' AS TEXT))", "t:\xEF\xBF\xBD"},
      {"tsql_charindex('b', CAST(X'E2' AS TEXT) || 'b')", "i:2"},
  });
}

// Case is ignored but accents are not, so 'E' leaves 'résumé' unchanged. 'aaa' shows matches never
// overlap. An empty pattern returns the input from REPLACE but 0 from CHARINDEX. A start of -5
// searches from the first character, and a NULL in any argument gives NULL.
TEST_F(TextFunctionsTest, SearchesIgnoreCase) {
  check({
      {"tsql_replace('Hello World', 'o', '0')", "t:Hell0 W0rld"},
      {"tsql_replace('abcABC', 'B', 'x')", "t:axcAxC"},
      {"tsql_replace('ÄÖÜ äöü', 'ö', '-')", "t:Ä-Ü ä-ü"},
      {"tsql_replace('aaa', 'aa', 'b')", "t:ba"},
      {"tsql_replace('abc', '', 'x')", "t:abc"},
      {"tsql_replace('abc', 'b', NULL)", "NULL"},
      {"tsql_replace('résumé', 'E', 'e')", "t:résumé"},  // accents are kept apart
      {"tsql_charindex('B', 'abcabc')", "i:2"},
      {"tsql_charindex('b', 'abcabc', 3)", "i:5"},
      {"tsql_charindex('b', 'abcabc', -5)", "i:2"},
      {"tsql_charindex('z', 'abc')", "i:0"},
      {"tsql_charindex('', 'abc')", "i:0"},
      {"tsql_charindex('Ü', 'grüße über')", "i:3"},
      {"tsql_charindex('語', '日本語')", "i:3"},
      {"tsql_charindex(NULL, 'abc')", "NULL"},
      {"tsql_charindex('a', 'abc', NULL)", "NULL"},
  });
}

// The one-argument forms strip only blanks, so a leading tab stays. The set forms remove any
// character in the set from the ends and keep inner ones ('axb'). Upper maps one character to one,
// so 'ß' stays, while 'ǆ' becomes 'Ǆ'.
TEST_F(TextFunctionsTest, TrimsAndCase) {
  check({
      {"tsql_ltrim('  a b  ')", "t:a b  "},
      {"tsql_rtrim('  a b  ')", "t:  a b"},
      {"tsql_trim('  a b  ')", "t:a b"},
      {"tsql_trim(char(9) || 'a ')", "t:\ta"},
      {"tsql_trim('xxaxbxx', 'x')", "t:axb"},
      {"tsql_trim('.,!test!,.', '.,!')", "t:test"},
      {"tsql_ltrim('ääb', 'ä')", "t:b"},
      {"tsql_rtrim('abcc', 'c')", "t:ab"},
      {"tsql_trim('xxx', 'x')", "t:"},
      {"tsql_upper('straße ǆ é')", "t:STRAßE Ǆ É"},  // one character for one, as SQL Server maps
      {"tsql_lower('ÀÉÎ ABC Σ')", "t:àéî abc σ"},
      {"tsql_upper(NULL)", "NULL"},
  });
}

// A NULL replacement makes STUFF a deletion. A start of 0 or past the last character gives NULL.
// REPLICATE takes 2.9 as two copies. Eight bytes times 2000000000 exceeds the LOB limit and fails
// with error 7119 before any memory is taken.
TEST_F(TextFunctionsTest, StuffReplicateSpaceReverse) {
  check({
      {"tsql_stuff('abcdef', 2, 3, 'ijklmn')", "t:aijklmnef"},
      {"tsql_stuff('abcdef', 2, 0, 'X')", "t:aXbcdef"},
      {"tsql_stuff('abcdef', 5, 100, 'X')", "t:abcdX"},
      {"tsql_stuff('abcdef', 2, 3, NULL)", "t:aef"},
      {"tsql_stuff('abcdef', 0, 1, 'X')", "NULL"},
      {"tsql_stuff('abcdef', 7, 1, 'X')", "NULL"},
      {"tsql_stuff('abcdef', 1, -1, 'X')", "NULL"},
      {"tsql_replicate('ab', 3)", "t:ababab"},
      {"tsql_replicate('ab', 0)", "t:"},
      {"tsql_replicate('ab', -1)", "NULL"},
      {"tsql_replicate('0', 2.9)", "t:00"},
      {"tsql_replicate('abcdefgh', 2000000000)",
       "error 7119: Attempting to grow LOB beyond maximum allowed size of 2147483647 bytes."},
      {"tsql_space(3) || '|'", "t:   |"},
      {"tsql_space(-1)", "NULL"},
      {"tsql_reverse('abc')", "t:cba"},
      {"tsql_reverse('añb')", "t:bña"},
  });
}

// The default width is 10, right-justified. -2.5 rounds away from zero to -3. 123.45 at width 5
// drops one decimal to fit. 12345 cannot fit in 3 characters even with no decimals, so it prints
// stars. Text '7' is read as a number.
TEST_F(TextFunctionsTest, StrRightJustifiesAndRounds) {
  check({
      {"tsql_str(123.45)", "t:       123"},
      {"tsql_str(123.5)", "t:       124"},
      {"tsql_str(-2.5)", "t:        -3"},
      {"tsql_str(123.45, 6, 1)", "t: 123.5"},
      {"tsql_str(123.45, 5, 2)", "t:123.5"},
      {"tsql_str(2.675, 6, 2)", "t:  2.68"},
      {"tsql_str(12345, 3)", "t:***"},
      {"tsql_str(0.5, 3, 0)", "t:  1"},
      {"tsql_str('7', 2)", "t: 7"},
      {"tsql_str(NULL)", "NULL"},
  });
}

// NULL arguments add nothing, so two NULLs give empty text. Numbers appear as their text.
TEST_F(TextFunctionsTest, ConcatTreatsNullAsEmpty) {
  check({
      {"tsql_concat('a', NULL, 'b', 1, 2.5)", "t:ab12.5"},
      {"tsql_concat(NULL, NULL)", "t:"},
      {"tsql_concat('x', -3)", "t:x-3"},
  });
}

// char accepts 0..255 only, and 233 maps to its Latin-1 character. nchar 55296 lies in the
// surrogate range and gives NULL. ascii reads only the first character and gives 63, the code of
// '?', for '日'. Empty text gives NULL.
TEST_F(TextFunctionsTest, CharacterCodes) {
  check({
      {"tsql_char(65)", "t:A"},
      {"tsql_char(233)", "t:é"},
      {"tsql_char(128)", "t:€"},
      {"tsql_char(256)", "NULL"},
      {"tsql_char(-1)", "NULL"},
      {"tsql_nchar(8364)", "t:€"},
      {"tsql_nchar(128512)", "t:😀"},
      {"tsql_nchar(55296)", "NULL"},
      {"tsql_ascii('A')", "i:65"},
      {"tsql_ascii('abc')", "i:97"},
      {"tsql_ascii('€')", "i:128"},
      {"tsql_ascii('日')", "i:63"},
      {"tsql_ascii('')", "NULL"},
      {"tsql_unicode('€uro')", "i:8364"},
      {"tsql_unicode('😀')", "i:128512"},
      {"tsql_unicode(NULL)", "NULL"},
  });
}

// Only the closing character is doubled inside the result. A closing quote selects the same pair
// as its opening one, an unknown quote gives NULL, and 129 characters exceed the 128-character
// limit.
TEST_F(TextFunctionsTest, QuoteName) {
  check({
      {"tsql_quotename('abc')", "t:[abc]"},
      {"tsql_quotename('a]b')", "t:[a]]b]"},
      {"tsql_quotename('a''b', '''')", "t:'a''b'"},
      {"tsql_quotename('a\"b', '\"')", "t:\"a\"\"b\""},
      {"tsql_quotename('abc', ']')", "t:[abc]"},
      {"tsql_quotename('abc', ')')", "t:(abc)"},
      {"tsql_quotename('abc', '{')", "t:{abc}"},
      {"tsql_quotename('abc', 'x')", "NULL"},
      {"tsql_quotename(tsql_replicate('a', 129))", "NULL"},
      {"tsql_quotename(NULL)", "NULL"},
  });
}

}  // namespace
}  // namespace tirvane::tsql
