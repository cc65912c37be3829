// Procedural T-SQL on the engine: errors and their handlers, RAISERROR and
// THROW, transactions, nested calls with OUTPUT parameters, temporary tables,
// GOTO, WAITFOR and dynamic SQL, each with what SQL Server gives.
#include <gtest/gtest.h>

#include "tsql/TsqlTesting.h"

namespace tirvane::testing {
namespace {

// SetUp runs before every TEST_F. Items gets three rows (A 5, B 150, C 300) and Notes starts
// empty. Notes() gives the rows of Notes ordered, joined by ";" as the expectations show.
// MessagesText() joins the connection's messages with "|".
class Procedural : public TsqlTest {
 protected:
  void SetUp() override {
    Sql("CREATE TABLE Items (Code char(3) NOT NULL PRIMARY KEY, Stock int NOT NULL)");
    Sql("INSERT INTO Items VALUES ('A', 5), ('B', 150), ('C', 300)");
    Sql("CREATE TABLE Notes (Note varchar(20) NOT NULL)");
  }
  std::string Notes() { return Query("SELECT Note FROM Notes ORDER BY Note"); }
  std::string MessagesText() {
    std::string out;
    // The separator is added only from the second message on, so one message gives no "|" and none
    // gives "".
    for (const std::string& m : da.Messages()) out += (out.empty() ? "" : "|") + m;
    return out;
  }
};

struct Case {
  const char* name;
  // Each text is stored with Proc in turn, so a procedure must come before the one that calls it,
  // and the last one must be named P.
  std::vector<const char*> procedures;  // stored first; the last is called as P (or the batch runs)
  const char* batch;                    // run when not empty, instead of calling P
  // In the helpers' result text, columns are joined by "|", rows by ";" and result sets by " / ".
  // The text is "<closed>" in the cases where P returns no rows.
  const char* results;
  const char* error;  // "number: text" the caller receives, "" for none
  // Compared with Notes() after the call; "" expects an empty table.
  const char* notes;  // rows of Notes afterwards
  // Arguments passed to P in order; only the dynamic-SQL case passes one.
  std::vector<Variant> args = {};
};

// The cases share one SetUp, so the loop below resets the tables itself. Some worked results
// follow. With RAISERROR, "%5.2s" of 'xyz' keeps "xy" and pads it to "   xy", "%-4d" of 7 gives "7
// ", and "%04x" of 255 gives "00ff". Add2 returns 5+10=15 and 30, then 2+1=3, then 1 plus the
// default 10, which is 11. Fact 15 is 1307674368000, too large for int, hence bigint.
TEST_F(Procedural, RunWithTheServersResults) {
  const Case cases[] = {
      // Errors and their handlers.
      {"TRY ... CATCH with the error functions",
       {"CREATE PROCEDURE P AS\nBEGIN TRY\n  DECLARE @x int = 1;\n  SET @x = @x / 0;\n  SELECT 'not here';\nEND TRY\n"
        "BEGIN CATCH\n  SELECT ERROR_NUMBER(), ERROR_SEVERITY(), ERROR_STATE(), ERROR_MESSAGE(), ERROR_LINE(), "
        "ERROR_PROCEDURE();\nEND CATCH\nSELECT ERROR_NUMBER()"},
       "", "8134|16|1|Divide by zero error encountered.|4|P / <null>", "", ""},
      {"RAISERROR with printf arguments goes to CATCH",
       {"CREATE PROCEDURE P AS BEGIN TRY RAISERROR('Order %d of %s: %5.2s|%-4d|%04x', 16, 2, 42, 'ACME', 'xyz', 7, 255) "
        "END TRY BEGIN CATCH SELECT ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY(), ERROR_STATE() END CATCH"},
       "", "50000|Order 42 of ACME:    xy|7   |00ff|16|2", "", ""},
      {"a statement error ends the statement; the procedure goes on and @@ERROR tells",
       {"CREATE PROCEDURE P AS INSERT INTO Items VALUES ('A', 1); INSERT INTO Notes VALUES (CAST(@@ERROR AS varchar)); "
        "INSERT INTO Notes VALUES (CAST(@@ERROR AS varchar))"},
       "", "",
       "2627: Violation of PRIMARY KEY constraint 'PK_Items'. Cannot insert duplicate key in object 'dbo.Items'.",
       "0;2627"},
      {"RAISERROR of severity 16 reaches the caller, and the procedure goes on",
       {"CREATE PROCEDURE P AS RAISERROR('stop %s', 16, 1, 'here'); INSERT INTO Notes VALUES ('went on')"},
       "", "", "50000: stop here", "went on"},
      {"THROW ends the batch",
       {"CREATE PROCEDURE P AS THROW 50002, 'thrown', 1; INSERT INTO Notes VALUES ('went on')"},
       "", "", "50002: thrown", ""},
      {"THROW in TRY, and THROW without arguments rethrows from CATCH",
       {"CREATE PROCEDURE P AS BEGIN TRY THROW 50001, N'custom', 3 END TRY BEGIN CATCH SELECT ERROR_NUMBER(), "
        "ERROR_MESSAGE(), ERROR_STATE(), ERROR_SEVERITY(); THROW; END CATCH INSERT INTO Notes VALUES ('after')"},
       "", "", "50001: custom", ""},
      {"a conversion error ends the batch",
       {"CREATE PROCEDURE P AS DECLARE @i int; SET @i = 'x'; INSERT INTO Notes VALUES ('went on')"},
       "", "", "245: Conversion failed when converting the varchar value 'x' to data type int.", ""},
      {"an error in a called procedure goes to the caller's CATCH",
       {"CREATE PROCEDURE Sub AS DECLARE @x int; INSERT INTO Notes VALUES ('inner'); SET @x = 1/0; "
        "INSERT INTO Notes VALUES ('not')",
        "CREATE PROCEDURE P AS BEGIN TRY EXEC Sub END TRY BEGIN CATCH SELECT ERROR_PROCEDURE(), ERROR_NUMBER(), "
        "@@NESTLEVEL END CATCH"},
       "", "Sub|8134|1", "", "inner"},
      {"a procedure that calls itself has table variables of its own at each level",
       {"CREATE PROCEDURE P @n int = 3 AS DECLARE @t TABLE (x int); INSERT INTO @t VALUES (@n); IF @n > 1 BEGIN "
        "DECLARE @m int = @n - 1; EXEC P @m END; INSERT INTO Notes SELECT CAST(x AS varchar) FROM @t"},
       "", "<closed>", "", "1;2;3"},
      // Transactions.
      {"a statement error inside a transaction leaves the rest to COMMIT",
       {"CREATE PROCEDURE P AS BEGIN TRAN; INSERT INTO Notes VALUES ('a'); INSERT INTO Items VALUES ('A', 1); "
        "INSERT INTO Notes VALUES ('b'); COMMIT"},
       "", "", "2627: Violation of PRIMARY KEY constraint 'PK_Items'. Cannot insert duplicate key in object 'dbo.Items'.",
       "a;b"},
      {"XACT_ABORT ON: the error rolls the transaction back and ends the batch",
       {"CREATE PROCEDURE P AS SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO Notes VALUES ('a'); "
        "INSERT INTO Items VALUES ('A', 1); INSERT INTO Notes VALUES ('b'); COMMIT"},
       "", "", "2627: Violation of PRIMARY KEY constraint 'PK_Items'. Cannot insert duplicate key in object 'dbo.Items'.",
       ""},
      {"TRY ... CATCH with ROLLBACK leaves nothing",
       {"CREATE PROCEDURE P AS BEGIN TRY BEGIN TRAN; INSERT INTO Notes VALUES ('a'); INSERT INTO Items VALUES ('B', 1); "
        "COMMIT END TRY BEGIN CATCH IF @@TRANCOUNT > 0 ROLLBACK; SELECT ERROR_NUMBER(), @@TRANCOUNT END CATCH"},
       "", "2627|0", "", ""},
      {"XACT_STATE() is -1 in CATCH under XACT_ABORT",
       {"CREATE PROCEDURE P AS SET XACT_ABORT ON; BEGIN TRY BEGIN TRAN; INSERT INTO Notes VALUES ('a'); "
        "INSERT INTO Items VALUES ('C', 1) END TRY BEGIN CATCH SELECT XACT_STATE(), @@TRANCOUNT; ROLLBACK; "
        "SELECT XACT_STATE() END CATCH"},
       "", "-1|1 / 0", "", ""},
      {"nested BEGIN TRAN counts; COMMIT counts down",
       {"CREATE PROCEDURE P AS SELECT @@TRANCOUNT; BEGIN TRAN; BEGIN TRANSACTION inner_t; SELECT @@TRANCOUNT, XACT_STATE(); "
        "INSERT INTO Notes VALUES ('kept'); COMMIT; SELECT @@TRANCOUNT; COMMIT TRAN; SELECT @@TRANCOUNT"},
       "", "0 / 2|1 / 1 / 0", "", "kept"},
      {"SAVE TRAN and ROLLBACK to the savepoint",
       {"CREATE PROCEDURE P AS BEGIN TRAN; INSERT INTO Notes VALUES ('a'); SAVE TRAN s1; INSERT INTO Notes VALUES ('b'); "
        "ROLLBACK TRAN s1; SELECT @@TRANCOUNT; INSERT INTO Notes VALUES ('c'); COMMIT"},
       "", "1", "", "a;c"},
      {"ROLLBACK undoes every level",
       {"CREATE PROCEDURE P AS BEGIN TRAN; BEGIN TRAN; INSERT INTO Notes VALUES ('a'); ROLLBACK; SELECT @@TRANCOUNT"},
       "", "0", "", ""},
      {"ROLLBACK without BEGIN TRAN",
       {"CREATE PROCEDURE P AS ROLLBACK; INSERT INTO Notes VALUES ('went on')"},
       "", "", "3903: The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.", "went on"},
      {"COMMIT without BEGIN TRAN", {"CREATE PROCEDURE P AS COMMIT"}, "", "",
       "3902: The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", ""},
      {"ROLLBACK to a savepoint that does not exist",
       {"CREATE PROCEDURE P AS BEGIN TRAN; ROLLBACK TRAN nowhere; ROLLBACK"}, "", "",
       "6401: Cannot roll back nowhere. No transaction or savepoint of that name was found.", ""},
      {"an inner procedure that commits the caller's transaction: 266 to the caller",
       {"CREATE PROCEDURE Sub AS COMMIT",
        "CREATE PROCEDURE P AS BEGIN TRAN; EXEC Sub; SELECT @@TRANCOUNT, @@ERROR"},
       "", "", "266: Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT statements. "
               "Previous count = 1, current count = 0.", ""},
      // Nested calls.
      {"EXEC with positional, named and DEFAULT arguments, OUTPUT and the return value",
       {"CREATE PROCEDURE Add2 @a int, @b int = 10, @sum int OUTPUT AS SET @sum = @a + @b; RETURN @sum * 2",
        "CREATE PROCEDURE P AS DECLARE @s int, @rc int; EXEC @rc = Add2 5, @sum = @s OUTPUT; SELECT @s, @rc; "
        "EXEC dbo.Add2 @b = 1, @a = 2, @sum = @s OUT; SELECT @s; EXECUTE Add2 1, DEFAULT, @s OUTPUT; SELECT @s"},
       "", "15|30 / 3 / 11", "", ""},
      {"result sets of the called procedure come in order; @@NESTLEVEL",
       {"CREATE PROCEDURE Sub AS SELECT 'inner', @@NESTLEVEL",
        "CREATE PROCEDURE P AS SELECT 'before', @@NESTLEVEL; EXEC Sub; SELECT 'after'"},
       "", "before|1 / inner|2 / after", "", ""},
      {"a recursive procedure with an OUTPUT parameter",
       {"CREATE PROCEDURE Fact @n int, @r bigint OUTPUT AS IF @n <= 1 SET @r = 1 ELSE BEGIN DECLARE @m int = @n - 1; "
        "EXEC Fact @m, @r OUTPUT; SET @r = @r * @n END",
        "CREATE PROCEDURE P AS DECLARE @r bigint; EXEC Fact 15, @r OUTPUT; SELECT @r"},
       "", "1307674368000", "", ""},
      {"arguments that do not fit a nested call",
       {"CREATE PROCEDURE Sub @a int AS SELECT @a",
        "CREATE PROCEDURE P AS EXEC Sub @b = 1; EXEC Sub; EXEC Missing; SELECT 'went on'"},
       "", "went on", "8145: @b is not a parameter for procedure Sub.", ""},
      {"EXEC of a name held in a variable",
       {"CREATE PROCEDURE Sub AS SELECT 'called'", "CREATE PROCEDURE P AS DECLARE @p sysname = 'Sub'; EXEC @p"}, "",
       "called", "", ""},
      // Temporary tables.
      {"a #table is seen by the procedures its maker calls",
       {"CREATE PROCEDURE Fill AS INSERT INTO #t (name) VALUES ('from inner')",
        "CREATE PROCEDURE P AS CREATE TABLE #t (id int IDENTITY(1,1) PRIMARY KEY, name varchar(10) NOT NULL); "
        "INSERT INTO #t (name) VALUES ('a'), ('b'); EXEC Fill; SELECT id, name FROM #t ORDER BY id"},
       "", "1|a;2|b;3|from inner", "", ""},
      {"keys after the columns of a #table and a table variable hold",
       {"CREATE PROCEDURE P AS CREATE TABLE #k (a int, b int, PRIMARY KEY (a, b)); INSERT INTO #k VALUES (1, 1), (1, 2); "
        "BEGIN TRY INSERT INTO #k VALUES (1, 2) END TRY BEGIN CATCH SELECT ERROR_NUMBER() END CATCH; "
        "DECLARE @u TABLE (x int, y varchar(5), CONSTRAINT U1 UNIQUE (x, y)); INSERT INTO @u VALUES (1, 'a'); "
        "BEGIN TRY INSERT INTO @u VALUES (1, 'A') END TRY BEGIN CATCH SELECT ERROR_NUMBER() END CATCH; "
        "SELECT COUNT(*) FROM #k"},
       "", "2627 / 2627 / 2", "", ""},
      {"SELECT ... INTO #table, OBJECT_ID('tempdb..#t') and DROP TABLE IF EXISTS",
       {"CREATE PROCEDURE P AS SELECT Code, Stock * 2 AS Twice INTO #s FROM Items WHERE Stock > 100; "
        "SELECT Code, Twice FROM #s ORDER BY Code; SELECT CASE WHEN OBJECT_ID('tempdb..#s') IS NULL THEN 0 ELSE 1 END; "
        "DROP TABLE IF EXISTS #s; DROP TABLE IF EXISTS #s; SELECT CASE WHEN OBJECT_ID('tempdb..#s') IS NULL THEN 0 ELSE 1 END"},
       "", "B  |300;C  |600 / 1 / 0", "", ""},
      {"INSERT ... EXEC",
       {"CREATE PROCEDURE Codes @min int AS SELECT Code FROM Items WHERE Stock >= @min",
        "CREATE PROCEDURE P AS CREATE TABLE #r (code char(3)); INSERT INTO #r EXEC Codes 100; "
        "INSERT INTO #r (code) EXEC ('SELECT ''Z'''); SELECT code FROM #r ORDER BY code"},
       "", "B  ;C  ;Z  ", "", ""},
      {"a #table made twice", {"CREATE PROCEDURE P AS CREATE TABLE #t (a int); CREATE TABLE #t (a int)"}, "", "",
       "2714: There is already an object named '#t' in the database.", ""},
      {"a table variable keeps its rows through ROLLBACK",
       {"CREATE PROCEDURE P AS DECLARE @t TABLE (id int PRIMARY KEY, name varchar(10)); BEGIN TRAN; "
        "INSERT INTO @t VALUES (1, 'a'); INSERT INTO Notes VALUES ('x'); ROLLBACK; SELECT id, name FROM @t; "
        "SELECT COUNT(*) FROM Notes"},
       "", "1|a / 0", "", ""},
      {"a table variable in UPDATE, DELETE and a join",
       {"CREATE PROCEDURE P AS DECLARE @t TABLE (Code char(3), Qty int NOT NULL DEFAULT 0); "
        "INSERT INTO @t SELECT Code, Stock FROM Items; INSERT INTO @t (Code) VALUES ('Z'); "
        "UPDATE @t SET Qty = Qty + 1 WHERE Code = 'A'; DELETE FROM @t WHERE Qty > 200; "
        "SELECT t.Code, t.Qty, i.Stock FROM @t t LEFT JOIN Items i ON i.Code = t.Code ORDER BY t.Code"},
       "", "A  |6|5;B  |150|150;Z  |0|<null>", "", ""},
      {"a table variable that was not declared", {"CREATE PROCEDURE P AS SELECT * FROM @nope"}, "", "",
       "1087: Must declare the table variable \"@nope\".", ""},
      // Control flow.
      {"GOTO back and forward",
       {"CREATE PROCEDURE P AS DECLARE @i int = 0; again: SET @i += 1; IF @i < 5 GOTO again; GOTO done; "
        "SELECT 'skipped'; done: SELECT @i"},
       "", "5", "", ""},
      {"WAITFOR DELAY", {"CREATE PROCEDURE P AS WAITFOR DELAY '00:00:00.050'; SELECT 'waited'"}, "", "waited", "", ""},
      // Dynamic SQL.
      {"sp_executesql with bound parameters and OUTPUT, and EXEC of a string",
       {"CREATE PROCEDURE P AS DECLARE @sql nvarchar(200) = N'SELECT Code FROM Items WHERE Stock > @min ORDER BY Code', "
        "@n int; EXEC sp_executesql @sql, N'@min int', @min = 100; "
        "EXEC sp_executesql N'SELECT @c = COUNT(*) FROM Items', N'@c int OUTPUT', @c = @n OUTPUT; SELECT @n; "
        "EXEC ('SELECT ' + '42')"},
       "", "B  ;C   / 3 / 42", "", ""},
      {"a value in dynamic SQL's parameter stays a value",
       {"CREATE PROCEDURE P @name varchar(20) AS EXEC sp_executesql N'INSERT INTO Notes VALUES (@v)', N'@v varchar(20)', "
        "@name"},
       "", "<closed>", "", "x'); DROP TABLE Item", {Variant("x'); DROP TABLE Items; --")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Items is emptied and filled again, not just left alone, so every case starts from the same
    // three rows and an empty Notes.
    Sql("DELETE FROM Notes");
    Sql("DELETE FROM Items");
    Sql("INSERT INTO Items VALUES ('A', 5), ('B', 150), ('C', 300)");
    for (const char* p : c.procedures) Proc(p);
    std::string rows;
    // ErrorOf gives "number: text" of the error that reached the caller, or "" when there was
    // none.
    const std::string error = ErrorOf([&] {
      // A non-empty batch is run instead of P; *c.batch tests for the empty string without
      // building a std::string.
      if (*c.batch) rows = Batch(c.batch);
      else rows = Run("P", c.args);
    });
    EXPECT_EQ(error, c.error);
    // Rows are compared only when no error is expected, since a failing call may have returned
    // part of its results.
    if (!*c.error) {
      EXPECT_EQ(rows, c.results);
    }
    if (c.notes) {
      EXPECT_EQ(Notes(), c.notes);
    }
  }
}

TEST_F(Procedural, RecursionStopsAtThirtyTwoLevels) {
  // Each level adds 1 to @n and notes it before calling itself again.
  Proc("CREATE PROCEDURE P @n int = 0 AS SET @n += 1; INSERT INTO Notes VALUES (CAST(@n AS varchar)); EXEC P @n");
  EXPECT_EQ(ErrorOf([&] { Run("P"); }),
            "217: Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
  // 32 rows with a maximum of 32 mean every allowed level ran its INSERT. Only the 33rd EXEC
  // failed, and the rows were not undone.
  EXPECT_EQ(Query("SELECT COUNT(*), MAX(CAST(Note AS int)) FROM Notes"), "32|32");
}

TEST_F(Procedural, MessagesAndLowSeverityErrors) {
  // Severities 10 and 0 make RAISERROR a message, not an error. Run returns only "rows", and the
  // message text carries the substituted 3.
  Proc("CREATE PROCEDURE P AS PRINT 'start'; RAISERROR('step %d done', 10, 1, 3); RAISERROR('info', 0, 1) WITH NOWAIT; "
       "SELECT 'rows'; PRINT 'end'");
  EXPECT_EQ(Run("P"), "rows");
  EXPECT_EQ(MessagesText(), "start|step 3 done|info|end");
}

TEST_F(Procedural, MessagesReachTheHostAsTheyAreSentEvenWhenTheCallFails) {
  Proc("CREATE PROCEDURE P AS PRINT 'one'; INSERT INTO Notes VALUES ('x'); RAISERROR('two', 10, 1); "
       "THROW 50001, 'failed', 1");
  std::vector<std::string> seen;
  // Each message arrives while the procedure runs: the row inserted between them is there for the second only.
  da.setMessageHandler([&](const std::string& m) { seen.push_back(m + ":" + Query("SELECT COUNT(*) FROM Notes")); });
  EXPECT_EQ(ErrorOf([&] { Run("P"); }), "50001: failed");
  EXPECT_EQ(seen, (std::vector<std::string>{"one:0", "two:1"}));
  // Messages sent before THROW are kept although the call failed; the next Batch starts the list
  // empty again.
  EXPECT_EQ(MessagesText(), "one|two");
  Batch("SELECT 1");
  EXPECT_EQ(MessagesText(), "");  // each call starts with none
}

TEST_F(Procedural, BadRaiserrorFormats) {
  // A missing %s argument prints "(null)" and is no error, and "%%" prints one '%'. A lone '%' is
  // an invalid specification, 2787.
  const std::pair<const char*, const char*> cases[] = {
      {"RAISERROR('%z', 16, 1)", "2787: Invalid format specification: '%z'."},
      {"RAISERROR('%d', 16, 1, 'x')",
       "2786: The data type of substitution parameter 1 does not match the expected type of the format specification."},
      {"RAISERROR('%s and %s', 16, 1, 'one')", "50000: one and (null)"},
      {"RAISERROR('100%% sure', 16, 1)", "50000: 100% sure"},
      {"RAISERROR('%', 16, 1)", "2787: Invalid format specification: '%'."},
      {"RAISERROR(50001, 16, 1)",
       "18054: Error 50001, severity 16, state 1 was raised, but no message with that error number was found in "
       "sys.messages. If error is larger than 50000, make sure the user-defined message is added using sp_addmessage."},
      {"RAISERROR('big', 20, 1)",
       "2754: Error severity levels greater than 18 can only be specified by members of the sysadmin role, using the "
       "WITH LOG option."},
  };
  for (const auto& [sql, error] : cases) EXPECT_EQ(ErrorOf([&] { Sql(sql); }), error) << sql;
}

TEST_F(Procedural, FlowErrorsAreFoundBeforeAnythingRuns) {
  // Notes must stay empty, so the INSERT before BREAK or GOTO never ran. The label is reported in
  // upper case, 'NOWHERE'.
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE PROCEDURE P AS INSERT INTO Notes VALUES ('ran'); BREAK",
       "135: Cannot use a BREAK statement outside the scope of a WHILE statement."},
      {"CREATE PROCEDURE P AS INSERT INTO Notes VALUES ('ran'); GOTO nowhere; somewhere: RETURN",
       "133: A GOTO statement references the label 'NOWHERE' but the label has not been declared."},
  };
  for (const auto& [text, error] : cases) {
    Proc(text);
    EXPECT_EQ(ErrorOf([&] { Run("P"); }), error) << text;
    EXPECT_EQ(Notes(), "") << text;
  }
}

TEST_F(Procedural, TemporaryTablesGoWithTheirProcedure) {
  Proc("CREATE PROCEDURE P AS CREATE TABLE #t (a int); INSERT INTO #t VALUES (1); SELECT COUNT(*) FROM #t");
  EXPECT_EQ(Run("P"), "1");
  // The second call can create #t again only because the first call's #t was dropped when that
  // call ended.
  EXPECT_EQ(Run("P"), "1");  // made again: the first call's table went when it ended
  EXPECT_EQ(Batch("SELECT CASE WHEN OBJECT_ID('tempdb..#t') IS NULL THEN 'gone' ELSE 'kept' END"), "gone");
  // A batch's #table stays with the connection, as a session's does; the file never sees it.
  Sql("CREATE TABLE #b (a int); INSERT INTO #b VALUES (7)");
  EXPECT_EQ(Batch("SELECT a FROM #b"), "7");
  // sqlite_master is SQLite's own catalog; no table whose name starts with '#' may be listed
  // there.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '#%'"), "0");
}

TEST_F(Procedural, ATransactionLeftOpenBelongsToTheConnection) {
  Proc("CREATE PROCEDURE P AS BEGIN TRAN; INSERT INTO Notes VALUES ('open')");
  // The procedure returns with its BEGIN TRAN still open, so the count goes from 0 to 1 and the
  // caller gets 266. The transaction stays open for the host.
  EXPECT_EQ(ErrorOf([&] { Run("P"); }),
            "266: Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT statements. "
            "Previous count = 0, current count = 1.");
  // Rolling back from the host removes the row P inserted, which shows the transaction P left open
  // was still pending.
  da.RollbackTrans();
  EXPECT_EQ(Notes(), "");
  // Host transactions and the procedure's nest: @@TRANCOUNT counts both.
  Proc("CREATE PROCEDURE Q AS BEGIN TRAN; SELECT @@TRANCOUNT; INSERT INTO Notes VALUES ('inner'); COMMIT");
  da.BeginTrans();
  // The host's BeginTrans counts as one level and Q's BEGIN TRAN as the second, giving 2. Q's
  // COMMIT only counts down, so the host's rollback also removes 'inner'.
  EXPECT_EQ(Run("Q"), "2");
  da.RollbackTrans();
  EXPECT_EQ(Notes(), "");
}

TEST_F(Procedural, AFailedCallLeavesNothingOfItsTransaction) {
  Proc("CREATE PROCEDURE P AS BEGIN TRAN; INSERT INTO Notes VALUES ('partial'); DECLARE @i int = 'x'; COMMIT");
  // The conversion error ends the batch while P's transaction is open; the 'partial' row must be
  // gone afterwards.
  EXPECT_EQ(ErrorOf([&] { Run("P"); }), "245: Conversion failed when converting the varchar value 'x' to data type int.");
  EXPECT_EQ(Notes(), "");
  // The connection is usable at once: no transaction is left behind.
  Sql("INSERT INTO Notes VALUES ('next')");
  // If P's transaction had been left open, this row would sit inside it and the one-row check
  // would depend on it.
  EXPECT_EQ(Query("SELECT Note FROM Notes"), "next");
}

TEST_F(Procedural, LoopsRunWithoutParsingAgain) {
  // CONTINUE skips only the addition, so @i still reaches 100000.
  Proc("CREATE PROCEDURE P AS DECLARE @i int = 0, @s bigint = 0; WHILE @i < 100000 BEGIN SET @i += 1; "
       "IF @i % 3 = 0 CONTINUE; SET @s += @i END; SELECT @i, @s");
  // 1..100000 minus the multiples of 3: 5000050000 - 3 * (33333 * 33334 / 2)
  EXPECT_EQ(Run("P"), "100000|3333366667");
}

TEST_F(Procedural, RoutinesDefinedByBatches) {
  // A script as a server takes it: each CREATE in a batch of its own, EXEC in the next.
  Sql("CREATE PROCEDURE dbo.AddNote @n varchar(20) AS\nINSERT INTO Notes VALUES (@n)\nGO\n"
      "EXEC AddNote 'one'\nGO\nEXEC dbo.AddNote @n = 'two'");
  EXPECT_EQ(Notes(), "one;two");
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE PROCEDURE AddNote AS SELECT 1", "2714: There is already an object named 'AddNote' in the database."},
      {"ALTER PROCEDURE Nothing AS SELECT 1", "208: Invalid object name 'Nothing'."},
      {"DROP PROCEDURE Nothing", "3701: Cannot drop the procedure 'Nothing', because it does not exist or you do not have "
                                 "permission."},
      {"DROP PROCEDURE IF EXISTS Nothing", ""},
  };
  for (const auto& [sql, error] : cases) EXPECT_EQ(ErrorOf([&] { Sql(sql); }), error) << sql;
  // The later rows show the new bodies took effect: ALTER makes 'three' into THREE, and CREATE OR
  // ALTER adds '!' to 'four'.
  Sql("ALTER PROCEDURE AddNote @n varchar(20) AS INSERT INTO Notes VALUES (UPPER(@n))");
  Sql("EXEC AddNote 'three'");
  Sql("CREATE OR ALTER PROCEDURE [AddNote] @n varchar(20) AS INSERT INTO Notes VALUES (@n + '!')");
  EXPECT_EQ(Run("AddNote", {"four"}), "<closed>");
  EXPECT_EQ(Notes(), "four!;one;THREE;two");
  // The stored text is a CREATE, as the file's other tools read it.
  EXPECT_EQ(Query("SELECT substr(spSQL, 1, 30) FROM _zarn_StoredProcs WHERE spName = 'AddNote'"),
            "CREATE PROCEDURE [AddNote] @n ");
  Sql("DROP PROC AddNote");
  // After DROP PROC, calling the name raises 2812 and no longer finds the procedure.
  EXPECT_EQ(ErrorOf([&] { Sql("EXEC AddNote 'x'"); }), "2812: Could not find stored procedure 'AddNote'.");
}

TEST_F(Procedural, OutputParametersAndReturnValueReachTheHost) {
  Proc("CREATE PROCEDURE Totals @min int, @count int OUTPUT, @label varchar(20) = 'none' OUTPUT AS "
       "SELECT @count = COUNT(*) FROM Items WHERE Stock >= @min; SET @label = @label + ':' + CAST(@count AS varchar); "
       "SELECT Code FROM Items WHERE Stock >= @min ORDER BY Code; RETURN @count * 10");
  Parameters params;
  // Parameters are given in order: the return value first, then @min as input, @count as output,
  // and @label as input-output starting at 'big'.
  params.Append(Parameter{"@RETURN_VALUE", adInteger, Variant(), adParamReturnValue});
  params.Append(Parameter{"@min", adInteger, Variant(int32_t(100)), adParamInput});
  params.Append(Parameter{"@count", adInteger, Variant(), adParamOutput});
  params.Append(Parameter{"@label", adVarChar, Variant("big"), adParamInputOutput});
  EXPECT_EQ(rowsText(da.ExecuteCommand("Totals", params)), "B  ;C  ");
  // B (150) and C (300) reach @min = 100, so @count is 2 and RETURN gives 2 * 10 = 20. @label was
  // passed in, so its default 'none' is unused and it becomes 'big:2'.
  EXPECT_EQ(params("@RETURN_VALUE").Value.toLong(), 20);
  EXPECT_EQ(params("@count").Value.toLong(), 2);
  EXPECT_EQ(params("@label").Value.text(), "big:2");
  EXPECT_EQ(da.ReturnValue(), 20);
}

TEST_F(Procedural, MessagesReachTheHostsHandler) {
  std::vector<std::string> seen;
  da.setMessageHandler([&](const std::string& m) { seen.push_back(m); });
  // A plain batch sends its messages in order too; the severity-10 RAISERROR arrives between the
  // two PRINTs.
  Sql("PRINT 'one'; RAISERROR('two', 10, 1); PRINT 'three'");
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(Procedural, TheCommandTimeoutEndsARunawayCall) {
  da.setCommandTimeout(1);
  // The open transaction and a WHILE that never ends: the timeout must stop the loop and undo the
  // INSERT.
  Proc("CREATE PROCEDURE Forever AS BEGIN TRAN; INSERT INTO Notes VALUES ('partial'); WHILE 1 = 1 SET NOCOUNT ON");
  const std::string error = ErrorOf([&] { Run("Forever"); });
  EXPECT_NE(error.find("Query timeout expired"), std::string::npos) << error;
  EXPECT_EQ(Notes(), "");  // nothing the call began remains
  Proc("CREATE PROCEDURE Sleepy AS WAITFOR DELAY '00:01:00'");
  // A one-minute WAITFOR is also cut short by the same timeout.
  EXPECT_NE(ErrorOf([&] { Run("Sleepy"); }).find("Query timeout expired"), std::string::npos);
  // After both timeouts the connection still runs statements, and no transaction is left open.
  Sql("INSERT INTO Notes VALUES ('usable')");  // the connection goes on
  EXPECT_EQ(Notes(), "usable");
}

}  // namespace
}  // namespace tirvane::testing
