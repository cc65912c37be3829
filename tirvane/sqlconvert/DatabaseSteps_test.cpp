// The converter's steps that query or change a database, run on real
// database files: the identity rebuild, UPDATE statements with REPLACE, the
// comparison-type alignment, UPDATE ... FROM, and saved queries.
#include <gtest/gtest.h>

#include <memory>

#include "dataaccess/cDB.h"
#include "platform/jet/JetTesting.h"
#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/clsDaoAccess.h"

namespace tirvane::Conversion_Source {
namespace {

using testing::DatabaseFileFixture;
using testing::errorOf;

// Points manager_ at the fixture's database file and starts each test from empty converter state,
// as in the ConvertSql tests.
class DatabaseStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.setDBConnection(file_.path());
    manager_.setDSN("ZARN");
    manager_.setDatabaseName("Orders");
    manager_.setUsername("admin");
    SharedVariables = std::make_shared<Dictionary<Variant>>();
    PendingIdentityTable.clear();
    PendingIdentityColumn.clear();
  }
  // Some tests point ConverterConnection at manager_, a member that is destroyed with the fixture,
  // so it is cleared here.
  void TearDown() override {
    SharedVariables.reset();
    ConverterConnection = nullptr;
  }

  // Converts each statement and runs it on the file, as the interpreter does.
  void run(const std::string& tsql) {
    // The converted text is split on CRLF and each non-empty line is run. Empty lines, such as the
    // one left for a GRANT, are skipped.
    const std::string converted = ConvertSql(tsql);
    for (std::string_view line : SqlText::SplitCrLf(converted))
      if (!line.empty()) file_.exec(std::string(line));
  }

  DatabaseFileFixture file_;
  cDB manager_;
};

TEST_F(DatabaseStepsTest, IdentityColumnNumbersRowsAfterTheRebuild) {
  run("CREATE TABLE dbo.[ORDERS] ([ID] int IDENTITY (1, 1) NOT NULL, [NAME] VARCHAR (50) NOT NULL "
      "DEFAULT 'none', [NOTES] VARCHAR (1000) NULL, PRIMARY KEY ([ID]))");
  ASSERT_EQ(PendingIdentityTable, "ORDERS");
  ASSERT_EQ(PendingIdentityColumn, "ID");
  // Rebuilds ORDERS with ID as a counter and clears the pending names on success.
  RebuildIdentityTable(manager_.Db());
  EXPECT_EQ(PendingIdentityTable, "");
  EXPECT_EQ(PendingIdentityColumn, "");

  file_.exec("INSERT INTO ORDERS ([NAME]) VALUES ('first')");
  file_.exec("INSERT INTO ORDERS ([NOTES]) VALUES ('second')");
  // IDs 1 and 2 come from the engine. The row without NAME gets the DEFAULT 'none', and NOTES
  // stays null.
  EXPECT_EQ(file_.query("SELECT [ID], [NAME], [NOTES] FROM ORDERS ORDER BY [ID]"), "1|first|<null>;2|none|second");
  // The rebuilt table keeps its key.
  EXPECT_NE(errorOf([&] { file_.exec("INSERT INTO ORDERS ([ID], [NAME]) VALUES (1, 'again')"); }), 0);

  // A rebuild of a table that is not there fails and keeps the pending names.
  PendingIdentityTable = "MISSING";
  PendingIdentityColumn = "ID";
  EXPECT_NE(errorOf([&] { RebuildIdentityTable(manager_.Db()); }), 0);
  EXPECT_EQ(PendingIdentityTable, "MISSING");
}

// The rows change from case to case, so each expected row list builds on the cases before it.
TEST_F(DatabaseStepsTest, ReplaceUpdatesReplaceEveryOccurrence) {
  file_.exec("CREATE TABLE T ([ID] INT, [NAME] VARCHAR(50), [CODE] VARCHAR(50))");
  file_.exec("INSERT INTO T VALUES (1, 'a-b-c', 'x,y,z')");
  file_.exec("INSERT INTO T VALUES (2, 'a-a', 'aca')");
  struct Case {
    const char* statement;
    const char* rows;
  } cases[] = {
      {"UPDATE T SET NAME = REPLACE(NAME, '-', '+') WHERE ID = 1", "1|a+b+c|x,y,z;2|a-a|aca"},
      {"UPDATE T SET T.[CODE] = REPLACE(T.[CODE], ',', ';'), NAME = REPLACE(NAME, 'a', 'A') WHERE ID = 1",
       "1|A+b+c|x;y;z;2|a-a|aca"},
      {"UPDATE T SET CODE = REPLACE(REPLACE(CODE, 'a', 'b'), 'c', 'd')", "1|A+b+c|x;y;z;2|a-a|bdb"},
      {"UPDATE T SET NAME = 'O''Brien, ' & REPLACE(NAME, '-', '') WHERE ID = 2", "1|A+b+c|x;y;z;2|O'Brien, aa|bdb"},
      // Not an UPDATE: run as it is.
      {"INSERT INTO T (ID, NAME) VALUES (3, REPLACE('1.2.3', '.', ''))", "1|A+b+c|x;y;z;2|O'Brien, aa|bdb;3|123|<null>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    // An UPDATE has every REPLACE replaced, including nested ones, and sets after a doubled quote.
    // Other statements are passed through unchanged.
    ExecuteReplaceUpdate(c.statement, manager_);
    EXPECT_EQ(file_.query("SELECT [ID], [NAME], [CODE] FROM T ORDER BY [ID]"), c.rows);
  }
}

TEST_F(DatabaseStepsTest, ReplaceCallsAreReadWhole) {
  std::string rest;
  // The call comes back spelled "Replace", and rest gets the text after its closing parenthesis.
  EXPECT_EQ(RewriteReplaceCall("REPLACE([A], ',', ';')", rest), "Replace([A], ',', ';')");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(RewriteReplaceCall("REPLACE(REPLACE(A,'''',''),'(','[') & 'x'", rest),
            "Replace(Replace(A,'''',''),'(','[')");
  EXPECT_EQ(rest, " & 'x'");
  // NextArgument stops at the first comma or closing parenthesis at the top level. Commas inside a
  // nested call, brackets or a literal with a doubled quote do not stop it.
  EXPECT_EQ(NextArgument(" UCASE(A, B), C"), " UCASE(A, B)");
  EXPECT_EQ(NextArgument("[A,B]) X"), "[A,B]");
  EXPECT_EQ(NextArgument("'it''s, here') X"), "'it''s, here'");
  // Malformed calls give text, never a read past the end.
  EXPECT_EQ(RewriteReplaceCall("REPLACE(", rest), "Replace(,,)");
  EXPECT_EQ(RewriteReplaceCall("REPLACE('abc", rest), "Replace('abc,,)");
  std::string deep;
  // 100000 unclosed REPLACE( calls must give errnum::kInvalidCall rather than a result.
  for (int i = 0; i < 100000; ++i) deep += "REPLACE(";
  EXPECT_EQ(errorOf([&] { RewriteReplaceCall(deep, rest); }), errnum::kInvalidCall);
}

// A text column compared with a number column is wrapped as val(0 & column), on whichever side
// holds the text. Pairs of the same type, aliases and names that cannot be looked up are left
// alone.
TEST_F(DatabaseStepsTest, TextColumnComparedWithANumberIsAligned) {
  file_.exec("CREATE TABLE ORDERS ([ID] INT, [CUSTNO] VARCHAR(10), [TOTAL] INT)");
  file_.exec("CREATE TABLE CUSTOMERS ([ID] INT, [CODE] VARCHAR(10))");
  file_.exec("INSERT INTO ORDERS VALUES (1, '7', 10)");
  file_.exec("INSERT INTO CUSTOMERS VALUES (7, '7')");
  // The type lookups run through ConverterConnection.
  ConverterConnection = &manager_;
  struct Case {
    std::pair<const char*, const char*> names;
    std::pair<const char*, const char*> aligned;
  } cases[] = {
      {{"ORDERS.[CUSTNO]", "CUSTOMERS.[ID]"}, {"val(0 & ORDERS.[CUSTNO])", "CUSTOMERS.[ID]"}},
      {{"ORDERS.[ID]", " CUSTOMERS.[CODE]"}, {"ORDERS.[ID]", "val(0 &  CUSTOMERS.[CODE])"}},
      {{"ORDERS.[ID]", "CUSTOMERS.[ID]"}, {"ORDERS.[ID]", "CUSTOMERS.[ID]"}},
      {{"ORDERS.[CUSTNO]", "CUSTOMERS.[CODE]"}, {"ORDERS.[CUSTNO]", "CUSTOMERS.[CODE]"}},
      {{"O.[CUSTNO]", "CUSTOMERS.[ID]"}, {"O.[CUSTNO]", "CUSTOMERS.[ID]"}},  // an alias
      {{"ZARNUSER.[ORDERS].[CUSTNO]", "[ZARNADMIN].CUSTOMERS.[ID]"},
       {"val(0 & ZARNUSER.[ORDERS].[CUSTNO])", "[ZARNADMIN].CUSTOMERS.[ID]"}},
      {{"~X", "CUSTOMERS.[ID]"}, {"~X", "CUSTOMERS.[ID]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.first);
    const auto [left, right] = AlignComparisonTypes(c.names.first, c.names.second);
    EXPECT_EQ(left, c.aligned.first);
    EXPECT_EQ(right, c.aligned.second);
  }

  // The ON condition of a single join is aligned, while its joins are not nested.
  const std::string join = ConvertSql("SELECT O.TOTAL FROM ORDERS O INNER JOIN CUSTOMERS ON ORDERS.CUSTNO = CUSTOMERS.ID");
  EXPECT_EQ(join, "SELECT O.[TOTAL] FROM ORDERS O INNER JOIN CUSTOMERS ON val(0 & ORDERS.[CUSTNO]) = CUSTOMERS.[ID]");
  // Comparisons of the WHERE clause alone are not aligned.
  EXPECT_EQ(ConvertSql("SELECT * FROM ORDERS WHERE ORDERS.CUSTNO = CUSTOMERS.ID"),
            "SELECT * FROM ORDERS WHERE ORDERS.[CUSTNO] = CUSTOMERS.[ID]");
  // The aligned condition runs on the engine and matches CUSTNO '7' with ID 7.
  EXPECT_EQ(file_.query("SELECT ORDERS.[TOTAL] FROM ORDERS INNER JOIN CUSTOMERS ON val(0 & ORDERS.[CUSTNO]) = "
                        "CUSTOMERS.[ID]"),
            "10");
  // A look-up the engine refuses reaches the caller with its number.
  EXPECT_EQ(errorOf([&] { AlignComparisonTypes("ORDERS.[NOPE]", "CUSTOMERS.[ID]"); }), errnum::kStatementRefused);
}

TEST_F(DatabaseStepsTest, UpdateFromRunsOnTheEngine) {
  file_.exec("CREATE TABLE T ([ID] INT, [A] INT)");
  file_.exec("CREATE TABLE S ([ID] INT, [B] INT, [X] INT)");
  file_.exec("INSERT INTO T VALUES (1, 0)");
  file_.exec("INSERT INTO T VALUES (2, 0)");
  file_.exec("INSERT INTO S VALUES (1, 10, 1)");
  file_.exec("INSERT INTO S VALUES (2, 20, 0)");
  // Only the row of S with X = 1 updates T, so T's second row keeps 0.
  run("UPDATE T SET T.A = S.B FROM T INNER JOIN S ON T.ID = S.ID WHERE S.X = 1");
  EXPECT_EQ(file_.query("SELECT [ID], [A] FROM T ORDER BY [ID]"), "1|10;2|0");
  run("UPDATE T SET A = S.B FROM S WHERE S.ID = T.ID AND S.X = 0");
  EXPECT_EQ(file_.query("SELECT [ID], [A] FROM T ORDER BY [ID]"), "1|10;2|20");
}

TEST_F(DatabaseStepsTest, UpdateFromHandsSubSelectsToTheQueryChecker) {
  file_.exec("CREATE TABLE T ([ID] INT, [A] INT)");
  cDB* seen = nullptr;
  std::string checked;
  // Catches what ConvertSql hands the checker. The checker's returned text, without the IN
  // sub-select, is what the FROM rewrite then works on, as the result below shows.
  SetQueryChecker([&](const std::string& sql, cDB& database) {
    seen = &database;
    checked = sql;
    return std::string("UPDATE T SET A = S.[B] FROM S WHERE S.[K] = 'Kept'");
  });
  ConverterConnection = &manager_;
  // The checker received the statement with brackets already added, but before the FROM list was
  // moved.
  EXPECT_EQ(ConvertSql("UPDATE T SET A = S.B FROM S WHERE S.K = 'Kept' AND S.K IN (SELECT K FROM U WHERE V = 'x')"),
            "UPDATE S , T SET A = S.[B] WHERE S.[K] = 'Kept'");
  // Cleared right away because the checker captures locals by reference and would outlive them.
  SetQueryChecker(nullptr);
  EXPECT_EQ(seen, &manager_);
  EXPECT_EQ(checked, "UPDATE T SET A = S.[B] FROM S WHERE S.[K] = 'Kept' AND S.[K] IN (SELECT K FROM U WHERE V = 'x')");
}

TEST_F(DatabaseStepsTest, SavedQueriesTakeTheFirstFreeName) {
  file_.exec("CREATE TABLE CUSTOMERS ([ID] INT, [NAME] VARCHAR(20))");
  file_.exec("INSERT INTO CUSTOMERS VALUES (1, 'Smith')");
  file_.exec("CREATE VIEW QUERY0 AS SELECT * FROM CUSTOMERS");
  file_.exec("CREATE VIEW QUERY1 AS SELECT * FROM CUSTOMERS");
  clsDaoAccess dao;
  dao.setcDbPath(file_.path());
  ConnectionPtr con = file_.db();
  std::string sql = "SELECT Name FROM dbo.Customers WHERE Name = 'Smith'";
  // QUERY0 and QUERY1 are taken, so the first free name is QUERY2, and the view it creates runs.
  EXPECT_EQ(dao.CreateQuery(sql, con), "QUERY2");
  EXPECT_EQ(file_.query("SELECT * FROM QUERY2"), "Smith");

  // A statement the engine refuses: its error, no view, no transaction left open.
  std::string bad = "SELECT FROM WHERE";
  // QUERY3 would be the next free name, so its absence shows no view was left for the refused
  // statement.
  EXPECT_EQ(errorOf([&] { dao.CreateQuery(bad, con); }), errnum::kStatementRefused);
  EXPECT_EQ(file_.query("SELECT COUNT(*) FROM MSysObjects WHERE [Name] = 'QUERY3'"), "0");
  // This write runs right after the refusal, as a check that the file still takes changes.
  file_.exec("INSERT INTO CUSTOMERS VALUES (2, 'Jones')");

  std::string name = "QUERY2";
  // DeleteQuery returns an empty result in all three cases: a query that exists, a name that does
  // not, and a path to a missing file.
  EXPECT_TRUE(dao.DeleteQuery(name).isEmpty());
  EXPECT_EQ(file_.query("SELECT COUNT(*) FROM MSysObjects WHERE [Name] = 'QUERY2'"), "0");
  std::string missing = "NOSUCHQUERY";
  EXPECT_TRUE(dao.DeleteQuery(missing).isEmpty());
  dao.setcDbPath(file_.dir("missing.mdb"));
  EXPECT_TRUE(dao.DeleteQuery(name).isEmpty());
}

}  // namespace
}  // namespace tirvane::Conversion_Source
