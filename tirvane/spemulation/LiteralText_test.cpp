// Literal-aware searching: nothing inside a quoted literal is ever found or replaced.
#include "spemulation/LiteralText.h"

#include <gtest/gtest.h>

namespace tirvane::literaltext {
namespace {

TEST(LiteralText, MaskKeepsLengthAndDelimiters) {
  const std::string text = "A = 'x''y' AND [O'Neil] = 'a'";
  const std::string mask = MaskLiterals(text);
  ASSERT_EQ(mask.size(), text.size());
  EXPECT_EQ(mask, std::string("A = '\x01\x01\x01\x01' AND [O'Neil] = '\x01'"));
  EXPECT_EQ(MaskLiterals("'open"), std::string("'\x01\x01\x01\x01"));
  EXPECT_EQ(MaskLiterals("''"), "''");
}

TEST(LiteralText, SearchesAndReplacementsSkipLiterals) {
  EXPECT_EQ(FindOutside("SELECT 'FROM' FROM T", "FROM"), 14u);
  EXPECT_FALSE(ContainsOutside("SET ~A = 'a+b'", "+"));
  EXPECT_TRUE(LikeOutside("SELECT X = 1 FROM T", "SELECT *=*"));
  EXPECT_FALSE(LikeOutside("SELECT 'X = 1' FROM T", "SELECT *=*"));
  EXPECT_EQ(ReplaceOutside("A ++ 'C++' ++ B", "++", "&"), "A & 'C++' & B");
  EXPECT_EQ(ReplaceOutside("'@@IDENTITY' @@IDENTITY", "@@IDENTITY", "5"), "'@@IDENTITY' 5");
}

TEST(LiteralText, NamesAreReplacedWhole) {
  EXPECT_EQ(ReplaceNameOutside("@ID + @IDX + @@IDENTITY + '@ID'", "@ID", "5"), "5 + @IDX + @@IDENTITY + '@ID'");
  EXPECT_EQ(ReplaceNameOutside("x=@id,@ID)", "@ID", "'a'"), "x='a','a')");
  EXPECT_EQ(ReplaceNameOutside("~A+1", "~A", "2"), "2+1");
}

TEST(LiteralText, Literals) {
  EXPECT_TRUE(IsSingleLiteral(" 'O''Brien' "));
  EXPECT_TRUE(IsSingleLiteral("''"));
  EXPECT_TRUE(IsSingleLiteral("''''"));
  EXPECT_FALSE(IsSingleLiteral("'a' + 'b'"));
  EXPECT_FALSE(IsSingleLiteral("'"));
  EXPECT_FALSE(IsSingleLiteral("'''"));
  EXPECT_EQ(UnquoteLiteral("'O''Brien'"), "O'Brien");
  EXPECT_EQ(QuoteLiteral("it's"), "'it''s'");
}

TEST(LiteralText, LeftCharsNeverSplitsACharacter) {
  EXPECT_EQ(LeftChars("abcdefg", 5), "abcde");
  EXPECT_EQ(LeftChars("ab", 5), "ab");
  EXPECT_EQ(LeftChars("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t");
  EXPECT_EQ(LeftChars("\xe2\x82\xac\xe2\x82\xac", 1), "\xe2\x82\xac");
}

}  // namespace
}  // namespace tirvane::literaltext
