// What the translator writes for SQLite: table definitions, saved queries and
// the shapes that decide which statements share a prepared statement.
#include <gtest/gtest.h>

#include "platform/jet/JetTranslator.h"
#include "tirvane/Error.h"

using namespace tirvane;
using namespace tirvane::jet;

namespace {

// Runs the shaping pass and the tokenizer separately over the same text and hands back both, the
// tokens through the out-parameter, because translateStatement needs the shape and the tokens
// together. A shaping error fails the test but still returns whatever statements were shaped.
std::vector<StatementShape> shapes(const std::string& text, std::vector<Token>& tokens) {
  ShapedText shaped;
  shapeText(text, shaped);
  EXPECT_TRUE(shaped.error.empty()) << shaped.error;
  tokens = tokenize(text).tokens;
  return shaped.statements;
}

// Expects exactly one statement and passes a null column lookup, so each text given here must
// translate without column types.
std::string translate(const std::string& text) {
  std::vector<Token> tokens;
  auto s = shapes(text, tokens);
  EXPECT_EQ(s.size(), 1u);
  return translateStatement(text, tokens, s[0], nullptr).sql;
}

// Each case compares the whole translated text, spacing included, so "( [B] >= 0 )" checks token
// spacing as well as content. The cases show several rules. A COUNTER column that the primary key
// names becomes INTEGER PRIMARY KEY AUTOINCREMENT and the table constraint disappears. A primary
// key on a plain column becomes a named UNIQUE constraint. Text columns gain COLLATE NOCASE unless
// they give their own COLLATE. True becomes -1.
TEST(JetTranslator, TableDefinitions) {
  struct Case {
    const char* dialect;
    const char* sqlite;
  } const cases[] = {
      {"CREATE TABLE T ([ID] COUNTER, [N] TEXT(5), CONSTRAINT PK PRIMARY KEY ([ID]))",
       "CREATE TABLE [T] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [N] TEXT(5) COLLATE NOCASE)"},
      {"CREATE TABLE T ([ID] INT IDENTITY (1, 1) NOT NULL, [Code] VARCHAR (10) NOT NULL, "
       "CONSTRAINT PK PRIMARY KEY CLUSTERED ([Code]))",
       "CREATE TABLE [T] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [Code] VARCHAR(10) NOT NULL COLLATE "
       "NOCASE, CONSTRAINT [PK] UNIQUE ( [Code] ))"},
      {"CREATE TABLE T ([M] MEMO, [S] STRING(8), [D] DATETIME DEFAULT Now(), [B] BIT DEFAULT True, [C] MONEY "
       "DEFAULT 0)",
       "CREATE TABLE [T] ([M] LONGTEXT COLLATE NOCASE, [S] VARCHAR(8) COLLATE NOCASE, [D] DATETIME DEFAULT ( "
       "datetime('now', 'localtime') ), [B] BIT DEFAULT -1, [C] MONEY DEFAULT 0)"},
      {"CREATE TABLE T ([A] TEXT(10) DEFAULT 'x' COLLATE BINARY, [K] LONG PRIMARY KEY)",
       "CREATE TABLE [T] ([A] TEXT(10) DEFAULT 'x' COLLATE BINARY, [K] LONG PRIMARY KEY)"},
      // SQL Server's long texts, and a date column's default given as text.
      {"CREATE TABLE T ([A] NVARCHAR(MAX), [B] varchar (max) NOT NULL, [D] DATETIME DEFAULT '12 Mar 2003')",
       "CREATE TABLE [T] ([A] LONGTEXT COLLATE NOCASE, [B] LONGTEXT NOT NULL COLLATE NOCASE, [D] DATETIME DEFAULT "
       "'2003-03-12 00:00:00')"},
      // Constraint names inside a column's definition are kept.
      {"CREATE TABLE T ([B] MONEY CONSTRAINT CK_B CHECK ([B] >= 0) CONSTRAINT [DF B] DEFAULT 0, [K] LONG "
       "CONSTRAINT PK_T PRIMARY KEY)",
       "CREATE TABLE [T] ([B] MONEY CONSTRAINT [CK_B] CHECK ( [B] >= 0 ) CONSTRAINT [DF B] DEFAULT 0, [K] LONG "
       "PRIMARY KEY)"},
      {"CREATE VIEW QUERY3 AS SELECT [A] & 'x', TOP_N FROM T",
       "CREATE VIEW [QUERY3] AS SELECT jet_concat ( [A] , 'x' COLLATE NOCASE ) AS [Expr1000] , TOP_N FROM T"},
  };
  for (const Case& c : cases) EXPECT_EQ(translate(c.dialect), c.sqlite) << c.dialect;
}

// Each text must throw Error with kStatementRefused. ADD_FAILURE is reached only when translation
// returns normally. The ASSERT inside the loop ends the whole test at the first text that does not
// shape into exactly one statement.
TEST(JetTranslator, RefusesWhatTheDialectDoesNotAllow) {
  for (const char* bad : {"CREATE TABLE T ([A] COUNTER, [B] AUTOINCREMENT)", "CREATE TABLE T ([A])",
                          "CREATE TABLE T ([A] LONG) EXTRA", "CREATE VIEW V AS DELETE FROM T",
                          "ALTER TABLE T ADD COLUMN [ID] COUNTER", "ALTER TABLE T ALTER COLUMN [A] LONG",
                          "DROP TABLE T CASCADE", "UPDATE T SET", "DELETE T", "VACUUM", "WITH X AS (SELECT 1) SELECT 1"}) {
    std::vector<Token> tokens;
    auto s = shapes(bad, tokens);
    ASSERT_EQ(s.size(), 1u) << bad;
    try {
      translateStatement(bad, tokens, s[0], nullptr);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), errnum::kStatementRefused) << bad;
    }
  }
}

// a and b differ only in literal values, so they share a key. c changes ORDER BY 2 to 1, and a
// number there is a column position, not a literal. d replaces the string with a date, and a
// literal's kind is part of the key.
TEST(JetTranslator, ShapesShareTextsThatDifferOnlyInLiterals) {
  std::vector<Token> t1, t2, t3, t4;
  const std::string a = "SELECT * FROM T WHERE [A] = 'x' AND [B] = 1 ORDER BY 2";
  const std::string b = "SELECT * FROM T WHERE [A] = 'yy' AND [B] = 22 ORDER BY 2";
  const std::string c = "SELECT * FROM T WHERE [A] = 'x' AND [B] = 1 ORDER BY 1";
  const std::string d = "SELECT * FROM T WHERE [A] = #1/1/2000# AND [B] = 1 ORDER BY 2";
  auto sa = shapes(a, t1), sb = shapes(b, t2), sc = shapes(c, t3), sd = shapes(d, t4);
  EXPECT_EQ(sa[0].key, sb[0].key);
  EXPECT_NE(sa[0].key, sc[0].key);  // a column position is part of the statement
  EXPECT_NE(sa[0].key, sd[0].key);  // a date is bound as a date
  ASSERT_EQ(sb[0].literals.size(), 2u);
  // A literal keeps its source text, quotes included.
  EXPECT_EQ(sb[0].literals[0].text, "'yy'");
  EXPECT_EQ(sb[0].literals[1].text, "22");
  // Definitions keep their literals in the text.
  std::vector<Token> t5;
  auto def = shapes("CREATE TABLE T ([A] LONG DEFAULT 5)", t5);
  EXPECT_FALSE(def[0].parameterized);
  EXPECT_TRUE(def[0].literals.empty());
  // Statements split at top-level semicolons only.
  std::vector<Token> t6;
  // The semicolon inside ';' does not split. The two trailing semicolons give empty statements,
  // which are dropped, so two statements remain.
  EXPECT_EQ(shapes("SELECT 1; SELECT ';' ; ;", t6).size(), 2u);
}

// The shaping pass reads the text once; its statements and literals must
// line up with the tokens the translator later reads from the same text.
TEST(JetTranslator, ShapesLineUpWithTheTokens) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> literals;  // per statement
    // The first character of a shape's key tells its kind. In "SELECT [A], ? INTO T ... WHERE [B]
    // = 'x'" the statement is D, its 'x' stays in the text, and only the "?" marker is listed.
    std::string kinds;                               // per statement: P (values taken out) or D (definition)
  } const cases[] = {
      {"SELECT [A] FROM T ORDER BY 2, [A] + 1", {{"1"}}, "P"},
      {"SELECT ? FROM U; SELECT [A], ? INTO T FROM U WHERE [B] = 'x'; UPDATE T SET [A] = ? WHERE [B] = #1/2/2003#",
       {{"?"}, {"?"}, {"?", "#1/2/2003#"}},
       "PDP"},
      {"INSERT INTO T ([A], [B]) VALUES (N'it''s', 1.5E3); ; DROP TABLE X", {{"'it''s'", "1.5E3"}, {}}, "PD"},
  };
  for (const Case& c : cases) {
    ShapedText shaped;
    shapeText(c.text, shaped);
    const std::vector<Token> tokens = tokenize(c.text).tokens;
    ASSERT_EQ(shaped.statements.size(), c.literals.size()) << c.text;
    // Parameter markers are numbered across the whole text, not per statement. In the second case
    // the three "?" marks get 0, 1 and 2 in their three statements.
    uint32_t marker = 0;
    for (size_t i = 0; i < shaped.statements.size(); ++i) {
      const StatementShape& shape = shaped.statements[i];
      EXPECT_EQ(shape.key.front(), c.kinds[i]) << c.text;
      // The stored hash must equal keyHash of the key, since lookups pass key and hash together.
      EXPECT_EQ(shape.hash, keyHash(shape.key)) << c.text;
      ASSERT_EQ(shape.literals.size(), c.literals[i].size()) << c.text << " #" << i;
      for (size_t k = 0; k < shape.literals.size(); ++k) {
        // literalTokens indexes the tokenizer's tokens and must fall within the statement's
        // [begin, end) range. For N'it''s' the token text starts after the N, giving "'it''s'". In
        // "ORDER BY 2, [A] + 1" only the 1 is a literal.
        const Token& t = tokens.at(shape.literalTokens[k]);
        EXPECT_GE(shape.literalTokens[k], shape.begin);
        EXPECT_LT(shape.literalTokens[k], shape.end);
        EXPECT_EQ(std::string(c.text).substr(t.pos, t.len), c.literals[i][k]) << c.text;
        EXPECT_EQ(shape.literals[k].text, c.literals[i][k]) << c.text;
        if (shape.literals[k].kind == TokKind::Param) {
          EXPECT_EQ(shape.literals[k].param, marker++) << c.text;
        }
      }
    }
  }
}

}  // namespace
