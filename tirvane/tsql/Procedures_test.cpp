// Procedures and batches on the engine: parameters, variables, control flow,
// data changes with identity and row counts, table definitions, and the
// errors of data changes, each with what SQL Server gives.
#include <gtest/gtest.h>

#include "tsql/TsqlTesting.h"

namespace tirvane::testing {
namespace {

// Fixture for every test here: each test starts with a fresh Items table of three rows, whose
// IDENTITY(1,1) gives them ItemID 1, 2 and 3 in insert order.
class Procedures : public TsqlTest {
 protected:
  // Also called by hand inside a loop below, after dropping Items, to bring the table back to
  // these same three rows.
  void SetUp() override {
    // Code is char(6), so every value read back is padded with spaces to six characters ('A-1'
    // comes back as 'A-1   '). Stock is NOT NULL and has no default, which the error tests rely
    // on.
    Sql("CREATE TABLE Items (ItemID int IDENTITY(1,1) PRIMARY KEY, Code char(6) NOT NULL UNIQUE, "
        "Name nvarchar(20) NOT NULL, Price decimal(10,2) NULL, Stock int NOT NULL, Added datetime NULL, Sold bit NULL)");
    // Washer is given a NULL Price, a NULL Sold and a Stock of 0. The tests below use these values
    // for NULL handling and for matches on zero.
    Sql("INSERT INTO Items (Code, Name, Price, Stock, Sold) VALUES ('A-1', 'Bolt', 0.35, 950, 0), "
        "('B-2', 'Nut', 0.10, 300, 1), ('C-3', 'Washer', NULL, 0, NULL)");
  }
};

// One procedure to create, the arguments to call it with, and the result text it must produce.
struct Case {
  const char* name;
  const char* procedure;
  // Arguments are matched to the parameters by position. Parameters left at the end take their
  // defaults.
  std::vector<Variant> args;
  // In the expected text, columns are joined by '|', rows by ';' and separate result sets by ' /
  // '. A NULL shows as <null>.
  const char* results;
};

// Each case creates a procedure named P and calls it once. It expects no error and exactly the
// result text given.
TEST_F(Procedures, RunAsWrittenWithTheServersResults) {
  // Worked values: Bolt's StockValue is 950 * 0.35 = 332.5. In the conversion case, 'abcdef' cut
  // to varchar(3) is 'abc', bit 5 is 1, int 7.9 is cut to 7, and decimal(5,1) rounds 2.45 to 2.5.
  // In the WHILE case, the even values of @i are skipped and the loop breaks at 9, so @s = 1+3+5+7
  // = 16. The second INSERT-case UPDATE touches B-2 (300), C-3 (0) and the new D-4 (5), so
  // @@ROWCOUNT is 3.
  const Case cases[] = {
      {"BEGIN ... END body, SET NOCOUNT ON; and semicolons",
       "CREATE PROCEDURE P AS\nBEGIN\n  SET NOCOUNT ON;\n  SELECT Name, Stock * Price AS StockValue FROM Items WHERE ItemID = 1;\nEND",
       {}, "Bolt|332.5"},
      {"parameters with defaults, given and left out",
       "CREATE PROCEDURE P @Min int = 100, @Like nvarchar(10) = N'%' AS SELECT Code FROM Items WHERE Stock >= @Min AND "
       "Name LIKE @Like ORDER BY Code",
       {}, "A-1   ;B-2   "},
      {"a NULL argument and an omitted one",
       "CREATE PROCEDURE P @Min int = 100, @Like nvarchar(10) = N'%' AS SELECT COUNT(*) FROM Items WHERE Stock >= ISNULL(@Min, 0) AND Name LIKE @Like",
       {Variant::null()}, "3"},
      {"text arguments take the parameter's type",
       "CREATE PROCEDURE P @Id int, @When datetime AS SELECT @Id + 1, YEAR(@When)", {Variant("41"), Variant("3/12/2003")},
       "42|2003"},
      {"a declared variable is NULL until set; SET += appends",
       "CREATE PROCEDURE P AS DECLARE @i int, @s varchar(10) = 'a'; SET @s += 'b'; SET @s = @s + 'c'; SELECT @i, @s",
       {}, "<null>|abc"},
      {"assignment converts to the variable's type",
       "CREATE PROCEDURE P AS DECLARE @s varchar(3) = 'abcdef', @b bit = 5, @n int = 7.9, @d decimal(5,1) = 2.45; "
       "SELECT @s, @b, @n, @d",
       {}, "abc|1|7|2.5"},
      {"SELECT @a = ..., @b = ...: the last row wins, no row keeps the values",
       "CREATE PROCEDURE P AS DECLARE @c char(6), @n int = -1; SELECT @c = Code, @n = Stock FROM Items ORDER BY ItemID; "
       "SELECT @c, @n; SELECT @n = Stock FROM Items WHERE 1 = 0; SELECT @n",
       {}, "C-3   |0 / 0"},
      {"IF / ELSE nested, IF EXISTS, RETURN",
       "CREATE PROCEDURE P @x int AS IF @x > 10 BEGIN IF @x > 100 SELECT 'huge' ELSE SELECT 'big' END "
       "ELSE IF EXISTS (SELECT * FROM Items WHERE Stock = @x) SELECT 'stock' ELSE SELECT 'small'; RETURN; SELECT 'never'",
       {300}, "huge"},
      {"IF NOT EXISTS", "CREATE PROCEDURE P @x int AS IF NOT EXISTS (SELECT * FROM Items WHERE Stock = @x) SELECT 'none' ELSE SELECT 'some'",
       {0}, "some"},
      {"INSERT, SCOPE_IDENTITY() and @@ROWCOUNT",
       "CREATE PROCEDURE P AS INSERT INTO Items (Code, Name, Stock) VALUES ('D-4', N'Scréw', 5); "
       "SELECT SCOPE_IDENTITY(), @@IDENTITY, @@ROWCOUNT; UPDATE Items SET Stock = Stock + 1 WHERE Stock < 500; SELECT @@ROWCOUNT",
       {}, "4|4|1 / 3"},
      {"UPDATE with CASE and UPDATE ... FROM a join with aliases",
       "CREATE PROCEDURE P AS UPDATE Items SET Price = CASE WHEN Price IS NULL THEN 1 ELSE Price * 2 END; "
       "UPDATE i SET i.Stock = i.Stock + x.n FROM Items i JOIN (SELECT 'B-2' AS c, 5 AS n) x ON x.c = i.Code; "
       "SELECT Code, Price, Stock FROM Items ORDER BY ItemID",
       {}, "A-1   |0.7|950;B-2   |0.2|305;C-3   |1|0"},
      {"DELETE with a join and with a sub-query",
       "CREATE PROCEDURE P AS DELETE i FROM Items i JOIN (SELECT 'A-1' AS c) x ON x.c = i.Code; "
       "DELETE FROM Items WHERE ItemID IN (SELECT MAX(ItemID) FROM Items); SELECT Code FROM Items",
       {}, "B-2   "},
      {"INSERT ... SELECT converts each value to its column",
       "CREATE PROCEDURE P AS INSERT INTO Items (Code, Name, Stock, Added) SELECT 'X-' + CAST(ItemID AS varchar), Name, '7', "
       "'12/31/2003' FROM Items WHERE ItemID = 2; SELECT Code, Stock, Added FROM Items WHERE Code LIKE 'X%'",
       {}, "X-2   |7|12/31/2003"},
      {"WHILE with BREAK and CONTINUE",
       "CREATE PROCEDURE P AS DECLARE @i int = 0, @s int = 0; WHILE @i < 10 BEGIN SET @i += 1; IF @i % 2 = 0 CONTINUE; "
       "IF @i > 7 BREAK; SET @s += @i END; SELECT @i, @s",
       {}, "9|16"},
      {"bit columns read and compare as 0 and 1",
       "CREATE PROCEDURE P AS DECLARE @f bit; SELECT @f = Sold FROM Items WHERE Code = 'B-2'; "
       "SELECT @f, COUNT(*) FROM Items WHERE Sold = 1",
       {}, "1|1"},
  };
  // The cases change Items by inserting, updating and deleting rows. Without the reset below, each
  // case's expected text would depend on the cases before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same rows.
    Sql("DROP TABLE Items");
    // Creates P over a table that was just created again. A second CREATE PROCEDURE P has to
    // replace the one from the previous case, because no case drops it.
    SetUp();
    Proc(c.procedure);
    std::string rows;
    // Any error is caught and kept as text, so that one failing case is reported and the loop
    // still goes on to the rest.
    const std::string error = ErrorOf([&] { rows = Run("P", c.args); });
    EXPECT_EQ(error, "") << c.procedure;
    // The procedure text is streamed with each failure so that the failing case can be found.
    EXPECT_EQ(rows, c.results) << c.procedure;
  }
}

// RETURN ends the procedure with an integer that the caller reads after the call. With 21, the
// first branch is skipped and 21 * 2 = 42 is returned. With -5, the early RETURN -1 is taken.
TEST_F(Procedures, ReturnValue) {
  Proc("CREATE PROCEDURE P @x int AS IF @x < 0 RETURN -1; RETURN @x * 2");
  Run("P", {21});
  // The value of the last RETURN is read from the fixture's data-access object after Run.
  EXPECT_EQ(da.ReturnValue(), 42);
  Run("P", {-5});
  EXPECT_EQ(da.ReturnValue(), -1);
}

// Each statement must fail with the server's error number and wording. It must also leave Items
// exactly as it was, row for row. This holds even for the multi-row INSERT whose second row is
// valid on its own.
TEST_F(Procedures, DataChangeErrorsWriteNothing) {
  struct Fails {
    const char* sql;
    const char* error;
  };
  const Fails cases[] = {
      {"INSERT INTO Items (Code, Name, Stock) VALUES ('A-1', 'Dup', 1)",
       "2627: Violation of UNIQUE KEY constraint 'UQ_Items_Code'. Cannot insert duplicate key in object 'dbo.Items'."},
      {"INSERT INTO Items (Code, Name) VALUES ('E-5', 'No stock')",
       "515: Cannot insert the value NULL into column 'Stock', table 'dbo.Items'; column does not allow nulls. INSERT fails."},
      {"UPDATE Items SET Stock = NULL WHERE ItemID = 1",
       "515: Cannot insert the value NULL into column 'Stock', table 'dbo.Items'; column does not allow nulls. UPDATE fails."},
      {"INSERT INTO Items (Code, Name, Stock) VALUES ('F-6', 'A name longer than twenty', 1), ('G-7', 'ok', 1)",
       "8152: String or binary data would be truncated."},
      {"UPDATE Items SET Code = 'TOOLONG1' WHERE ItemID = 1", "8152: String or binary data would be truncated."},
      {"INSERT INTO Items (ItemID, Code, Name, Stock) VALUES (9, 'H-8', 'x', 1)",
       "544: Cannot insert explicit value for identity column in table 'Items' when IDENTITY_INSERT is set to OFF."},
      {"INSERT INTO Items (Code, Name, Stock) VALUES ('I-9', 'x', 'many')",
       "245: Conversion failed when converting the varchar value 'many' to data type int."},
      {"INSERT INTO Items (Code, Name, Stock, Added) VALUES ('J-1', 'x', 1, 'not a date')",
       "241: Conversion failed when converting date and/or time from character string."},
      {"UPDATE Items SET Stock = Stock / 0", "8134: Divide by zero error encountered."},
      {"INSERT INTO Nowhere VALUES (1)", "208: Invalid object name 'Nowhere'."},
      {"UPDATE Items SET Nope = 1", "207: Invalid column name 'Nope'."},
      {"INSERT INTO Items (Code, Name) VALUES ('K-1')",
       "109: There are more columns in the INSERT statement than values specified in the VALUES clause. The number of "
       "values in the VALUES clause must match the number of columns specified in the INSERT statement."},
      {"INSERT INTO Items (Code) VALUES ('K-2', 'x')",
       "110: There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of "
       "values in the VALUES clause must match the number of columns specified in the INSERT statement."},
      {"INSERT INTO Items VALUES ('K-3', 'x')", "213: Column name or number of supplied values does not match table definition."},
      {"INSERT INTO Items (Code, Name, Stock) SELECT 'L-1', 'x'",
       "120: The select list for the INSERT statement contains fewer items than the insert list. The number of SELECT "
       "values must match the number of INSERT columns."},
      {"INSERT INTO Items (Code, Name) SELECT 'L-2', 'x', 1",
       "121: The select list for the INSERT statement contains more items than the insert list. The number of SELECT "
       "values must match the number of INSERT columns."},
      {"INSERT INTO Items SELECT Code, Name FROM Items",
       "213: Column name or number of supplied values does not match table definition."},
      {"CREATE TABLE Items (x int)", "2714: There is already an object named 'Items' in the database."},
      {"DROP TABLE Nothing", "3701: Cannot drop the table 'Nothing', because it does not exist or you do not have permission."},
  };
  // A snapshot of every column of every row, taken once. Each failure below is compared against
  // it, so all the cases share the same starting state.
  const std::string before = Query("SELECT ItemID, Code, Name, Price, Stock, Added, Sold FROM Items ORDER BY ItemID");
  for (const Fails& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Sql(c.sql); }), c.error) << c.sql;
    // Compared after every case, so a statement that wrote part of its rows before failing would
    // be caught at that very case.
    EXPECT_EQ(Query("SELECT ItemID, Code, Name, Price, Stock, Added, Sold FROM Items ORDER BY ItemID"), before) << c.sql;
  }
}

// 547 as the server words it: the constraint in double quotes, then the
// database, the table and, for a constraint on one column, the column.
TEST_F(Procedures, CheckConstraintConflictsNameTheirTableAndColumn) {
  // Declares three kinds of CHECK: an unnamed one on a column, a named one on the table
  // (CK_Range), and an unnamed one on the table. The expected errors show the generated names:
  // CK_Accounts_Balance for the column check and CK_Accounts for the table check.
  Sql("CREATE TABLE Accounts (AccountID int PRIMARY KEY, Balance money NOT NULL CHECK (Balance >= 0), "
      "Lo int NULL, Hi int NULL, CONSTRAINT CK_Range CHECK (Lo < Hi), CHECK ([Lo] + [Hi] < 100))");
  Sql("INSERT INTO Accounts (AccountID, Balance) VALUES (1, 10)");
  struct Fails {
    const char* sql;
    const char* error;
  };
  // The last INSERT passes Balance >= 0 and Lo < Hi (60 < 70). It fails only because 60 + 70 = 130
  // is not below 100, so the unnamed table check is the one named in the error, without a column.
  const Fails cases[] = {
      {"INSERT INTO Accounts (AccountID, Balance) VALUES (2, -1)",
       "547: The INSERT statement conflicted with the CHECK constraint \"CK_Accounts_Balance\". The conflict occurred "
       "in database \"main\", table \"dbo.Accounts\", column 'Balance'."},
      {"UPDATE a SET Balance = Balance - 20 FROM Accounts AS a WHERE a.AccountID = 1",
       "547: The UPDATE statement conflicted with the CHECK constraint \"CK_Accounts_Balance\". The conflict occurred "
       "in database \"main\", table \"dbo.Accounts\", column 'Balance'."},
      {"UPDATE Accounts SET Lo = 5, Hi = 1",
       "547: The UPDATE statement conflicted with the CHECK constraint \"CK_Range\". The conflict occurred in "
       "database \"main\", table \"dbo.Accounts\"."},
      {"INSERT INTO Accounts VALUES (3, 1, 60, 70)",
       "547: The INSERT statement conflicted with the CHECK constraint \"CK_Accounts\". The conflict occurred in "
       "database \"main\", table \"dbo.Accounts\"."},
  };
  // Account 1 must still be 1|10|<null>|<null> after every failed statement. This covers the
  // UPDATE through an alias that would have taken the balance to 10 - 20 = -10.
  for (const Fails& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Sql(c.sql); }), c.error) << c.sql;
    EXPECT_EQ(Query("SELECT AccountID, Balance, Lo, Hi FROM Accounts"), "1|10|<null>|<null>") << c.sql;
  }
  // Names given inside a column's definition are kept, with their column.
  Sql("CREATE TABLE Caps (CapID int CONSTRAINT PK_Caps PRIMARY KEY, "
      "Cap int CONSTRAINT DF_Cap DEFAULT 5 CONSTRAINT [CK Cap] CHECK (Cap > 0), Note varchar(9) CONSTRAINT N_Only)");
  // No Cap is given, so DF_Cap supplies 5. That value passes the check Cap > 0.
  Sql("INSERT INTO Caps (CapID) VALUES (1)");
  EXPECT_EQ(Query("SELECT CapID, Cap FROM Caps"), "1|5");
  // The bracketed name keeps its space in the message. Because the check was declared inside Cap's
  // definition, the column is named as well.
  EXPECT_EQ(ErrorOf([&] { Sql("UPDATE Caps SET Cap = 0"); }),
            "547: The UPDATE statement conflicted with the CHECK constraint \"CK Cap\". The conflict occurred in "
            "database \"main\", table \"dbo.Caps\", column 'Cap'.");
}

// IDENTITY(seed, 1) starts at its seed in the file, in temporary tables and
// in table variables; SQLite counts up by one, so another increment is refused.
TEST_F(Procedures, IdentityStartsAtItsSeed) {
  // Shows how seeds are used below: the first two rows get 1000 and 1001, not 1 and 2.
  Sql("CREATE TABLE Tickets (TicketID int IDENTITY(1000, 1) PRIMARY KEY, Note varchar(10))");
  Proc("CREATE PROCEDURE Seeds AS\n"
       "INSERT INTO Tickets (Note) VALUES ('a');\n"
       "DECLARE @first int = SCOPE_IDENTITY();\n"
       "INSERT INTO Tickets (Note) VALUES ('b');\n"
       "DECLARE @second int = SCOPE_IDENTITY();\n"
       "CREATE TABLE #t (id int IDENTITY(100, 1), v int);\n"
       "INSERT INTO #t (v) VALUES (1), (2);\n"
       "DECLARE @tv TABLE (id bigint IDENTITY(+50, 1), v int);\n"
       "INSERT INTO @tv (v) VALUES (1);\n"
       "SELECT @first, @second, (SELECT MAX(id) FROM #t), (SELECT MAX(id) FROM @tv), SCOPE_IDENTITY()");
  // Worked values: #t holds 100 and 101, so its MAX is 101. @tv's seed is written +50 and is read
  // as 50. The final SCOPE_IDENTITY() is 50, from the last INSERT (into @tv), not 1001.
  EXPECT_EQ(Run("Seeds"), "1000|1001|101|50|50");
  // Only an increment of 1 is accepted. Any other increment is refused with error 40000 when the
  // declaration is run, before the SELECT.
  EXPECT_EQ(ErrorOf([&] { Sql("DECLARE @tv TABLE (id int IDENTITY(1, 5), v int); SELECT 1"); }),
            "40000: An IDENTITY increment other than 1 is not supported on a database file.");
}

// SET IDENTITY_INSERT lets explicit values into the identity column of one table at a time. Each
// kind of misuse maps to its own server error.
TEST_F(Procedures, IdentityInsertTakesExplicitValuesForOneTable) {
  Sql("CREATE TABLE Other (ID int IDENTITY(1,1), Note varchar(9))");
  Sql("CREATE TABLE Plain (Note varchar(9))");
  // The identity goes on from the highest value given, as the server's does.
  EXPECT_EQ(Batch("SET IDENTITY_INSERT dbo.Items ON; INSERT INTO Items (ItemID, Code, Name, Stock) VALUES (40, 'K-1', "
                  "'k', 1); SELECT @@IDENTITY; SET IDENTITY_INSERT Items OFF; INSERT INTO Items (Code, Name, Stock) "
                  "VALUES ('K-2', 'k', 1); SELECT ItemID FROM Items WHERE Code LIKE 'K-%' ORDER BY ItemID"),
            "40 / 40;41");
  // In order: identity insert is ON but the identity column is left out; a second table is
  // switched ON while Items is ON; a value is given while it is OFF; the table has no identity
  // column; the table does not exist.
  const std::pair<const char*, const char*> cases[] = {
      {"SET IDENTITY_INSERT Items ON; INSERT INTO Items (Code, Name, Stock) VALUES ('K-3', 'k', 1)",
       "545: Explicit value must be specified for identity column in table 'Items' either when IDENTITY_INSERT is set "
       "to ON or when a replication user is inserting into a NOT FOR REPLICATION identity column."},
      {"SET IDENTITY_INSERT Items ON; SET IDENTITY_INSERT Other ON",
       "8107: IDENTITY_INSERT is already ON for table 'dbo.Items'. Cannot perform SET operation for table 'Other'."},
      {"SET IDENTITY_INSERT Items OFF; INSERT INTO Other (ID, Note) VALUES (5, 'x')",
       "544: Cannot insert explicit value for identity column in table 'Other' when IDENTITY_INSERT is set to OFF."},
      {"SET IDENTITY_INSERT Plain ON", "8106: Table 'Plain' does not have the identity property. Cannot perform SET operation."},
      {"SET IDENTITY_INSERT Nowhere ON",
       "1088: Cannot find the object \"Nowhere\" because it does not exist or you do not have permissions."},
  };
  // Each case is its own batch, and only the error text is checked.
  for (const auto& [sql, error] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf([&] { Batch(sql); }), error);
  }
}

// Argument problems are found when the call is made. Run("P", {1}) binds @a = 1 and @b takes its
// default 2, giving 3.
TEST_F(Procedures, ArgumentsThatDoNotFit) {
  Proc("CREATE PROCEDURE P @a int, @b int = 2 AS SELECT @a + @b");
  EXPECT_EQ(Run("P", {1}), "3");
  // @a has no default, so leaving it out is error 201. A parameter with a default may be left out;
  // its default is used instead.
  EXPECT_EQ(ErrorOf([&] { Run("P"); }), "201: Procedure or function 'P' expects parameter '@a', which was not supplied.");
  EXPECT_EQ(ErrorOf([&] { Run("P", {1, 2, 3}); }), "8144: Procedure or function P has too many arguments specified.");
  EXPECT_EQ(ErrorOf([&] { Run("P", {"x"}); }), "245: Conversion failed when converting the varchar value 'x' to data type int.");
  EXPECT_EQ(ErrorOf([&] { Run("Missing"); }),
            std::to_string(errnum::kProcedureNotFound) + ": Unable to find Stored Procedure 'Missing'");
}

// The CREATE TABLE uses server syntax: a schema prefix, a bracketed name with a space,
// varchar(max), smalldatetime, money, uniqueidentifier and ON [PRIMARY]. All of it must be
// accepted, and the table must then work in inserts and queries.
TEST_F(Procedures, TableDefinitionsInBatches) {
  Sql("CREATE TABLE dbo.[Log Entries] (ID bigint IDENTITY(1,1) NOT NULL PRIMARY KEY, Kind varchar(max), At smalldatetime, "
      "Amount money DEFAULT 0, Ref uniqueidentifier NULL, Ok bit NOT NULL DEFAULT 1) ON [PRIMARY]");
  Sql("INSERT INTO [Log Entries] (Kind, At, Ref) VALUES ('start', '2024-03-04 10:00', NEWID())");
  // The defaults show here: Amount reads 0 and Ok reads 1. A NEWID() value cast to varchar(36) is
  // a 36-character text, so LEN gives 36.
  EXPECT_EQ(Batch("SELECT ID, Kind, Amount, Ok, LEN(CAST(Ref AS varchar(36))) FROM [Log Entries]"), "1|start|0|1|36");
  Sql("ALTER TABLE [Log Entries] ADD Note nvarchar(50) NULL");
  Sql("CREATE INDEX IX_Kind ON [Log Entries] (Kind)");
  Sql("CREATE VIEW Starts AS SELECT ID, Kind AS What FROM [Log Entries] WHERE Kind LIKE 'st%'");
  // Columns returns only the column names of the result. It shows that the alias What replaces
  // Kind in the view.
  EXPECT_EQ(Columns("SELECT * FROM Starts"), "ID|What");
  EXPECT_EQ(Batch("SELECT What, Note FROM Starts s JOIN [Log Entries] l ON l.ID = s.ID"), "start|<null>");
  Sql("TRUNCATE TABLE [Log Entries]");
  EXPECT_EQ(Batch("SELECT COUNT(*) FROM Starts"), "0");
  // The second DROP TABLE IF EXISTS finds no table and still succeeds. After the view is dropped,
  // reading it gives error 208.
  Sql("DROP VIEW Starts; DROP TABLE IF EXISTS [Log Entries]; DROP TABLE IF EXISTS [Log Entries]");
  EXPECT_EQ(ErrorOf([&] { Batch("SELECT * FROM Starts"); }), "208: Invalid object name 'Starts'.");
}

// DEFAULT in VALUES, DEFAULT VALUES and SET col = DEFAULT all use the column's declared default.
// Where a column has no default, NULL is used.
TEST_F(Procedures, DefaultTakesTheColumnsDefaultOrNull) {
  Sql("CREATE TABLE Tasks (ID int IDENTITY(1,1) PRIMARY KEY, Title varchar(20) NOT NULL DEFAULT 'untitled', "
      "Priority int NOT NULL DEFAULT 3, Done bit NOT NULL DEFAULT 0, Note varchar(10) NULL, Created datetime DEFAULT GETDATE())");
  Sql("INSERT INTO Tasks (Title, Priority, Done, Note, Created) VALUES ('a', 1, 1, 'x', NULL), "
      "(DEFAULT, DEFAULT, 1, DEFAULT, DEFAULT)");
  Sql("INSERT INTO Tasks DEFAULT VALUES; INSERT INTO Tasks VALUES ('d', DEFAULT, DEFAULT, 'y', NULL)");
  Sql("UPDATE Tasks SET Priority = DEFAULT, Note = DEFAULT, Done = DEFAULT, Created = DEFAULT WHERE ID = 1");
  // Row 1 was 'a',1,1,'x',NULL. The UPDATE changed it to Priority 3, Done 0, Note NULL (Note has
  // no default) and Created GETDATE(). Row 4 keeps its explicit NULL Created, so it reads 'none'.
  // Rows 2 and 3 took every default.
  EXPECT_EQ(Batch("SELECT ID, Title, Priority, Done, Note, CASE WHEN Created IS NULL THEN 'none' ELSE 'now' END "
                  "FROM Tasks ORDER BY ID"),
            "1|a|3|0|<null>|now;2|untitled|3|1|<null>|now;3|untitled|3|0|<null>|now;4|d|3|0|y|none");
  // Stock has no default, so DEFAULT means NULL. The NOT NULL column then fails as an UPDATE with
  // 515.
  EXPECT_EQ(ErrorOf([&] { Sql("UPDATE Items SET Stock = DEFAULT"); }),
            "515: Cannot insert the value NULL into column 'Stock', table 'dbo.Items'; column does not allow nulls. "
            "UPDATE fails.");
  // DEFAULT is accepted only as the whole value of a plain '='. Combined with '+=', it is a syntax
  // error.
  EXPECT_EQ(ErrorOf([&] { Sql("UPDATE Items SET Stock += DEFAULT"); }),
            "156: Incorrect syntax near the keyword 'DEFAULT'.");
  // Price allows NULL and has no default, so setting it to DEFAULT succeeds: one row changes and
  // Price reads NULL.
  EXPECT_EQ(Batch("UPDATE Items SET Price = DEFAULT WHERE ItemID = 1; SELECT @@ROWCOUNT, Price FROM Items WHERE ItemID = 1"),
            "1|<null>");
}

// A SELECT or UPDATE that assigns variables does so once per row, and each row sees the values
// left by the row before it. Where ORDER BY is given, the rows are taken in that order.
TEST_F(Procedures, VariablesAssignedRowByRow) {
  struct Assigns {
    const char* name;
    const char* batch;
    const char* results;
  };
  // Items in ItemID order: A-1 Bolt 950, B-2 Nut 300, C-3 Washer 0 (prices 0.35, 0.10, NULL).
  const Assigns cases[] = {
      {"a list built in ORDER BY order, each row reading the last one's value",
       "DECLARE @s varchar(100); SELECT @s = COALESCE(@s + ',', '') + RTRIM(Code) FROM Items ORDER BY Name DESC; "
       "SELECT @s",
       "C-3,B-2,A-1"},
      {"a running sum, += and @@ROWCOUNT",
       "DECLARE @n int = 0, @m int = 5; SELECT @n = @n + Stock FROM Items; SELECT @n, @@ROWCOUNT; "
       "SELECT @m += Stock FROM Items WHERE Stock < 500; SELECT @m",
       "1250|3 / 305"},
      {"several variables, TOP in ORDER BY order, no row keeps the values",
       "DECLARE @first nvarchar(20), @count int = 0, @s nvarchar(40); "
       "SELECT @count = @count + 1, @first = ISNULL(@first, Name) FROM Items ORDER BY Name DESC; "
       "SELECT TOP 2 @s = ISNULL(@s + '+', '') + Name FROM Items ORDER BY Stock; SELECT @count, @first, @s; "
       "SELECT @s = @s + 'x' FROM Items WHERE 1 = 0; SELECT @s",
       "3|Washer|Washer+Nut / Washer+Nut"},
      {"over a table variable", "DECLARE @t TABLE (n int); INSERT INTO @t VALUES (3), (1), (2); "
                                "DECLARE @s varchar(20) = ''; SELECT @s = @s + CAST(n AS varchar(5)) FROM @t ORDER BY n DESC; "
                                "SELECT @s",
       "321"},
      {"UPDATE SET @v = column = expression: a running total written into each row",
       "DECLARE @t int = 0; UPDATE Items SET @t = Stock = @t + Stock; SELECT ItemID, Stock FROM Items ORDER BY ItemID; "
       "SELECT @t",
       "1|950;2|1250;3|1250 / 1250"},
      {"UPDATE SET @v = expression reads the row before the change; the last row's value stays",
       "DECLARE @old int, @p decimal(10,2), @last nvarchar(20), @n int = 0; "
       "UPDATE Items SET @old = Stock, Stock = Stock - 50 WHERE ItemID = 2; "
       "UPDATE Items SET @p = Price = Price * 2 WHERE ItemID = 1; "
       "UPDATE Items SET @last = Name WHERE Stock < 500; SELECT @old, @p, @last, @@ROWCOUNT; "
       "UPDATE Items SET @n += Stock; SELECT @n; SELECT Code, Name, Price, Stock FROM Items ORDER BY ItemID",
       "300|0.7|Washer|2 / 1200 / A-1   |Bolt|0.7|950;B-2   |Nut|0.1|250;C-3   |Washer|<null>|0"},
      {"UPDATE ... FROM a join that only assigns a variable changes no value",
       "DECLARE @c char(6); UPDATE i SET @c = x.c FROM Items i JOIN (SELECT 'B-2' AS c) x ON x.c = i.Code; "
       "SELECT @c + '|', @@ROWCOUNT; SELECT Code, Stock FROM Items ORDER BY ItemID",
       "B-2   ||1 / A-1   |950;B-2   |300;C-3   |0"},
  };
  // The cases run one after another on the same Items table, with no rebuild in between. Only the
  // reset below keeps each case starting from the values listed above.
  for (const Assigns& c : cases) {
    SCOPED_TRACE(c.name);
    std::string results;
    EXPECT_EQ(ErrorOf([&] { results = Batch(c.batch); }), "") << c.batch;
    EXPECT_EQ(results, c.results) << c.batch;
    // Restores Stock and Price, the only columns these cases change. The CASE for Price has no
    // ELSE, so item 3 gets its NULL price back.
    Sql("UPDATE Items SET Stock = CASE ItemID WHEN 1 THEN 950 WHEN 2 THEN 300 ELSE 0 END, Price = CASE ItemID WHEN 1 "
        "THEN 0.35 WHEN 2 THEN 0.10 END");
  }
  // An undeclared variable as the target of an UPDATE assignment is error 137, the same as
  // anywhere else.
  EXPECT_EQ(ErrorOf([&] { Sql("UPDATE Items SET @nope = Stock"); }), "137: Must declare the scalar variable \"@nope\".");
  EXPECT_EQ(ErrorOf([&] {
              Sql("DECLARE @s nvarchar(99) = ''; SELECT @s = @s + a.Name FROM Items a JOIN Items b ON b.ItemID = a.ItemID "
                  "ORDER BY a.Name");
            }),
            "40000: A SELECT that assigns variables row by row in ORDER BY order is supported on a database file over "
            "one table only.");
  // Row-by-row assignment in ORDER BY order works over one table ordered by name. A join, or an
  // ORDER BY column number, is refused with 40000.
  EXPECT_EQ(ErrorOf([&] { Sql("DECLARE @s nvarchar(99) = ''; SELECT @s = @s + Name FROM Items ORDER BY 1"); }),
            "40000: A SELECT that assigns variables row by row cannot be ordered by position on a database file.");
}

// Variable names ignore letter case, also in a procedure with more variables
// than the name table starts with; a second declaration of a name is 134.
TEST_F(Procedures, VariablesAreFoundInAnyLetterCase) {
  // Builds 150 DECLAREs, @Var1 = 1 up to @Var150 = 150.
  std::string text = "CREATE PROCEDURE ManyVars AS\n";
  for (int i = 1; i <= 150; ++i) text += "DECLARE @Var" + std::to_string(i) + " int = " + std::to_string(i) + ";\n";
  Proc(text + "SELECT @var1 + @VAR75 + @vAr150 AS Total, @Var99 AS V99");
  // Each name is looked up in a different letter case: @var1 + @VAR75 + @vAr150 = 1 + 75 + 150 =
  // 226.
  EXPECT_EQ(Run("ManyVars"), "226|99");
  // @Dup and @DUP are the same name, so the second DECLARE is rejected. This happens even though
  // its type differs. The error quotes the name as written in that second declaration.
  Proc("CREATE PROCEDURE Twice AS DECLARE @Dup int; DECLARE @DUP varchar(5); SELECT 1");
  EXPECT_EQ(ErrorOf([&] { Run("Twice"); }),
            "134: The variable name '@DUP' has already been declared. Variable names must be unique within a query "
            "batch or stored procedure.");
}

// Running a procedure again must reflect both a new text for it and a change to the tables it
// reads.
TEST_F(Procedures, ProceduresAreParsedOnceAndFollowTheirText) {
  Proc("CREATE PROCEDURE P AS SELECT 1");
  EXPECT_EQ(Run("P"), "1");
  Proc("CREATE PROCEDURE P AS SELECT 2");  // replaced in the file: the next call runs the new text
  EXPECT_EQ(Run("P"), "2");
  // A schema change compiles the statements again.
  Proc("CREATE PROCEDURE Q AS SELECT * FROM Items WHERE ItemID = 1");
  // SELECT * lists Items' seven columns.
  EXPECT_EQ(Run("Q"), "1|A-1   |Bolt|0.35|950|<null>|0");
  Sql("ALTER TABLE Items ADD Extra int NULL");
  // After the ALTER, the same procedure returns an eighth column, a NULL, so its SELECT * is
  // expanded again.
  EXPECT_EQ(Run("Q"), "1|A-1   |Bolt|0.35|950|<null>|0|<null>");
}

// Procedure texts are stored as rows of _zarn_StoredProcs (spName, spSQL). Every way of changing
// those rows must be seen by the next call.
TEST_F(Procedures, KeptTextsFollowEveryChangeOfTheStoredProcedures) {
  const std::string notFound = "Unable to find Stored Procedure 'P'";
  Proc("CREATE PROCEDURE P AS SELECT 1");
  EXPECT_EQ(Run("P"), "1");
  EXPECT_EQ(Run("P"), "1");
  // Changed on the caller's own connection: by T-SQL, and by a plain update of the table of procedures.
  Sql("ALTER PROCEDURE P AS SELECT 2");
  EXPECT_EQ(Run("P"), "2");
  // Writing the text straight into the table, without ALTER PROCEDURE, must still change what P
  // runs.
  Sql("UPDATE _zarn_StoredProcs SET spSQL = 'CREATE PROCEDURE P AS SELECT 3' WHERE spName = 'P'");
  EXPECT_EQ(Run("P"), "3");
  // Inside a host transaction, then rolled back.
  da.BeginTrans();
  Sql("ALTER PROCEDURE P AS SELECT 4");
  EXPECT_EQ(Run("P"), "4");
  // The rollback undoes the ALTER made inside the transaction, so P runs text 3 again.
  da.RollbackTrans();
  EXPECT_EQ(Run("P"), "3");
  // Removed: every row at once, then the whole table, on this connection and on another.
  Sql("DELETE FROM _zarn_StoredProcs");
  // Only the message text is checked. After DELETE empties the table, P must not be found.
  EXPECT_NE(ErrorOf([&] { Run("P"); }).find(notFound), std::string::npos);
  Proc("CREATE PROCEDURE P AS SELECT 5");
  EXPECT_EQ(Run("P"), "5");
  Sql("DROP TABLE _zarn_StoredProcs");
  EXPECT_NE(ErrorOf([&] { Run("P"); }).find(notFound), std::string::npos);
  Proc("CREATE PROCEDURE P AS SELECT 6");
  EXPECT_EQ(Run("P"), "6");
  // The same DELETE, run through the second connection the fixture keeps. It must still leave P
  // not found for the calls made through the first connection.
  direct->Execute("DELETE FROM _zarn_StoredProcs");
  EXPECT_NE(ErrorOf([&] { Run("P"); }).find(notFound), std::string::npos);
}

}  // namespace
}  // namespace tirvane::testing
