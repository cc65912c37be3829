// UTF-8 <-> UTF-16 (the wide ODBC calls, files saved as UTF-16): every
// character survives the round trip, and malformed input becomes U+FFFD
// without reading past its end.
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace {

using tirvane::toUtf16;
using tirvane::toUtf8;

TEST(Utf16, RoundTripsEveryPlane) {
  const std::string samples[] = {"", "plain ASCII", "O'Brien \"q\"", "Zürich €5", "日本語", "emoji 😀 and 𝄞", std::string("nul\0in", 6)};
  for (const std::string& s : samples) {
    EXPECT_EQ(toUtf8(toUtf16(s)), s);
  }
  EXPECT_EQ(toUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\x80z", u"a\xFFFDz"},            // lone continuation byte
      {"a\xC3", u"a\xFFFD"},              // lead byte at the end
      {"a\xE2\x82", u"a\xFFFD"},          // three-byte sequence cut short
      {"\xE2\x82z", u"\xFFFDz"},          // cut short before an ASCII letter
      {"\xC0\xAF", u"\xFFFD\xFFFD"},      // overlong lead bytes are never valid
      {"\xE0\x80\xAF", u"\xFFFD"},        // overlong three-byte form
      {"\xED\xA0\x80", u"\xFFFD"},        // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD"},    // beyond U+10FFFF
      {"\xFF", u"\xFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
  }
  EXPECT_EQ(toUtf8(std::u16string(u"a\xD800z")), "a\xEF\xBF\xBDz");  // lone high surrogate
  EXPECT_EQ(toUtf8(std::u16string(u"\xDC00")), "\xEF\xBF\xBD");      // lone low surrogate
  EXPECT_EQ(toUtf8(std::u16string(u"x\xD83D")), "x\xEF\xBF\xBD");    // high surrogate at the end
}

}  // namespace
