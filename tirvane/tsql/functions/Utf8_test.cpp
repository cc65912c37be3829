// UTF-8 walking over well-formed and malformed text: each malformed byte run
// is one U+FFFD character and the walk never leaves the text.
#include "tsql/functions/Utf8.h"

#include <gtest/gtest.h>

namespace tirvane::tsql {
namespace {

TEST(Utf8, DecodesAndRefusesMalformedSequences) {
  struct Case {
    std::string_view bytes;
    char32_t first;
    size_t next;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA4x", U'ä', 2},
      {"\xE2\x82\xAC", U'€', 3},
      {"\xF0\x9F\x98\x80", U'😀', 4},
      {"\xC0\xAF", utf8::kReplacement, 2},          // overlong '/'
      {"\xED\xA0\x80", utf8::kReplacement, 3},      // a surrogate
      {"\xF4\x90\x80\x80", utf8::kReplacement, 4},  // beyond U+10FFFF
      {"\xE2\x82", utf8::kReplacement, 2},          // cut short at the end
      {"\xE2" "a", utf8::kReplacement, 1},          // cut short by a new character
      {"\x80", utf8::kReplacement, 1},              // a lone continuation byte
      {"\xFF", utf8::kReplacement, 1},
  };
  for (const Case& c : cases) {
    size_t i = 0;
    EXPECT_EQ(utf8::decode(c.bytes, i), c.first) << testing::PrintToString(c.bytes);
    EXPECT_EQ(i, c.next) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, CountsAndSlicesCharacters) {
  const std::string_view s = "añ😀b";
  EXPECT_EQ(utf8::length(s), 4u);
  EXPECT_EQ(utf8::offset(s, 2), 3u);
  EXPECT_EQ(utf8::offset(s, 10), s.size());
  EXPECT_EQ(utf8::slice(s, 1, 2), "ñ😀");
  EXPECT_EQ(utf8::slice(s, 3, 5), "b");
  EXPECT_EQ(utf8::slice(s, 9, 1), "");
  EXPECT_EQ(utf8::trimRight("a b  "), "a b");
  EXPECT_EQ(utf8::trimLeft("  a b"), "a b");
  std::string out;
  utf8::append(out, U'€');
  utf8::append(out, 0xD800);  // not a character: written as U+FFFD
  EXPECT_EQ(out, "€\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tirvane::tsql
