// ConvertSql on whole texts: the documented conversions as a table of input
// and expected output, then the rules that need more than one line to show.
#include <gtest/gtest.h>

#include <memory>

#include "sqlconvert/Conversion_Source.h"
#include "tirvane/Error.h"
#include "tirvane/cSQL_Convert.h"

namespace tirvane::Conversion_Source {
namespace {

// One table row: the T-SQL given to ConvertSql and the exact text it must return, compared
// character for character.
struct Case {
  const char* input;
  const char* expected;
};

// ConvertSql reads and writes process-wide state: the SharedVariables dictionary and the pending
// identity table and column names. Each test therefore starts from a new dictionary and empty
// pending names, so no test depends on the order tests run in.
class ConvertSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedVariables = std::make_shared<Dictionary<Variant>>();
    PendingIdentityTable.clear();
    PendingIdentityColumn.clear();
  }
  // Drops the dictionary so nothing a test stored outlives it.
  void TearDown() override { SharedVariables.reset(); }

  // Runs each row on its own new dictionary, as SetUp does, so a case never sees variables an
  // earlier row left. SCOPED_TRACE puts the input into any failure message, and EXPECT_EQ rather
  // than ASSERT_EQ lets every row run even after one fails.
  static void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SharedVariables = std::make_shared<Dictionary<Variant>>();
      SCOPED_TRACE(c.input);
      EXPECT_EQ(ConvertSql(c.input), c.expected);
    }
  }
};

// Rows cover the following rules. CRLF and newlines between words fold to single blanks. Line ends
// and VT inside literals become VT plus a letter, while outside literals they become CRLF. An N
// prefix is dropped only before a standalone literal, so AN'y' stays. GRANT leaves an empty line.
// A CREATE PROCEDURE header is dropped. DELETE gets FROM only when a WHERE follows. A CASE gives "
// Not Supported" with its leading blank. ISNUMERIC(...) = 1 becomes True, but = 10 does not.
TEST_F(ConvertSqlTest, DriverExamples) {
  expectAll({
      {"", ""},
      {"select a,\r\n   b\r\nfrom t", "SELECT A, B FROM T"},
      {"SELECT * FROM T WHERE NAME = 'Smith'", "SELECT * FROM T WHERE NAME = 'Smith'"},
      // A literal stays text however it looks; the engine compares it with dates as a date.
      {"SELECT * FROM T WHERE D = '12 Mar 2003'", "SELECT * FROM T WHERE D = '12 Mar 2003'"},
      {"SELECT 'a\r\nb' FROM T", "SELECT 'a\x0B\x0C"
                                 "b' FROM T"},
      // Lone line ends and VT inside literals are carried as VT and a letter, outside they end lines.
      {"SELECT 'a\nb\rc\vd' FROM T\nSELECT 1\rSELECT 2", "SELECT 'a\vnb\vrc\vvd' FROM T\r\nSELECT 1\r\nSELECT 2"},
      {"SELECT N'caf\xC3\xA9', n'x', 'N' FROM T WHERE AN'y' = 1", "SELECT 'caf\xC3\xA9', 'x', 'N' FROM T WHERE AN'y' = 1"},
      {"GRANT SELECT ON T TO PUBLIC", ""},
      {"SELECT A FROM T\r\nGRANT SELECT ON T TO PUBLIC\r\nSELECT B FROM U", "SELECT A FROM T\r\n\r\nSELECT B FROM U"},
      {"CREATE PROCEDURE P @A INT AS\r\nSELECT * FROM T", "SELECT * FROM T"},
      {"SELECT /* note */ A FROM T", "SELECT A FROM T"},
      {"A FROM T", " A FROM T"},
      {"X = 1\r\nSELECT A FROM T", "X = 1\r\nSELECT A FROM T"},
      {"DELETE T WHERE X = 1", "DELETE FROM T WHERE X = 1"},
      {"DELETE T", "DELETE T"},
      {"DELETE FROM T WHERE X = 1", "DELETE FROM T WHERE X = 1"},
      {"SELECT GETDATE() FROM T", "SELECT now() FROM T"},
      {"SELECT CASE K WHEN 1 THEN 'x' ELSE 'y' END FROM T", " Not Supported"},
      {"SELECT 'CASE K WHEN 1 THEN ELSE END' FROM T", "SELECT 'CASE K WHEN 1 THEN ELSE END' FROM T"},
      {"IF ISNUMERIC(@A) = 1\r\nSELECT 1", "IF ISNUMERIC(@A) = True\r\nSELECT 1"},
      {"IF ISNUMERIC(@A) = 10\r\nSELECT 1", "IF ISNUMERIC(@A) = 10\r\nSELECT 1"},
  });
}

// Text outside literals is uppercased before function names are mapped, so lowercase upper() still
// becomes UCASE. A DATEDIFF unit is mapped only when it follows the parenthesis directly, so "(
// DD" is left alone. Aliases after AS and column names after a dot get brackets. DBO and ZARNADMIN
// prefixes are dropped. CONVERT is mapped only for DATETIME and VARCHAR targets, so CONVERT(INT,
// ...) stays as written.
TEST_F(ConvertSqlTest, FunctionAndExpressionExamples) {
  expectAll({
      {"SELECT UPPER(NAME) FROM T", "SELECT UCASE(NAME) FROM T"},
      {"select upper(name) from t", "SELECT UCASE(NAME) FROM T"},
      {"SELECT LOWER(NAME) FROM T", "SELECT LCASE(NAME) FROM T"},
      {"SELECT DATEDIFF(dd, A, B) FROM T", "SELECT DATEDIFF('D', A, B) FROM T"},
      {"SELECT DATEDIFF( DD, A, B) FROM T", "SELECT DATEDIFF( DD, A, B) FROM T"},
      {"SELECT DATEDIFF(YY, A, B), DATEDIFF(Y, A, B), DATEDIFF(DY, A, B), DATEDIFF(WK, A, B) FROM T",
       "SELECT DATEDIFF('YYYY', A, B), DATEDIFF('YYYY', A, B), DATEDIFF('Y', A, B), DATEDIFF('W', A, B) FROM T"},
      {"SELECT DATEDIFF(MI, A, B), DATEDIFF(SS, A, B), DATEDIFF(MS, A, B) FROM T",
       "SELECT DATEDIFF('MI', A, B), DATEDIFF('S', A, B), DATEDIFF('MS', A, B) FROM T"},
      {"SELECT X * 1.5, X * 1.0 FROM T", "SELECT X * 1.5, X * 1.0 FROM T"},
      {"SELECT T.* FROM T", "SELECT T.* FROM T"},
      {"SELECT 'A.B' FROM T", "SELECT 'A.B' FROM T"},
      {"SELECT NAME AS [FULL NAME] FROM T", "SELECT NAME AS [FULL NAME] FROM T"},
      {"SELECT * FROM T WHERE 'A AS B' = X", "SELECT * FROM T WHERE 'A AS B' = X"},
      {"SELECT A AS TOTAL, B FROM T", "SELECT A AS [TOTAL], B FROM T"},
      {"SELECT T.NAME FROM T WHERE T.ID = 1", "SELECT T.[NAME] FROM T WHERE T.[ID] = 1"},
      {"SELECT * FROM DBO.ORDERS", "SELECT * FROM [ORDERS]"},
      {"SELECT * FROM ZARNADMIN.ORDERS", "SELECT * FROM [ORDERS]"},
      {"SELECT D.DAY, X FROM T WHERE DAY = 1", "SELECT D.[DAY], X FROM T WHERE [DAY] = 1"},
      {"SELECT A, DAY FROM T", "SELECT A, [DAY] FROM T"},
      {"SELECT CHARINDEX('-', CODE) FROM T", "SELECT INSTR( CODE, '-') FROM T"},
      {"SELECT CONVERT(DATETIME, @D, 101)", "SELECT CDATE(@D)"},
      {"SELECT CONVERT(VARCHAR, @D, 101)", "SELECT CSTR( @D )"},
      {"SELECT CONVERT(VARCHAR, @D, 102) FROM T", "SELECT CSTR( @D ) FROM T"},
      {"SELECT CONVERT(INT, @D) FROM T", "SELECT CONVERT(INT, @D) FROM T"},
      {"SELECT CAST(@N AS INT)", "SELECT CLNG(@N )"},
      {"SELECT CAST(D AS DATETIME) FROM T", "SELECT CDATE(D ) FROM T"},
      {"SELECT CAST(N AS BIT) FROM T", "SELECT CSTR(N ) FROM T"},
      {"SELECT CAST(M AS MONEY), CAST(R AS REAL) FROM T", "SELECT CDBL(M ), CDBL(R ) FROM T"},
      {"IF EXISTS (SELECT * FROM SYSOBJECTS WHERE ID = OBJECT_ID(N'[ZARNADMIN].[ORDERS]') AND "
       "OBJECTPROPERTY(ID, N'IsUserTable') = 1)\r\nDROP TABLE [ZARNADMIN].[ORDERS]",
       "IF EXISTS (SELECT * FROM MSYSOBJECTS WHERE([NAME] = 'ORDERS') AND [TYPE] = 1)\r\nDROP TABLE [ORDERS]"},
      {"SELECT * FROM DBO.SYSOBJECTS WHERE ID = 1", "SELECT * FROM [SYSOBJECTS] WHERE ID = 1"},
  });
}

// Two or more joins get nested parentheses, and a single join, as in "A JOIN B", is left flat.
// Joins already in parentheses are kept as they are. A sub-select in parentheses is rebuilt on its
// own, while the single join outside it (X JOIN Y) stays unnested.
TEST_F(ConvertSqlTest, SubSelectAndJoinExamples) {
  expectAll({
      {"SELECT * FROM ORDERS INNER JOIN CUSTOMERS ON ORDERS.CID = CUSTOMERS.ID INNER JOIN ITEMS ON ORDERS.ID = "
       "ITEMS.OID WHERE ITEMS.Q > 1",
       "SELECT * FROM ((ORDERS INNER JOIN CUSTOMERS ON ORDERS.[CID] = CUSTOMERS.[ID]) INNER JOIN ITEMS ON "
       "ORDERS.[ID] = ITEMS.[OID]) WHERE ITEMS.[Q] > 1"},
      {"SELECT * FROM A JOIN B ON A.K = B.K", "SELECT * FROM A JOIN B ON A.[K] = B.[K]"},
      {"SELECT * FROM T WHERE X IN (SELECT A FROM U INNER JOIN V ON U.K = V.K INNER JOIN W ON V.K = W.K)",
       "SELECT * FROM T WHERE X IN (SELECT A FROM ((U INNER JOIN V ON U.[K] = V.[K]) INNER JOIN W ON V.[K] = "
       "W.[K]))"},
      {"SELECT * FROM ((A INNER JOIN B ON A.K = B.K) INNER JOIN C ON B.K = C.K)",
       "SELECT * FROM ((A INNER JOIN B ON A.[K] = B.[K]) INNER JOIN C ON B.[K] = C.[K])"},
      {"SELECT * FROM (SELECT X FROM Y)", "SELECT * FROM (SELECT X FROM Y)"},
      {"SELECT * FROM (SELECT A FROM U JOIN V ON U.K = V.K JOIN W ON V.K = W.K) X JOIN Y ON X.A = Y.A",
       "SELECT * FROM (SELECT A FROM ((U INNER JOIN V ON U.[K] = V.[K]) INNER JOIN W ON V.[K] = W.[K])) X JOIN "
       "Y ON X.[A] = Y.[A]"},
  });
}

// A FROM with joins moves between UPDATE and SET in place of the target table. A plain FROM list
// is written before the target, as "S , T". A FROM inside a WHERE sub-select is not moved.
TEST_F(ConvertSqlTest, UpdateFromMovesTheFromList) {
  expectAll({
      {"UPDATE T SET T.A = S.B FROM T INNER JOIN S ON T.ID = S.ID WHERE S.X = 1",
       "UPDATE T INNER JOIN S ON T.[ID] = S.[ID] SET T.[A] = S.[B] WHERE S.[X] = 1"},
      {"UPDATE T SET A = S.B FROM S WHERE S.K = T.K", "UPDATE S , T SET A = S.[B] WHERE S.[K] = T.[K]"},
      {"UPDATE T SET A = S.B FROM TX S WHERE S.K = T.K", "UPDATE TX S , T SET A = S.[B] WHERE S.[K] = T.[K]"},
      {"UPDATE T SET A = 1 WHERE B IN (SELECT C FROM D)", "UPDATE T SET A = 1 WHERE B IN (SELECT C FROM D)"},
      {"UPDATE T SET A = 1", "UPDATE T SET A = 1"},
  });
}

// IDENTITY, with or without its seed, is removed from the definition, and the table and column are
// recorded in PendingIdentityTable and PendingIdentityColumn for a later rebuild step.
TEST_F(ConvertSqlTest, TableDefinitions) {
  EXPECT_EQ(ConvertSql("CREATE TABLE [ORDERS] ([ID] INT IDENTITY (1, 1) NOT NULL, [NAME] VARCHAR (50) NULL)"),
            "CREATE TABLE [ORDERS] ([ID] INT NOT NULL, [NAME] VARCHAR (50) NULL)");
  EXPECT_EQ(PendingIdentityTable, "ORDERS");
  EXPECT_EQ(PendingIdentityColumn, "ID");

  // A table without IDENTITY leaves the pending names as they were.
  EXPECT_EQ(ConvertSql("CREATE TABLE [T] ([A] INT) ON [PRIMARY]"), "CREATE TABLE [T] ([A] INT) ");
  EXPECT_EQ(PendingIdentityColumn, "ID");

  // Cleared by hand so the next checks prove the third statement set the names itself.
  PendingIdentityTable.clear();
  PendingIdentityColumn.clear();
  // The DBO prefix is dropped and the bracketed type [int] is uppercased like other text.
  EXPECT_EQ(ConvertSql("CREATE TABLE DBO.[T] ([NO] [int] IDENTITY NOT NULL, [C] DECIMAL (1, 1))"),
            "CREATE TABLE [T] ([NO] [INT] NOT NULL, [C] DECIMAL (1, 1))");
  EXPECT_EQ(PendingIdentityTable, "T");
  EXPECT_EQ(PendingIdentityColumn, "NO");

  // VARCHAR above 255 becomes MEMO: 255 stays and 256 changes. NVARCHAR(900) is not changed.
  // DEFAULT literals keep their case. "ON [PRIMARY]" is cut, leaving its leading blank.
  expectAll({
      {"CREATE TABLE [T] ([NOTES] VARCHAR (1000) NULL, [A] VARCHAR(255), [B] VARCHAR(256), [C] NVARCHAR(900))",
       "CREATE TABLE [T] ([NOTES] MEMO NULL, [A] VARCHAR(255), [B] MEMO, [C] NVARCHAR(900))"},
      {"create table [T] ([S] varchar(10) default 'Open', [D] datetime default '12 Mar 2003')",
       "CREATE TABLE [T] ([S] VARCHAR(10) DEFAULT 'Open', [D] DATETIME DEFAULT '12 Mar 2003')"},
  });
}

// ConvertView drops "CREATE VIEW V AS" and joins the view's lines into one statement. Unlike
// ConvertSql, its CASE result "Not Supported" has no leading blank.
TEST_F(ConvertSqlTest, ViewsKeepOneLine) {
  cSQL_Convert convert;
  EXPECT_EQ(convert.ConvertView("CREATE VIEW V AS SELECT Name FROM Customers WHERE Name = 'Smith'"),
            "SELECT NAME FROM CUSTOMERS WHERE NAME = 'Smith'");
  EXPECT_EQ(convert.ConvertView("CREATE VIEW V\r\nAS\r\nSELECT Name,\r\n  City\r\nFROM Customers"),
            "SELECT NAME, CITY FROM CUSTOMERS");
  EXPECT_EQ(convert.ConvertView("CREATE VIEW V AS SELECT CASE K WHEN 1 THEN 'a' ELSE 'b' END FROM T"),
            "Not Supported");
}

// Long + chains stay one flat chain: no parentheses or calls added per term.
TEST_F(ConvertSqlTest, LongPlusChainsStayFlat) {
  // One kind of term in a chain, with its expected form: the N prefix is dropped and a dotted
  // column gets uppercase and brackets.
  struct ChainCase {
    const char* term;       // as written in T-SQL
    const char* converted;  // as the dialect gets it
  };
  const ChainCase cases[] = {{"'a'", "'a'"}, {"N'a'", "'a'"}, {"7", "7"}, {"x.Qty", "X.[QTY]"}};
  // Each of the four terms is checked in chains of 100, 500 and 5000, with the output still one
  // flat chain.
  for (size_t terms : {100, 500, 5000})
    for (const ChainCase& c : cases) {
      SCOPED_TRACE(std::to_string(terms) + " x " + c.term);
      std::string input = "SELECT ", expected = "SELECT ";
      for (size_t k = 0; k < terms; ++k) {
        // k is zero only for the first term, so " + " goes between terms and never before the
        // first.
        input += std::string(k ? " + " : "") + c.term;
        expected += std::string(k ? " + " : "") + c.converted;
      }
      // A new dictionary for each conversion, as expectAll does. The table alias x is uppercased
      // and the column alias X gets brackets.
      SharedVariables = std::make_shared<Dictionary<Variant>>();
      EXPECT_EQ(ConvertSql(input + " AS X FROM T x"), expected + " AS [X] FROM T X");
    }
}

}  // namespace
}  // namespace tirvane::Conversion_Source
