// Conversions where a literal reading of the rules would give a wrong result:
// each test shows the sound behaviour on the smallest text that shows the fault.
#include <gtest/gtest.h>

#include <memory>

#include "sqlconvert/Conversion_Source.h"
#include "tirvane/Error.h"

namespace tirvane::Conversion_Source {
namespace {

class ConvertSqlMendTest : public ::testing::Test {
 protected:
  void SetUp() override { SharedVariables = std::make_shared<Dictionary<Variant>>(); }
  void TearDown() override { SharedVariables.reset(); }

  static std::vector<std::string> keys() {
    std::vector<std::string> k;
    for (const auto& [key, value] : SharedVariables->entries()) k.push_back(key);
    return k;
  }
};

TEST_F(ConvertSqlMendTest, DistinctIsKept) {
  EXPECT_EQ(ConvertSql("SELECT DISTINCT A FROM T"), "SELECT DISTINCT A FROM T");
  EXPECT_EQ(ConvertSql("SELECT DISTINCTROW A FROM T"), "SELECT DISTINCTROW A FROM T");
}

TEST_F(ConvertSqlMendTest, JoinsNestLeftDeepAsWritten) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      // A leading LEFT JOIN stays where it was written.
      {"SELECT * FROM A LEFT JOIN B ON A.X = B.X INNER JOIN C ON B.Y = C.Y",
       "SELECT * FROM ((A LEFT JOIN B ON A.[X] = B.[X]) INNER JOIN C ON B.[Y] = C.[Y])"},
      {"SELECT * FROM A LEFT OUTER JOIN B ON A.K = B.K LEFT OUTER JOIN C ON B.K = C.K",
       "SELECT * FROM ((A LEFT JOIN B ON A.[K] = B.[K]) LEFT JOIN C ON B.[K] = C.[K])"},
      // RIGHT joins stay RIGHT; a bare JOIN is INNER.
      {"SELECT * FROM A JOIN B ON A.K = B.K RIGHT OUTER JOIN C ON B.K = C.K",
       "SELECT * FROM ((A INNER JOIN B ON A.[K] = B.[K]) RIGHT JOIN C ON B.[K] = C.[K])"},
      // Aliases, every AND term, and the clauses after the joins are kept.
      {"SELECT O.ID, SUM(L.QTY) FROM ORDERS O INNER JOIN LINES L ON L.OID = O.ID AND L.QTY > 0 "
       "INNER JOIN [ORDER DETAILS] D ON D.ID = L.DID GROUP BY O.ID HAVING SUM(L.QTY) > 1 ORDER BY O.ID",
       "SELECT O.[ID], SUM(L.[QTY]) FROM ((ORDERS O INNER JOIN LINES L ON L.[OID] = O.[ID] AND L.[QTY] > 0) "
       "INNER JOIN [ORDER DETAILS] D ON D.[ID] = L.[DID]) GROUP BY O.[ID] HAVING SUM(L.[QTY]) > 1 ORDER BY "
       "O.[ID]"},
      // Tables listed before the joined one stay outside the parentheses.
      {"SELECT * FROM P, A JOIN B ON A.K = B.K JOIN C ON B.K = C.K",
       "SELECT * FROM P, ((A INNER JOIN B ON A.[K] = B.[K]) INNER JOIN C ON B.[K] = C.[K])"},
      // Nested-join syntax that cannot be read as a chain is left as written.
      {"SELECT * FROM A JOIN B JOIN C ON B.K = C.K ON A.K = B.K",
       "SELECT * FROM A JOIN B JOIN C ON B.[K] = C.[K] ON A.[K] = B.[K]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConvertSql(c.input), c.expected);
  }
}

TEST_F(ConvertSqlMendTest, EveryDeclarationIsRegisteredAndNoStatementIsLost) {
  EXPECT_EQ(ConvertSql("SELECT 1\r\nDECLARE @A INT, @B VARCHAR(10)\r\nSET @A = 1\r\nDECLARE @C INT\r\n"
                       "SET @B = 'x'\r\nSET @C = @A"),
            "SELECT 1\r\nSET ~A = 1\r\nSET ~B = 'x'\r\nSET ~C = ~A");
  EXPECT_EQ(keys(), (std::vector<std::string>{"~A", "~B", "~C"}));
  EXPECT_EQ(SharedVariables->Item("~A"), Variant(static_cast<int16_t>(1)));

  SetUp();
  EXPECT_EQ(ConvertSql("SELECT @N\r\nDECLARE @N INT"), "SELECT ~N");
  EXPECT_EQ(keys(), (std::vector<std::string>{"~N"}));

  SetUp();
  EXPECT_EQ(ConvertSql("DECLARE @N INT = 5, @S AS VARCHAR(20) = 'a,b', @D DECIMAL(10, 2)\r\nSELECT @N, @S, @D"),
            "SET ~N = 5\r\nSET ~S = 'a,b'\r\nSELECT ~N, ~S, ~D");
  EXPECT_EQ(keys(), (std::vector<std::string>{"~N", "~S", "~D"}));

  // A list continued on the next line, and a statement after the declaration on its line.
  SetUp();
  EXPECT_EQ(ConvertSql("DECLARE @A INT,\r\n        @B INT\r\nDECLARE @C INT SET @C = @A + @B"),
            "SET ~C = ~A + ~B");
  EXPECT_EQ(keys(), (std::vector<std::string>{"~A", "~B", "~C"}));

  // Declaring a name twice fails with the dictionary's error.
  SetUp();
  try {
    ConvertSql("DECLARE @A INT\r\nDECLARE @A INT");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::kKeyAlreadyExists);
  }

  // Without a dictionary of the interpreter, the names are taken for this conversion only.
  SharedVariables.reset();
  EXPECT_EQ(ConvertSql("DECLARE @A INT\r\nSET @A = 1"), "SET ~A = 1");
  EXPECT_EQ(ConvertSql("DECLARE @A INT\r\nSET @A = 1"), "SET ~A = 1");
}

TEST_F(ConvertSqlMendTest, NamesAreReplacedWhole) {
  EXPECT_EQ(ConvertSql("DECLARE @ID INT\r\nSET @IDX = @ID\r\nSELECT * FROM T WHERE A=@ID AND B=@IDX"),
            "SET @IDX = ~ID\r\nSELECT * FROM T WHERE A=~ID AND B=@IDX");
  // Names after an operator are variables too.
  SetUp();
  EXPECT_EQ(ConvertSql("DECLARE @A INT, @B INT\r\nSET @A = @B+@A"), "SET ~A = ~B+~A");
  // Names declared by an earlier conversion of the same procedure.
  EXPECT_EQ(ConvertSql("SELECT @A, @AB, '@A'"), "SELECT ~A, @AB, '@A'");
}

TEST_F(ConvertSqlMendTest, QualifiedNamesKeepTheWholeIdentifier) {
  EXPECT_EQ(ConvertSql("SELECT T.MY_COL, T.COL$1, T.#TMP, T.A@B FROM T"),
            "SELECT T.[MY_COL], T.[COL$1], T.[#TMP], T.[A@B] FROM T");
}

TEST_F(ConvertSqlMendTest, CallArgumentsFollowParentheses) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"SELECT CHARINDEX('-', UCASE(CODE)) FROM T", "SELECT INSTR( UCASE(CODE), '-') FROM T"},
      {"SELECT CHARINDEX('-', CODE, 3) FROM T", "SELECT INSTR( 3, CODE, '-') FROM T"},
      {"SELECT CHARINDEX(',', CODE) FROM T", "SELECT INSTR( CODE, ',') FROM T"},
      {"SELECT CHARINDEX('A', CHARINDEX('B', X)) FROM T", "SELECT INSTR( INSTR( X, 'B'), 'A') FROM T"},
      {"SELECT CAST(SUM(X) AS INT) FROM T", "SELECT CLNG(SUM(X) ) FROM T"},
      {"SELECT CAST(X AS VARCHAR(10)) FROM T", "SELECT CSTR(X ) FROM T"},
      {"SELECT CAST(X AS DECIMAL(10, 2)) FROM T", "SELECT CSTR(X ) FROM T"},
      {"SELECT CAST(CAST(X AS INT) AS VARCHAR(10)) FROM T", "SELECT CSTR(CLNG(X ) ) FROM T"},
      {"SELECT CONVERT(VARCHAR(10), X, 101) FROM T", "SELECT CSTR( X ) FROM T"},
      {"SELECT CONVERT(DATETIME, DATEADD(D, 1, X), 101) FROM T", "SELECT CDATE(DATEADD(D, 1, X)) FROM T"},
      {"SELECT CONVERT(VARCHAR, CONVERT(DATETIME, @D, 101), 101) FROM T", "SELECT CSTR( CDATE(@D) ) FROM T"},
      {"SELECT CONVERT(VARCHAR, X, 103), CONVERT(DATETIME, Y, 101) FROM T",
       "SELECT CONVERT(VARCHAR, X, 103), CDATE(Y) FROM T"},
      // Unbalanced calls stay as written.
      {"SELECT CAST(X AS INT FROM T", "SELECT CAST(X AS [INT] FROM T"},
      {"SELECT CHARINDEX('-' FROM T", "SELECT CHARINDEX('-' FROM T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConvertSql(c.input), c.expected);
  }
}

TEST_F(ConvertSqlMendTest, LiteralsComeBackAsWritten) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"SELECT * FROM T WHERE NAME = 'O''Brien'", "SELECT * FROM T WHERE NAME = 'O''Brien'"},
      {"SELECT 'a|b', 'c' FROM T", "SELECT 'a|b', 'c' FROM T"},
      {"SELECT 'x' FROM T WHERE A = 'X'", "SELECT 'x' FROM T WHERE A = 'X'"},
      // No stage acts inside a literal.
      {"SELECT 'upper(a) getdate() DISTINCT t.col CAST(x AS int) /* x' FROM T",
       "SELECT 'upper(a) getdate() DISTINCT t.col CAST(x AS int) /* x' FROM T"},
      {"SELECT 'a  b\tc' AS [X], 'DECLARE @Y INT' FROM T", "SELECT 'a  b\tc' AS [X], 'DECLARE @Y INT' FROM T"},
      {"INSERT INTO T (A) VALUES ('x FROM Y INNER JOIN Z ON Y.A = Z.A INNER JOIN W ON Z.A = W.A')",
       "INSERT INTO T (A) VALUES ('x FROM Y INNER JOIN Z ON Y.A = Z.A INNER JOIN W ON Z.A = W.A')"},
      {"CREATE TABLE [T] ([S] VARCHAR (10) DEFAULT 'Open')", "CREATE TABLE [T] ([S] VARCHAR (10) DEFAULT 'Open')"},
      // An unpaired quote stays as it is.
      {"SELECT 'abc FROM T", "SELECT 'ABC FROM T"},
      // Owner prefixes are still taken out of names quoted as literals.
      {"SELECT OBJECT_ID('[ZARNadmin].[Orders]'), OBJECT_ID('[ZARNUSER].[Lines]') FROM T",
       "SELECT OBJECT_ID('Orders'), OBJECT_ID('Lines') FROM T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConvertSql(c.input), c.expected);
  }
}

TEST_F(ConvertSqlMendTest, UnterminatedCommentIsAnError) {
  for (const char* text : {"SELECT A /* open FROM T", "/*", "SELECT 1 /* a */ /* b"}) {
    SCOPED_TRACE(text);
    try {
      ConvertSql(text);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), errnum::kInvalidCall);
    }
  }
  // A "/*" inside a literal opens nothing; comments joined by a removal are removed too.
  EXPECT_EQ(ConvertSql("SELECT '/*' FROM T"), "SELECT '/*' FROM T");
  EXPECT_EQ(ConvertSql("SELECT A /*1*/ FROM /* x */T"), "SELECT A FROM T");
  EXPECT_EQ(ConvertSql("SELECT A //* x */* y */ FROM T"), "SELECT A FROM T");
}

TEST_F(ConvertSqlMendTest, LineCommentsAreRemoved) {
  EXPECT_EQ(ConvertSql("-- heading\r\nSELECT A -- the key\r\n-- more\r\nFROM T\r\nWHERE B = '--x'"),
            "SELECT A FROM T WHERE B = '--x'");
  // A "/*" inside a line comment opens nothing.
  EXPECT_EQ(ConvertSql("SELECT A -- see /* here\r\nFROM T"), "SELECT A FROM T");
  EXPECT_EQ(ConvertSql("SELECT A /* -- */ FROM T"), "SELECT A FROM T");
}

TEST_F(ConvertSqlMendTest, TabsSeparateWords) {
  EXPECT_EQ(ConvertSql("SELECT\tA,\tB\r\n\tFROM\tT"), "SELECT A, B FROM T");
}

TEST_F(ConvertSqlMendTest, AliasEndsAtItsWord) {
  // A line break or TAB ends the alias; the next line's parentheses are not its own.
  EXPECT_EQ(ConvertSql("SELECT A + ', ' + B AS NAME,\r\n\tCOUNT(C) AS N\r\nFROM T"),
            "SELECT A + ', ' + B AS [NAME], COUNT(C) AS [N] FROM T");
  EXPECT_EQ(ConvertSql("SELECT A AS X\r\nSELECT B AS Y"), "SELECT A AS [X]\r\nSELECT B AS [Y]");
  EXPECT_EQ(ConvertSql("SELECT A AS X\tFROM T"), "SELECT A AS [X] FROM T");
}

TEST_F(ConvertSqlMendTest, StatementsContinueAcrossLines) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"UPDATE T\r\nSET A = 1\r\nWHERE B = 2\r\nSET @X = 1", "UPDATE T SET A = 1 WHERE B = 2\r\nSET @X = 1"},
      {"INSERT INTO T (A, B)\r\nSELECT A, B FROM U\r\nSELECT 1", "INSERT INTO T (A, B) SELECT A, B FROM U\r\nSELECT 1"},
      {"INSERT INTO T VALUES (1)\r\nSELECT 1", "INSERT INTO T VALUES (1)\r\nSELECT 1"},
      {"SELECT A FROM T\r\nUNION ALL\r\nSELECT A FROM U", "SELECT A FROM T UNION ALL SELECT A FROM U"},
      {"SELECT A FROM T UNION\r\nSELECT A FROM U", "SELECT A FROM T UNION SELECT A FROM U"},
      {"IF EXISTS (\r\nSELECT * FROM T)\r\nSELECT 1", "IF EXISTS ( SELECT * FROM T)\r\nSELECT 1"},
      {"IF @A = 1\r\nSELECT 1\r\nELSE\r\nSELECT 2", "IF @A = 1\r\nSELECT 1\r\nELSE\r\nSELECT 2"},
      {"UPDATE T SET A = B.X\r\nFROM T\r\nINNER JOIN B ON B.K = T.K", "UPDATE T INNER JOIN B ON B.[K] = T.[K] SET A = B.[X]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConvertSql(c.input), c.expected);
  }
}

TEST_F(ConvertSqlMendTest, ProcedureHeadersInEveryUsualForm) {
  EXPECT_EQ(ConvertSql("CREATE PROC P\r\n@A INT\r\nAS\r\nSELECT * FROM T"), "SELECT * FROM T");
  EXPECT_EQ(ConvertSql("CREATE PROCEDURE P\r\n\t@A INT\r\nAS  \r\nSELECT * FROM T"), "SELECT * FROM T");
  EXPECT_EQ(ConvertSql("CREATE PROCEDURE P\r\n\t@A INT\r\n\tAS\r\nSELECT * FROM T"), "SELECT * FROM T");
  EXPECT_EQ(ConvertSql("CREATE PROCEDURE P AS SELECT * FROM T"), "SELECT * FROM T");
}

}  // namespace
}  // namespace tirvane::Conversion_Source
