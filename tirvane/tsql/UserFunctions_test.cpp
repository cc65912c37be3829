// User-defined functions on the engine: scalar functions in any expression,
// inline and multi-statement table-valued functions in FROM, their arguments,
// defaults, recursion and errors, each with what SQL Server gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "tsql/TsqlTesting.h"

namespace tirvane::testing {
namespace {

// Items: A 5, B 150, C 300.
class UserFunctions : public TsqlTest {
 protected:
  // Each test gets a new database file holding the three items and the nine functions.
  void SetUp() override {
    Sql("CREATE TABLE Items (Code varchar(3) NOT NULL PRIMARY KEY, Stock int NOT NULL)");
    Sql("INSERT INTO Items VALUES ('A', 5), ('B', 150), ('C', 300)");
    // Scalar functions, the inline table-valued ItemsOver and the multi-statement Split.
    const char* functions[] = {
        "CREATE FUNCTION dbo.Level(@stock int) RETURNS varchar(10) AS\nBEGIN\n  DECLARE @l varchar(10);\n"
        "  IF @stock < 100 SET @l = 'low';\n  ELSE IF @stock < 200 SET @l = 'mid';\n  ELSE SET @l = 'high';\n"
        "  RETURN @l;\nEND",
        "CREATE FUNCTION dbo.Half(@n int) RETURNS int AS BEGIN RETURN @n / 2.0 END",
        "CREATE FUNCTION dbo.Pad(@s varchar(3)) RETURNS varchar(10) AS BEGIN RETURN '[' + @s + ']' END",
        "CREATE FUNCTION dbo.Fact(@n int) RETURNS bigint AS BEGIN IF @n <= 1 RETURN 1; RETURN @n * dbo.Fact(@n - 1) END",
        "CREATE FUNCTION dbo.StockOf(@code char(3)) RETURNS int AS BEGIN RETURN (SELECT Stock FROM Items WHERE Code = "
        "@code) END",
        "CREATE FUNCTION dbo.AddTax(@v int, @pct int = 10) RETURNS int AS BEGIN RETURN @v + @v * @pct / 100 END",
        "CREATE FUNCTION dbo.Ratio(@a int, @b int) RETURNS int\nAS\nBEGIN\n  RETURN @a / @b\nEND",
        "CREATE FUNCTION dbo.ItemsOver(@min int) RETURNS TABLE AS RETURN (SELECT Code, Stock FROM Items WHERE Stock > "
        "@min)",
        "CREATE FUNCTION dbo.Split(@list varchar(100)) RETURNS @parts TABLE (Pos int, Part varchar(20)) AS\nBEGIN\n"
        "  DECLARE @i int = 1, @at int;\n  WHILE LEN(@list) > 0\n  BEGIN\n    SET @at = CHARINDEX(',', @list);\n"
        "    IF @at = 0 SET @at = LEN(@list) + 1;\n    INSERT INTO @parts VALUES (@i, LEFT(@list, @at - 1));\n"
        "    SET @list = SUBSTRING(@list, @at + 1, 100);\n    SET @i += 1;\n  END\n  RETURN\nEND",
    };
    // Both ways of storing a routine: a batch, and the tool's store.
    for (size_t i = 0; i < std::size(functions); ++i) {
      // Even indexes go through Proc and odd ones through Sql. So Level, Pad, StockOf, Ratio and
      // Split are stored by the tool's store, and Half, Fact, AddTax and ItemsOver by batch.
      if (i % 2) Sql(functions[i]);
      else Proc(functions[i]);
    }
  }
};

// One batch with its expected rows and error. In results, ; separates rows, | separates columns,
// and <null> stands for NULL.
struct Case {
  const char* name;
  const char* batch;
  const char* results;
  // Left empty when the batch must succeed.
  const char* error = "";  // "number: text" the caller receives
};

// In the OUTER APPLY gap case, A (stock 5) needs stock above 105, giving B 145 and C 295. B needs
// above 250, giving C 150, and C finds none. In the APPLY sub-query case each item counts the
// items with less stock: A 0, B 1, C 2.
TEST_F(UserFunctions, RunWithTheServersResults) {
  // Cases run in order on one database, so the UPDATE case sets C back to 300 for the cases after
  // it. Worked values: AddTax(StockOf('B'), DEFAULT) is 150 + 150 * 10 / 100 = 165, and Half makes
  // 165 / 2.0 = 82.5, kept as int 82. AddTax(100, 20) is 120, which Level calls mid, so C's 300 is
  // halved to 150 before the SELECT.
  const Case cases[] = {
      {"a scalar function in the select list and in WHERE",
       "SELECT Code, dbo.Level(Stock) AS Lvl FROM Items WHERE dbo.Level(Stock) <> 'mid' ORDER BY Code",
       "A|low;C|high"},
      {"the value RETURN gives becomes the declared type (7 / 2.0 = 3.5 as int is 3)", "SELECT dbo.Half(7)", "3"},
      {"arguments become the parameters' types: varchar(3) keeps three characters",
       "SELECT dbo.Pad('abcdef'), dbo.Pad(12)", "[abc]|[12]"},
      {"a function that calls itself", "SELECT dbo.Fact(10), dbo.Fact(1)", "3628800|1"},
      {"a function that reads a table; no row gives NULL", "SELECT dbo.StockOf('B'), dbo.StockOf('Z')", "150|<null>"},
      {"DEFAULT takes the parameter's default", "SELECT dbo.AddTax(200, DEFAULT), dbo.AddTax(200, 5)", "220|210"},
      {"a function of a function, with variables as arguments",
       "DECLARE @c char(3) = 'C'; SELECT dbo.Level(dbo.StockOf(@c)), dbo.Half(dbo.AddTax(dbo.StockOf('B'), DEFAULT))",
       "high|82"},
      {"a scalar function in SET, IF and UPDATE",
       "DECLARE @x int; SET @x = dbo.AddTax(100, 20); IF dbo.Level(@x) = 'mid' UPDATE Items SET Stock = dbo.Half(Stock) "
       "WHERE Code = 'C'; SELECT @x, Stock FROM Items WHERE Code = 'C'; UPDATE Items SET Stock = 300 WHERE Code = 'C'",
       "120|150"},
      {"an inline table-valued function", "SELECT f.Code FROM dbo.ItemsOver(100) AS f ORDER BY f.Code", "B;C"},
      {"an inline table-valued function joined, with a variable argument",
       "DECLARE @m int = 200; SELECT i.Code, o.Stock FROM Items i JOIN dbo.ItemsOver(@m) o ON o.Code = i.Code",
       "C|300"},
      {"an inline table-valued function without an alias, and SELECT *",
       "SELECT * FROM dbo.ItemsOver(149) WHERE ItemsOver.Stock < 200", "B|150"},
      {"a multi-statement table-valued function", "SELECT Pos, Part FROM dbo.Split('a,bb,ccc') ORDER BY Pos",
       "1|a;2|bb;3|ccc"},
      {"a multi-statement table-valued function joined with a table",
       "SELECT s.Part, i.Stock FROM dbo.Split('C,A') s JOIN Items i ON i.Code = s.Part ORDER BY s.Pos", "C|300;A|5"},
      {"two calls in one statement each have their own rows",
       "SELECT (SELECT COUNT(*) FROM dbo.Split('a,b')), (SELECT COUNT(*) FROM dbo.Split('x')), "
       "(SELECT COUNT(*) FROM dbo.Split(''))",
       "2|1|0"},
      {"CROSS APPLY passes each row's values to the function",
       "SELECT i.Code, s.Part FROM Items i CROSS APPLY dbo.Split(i.Code + ',' + CAST(i.Stock AS varchar)) s "
       "WHERE i.Stock > 100 ORDER BY i.Code, s.Pos",
       "B|B;B|150;C|C;C|300"},
      {"OUTER APPLY keeps the rows for which the function gives none",
       "SELECT i.Code, s.Part FROM Items i OUTER APPLY dbo.Split(CASE WHEN i.Code = 'B' THEN 'x' ELSE '' END) s "
       "ORDER BY i.Code",
       "A|<null>;B|x;C|<null>"},
      {"CROSS APPLY of a query that reads the row on its left: the top item above each item",
       "SELECT i.Code, x.Code AS NextUp FROM Items i CROSS APPLY (SELECT TOP 1 j.Code FROM Items j "
       "WHERE j.Stock > i.Stock ORDER BY j.Stock) x ORDER BY i.Code",
       "A|B;B|C"},
      {"OUTER APPLY of a query keeps the rows it gives nothing for, and reads variables too",
       "DECLARE @gap int = 100; SELECT i.Code, x.Code, x.Gap FROM Items i OUTER APPLY (SELECT j.Code, "
       "j.Stock - i.Stock AS Gap FROM Items j WHERE j.Stock > i.Stock + @gap) x ORDER BY i.Code, x.Code",
       "A|B|145;A|C|295;B|C|150;C|<null>|<null>"},
      {"CROSS APPLY of an inline function with a column as argument",
       "SELECT i.Code, o.Code FROM Items i CROSS APPLY dbo.ItemsOver(i.Stock) o WHERE i.Code <> 'C' ORDER BY i.Code, "
       "o.Code",
       "A|B;A|C;B|C"},
      {"APPLY inside a sub-query reads the outer query's row too",
       "SELECT i.Code, (SELECT COUNT(*) FROM Items k CROSS APPLY (SELECT 1 AS One WHERE k.Stock < i.Stock) x) "
       "FROM Items i ORDER BY i.Code",
       "A|0;B|1;C|2"},
      // Errors.
      {"too few arguments", "SELECT dbo.AddTax(1)", "",
       "313: An insufficient number of arguments were supplied for the procedure or function dbo.AddTax."},
      {"too many arguments", "SELECT dbo.Half(1, 2)", "", "8144: Procedure or function dbo.Half has too many arguments specified."},
      {"a function that does not exist", "SELECT dbo.Nope(1)", "",
       "4121: Cannot find either column \"dbo\" or the user-defined function or aggregate \"dbo.Nope\", or the name is "
       "ambiguous."},
      {"a scalar function is not a table", "SELECT * FROM dbo.Half(2)", "", "208: Invalid object name 'dbo.Half'."},
      {"a table-valued function is not a value", "SELECT dbo.Split('a')", "",
       "4121: Cannot find either column \"dbo\" or the user-defined function or aggregate \"dbo.Split\", or the name is "
       "ambiguous."},
      {"an error in a function ends the calling statement", "SELECT dbo.Ratio(1, 0)", "",
       "8134: Divide by zero error encountered."},
      {"an error in a function goes to the caller's CATCH, naming the function and its line",
       "BEGIN TRY SELECT dbo.Ratio(4, 0) END TRY BEGIN CATCH SELECT ERROR_NUMBER(), ERROR_PROCEDURE(), ERROR_LINE() "
       "END CATCH",
       "8134|Ratio|4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rows;
    // ErrorOf returns "" when nothing is thrown, so a batch meant to succeed must raise nothing.
    // When the batch throws, rows stays empty.
    EXPECT_EQ(ErrorOf([&] { rows = Batch(c.batch); }), c.error);
    // Rows are compared only when success is expected; *c.error is zero for an empty error text.
    if (!*c.error) {
      EXPECT_EQ(rows, c.results);
    }
  }
}

// P runs three times on one connection, and each call must see its own argument. For A, StockOf
// gives 5, which Level calls low, and Split('A,A') gives two parts, so MAX(Pos) is 2.
TEST_F(UserFunctions, ProceduresCallThemCallAfterCall) {
  Proc("CREATE PROCEDURE P @code char(3) AS SELECT dbo.Level(dbo.StockOf(@code)), (SELECT MAX(Pos) FROM "
       "dbo.Split(@code + ',' + @code))");
  EXPECT_EQ(Run("P", {Variant("A")}), "low|2");
  EXPECT_EQ(Run("P", {Variant("B")}), "mid|2");
  EXPECT_EQ(Run("P", {Variant("C")}), "high|2");
}

TEST_F(UserFunctions, AlterAndDropTakeEffect) {
  Proc("CREATE PROCEDURE P AS SELECT dbo.Half(9)");
  // Half(9) is 9 / 2.0 = 4.5, returned as int 4.
  EXPECT_EQ(Run("P"), "4");
  Sql("ALTER FUNCTION dbo.Half(@n int) RETURNS int AS BEGIN RETURN @n / 3 END");
  // P was stored before the ALTER yet runs the new body: 9 / 3 = 3.
  EXPECT_EQ(Run("P"), "3");
  Sql("CREATE OR ALTER FUNCTION dbo.Half(@n int) RETURNS int AS BEGIN RETURN -@n END");
  EXPECT_EQ(Batch("SELECT dbo.Half(9)"), "-9");
  // After the DROP, a call reports the same error as a function that never existed.
  Sql("DROP FUNCTION dbo.Half");
  EXPECT_EQ(ErrorOf([&] { Batch("SELECT dbo.Half(9)"); }),
            "4121: Cannot find either column \"dbo\" or the user-defined function or aggregate \"dbo.Half\", or the "
            "name is ambiguous.");
}

TEST_F(UserFunctions, WhatAFunctionMayNotDo) {
  // Each body breaks a rule for functions, and the CREATE itself fails with the error given.
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE FUNCTION dbo.F() RETURNS int AS BEGIN INSERT INTO Items VALUES ('D', 1); RETURN 1 END",
       "443: Invalid use of a side-effecting operator 'INSERT' within a function."},
      {"CREATE FUNCTION dbo.F() RETURNS int AS BEGIN IF 1 = 1 PRINT 'x'; RETURN 1 END",
       "443: Invalid use of a side-effecting operator 'PRINT' within a function."},
      {"CREATE FUNCTION dbo.F() RETURNS int AS BEGIN BEGIN TRAN; RETURN 1 END",
       "443: Invalid use of a side-effecting operator 'BEGIN TRANSACTION' within a function."},
      {"CREATE FUNCTION dbo.F() RETURNS int AS BEGIN SELECT Code FROM Items; RETURN 1 END",
       "444: Select statements included within a function cannot return data to a client."},
      {"CREATE FUNCTION dbo.F(@a int) RETURNS int AS BEGIN IF @a > 0 RETURN 1 ELSE RETURN 0 END",
       "455: The last statement included within a function must be a return statement."},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { Sql(text); }), error);
  }
  // Its own table variables it may change; it may not call a procedure.
  Sql("CREATE FUNCTION dbo.Count3() RETURNS int AS BEGIN DECLARE @t TABLE (x int); INSERT INTO @t VALUES (1), (2), (3); "
      "UPDATE @t SET x = x + 1; DELETE FROM @t WHERE x = 4; RETURN (SELECT SUM(x) FROM @t) END");
  // Count3's table holds 1, 2, 3, then 2, 3, 4, then loses the 4, summing to 5. Both calls in one
  // statement give 5.
  EXPECT_EQ(Batch("SELECT dbo.Count3(), dbo.Count3()"), "5|5");
  Proc("CREATE PROCEDURE Nothing AS RETURN");
  // The CREATE succeeds; the EXEC fails only when the function runs, with error 557.
  Sql("CREATE FUNCTION dbo.CallsProc() RETURNS int AS BEGIN EXEC Nothing; RETURN 1 END");
  EXPECT_EQ(ErrorOf([&] { Batch("SELECT dbo.CallsProc()"); }),
            "557: Only functions and some extended stored procedures can be executed from within a function.");
}

TEST_F(UserFunctions, RecursionStopsAtThirtyTwoLevels) {
  Sql("CREATE FUNCTION dbo.Deep(@n int) RETURNS int AS BEGIN RETURN dbo.Deep(@n + 1) END");
  // Deep never stops on its own, so only the nesting limit ends it, with error 217.
  EXPECT_EQ(ErrorOf([&] { Batch("SELECT dbo.Deep(0)"); }),
            "217: Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
  // Recursion still works after that error, so the failed call leaves no nesting behind that
  // blocks later calls.
  EXPECT_EQ(Batch("SELECT dbo.Fact(5)"), "120");
}

// SQLite keeps what the engine registers for functions and APPLY until the
// connection closes; the connection must still close and give its file back.
TEST_F(UserFunctions, AConnectionThatRanThemClosesItsFile) {
  namespace fs = std::filesystem;
  // Made canonical so it compares equal to the absolute paths that the links in /proc/self/fd
  // point to.
  const fs::path file = fs::canonical(path_);
  // Counts this process's open descriptors whose link target is the database file; a link that
  // cannot be read is skipped.
  auto handlesOnFile = [&] {
    int n = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(fd.path(), ec) == file) ++n;
    }
    return n;
  };
  // Each call uses its own cDataAccess, which goes away with its connection when the lambda
  // returns.
  auto run = [&](const char* batch) {
    cDataAccess other;
    other.setDBConnection(path_);
    other.setDatabaseName("Engine");
    other.setUsername("tester");
    return rowsText(other.ExecuteSQL(batch, true));
  };
  // The library keeps the connection it used last for its type look-ups.
  EXPECT_EQ(run("SELECT 1"), "1");
  // Taken after a first run so that the connection the library keeps is already counted.
  const int before = handlesOnFile();
  for (int round = 0; round < 3; ++round) {
    // ItemsOver(100) gives B 150 and C 300, which Level calls mid and high. The applied sums are 5
    // + 150 = 155 and 155 + 300 = 455.
    EXPECT_EQ(run("SELECT dbo.Level(i.Stock), s.Part, a.Total FROM dbo.ItemsOver(100) i CROSS JOIN dbo.Split('x') s "
                  "CROSS APPLY (SELECT SUM(Stock) AS Total FROM Items WHERE Code <= i.Code) a ORDER BY i.Code"),
              "mid|x|155;high|x|455");
  }
  // The three rounds must leave no handle on the file behind.
  EXPECT_EQ(handlesOnFile(), before);
}

}  // namespace
}  // namespace tirvane::testing
