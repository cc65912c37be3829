// Cursors on the engine: fetch directions and @@FETCH_STATUS, loops, rows
// changed and deleted under a cursor, WHERE CURRENT OF, LOCAL and GLOBAL
// lifetime, and SQL Server's cursor errors.
#include <gtest/gtest.h>

#include "tsql/TsqlTesting.h"

namespace tirvane::testing {
namespace {

class Cursors : public TsqlTest {
 protected:
  void SetUp() override { Fill(); }
  void Fill() {
    Sql("CREATE TABLE Items (ItemID int IDENTITY(1,1) PRIMARY KEY, Name nvarchar(20) NOT NULL, Qty int NOT NULL)");
    Sql("INSERT INTO Items (Name, Qty) VALUES ('Bolt', 10), ('Nut', 20), ('Washer', 30), ('Screw', 40)");
  }
};

// Appended after each FETCH of a case: the variable and @@FETCH_STATUS.
#define NOTE " SET @out += ISNULL(@n, N'-') + N':' + CAST(@@FETCH_STATUS AS nvarchar(2)) + N' ';"

struct Case {
  const char* name;
  const char* procedure;
  const char* results;
};

TEST_F(Cursors, RunAsTheServerRunsThem) {
  const Case cases[] = {
      {"WHILE @@FETCH_STATUS = 0 walks every row; the variables keep the last row",
       "CREATE PROCEDURE P AS\n"
       "DECLARE @id int, @name nvarchar(20), @list nvarchar(100) = N''\n"
       "DECLARE c CURSOR LOCAL FOR SELECT ItemID, Name FROM Items ORDER BY Name\n"
       "OPEN c\n"
       "FETCH NEXT FROM c INTO @id, @name\n"
       "WHILE @@FETCH_STATUS = 0\n"
       "BEGIN\n"
       "  SET @list += @name + N','\n"
       "  FETCH NEXT FROM c INTO @id, @name\n"
       "END\n"
       "SELECT @list, @@FETCH_STATUS, @id\n"
       "CLOSE c\n"
       "DEALLOCATE c",
       "Bolt,Nut,Screw,Washer,|-1|3"},
      {"every direction of a SCROLL cursor, past the end and back",
       "CREATE PROCEDURE P AS DECLARE @n nvarchar(20), @out nvarchar(300) = N'', @k int = -4;\n"
       "DECLARE c CURSOR LOCAL SCROLL FOR SELECT Name FROM Items ORDER BY ItemID; OPEN c;\n"
       "FETCH LAST FROM c INTO @n;" NOTE "FETCH PRIOR FROM c INTO @n;" NOTE "FETCH FIRST FROM c INTO @n;" NOTE
       "FETCH ABSOLUTE 2 FROM c INTO @n;" NOTE "FETCH RELATIVE 2 FROM c INTO @n;" NOTE
       "FETCH ABSOLUTE -2 FROM c INTO @n;" NOTE "FETCH RELATIVE -1 FROM c INTO @n;" NOTE
       "FETCH RELATIVE 0 FROM c INTO @n;" NOTE "FETCH NEXT FROM c INTO @n;" NOTE "FETCH ABSOLUTE 9 FROM c INTO @n;" NOTE
       "FETCH PRIOR FROM c INTO @n;" NOTE "FETCH ABSOLUTE @k FROM c INTO @n;" NOTE "SELECT RTRIM(@out)",
       "Screw:0 Washer:0 Bolt:0 Nut:0 Screw:0 Washer:0 Nut:0 Nut:0 Washer:0 Washer:-1 Screw:0 Bolt:0"},
      {"a first PRIOR, going before the first row, RELATIVE and ABSOLUTE 0 return no row",
       "CREATE PROCEDURE P AS DECLARE @n nvarchar(20), @out nvarchar(300) = N'';\n"
       "DECLARE c CURSOR LOCAL STATIC FOR SELECT Name FROM Items ORDER BY ItemID; OPEN c;\n"
       "FETCH PRIOR FROM c INTO @n;" NOTE "FETCH NEXT FROM c INTO @n;" NOTE "FETCH PRIOR FROM c INTO @n;" NOTE
       "FETCH NEXT FROM c INTO @n;" NOTE "FETCH RELATIVE -5 FROM c INTO @n;" NOTE "FETCH ABSOLUTE 0 FROM c INTO @n;" NOTE
       "FETCH RELATIVE 4 FROM c INTO @n;" NOTE "SELECT RTRIM(@out)",
       "-:-1 Bolt:0 Bolt:-1 Bolt:0 Bolt:-1 Bolt:-1 Screw:0"},
      {"an empty cursor ends at once",
       "CREATE PROCEDURE P AS DECLARE @n nvarchar(20), @out nvarchar(300) = N'';\n"
       "DECLARE c CURSOR LOCAL SCROLL FOR SELECT Name FROM Items WHERE Qty > 100; OPEN c;\n"
       "FETCH NEXT FROM c INTO @n;" NOTE "FETCH LAST FROM c INTO @n;" NOTE "SELECT RTRIM(@out)",
       "-:-1 -:-1"},
      {"FETCH without INTO returns the row as a result set, and an empty one past the end",
       "CREATE PROCEDURE P AS DECLARE c CURSOR LOCAL FOR SELECT ItemID, Name FROM Items WHERE Qty > 25 ORDER BY ItemID;\n"
       "OPEN c; FETCH NEXT FROM c; FETCH c; FETCH FROM c; SELECT @@FETCH_STATUS",
       "3|Washer / 4|Screw /  / -1"},
      {"the query's variables keep their values of DECLARE; FETCH name alone is FETCH NEXT",
       "CREATE PROCEDURE P AS DECLARE @min int = 25, @n nvarchar(20), @count int = 0;\n"
       "DECLARE c CURSOR LOCAL FOR SELECT Name FROM Items WHERE Qty > @min; SET @min = 0; OPEN c;\n"
       "FETCH c INTO @n; WHILE @@FETCH_STATUS = 0 BEGIN SET @count += 1; FETCH c INTO @n END; SELECT @count",
       "2"},
      {"FETCH INTO converts each value to its variable's type",
       "CREATE PROCEDURE P AS DECLARE @q int, @b bit, @s varchar(3);\n"
       "DECLARE c CURSOR LOCAL FOR SELECT Qty / 4.0, ItemID, Name FROM Items ORDER BY ItemID; OPEN c;\n"
       "FETCH NEXT FROM c INTO @q, @b, @s; SELECT @q, @b, @s",
       "2|1|Bol"},
      {"CLOSE and OPEN again read the rows anew from the first",
       "CREATE PROCEDURE P AS DECLARE @n nvarchar(20), @out nvarchar(300) = N'';\n"
       "DECLARE c CURSOR LOCAL STATIC FOR SELECT Name FROM Items ORDER BY ItemID; OPEN c;\n"
       "FETCH NEXT FROM c INTO @n;" NOTE "CLOSE c; UPDATE Items SET Name = N'Pin' WHERE ItemID = 1; OPEN c;\n"
       "FETCH NEXT FROM c INTO @n;" NOTE "SELECT RTRIM(@out)",
       "Bolt:0 Pin:0"},
      {"STATIC keeps the rows of OPEN; KEYSET gives -2 for a deleted row; DYNAMIC passes over it; both see new values",
       "CREATE PROCEDURE P AS DECLARE @n nvarchar(20), @out nvarchar(300) = N'';\n"
       "DECLARE s CURSOR LOCAL STATIC FOR SELECT Name FROM Items ORDER BY ItemID;\n"
       "DECLARE k CURSOR LOCAL KEYSET FOR SELECT Name FROM Items ORDER BY ItemID;\n"
       "DECLARE d CURSOR LOCAL DYNAMIC FOR SELECT Name FROM Items ORDER BY ItemID;\n"
       "OPEN s; OPEN k; OPEN d;\n"
       "DELETE FROM Items WHERE ItemID = 2; UPDATE Items SET Name = N'Pin' WHERE ItemID = 3;\n"
       "FETCH NEXT FROM s INTO @n;" NOTE "FETCH NEXT FROM s INTO @n;" NOTE "FETCH NEXT FROM s INTO @n;" NOTE
       "FETCH NEXT FROM k INTO @n;" NOTE "FETCH NEXT FROM k INTO @n;" NOTE "FETCH NEXT FROM k INTO @n;" NOTE
       "FETCH NEXT FROM d INTO @n;" NOTE "FETCH NEXT FROM d INTO @n;" NOTE "SELECT RTRIM(@out)",
       "Bolt:0 Nut:0 Washer:0 Bolt:0 Bolt:-2 Pin:0 Bolt:0 Pin:0"},
      {"UPDATE and DELETE ... WHERE CURRENT OF change the fetched row only",
       "CREATE PROCEDURE P AS\n"
       "DECLARE @id int, @qty int\n"
       "DECLARE c CURSOR FOR SELECT ItemID, Qty FROM Items ORDER BY ItemID FOR UPDATE OF Qty\n"
       "OPEN c\n"
       "FETCH NEXT FROM c INTO @id, @qty\n"
       "WHILE @@FETCH_STATUS = 0\n"
       "BEGIN\n"
       "  IF @qty = 20 DELETE FROM Items WHERE CURRENT OF c\n"
       "  ELSE UPDATE Items SET Qty = @qty + @id WHERE CURRENT OF c\n"
       "  FETCH NEXT FROM c INTO @id, @qty\n"
       "END\n"
       "CLOSE c\n"
       "DEALLOCATE c\n"
       "SELECT ItemID, Qty FROM Items ORDER BY ItemID",
       "1|11;3|33;4|44"},
      {"a DYNAMIC cursor passes over a row that no longer meets its WHERE",
       "CREATE PROCEDURE P AS DECLARE @n nvarchar(20), @list nvarchar(100) = N'';\n"
       "DECLARE c CURSOR LOCAL FOR SELECT Name FROM Items WHERE Qty < 35 ORDER BY ItemID; OPEN c;\n"
       "UPDATE Items SET Qty = 99 WHERE ItemID = 2;\n"
       "FETCH NEXT FROM c INTO @n; WHILE @@FETCH_STATUS = 0 BEGIN SET @list += @n + N','; FETCH NEXT FROM c INTO @n END;\n"
       "SELECT @list",
       "Bolt,Washer,"},
      {"cursor variables: SET @c = CURSOR, a second SET lets the first cursor go",
       "CREATE PROCEDURE P AS DECLARE @c CURSOR, @n nvarchar(20), @out nvarchar(300) = N'';\n"
       "SET @c = CURSOR SCROLL FOR SELECT Name FROM Items ORDER BY ItemID; OPEN @c;\n"
       "FETCH LAST FROM @c INTO @n;" NOTE "\n"
       "SET @c = CURSOR FOR SELECT Name FROM Items WHERE ItemID = 2; OPEN @c;\n"
       "FETCH NEXT FROM @c INTO @n;" NOTE "FETCH NEXT FROM @c INTO @n;" NOTE "CLOSE @c; DEALLOCATE @c; SELECT RTRIM(@out)",
       "Screw:0 Nut:0 Nut:-1"},
      {"WHERE CURRENT OF a cursor variable, reading rows the loop has changed",
       "CREATE PROCEDURE P AS DECLARE @c CURSOR, @q int;\n"
       "SET @c = CURSOR FOR SELECT Qty FROM Items WHERE Qty >= 30 ORDER BY ItemID FOR UPDATE; OPEN @c;\n"
       "FETCH NEXT FROM @c INTO @q;\n"
       "WHILE @@FETCH_STATUS = 0 BEGIN UPDATE Items SET Qty = @q * 2 WHERE CURRENT OF @c; FETCH NEXT FROM @c INTO @q END;\n"
       "SELECT SUM(Qty) FROM Items",
       "170"},
      {"CURSOR_STATUS through a cursor's life, and the cleanup it guards",
       "CREATE PROCEDURE P AS DECLARE @c CURSOR, @s varchar(100) = '';\n"
       "DECLARE e CURSOR LOCAL STATIC FOR SELECT 1 FROM Items WHERE 1 = 0;\n"
       "DECLARE g CURSOR GLOBAL FOR SELECT 1; OPEN g; OPEN e;\n"
       "SET @s += CONCAT(CURSOR_STATUS('global', 'g'), ' ', CURSOR_STATUS('local', 'g'), ' ', CURSOR_STATUS('local', 'e'), "
       "' ', CURSOR_STATUS('variable', '@c'), ' ', CURSOR_STATUS('global', 'none'));\n"
       "CLOSE g; SET @c = CURSOR FOR SELECT 1; SET @s += CONCAT(' ', CURSOR_STATUS('global', 'g'), ' ', "
       "CURSOR_STATUS('variable', '@c'));\n"
       "IF CURSOR_STATUS('global', 'g') >= -1 BEGIN IF CURSOR_STATUS('global', 'g') > -1 CLOSE g; DEALLOCATE g END;\n"
       "SELECT @s, CURSOR_STATUS('global', 'g')",
       "1 -3 0 -2 -3 -1 -1|-3"},
      {"a SCROLL cursor over a join is read only but scrolls; the rows are those of OPEN",
       "CREATE PROCEDURE P AS DECLARE @a nvarchar(20), @b nvarchar(20);\n"
       "DECLARE c CURSOR LOCAL SCROLL FOR SELECT x.Name, y.Name FROM Items x JOIN Items y ON y.ItemID = x.ItemID + 1 "
       "ORDER BY x.ItemID; OPEN c; DELETE FROM Items; FETCH LAST FROM c INTO @a, @b; SELECT @a, @b, @@FETCH_STATUS",
       "Washer|Screw|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same rows.
    Sql("DROP TABLE Items");
    Fill();
    Proc(c.procedure);
    std::string rows;
    const std::string error = ErrorOf([&] { rows = Run("P"); });
    EXPECT_EQ(error, "") << c.procedure;
    EXPECT_EQ(rows, c.results) << c.procedure;
  }
}

TEST_F(Cursors, LocalEndsWithItsProcedureGlobalStaysOnTheConnection) {
  Proc("CREATE PROCEDURE OpenG AS DECLARE g CURSOR GLOBAL FOR SELECT Name FROM Items ORDER BY ItemID; OPEN g");
  Proc("CREATE PROCEDURE NextG AS DECLARE @n nvarchar(20); FETCH NEXT FROM g INTO @n; SELECT @n, @@FETCH_STATUS");
  Run("OpenG");
  EXPECT_EQ(Run("NextG"), "Bolt|0");
  EXPECT_EQ(Run("NextG"), "Nut|0");
  EXPECT_EQ(Batch("FETCH NEXT FROM g"), "Washer");
  EXPECT_EQ(ErrorOf([&] { Run("OpenG"); }), "16915: A cursor with the name 'g' already exists.");
  // A LOCAL cursor of the same name hides the GLOBAL one in its procedure, but for GLOBAL name.
  Proc("CREATE PROCEDURE Hide AS DECLARE g CURSOR LOCAL FOR SELECT N'local'; OPEN g; FETCH NEXT FROM g; "
       "CLOSE GLOBAL g; OPEN GLOBAL g; FETCH NEXT FROM GLOBAL g");
  EXPECT_EQ(Run("Hide"), "local / Bolt");
  EXPECT_EQ(Run("Hide"), "local / Bolt");  // the LOCAL one went with the call that declared it
  EXPECT_EQ(Run("NextG"), "Nut|0");
  Sql("CLOSE GLOBAL g; DEALLOCATE GLOBAL g");
  EXPECT_EQ(ErrorOf([&] { Run("NextG"); }), "16916: A cursor with the name 'g' does not exist.");
  // Without LOCAL or GLOBAL a cursor is GLOBAL, as in the server's default setting.
  Proc("CREATE PROCEDURE OpenD AS DECLARE d CURSOR FOR SELECT Qty FROM Items ORDER BY Qty DESC; OPEN d");
  Run("OpenD");
  EXPECT_EQ(Batch("FETCH NEXT FROM d"), "40");
  Sql("DEALLOCATE d");
  // A GLOBAL cursor outlives the batch that declared it; @@FETCH_STATUS belongs to the connection.
  Sql("DECLARE b CURSOR FOR SELECT Name FROM Items WHERE Qty > 15 ORDER BY Qty DESC");
  EXPECT_EQ(Batch("OPEN b; FETCH NEXT FROM b"), "Screw");
  EXPECT_EQ(Batch("FETCH NEXT FROM b; FETCH NEXT FROM b; FETCH NEXT FROM b"), "Washer / Nut / ");
  EXPECT_EQ(Batch("SELECT @@FETCH_STATUS"), "-1");
  Sql("DEALLOCATE b");
  // A LOCAL cursor of a batch goes with the batch.
  Sql("DECLARE l CURSOR LOCAL FOR SELECT 1; OPEN l");
  EXPECT_EQ(ErrorOf([&] { Batch("FETCH NEXT FROM l"); }), "16916: A cursor with the name 'l' does not exist.");
  // An error in the middle of a procedure still ends its LOCAL cursors.
  Proc("CREATE PROCEDURE Fails AS DECLARE f CURSOR LOCAL FOR SELECT 1; OPEN f; SELECT 1 / 0");
  EXPECT_EQ(ErrorOf([&] { Run("Fails"); }), "8134: Divide by zero error encountered.");
  EXPECT_EQ(ErrorOf([&] { Run("Fails"); }), "8134: Divide by zero error encountered.");
}

TEST_F(Cursors, ErrorsOfTheServer) {
  struct Fails {
    const char* batch;
    const char* error;
  };
  const Fails cases[] = {
      {"FETCH NEXT FROM nothing", "16916: A cursor with the name 'nothing' does not exist."},
      {"OPEN nothing", "16916: A cursor with the name 'nothing' does not exist."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; OPEN c; DEALLOCATE c; FETCH NEXT FROM c",
       "16916: A cursor with the name 'c' does not exist."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; DEALLOCATE c; DEALLOCATE c", "16916: A cursor with the name 'c' does not exist."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; FETCH NEXT FROM c", "16917: Cursor is not open."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; OPEN c; CLOSE c; FETCH NEXT FROM c", "16917: Cursor is not open."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; CLOSE c", "16917: Cursor is not open."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; OPEN c; OPEN c", "16905: The cursor is already open."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; DECLARE c CURSOR LOCAL FOR SELECT 2",
       "16915: A cursor with the name 'c' already exists."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; OPEN c; FETCH PRIOR FROM c",
       "16911: fetch: The fetch type PRIOR cannot be used with forward only cursors."},
      {"DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT 1; OPEN c; FETCH LAST FROM c",
       "16911: fetch: The fetch type LAST cannot be used with forward only cursors."},
      {"DECLARE c CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT 1; OPEN c; FETCH ABSOLUTE 1 FROM c",
       "16911: fetch: The fetch type ABSOLUTE cannot be used with forward only cursors."},
      {"DECLARE iso INSENSITIVE CURSOR FOR SELECT 1; OPEN iso; FETCH FIRST FROM iso",
       "16911: fetch: The fetch type FIRST cannot be used with forward only cursors."},
      {"DECLARE @a int; DECLARE c CURSOR LOCAL FOR SELECT 1, 2; OPEN c; FETCH NEXT FROM c INTO @a",
       "16924: Cursorfetch: The number of variables declared in the INTO list must match that of selected columns."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; OPEN c; FETCH NEXT FROM c INTO @zz",
       "137: Must declare the scalar variable \"@zz\"."},
      {"DECLARE c CURSOR LOCAL STATIC FOR SELECT Qty FROM Items; OPEN c; FETCH NEXT FROM c; "
       "UPDATE Items SET Qty = 0 WHERE CURRENT OF c",
       "16929: The cursor is READ ONLY."},
      {"DECLARE c CURSOR LOCAL FOR SELECT Qty FROM Items; OPEN c; DELETE FROM Items WHERE CURRENT OF c",
       "16930: The requested row is not in the fetch buffer."},
      {"DECLARE c CURSOR LOCAL FOR SELECT Qty FROM Items WHERE Qty > 35; OPEN c; FETCH NEXT FROM c; FETCH NEXT FROM c; "
       "UPDATE Items SET Qty = 0 WHERE CURRENT OF c",
       "16930: The requested row is not in the fetch buffer."},
      {"CREATE TABLE Other (x int); DECLARE c CURSOR LOCAL FOR SELECT Qty FROM Items; OPEN c; FETCH NEXT FROM c; "
       "DELETE FROM Other WHERE CURRENT OF c",
       "16933: The cursor does not include the table being modified or the table is not updatable through the cursor."},
      {"UPDATE Items SET Qty = 0 WHERE CURRENT OF nothing", "16916: A cursor with the name 'nothing' does not exist."},
      {"DECLARE c CURSOR LOCAL READ_ONLY FOR SELECT Qty FROM Items FOR UPDATE",
       "16957: FOR UPDATE cannot be specified on a READ ONLY cursor."},
      {"DECLARE c CURSOR LOCAL SIDEWAYS FOR SELECT 1", "102: Incorrect syntax near 'SIDEWAYS'."},
      {"DECLARE c CURSOR LOCAL SCROLL FOR SELECT 1; OPEN c; FETCH RELATIVE 9223372036854775807 FROM c",
       "8115: Arithmetic overflow error converting expression to data type int."},
      {"DECLARE @c CURSOR; OPEN @c", "16950: The variable '@c' does not currently have a cursor allocated to it."},
      {"DECLARE @c CURSOR; SET @c = CURSOR FOR SELECT 1; FETCH NEXT FROM @c", "16917: Cursor is not open."},
      {"FETCH NEXT FROM @nope", "137: Must declare the scalar variable \"@nope\"."},
      {"SET @nope = CURSOR FOR SELECT 1", "137: Must declare the scalar variable \"@nope\"."},
      {"DECLARE c CURSOR LOCAL FOR SELECT 1; OPEN GLOBAL c", "16916: A cursor with the name 'c' does not exist."},
      {"DECLARE c CURSOR LOCAL FOR SELECT Nope FROM Items", "207: Invalid column name 'Nope'."},
      {"DECLARE c CURSOR LOCAL FOR SELECT CAST(Name AS int) FROM Items; OPEN c",
       "245: Conversion failed when converting the nvarchar value 'Bolt' to data type int."},
  };
  const std::string before = Query("SELECT ItemID, Name, Qty FROM Items ORDER BY ItemID");
  for (const Fails& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Sql(c.batch); }), c.error) << c.batch;
    EXPECT_EQ(Query("SELECT ItemID, Name, Qty FROM Items ORDER BY ItemID"), before) << c.batch;
    Sql("DROP TABLE IF EXISTS Other");
  }
}

}  // namespace
}  // namespace tirvane::testing
