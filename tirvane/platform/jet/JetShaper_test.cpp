// Statement shapes taken over from an earlier text: a text is matched to the
// shape only when shaping it would have made that same shape, and the shape
// then carries the text's own values.
#include <gtest/gtest.h>

#include <string>

#include "platform/jet/JetShaper.h"

using namespace tirvane::jet;

namespace {

void expectSameShape(const StatementShape& matched, const StatementShape& shaped, const std::string& text) {
  EXPECT_EQ(matched.key, shaped.key) << text;
  EXPECT_EQ(matched.hash, shaped.hash) << text;
  EXPECT_EQ(matched.begin, shaped.begin) << text;
  EXPECT_EQ(matched.end, shaped.end) << text;
  EXPECT_EQ(matched.parameterized, shaped.parameterized) << text;
  EXPECT_EQ(matched.literalTokens, shaped.literalTokens) << text;
  ASSERT_EQ(matched.literals.size(), shaped.literals.size()) << text;
  for (size_t i = 0; i < shaped.literals.size(); ++i) {
    EXPECT_EQ(matched.literals[i].kind, shaped.literals[i].kind) << text;
    EXPECT_EQ(matched.literals[i].text, shaped.literals[i].text) << text;
    EXPECT_EQ(matched.literals[i].dateText, shaped.literals[i].dateText) << text;
  }
}

TEST(JetShaper, TextsAreMatchedOnlyWhenShapingThemGivesTheSameShape) {
  struct Case {
    const char* earlier;
    const char* text;
    bool matches;
  } cases[] = {
      {"SELECT [Name] FROM T WHERE [ID] = 5", "SELECT [Name] FROM T WHERE [ID] = 12345", true},
      {"  SELECT [Name] FROM T WHERE [ID] = 5  ", "SELECT [Name] FROM T WHERE [ID] = 6\n", true},
      {"SELECT [Name] FROM T WHERE [ID] = 5", "SELECT [Name] FROM T WHERE [ID] =  6", false},
      {"SELECT [Name] FROM T WHERE [ID] = 5", "select [Name] FROM T WHERE [ID] = 6", false},
      // Numbers as the tokenizer reads them, up to where the text goes on.
      {"INSERT INTO T VALUES (1, 1.5, 'a')", "INSERT INTO T VALUES (.5, 2E10, 'b')", true},
      {"INSERT INTO T VALUES (1, 'a')", "INSERT INTO T VALUES (-1, 'a')", false},
      {"SELECT * FROM T WHERE [A] = 5 ORDER BY [A]", "SELECT * FROM T WHERE [A] = 5.25e-3 ORDER BY [A]", true},
      {"SELECT * FROM T WHERE [A] = 5e", "SELECT * FROM T WHERE [A] = 5e3", false},
      {"SELECT * FROM T WHERE [A] = 5 ORDER BY 2", "SELECT * FROM T WHERE [A] = 7 ORDER BY 2", true},
      {"SELECT * FROM T WHERE [A] = 5 ORDER BY 2", "SELECT * FROM T WHERE [A] = 7 ORDER BY 3", false},
      // Text, text that reads as a date, and dates.
      {"SELECT * FROM T WHERE [A] = 'abc'", "SELECT * FROM T WHERE [A] = 'it''s \"x\"'", true},
      {"SELECT * FROM T WHERE [A] = 'abc'", "SELECT * FROM T WHERE [A] = \"abc\"", true},
      {"SELECT * FROM T WHERE [A] = 'abc'", "SELECT * FROM T WHERE [A] = '2004-01-31'", false},
      {"SELECT * FROM T WHERE [A] = '2004-01-31'", "SELECT * FROM T WHERE [A] = '3/12/2003 10:00'", true},
      {"SELECT * FROM T WHERE [A] = N'abc'", "SELECT * FROM T WHERE [A] = N'd'", true},
      {"SELECT * FROM T WHERE [A] = #1/2/2003#", "SELECT * FROM T WHERE [A] = #2/3/2004 10:00#", true},
      {"SELECT * FROM T WHERE [A] = 'abc'", "SELECT * FROM T WHERE [A] = 5", false},
      {"SELECT * FROM T WHERE [A] = 'abc'", "SELECT * FROM T WHERE [A] = 'abc", false},
      {"SELECT * FROM T WHERE [A] = #1/2/2003#", "SELECT * FROM T WHERE [A] = #1/2/2003", false},
      // One statement only, and none that binds ? markers or keeps its literals.
      {"SELECT * FROM T WHERE [A] = 5", "SELECT * FROM T WHERE [A] = 5;", false},
      {"SELECT * FROM T WHERE [A] = 5", "SELECT * FROM T WHERE [A] = 5; DELETE FROM T", false},
      {"SELECT * FROM T WHERE [A] = 5", "SELECT * FROM T WHERE [A] = 5 ", true},
      {"SELECT * FROM T WHERE [A] = ? AND [B] = 5", "SELECT * FROM T WHERE [A] = ? AND [B] = 5", false},
      {"SELECT 5 AS [A] INTO N FROM T", "SELECT 6 AS [A] INTO N FROM T", false},
      // A marker's byte inside a name is no literal.
      {"SELECT [a\x01n] FROM T WHERE [A] = 5", "SELECT [a7] FROM T WHERE [A] = 5", false},
  };
  for (const Case& c : cases) {
    ShapedText earlier;
    shapeText(c.earlier, earlier);
    ASSERT_EQ(earlier.statements.size(), 1u) << c.earlier;
    StatementShape shape = earlier.statements[0];
    const std::string text = c.text;
    ASSERT_EQ(matchShape(text, shape), c.matches) << c.earlier << " / " << c.text;
    if (!c.matches) continue;
    ShapedText shaped;
    shapeText(text, shaped);
    ASSERT_EQ(shaped.statements.size(), 1u) << c.text;
    expectSameShape(shape, shaped.statements[0], c.text);
  }
}

}  // namespace
