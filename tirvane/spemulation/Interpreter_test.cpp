// The statement walk: result sets, assignments, commands, RETURN, the trace,
// the host's message pump, and the retry while the database is locked.
#include <fstream>
#include <sstream>

#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

class InterpreterTest : public EmulationTest {
 protected:
  InterpreterTest() {
    // "AAA_Empty" is the first table of the file, and it has no rows.
    Sql("CREATE TABLE [AAA_Empty] ([X] INT NULL)");
    Sql("CREATE TABLE [Stock] ([StockID] INT IDENTITY (1, 1) NOT NULL, [Item] VARCHAR (20) NULL, [Qty] INT NULL)");
    Sql("CREATE TABLE [_Stock] ([ColName] VARCHAR (50) NULL)");
    Sql("INSERT INTO [_Stock] ([ColName]) VALUES ('StockID')");
    Sql("INSERT INTO Stock (Item, Qty) VALUES ('bolt', 10)\r\nINSERT INTO Stock (Item, Qty) VALUES ('nut', 20)\r\n"
        "INSERT INTO Stock (Item, Qty) VALUES ('gear', 30)");
  }
  std::string Trace() {
    std::ifstream in(dir_.file("trace.log"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(InterpreterTest, ReturnEndsTheWalk) {
  da.setLogFile(dir_.file("trace.log"));
  Proc("CREATE PROCEDURE P AS\r\nSELECT 'first' AS R\r\nRETURN\r\nSELECT 'never' AS R");
  EXPECT_EQ(Run("P"), "first");
  const std::string trace = Trace();
  EXPECT_EQ(Count(trace, "Processing SQL Line"), 2);
  EXPECT_EQ(Count(trace, "Processed SQL Line"), 1);  // none for the RETURN line
  EXPECT_NE(trace.find("Processing SQL Line\t"), std::string::npos);
  EXPECT_NE(trace.find("---Begin SQL---\t"), std::string::npos);
  EXPECT_NE(trace.find("\r\nRETURN\t"), std::string::npos);
}

TEST_F(InterpreterTest, RowCountOfAResultSet) {
  Proc("CREATE PROCEDURE P AS\r\nSELECT Item FROM Stock WHERE Qty > 15\r\nSELECT CNT = @@ROWCOUNT\r\n"
       "SELECT Item FROM Stock WHERE Qty > 25");
  RecordsetPtr first = da.ExecuteCommand("P");
  EXPECT_EQ(first->CursorType(), adOpenForwardOnly);  // reopened after counting
  EXPECT_EQ(rowsText(first), "nut;gear");
  EXPECT_EQ(rowsText(da.NextRecordSet()), "2");  // one row, whatever the first table holds
  RecordsetPtr last = da.NextRecordSet();
  EXPECT_EQ(last->CursorType(), adOpenKeyset);  // the last line: the default cursor
  EXPECT_EQ(rowsText(last), "gear");
}

TEST_F(InterpreterTest, RowCountOfACommand) {
  Proc("CREATE PROCEDURE P AS\r\nUPDATE Stock SET Qty = Qty + 1 WHERE Qty < 25\r\nSELECT Changed = @@ROWCOUNT\r\n"
       "DELETE FROM Stock WHERE Qty > 100\r\nIF @@ROWCOUNT = 0\r\nSELECT 'none deleted' AS R");
  EXPECT_EQ(Run("P"), "2 / none deleted");
}

TEST_F(InterpreterTest, AssignmentsWithASelect) {
  Proc("CREATE PROCEDURE P AS\r\nDECLARE @Total INT\r\nDECLARE @Name VARCHAR(20)\r\n"
       "SELECT @Total = COUNT(*) FROM Stock\r\nSELECT TOP 1 @Name = Item FROM Stock ORDER BY Qty DESC\r\n"
       "SELECT @Total AS T, @Name AS N");
  EXPECT_EQ(Run("P"), "3|gear");
}

TEST_F(InterpreterTest, SetValues) {
  // Arithmetic is computed on one row, not one per row of the (empty) first table.
  Proc("CREATE PROCEDURE P AS\r\nDECLARE @A INT\r\nDECLARE @B INT\r\nDECLARE @S VARCHAR(20)\r\nDECLARE @N INT\r\n"
       "SET @B = 5\r\nSET @A = @B + 1\r\nSET @S = 'O''Brien'\r\nSET @N = NULL\r\n"
       "SELECT @A AS A, @S AS S, @B * 3 AS C\r\nIF @N IS NULL\r\nSELECT 'null' AS R");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM AAA_Empty"), "0");
  EXPECT_EQ(Run("P"), "6|O'Brien|15 / null");
  Proc("CREATE PROCEDURE Q AS\r\nDECLARE @A INT\r\nSET @A = (SELECT MAX(Qty) FROM Stock) - 5\r\nSELECT @A AS A");
  EXPECT_EQ(Run("Q"), "25");
}

TEST_F(InterpreterTest, PlusJoinsTextsAndMovesDates) {
  Proc("CREATE PROCEDURE P @Who varchar(20) AS\r\nDECLARE @Msg VARCHAR(50)\r\nSET @Msg = 'Hello ' + @Who\r\n"
       "SELECT @Msg AS M, Item + ': ' + CONVERT(VARCHAR(10), Qty + 1) AS L FROM Stock WHERE Qty = 10\r\n"
       "SELECT DATEDIFF(dd, GETDATE(), GETDATE() + 2) AS D");
  EXPECT_EQ(Run("P", Args({Variant("World")})), "Hello World|bolt: 11 / 2");
}

// n copies of term joined by op.
std::string Chain(size_t n, const std::string& term, const std::string& op = " + ") {
  std::string out = term;
  for (size_t k = 1; k < n; ++k) out += op + term;
  return out;
}

TEST_F(InterpreterTest, LongPlusChainsOfTextsAndNumbers) {
  // 'a' + 'a' ..., @A + @A ... with @A = 'xy', @B + @B ... with @B = 3, and 1 + 2 + ... + n.
  struct Case {
    size_t terms;
    const char* timesThree;
    const char* sum;
  };
  const Case cases[] = {{100, "300", "5050"}, {500, "1500", "125250"}, {5000, "15000", "12502500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terms);
    std::string numbers = "1";
    for (size_t k = 2; k <= c.terms; ++k) numbers += " + " + std::to_string(k);
    const std::string name = "Long" + std::to_string(c.terms);
    Proc("CREATE PROCEDURE " + name + " @A varchar(10), @B int AS\r\nSELECT " + Chain(c.terms, "'a'") + " AS T, " +
         Chain(c.terms, "@A") + " AS U, " + Chain(c.terms, "@B") + " AS N, " + numbers + " AS S\r\n" +
         "SELECT Item FROM Stock WHERE Qty = 10 - " + Chain(c.terms, "0", " - ") + " AND Item = " +
         Chain(c.terms, "''") + " + 'bolt'");
    EXPECT_EQ(Run(name, Args({Variant("xy"), Variant(3)})), std::string(c.terms, 'a') + "|" +
                                                                 Chain(c.terms, "xy", "") + "|" + c.timesThree +
                                                                 "|" + c.sum + " / bolt");
    // Free T-SQL on the walk.
    Sql("INSERT INTO Stock (Item, Qty) VALUES ('" + name + "', " + numbers + ")");
    EXPECT_EQ(Query("SELECT Qty FROM Stock WHERE Item = '" + name + "'"), c.sum);
  }
}

TEST_F(InterpreterTest, DatesGivenAsTextCompareAsDates) {
  Sql("CREATE TABLE [Visits] ([Day] DATETIME NULL, [Who] VARCHAR (10) NULL)");
  Sql("INSERT INTO Visits (Day, Who) VALUES ('2004-01-31', 'a')\r\n"
      "INSERT INTO Visits (Day, Who) VALUES ('2004-02-01 10:00', 'b')");
  Proc("CREATE PROCEDURE P @From datetime, @To datetime AS\r\n"
       "SELECT Who FROM Visits WHERE Day >= @From AND Day < @To ORDER BY Who\r\n"
       "SELECT Who FROM Visits WHERE Day = @From\r\nSELECT Who FROM Visits WHERE Day BETWEEN '2004-02-01' AND @To");
  EXPECT_EQ(Run("P", Args({Variant("2004-01-31"), Variant("2004-02-02")})), "a;b / a / b");
}

TEST_F(InterpreterTest, OneSelectAssignsSeveralVariablesAndParameters) {
  Proc("CREATE PROCEDURE P @Item varchar(20) = NULL AS\r\nDECLARE @Qty INT\r\nDECLARE @ID INT\r\n"
       "SELECT TOP 1 @ID = StockID, @Qty = Qty * 2, @Item = Item FROM Stock WHERE Qty > 15 ORDER BY Qty\r\n"
       "SELECT @ID AS ID, @Qty AS Q, @Item AS I\r\nSELECT @Qty = Qty FROM Stock WHERE Qty > 100\r\nSELECT @Qty AS Q");
  EXPECT_EQ(Run("P"), "2|40|nut / 0");  // no row: Null, written into a statement as 0
}

TEST_F(InterpreterTest, AssignmentToAnUndeclaredVariableChangesNothing) {
  Proc("CREATE PROCEDURE P AS\r\nDECLARE @A INT\r\nSET @A = 1\r\nSET @Other = 2\r\nSELECT @A AS A");
  EXPECT_EQ(Run("P"), "1");
}

TEST_F(InterpreterTest, AssignmentToAParameterIsUsedFromThenOn) {
  Proc("CREATE PROCEDURE P @Min int = NULL, @Item varchar(20) = NULL AS\r\n"
       "IF @Min IS NULL\r\nSET @Min = 15\r\nIF @Item IS NULL\r\nSET @Item = 'ge' + 'ar'\r\n"
       "SELECT Item FROM Stock WHERE Qty >= @Min OR Item = @Item ORDER BY Item");
  EXPECT_EQ(Run("P"), "gear;nut");
  EXPECT_EQ(Run("P", Args({25})), "gear");
}

TEST_F(InterpreterTest, IdentityAfterAnInsert) {
  Proc("CREATE PROCEDURE AddStock @Item varchar(20), @Qty int AS\r\nDECLARE @ID INT\r\n"
       "INSERT INTO Stock (Item, Qty) VALUES (@Item, @Qty)\r\nSET @ID = @@IDENTITY\r\n"
       "SELECT NewID = @@IDENTITY\r\nSELECT @ID AS ID, Item FROM Stock WHERE StockID = @ID");
  EXPECT_EQ(Run("AddStock", Args({"cog", 5})), "4 / 4|cog");
  EXPECT_EQ(Run("AddStock", Args({"pin", 6})), "5 / 5|pin");
}

TEST_F(InterpreterTest, InsertTableNamesWithBracketsAndParentheses) {
  Sql("CREATE TABLE [Order Lines] ([LineID] INT IDENTITY (1, 1) NOT NULL, [Item] VARCHAR (20) NULL)");
  Sql("CREATE TABLE [_Order Lines] ([ColName] VARCHAR (50) NULL)");
  Sql("INSERT INTO [_Order Lines] ([ColName]) VALUES ('LineID')");
  Proc("CREATE PROCEDURE P AS\r\nINSERT INTO [Order Lines] (Item) VALUES ('a')\r\nINSERT INTO [Order Lines](Item) VALUES ('b')\r\n"
       "SELECT @@IDENTITY AS ID\r\nINSERT INTO Stock(Item) VALUES ('c')\r\nSELECT @@IDENTITY AS ID");
  EXPECT_EQ(Run("P"), "2 / 4");
}

TEST_F(InterpreterTest, AResultSetForgetsTheInsertTableUnlessIdentityFollows) {
  Proc("CREATE PROCEDURE P AS\r\nINSERT INTO Stock (Item) VALUES ('x')\r\nSELECT Item FROM Stock WHERE Item = 'x'\r\n"
       "SELECT @@IDENTITY AS ID\r\nSELECT 'other' AS R\r\nSELECT @@IDENTITY AS ID");
  EXPECT_EQ(Run("P"), "x / 4 / other / <null>");
}

TEST_F(InterpreterTest, EmptyLinesAreNotSentToTheEngine) {
  Proc("CREATE PROCEDURE P AS\r\nSELECT 'a' AS R\r\nGRANT EXECUTE ON P TO PUBLIC\r\n\r\nSELECT 'b' AS R");
  EXPECT_EQ(Run("P"), "a / b");
  EXPECT_NO_THROW(Sql("GRANT SELECT ON Stock TO PUBLIC"));
}

TEST_F(InterpreterTest, TheHostPumpsBeforeEveryLine) {
  Proc("CREATE PROCEDURE P AS\r\nSELECT 1 AS A\r\nUPDATE Stock SET Qty = Qty\r\nSELECT 2 AS B");
  const int before = host.pumps;
  Run("P");
  EXPECT_EQ(host.pumps - before, 3);
}

// A second connection holds the write lock: the emulator's statement fails as busy.
class LockedDatabaseTest : public InterpreterTest {
 protected:
  void Lock() {
    locker = openDatabaseFile(path_);
    locker->BeginTrans();
    locker->Execute("UPDATE Stock SET Qty = Qty WHERE StockID = 1", nullptr, adExecuteNoRecords);
  }
  ConnectionPtr locker;
};

TEST_F(LockedDatabaseTest, ThirdLockErrorReachesTheHostAfterTwoWaits) {
  Proc("CREATE PROCEDURE P AS\r\nSELECT 'read' AS R\r\nINSERT INTO Stock (Item) VALUES ('blocked')\r\nSELECT 'never' AS R");
  Lock();
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P"); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(host.clock->waits().size(), 2u);
  locker->RollbackTrans();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Stock WHERE Item = 'blocked'"), "0");
}

TEST_F(LockedDatabaseTest, ALockReleasedDuringTheWaitLetsTheStatementRunOnce) {
  Proc("CREATE PROCEDURE P AS\r\nINSERT INTO Stock (Item) VALUES ('once')\r\nSELECT COUNT(*) AS N FROM Stock WHERE Item = 'once'");
  Lock();
  host::setMessagePump([this] {
    if (locker && host.clock->sleeps() > 0) {
      locker->RollbackTrans();
      locker.reset();
    }
  });
  EXPECT_EQ(Run("P"), "1");
  EXPECT_EQ(host.clock->waits().size(), 1u);
}

TEST_F(LockedDatabaseTest, RetriesAreCountedOverTheWholeExecution) {
  Proc("CREATE PROCEDURE P AS\r\nINSERT INTO Stock (Item) VALUES ('one')\r\nINSERT INTO Stock (Item) VALUES ('two')");
  // The first insert meets the lock once; the lock is taken again before the
  // second, which then fails twice: its second failure is the third of the execution.
  Lock();
  int seenSleeps = 0;
  enum { FirstLock, Released, Relocked } phase = FirstLock;
  host::setMessagePump([&] {
    const bool duringWait = host.clock->sleeps() != seenSleeps;
    seenSleeps = host.clock->sleeps();
    if (phase == FirstLock && duringWait) {
      locker->RollbackTrans();
      phase = Released;
    } else if (phase == Released && !duringWait) {
      Lock();
      phase = Relocked;
    }
  });
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P"); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(host.clock->waits().size(), 2u);
  locker->RollbackTrans();
  EXPECT_EQ(Query("SELECT Item FROM Stock WHERE Item IN ('one', 'two')"), "one");  // what ran stays run
}

}  // namespace
}  // namespace tirvane::testing
