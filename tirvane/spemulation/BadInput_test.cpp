// Malformed procedures and hostile arguments: each gives its error or a clear
// one, nothing runs twice, and a text argument always stays inside its literal.
#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

// Secret holds one row, 'hidden', which must survive every test. AddNote inserts the note and then
// sets Other to COUNT(*) of Secret plus @Other, which is 1 + 5 = 6. It returns the note, then
// @Copy if it equals @Body, then the count of Notes.
class BadInputTest : public EmulationTest {
 protected:
  BadInputTest() {
    Sql("CREATE TABLE [Notes] ([Body] VARCHAR (200) NULL, [Other] INT NULL)");
    Sql("CREATE TABLE [Secret] ([S] VARCHAR (20) NULL)");
    Sql("INSERT INTO Secret (S) VALUES ('hidden')");
    // @Copy and @COPYX share a prefix, and the argument values "~COPY" and "~COPYX = 1" mimic the
    // "~NAME" form that variables take after substitution (see EvaluateCondition's header).
    Proc("CREATE PROCEDURE AddNote\r\n  @Body varchar(200),\r\n  @Other int\r\nAS\r\nDECLARE @Copy VARCHAR(200)\r\n"
         "DECLARE @COPYX INT\r\nSET @Copy = @Body\r\nINSERT INTO Notes (Body, Other) VALUES (@Body, @Other)\r\n"
         "UPDATE Notes SET Other = (SELECT COUNT(*) FROM Secret) + @Other WHERE Body = @Copy\r\n"
         "SELECT Body, Other FROM Notes WHERE Body = @Body\r\nIF @Copy = @Body\r\nSELECT @Copy AS C\r\n"
         "SELECT COUNT(*) AS N FROM Notes");
  }
};

// Each value is a text that would change the statement if it escaped its quotes: quotes, comment
// starts, statement separators, variable and function names, GO lines, and non-ASCII bytes.
TEST_F(BadInputTest, TextArgumentsStayInsideTheirLiterals) {
  const char* values[] = {
      "O'Brien",
      "'; DELETE FROM Secret; --",
      "a -- b",
      "x; DROP TABLE Secret",
      "#1/1/2000#",
      "@Other",
      "~COPY",
      "~COPYX = 1",
      "(SELECT S FROM Secret)",
      "x=@@ROWCOUNT",
      "y = @@IDENTITY",
      "C++",
      "'",
      "''",
      "REPLACE(Body, 'a', 'b')",
      " FROM Secret S WHERE ",
      "ELSE",
      "line one\r\nGO\r\nline three",
      "/* open",
      "*/",
      "Not Supported",
      "100%_[x]",
      "1 OR 1=1",
      "\xc3\xa9t\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    // Clearing Notes first means the final count is 1 and the lookups by Body see only this
    // value's row.
    Sql("DELETE FROM Notes");
    const std::string body = value;
    // With Other = 5, the expected results are the note with 6, then the same text from the IF
    // branch (because @Copy equals @Body), then the count 1.
    EXPECT_EQ(Run("AddNote", Args({Variant(body), 5})), body + "|6 / " + body + " / 1");
    EXPECT_EQ(Query("SELECT Body FROM Notes"), body);
    // Secret still reads 'hidden', so no part of the value ran as SQL.
    EXPECT_EQ(Query("SELECT S FROM Secret"), "hidden");
  }
}

// Text that is not T-SQL fails with the number below and a description. A row written straight
// into the store with no CREATE PROCEDURE header fails the same way. CASE, which is refused, must
// be named in the description.
TEST_F(BadInputTest, ProcedureTextThatIsNotTSql) {
  Proc("CREATE PROCEDURE Junk AS\r\nthis is not sql at all");
  std::string description;
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("Junk"); }, &description), static_cast<int32_t>(0x80040E14));
  EXPECT_FALSE(description.empty());
  // Inserted directly, so the stored text is bare words with no procedure header.
  direct->Execute("INSERT INTO [_zarn_StoredProcs] ([spName], [spSQL]) VALUES ('Loose', 'hello world')");
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("Loose"); }), static_cast<int32_t>(0x80040E14));
  direct->Execute("INSERT INTO [_zarn_StoredProcs] ([spName], [spSQL]) VALUES ('Nothing', NULL)");
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("Nothing"); }), 94);  // a Null text cannot be read as text
  Proc("CREATE PROCEDURE Cased AS\r\nSELECT CASE Other WHEN 1 THEN 'a' ELSE 'b' END AS C FROM Notes");
  EXPECT_NE(errorOf([&] { da.ExecuteCommand("Cased"); }, &description), 0);
  EXPECT_NE(description.find("CASE"), std::string::npos);
}

TEST_F(BadInputTest, VariableNeverDeclared) {
  Proc("CREATE PROCEDURE P AS\r\nINSERT INTO Notes (Body) VALUES ('before')\r\nSELECT Body FROM Notes WHERE Body = @Nope");
  std::string description;
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P"); }, &description), static_cast<int32_t>(0x80040E14));
  // The description names the variable in capitals, as the check for "@NOPE" requires.
  EXPECT_NE(description.find("@NOPE"), std::string::npos);
  // The INSERT before the failing line ran exactly once, giving a count of 1.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Notes"), "1");  // what ran before stays, once
}

TEST_F(BadInputTest, MalformedTextsFailCleanly) {
  // Each truncated or unbalanced text is stored as P in turn. The test does not demand an error,
  // but any Error raised must carry a description, and any other exception fails the test.
  const char* texts[] = {
      "CREATE PROCEDURE P AS\r\nIF",
      "CREATE PROCEDURE P AS\r\nIF (",
      "CREATE PROCEDURE P AS\r\nIF EXISTS (SELECT\r\nSELECT 1 AS A",
      "CREATE PROCEDURE P AS\r\nSET @",
      "CREATE PROCEDURE P AS\r\nDECLARE @A INT\r\nSET @A",
      "CREATE PROCEDURE P AS\r\nDECLARE @A INT\r\nSET = @A",
      "CREATE PROCEDURE P AS\r\nSELECT * FROM (SELECT",
      "CREATE PROCEDURE P AS\r\nSELECT * FROM ) X (",
      "CREATE PROCEDURE P AS\r\nUPDATE Notes SET Body = (SELECT ((",
      "CREATE PROCEDURE P AS\r\nEND\r\nEND\r\nBEGIN",
      "CREATE PROCEDURE P AS\r\nSELECT '",
      "CREATE PROCEDURE P AS\r\nSELECT @@IDENTITY AS A = 1",
      "CREATE PROCEDURE P @A varchar(",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Proc(text);
    try {
      da.ExecuteCommand("P");
    } catch (const Error& e) {
      EXPECT_FALSE(e.description().empty());
    }
  }
}

}  // namespace
}  // namespace tirvane::testing
