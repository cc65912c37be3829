// The database-file paths of cDataAccess, called exactly as a host calls them:
// procedures looked up in _zarn_StoredProcs, free SQL, table definitions with
// identity columns, and the hand-out of result sets.
#include <fstream>
#include <sstream>

#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

// Reads the trace log byte for byte into one string so that the tests can search it with find for
// the markers the data-access layer writes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every test starts from a fresh file in which Items holds exactly two rows, ItemID 1 'bolt' and
// ItemID 2 'nut', numbered by IDENTITY (1, 1); row counts of 2 below mean nothing was deleted or
// added.
class AccessModeTest : public EmulationTest {
 protected:
  AccessModeTest() {
    Sql("CREATE TABLE [Items] ([ItemID] INT IDENTITY (1, 1) NOT NULL, [Name] VARCHAR (40) NULL)");
    Sql("INSERT INTO Items (Name) VALUES ('bolt')");
    Sql("INSERT INTO Items (Name) VALUES ('nut')");
  }
  // Tests turn logging on only after the constructor has run, so the fixture's own statements come
  // before logging is enabled.
  std::string LogPath() { return dir_.file("trace.log"); }
};

TEST_F(AccessModeTest, MissingProcedureRaisesItsErrorAndRunsNothing) {
  // Another procedure is stored with a DELETE, so a wrong lookup that ran it instead would show up
  // as a changed row count.
  Proc("CREATE PROCEDURE Other AS\r\nDELETE FROM Items");
  da.setLogFile(LogPath());
  try {
    da.ExecuteCommand("NoSuchProc", Args({Variant(1)}));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040200));
    EXPECT_EQ(e.description(), "Unable to find Stored Procedure 'NoSuchProc'");
    EXPECT_EQ(e.source(), "tirvane");
  }
  // The log must show that the lookup happened but that no conversion or execution followed it.
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Got Procedure Text"), std::string::npos);
  EXPECT_EQ(log.find("Converting SQL"), std::string::npos);
  EXPECT_EQ(log.find("Command Executed"), std::string::npos);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Items"), "2");
}

TEST_F(AccessModeTest, NameWithAQuoteIsFound) {
  // The stored name holds an apostrophe, and the lookup in _zarn_StoredProcs must still find it;
  // the procedure then returns both names sorted, "bolt;nut".
  Proc("CREATE PROCEDURE [O'Neil Report] AS\r\nSELECT Name FROM Items ORDER BY Name");
  EXPECT_EQ(Run("O'Neil Report"), "bolt;nut");
}

// An upper-case CREATE TABLE is handled outside the emulator, and the identity column is rebuilt
// so that rows added through the second connection are numbered 1 and 2 in insert order.
TEST_F(AccessModeTest, TableDefinitionInCapitalsIsConvertedAndItsIdentityRebuilt) {
  da.setLogFile(LogPath());
  Sql("CREATE TABLE [Orders] ([OrderID] INT IDENTITY (1, 1) NOT NULL, [Notes] VARCHAR (1000) NULL)");
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Creating Identity Column"), std::string::npos);
  EXPECT_EQ(log.find("Converting SQL"), std::string::npos);  // not through the emulator
  direct->Execute("INSERT INTO Orders (Notes) VALUES ('first')");
  direct->Execute("INSERT INTO Orders (Notes) VALUES ('second')");
  EXPECT_EQ(Query("SELECT OrderID, Notes FROM Orders ORDER BY OrderID"), "1|first;2|second");
  RecordsetPtr rs = direct->Execute("SELECT Notes FROM Orders");
  EXPECT_EQ(rs->Fields("Notes").Type(), adLongVarWChar);  // VARCHAR beyond 255 became a memo
}

// The same definition in lower case is converted by the emulator instead, yet the identity still
// works, giving PartID 1 for the first row.
TEST_F(AccessModeTest, TableDefinitionInLowerCaseGoesThroughTheEmulator) {
  da.setLogFile(LogPath());
  Sql("create table [Parts] ([PartID] INT IDENTITY (1, 1) NOT NULL, [Code] VARCHAR (10) NULL)");
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("Converting SQL"), std::string::npos);
  EXPECT_EQ(log.find("Creating Identity Column"), std::string::npos);
  direct->Execute("INSERT INTO Parts (Code) VALUES ('A')");
  EXPECT_EQ(Query("SELECT PartID, Code FROM Parts"), "1|A");
}

// Without returnRecordset, ExecuteSQL returns null and the first result ('one') is never handed
// out, while later results stay queued. Bare \n and \r\n both end a statement here, and calls past
// the end go on returning null instead of failing.
TEST_F(AccessModeTest, FreeSqlResultsAreReachableFromTheSecondOn) {
  EXPECT_EQ(da.ExecuteSQL("SELECT 'one' AS R\nSELECT 'two' AS R\r\nSELECT 'three' AS R"), nullptr);
  EXPECT_EQ(rowsText(da.NextRecordSet()), "two");
  EXPECT_EQ(rowsText(da.NextRecordSet()), "three");
  EXPECT_EQ(da.NextRecordSet(), nullptr);
  EXPECT_EQ(da.NextRecordSet(), nullptr);
}

// With returnRecordset true, the first result comes back directly ('nut', the row with ItemID 2),
// and the queue goes on from the second.
TEST_F(AccessModeTest, FreeSqlWithReturnRecordsetGivesTheFirstResult) {
  RecordsetPtr rs = da.ExecuteSQL("SELECT Name FROM Items WHERE ItemID = 2\r\nSELECT 'second' AS R", true);
  EXPECT_EQ(rowsText(rs), "nut");
  EXPECT_EQ(rowsText(da.NextRecordSet()), "second");
}

TEST_F(AccessModeTest, NextRecordSetPastTheEndKeepsReturningNone) {
  Proc("CREATE PROCEDURE Two AS\r\nSELECT 1 AS A\r\nSELECT 2 AS B");
  // Run has already taken both result sets, so every further call finds none.
  EXPECT_EQ(Run("Two"), "1 / 2");
  EXPECT_EQ(da.NextRecordSet(), nullptr);
  EXPECT_EQ(da.NextRecordSet(), nullptr);
}

// RsRequery with no result set gives null. With an open result set, it gives back the same
// pointer, and the count of 3 shows the INSERT ran once. After Close, the procedure runs again: a
// second washer makes 4 rows, and the new count reads 4.
TEST_F(AccessModeTest, RsRequery) {
  Proc("CREATE PROCEDURE Nothing AS\r\nUPDATE Items SET Name = Name WHERE ItemID = 0");
  EXPECT_EQ(da.ExecuteCommand("Nothing"), nullptr);
  EXPECT_EQ(da.RsRequery(), nullptr);  // no result set to give: none, and no failure

  Proc("CREATE PROCEDURE AddAndCount AS\r\nINSERT INTO Items (Name) VALUES ('washer')\r\nSELECT COUNT(*) AS N FROM Items");
  RecordsetPtr first = da.ExecuteCommand("AddAndCount");
  EXPECT_EQ(da.RsRequery(), first);  // open: given back as it is, nothing re-run
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Items"), "3");
  first->Close();
  EXPECT_EQ(rowsText(da.RsRequery()), "4");  // closed: the procedure runs again
}

TEST_F(AccessModeTest, ProcedureDefinitionIsNotRunAsStatements) {
  // Two letter cases times two returnRecordset values give four calls, and each must fail with the
  // same number and a description naming _zarn_StoredProcs. The final count of 2 shows that no
  // DELETE in the body ran.
  for (const char* text : {"CREATE PROCEDURE Wipe AS\r\nDELETE FROM Items", "create procedure Wipe as\r\ndelete from Items"}) {
    for (bool returnRecordset : {false, true}) {
      SCOPED_TRACE(text);
      std::string description;
      EXPECT_EQ(errorOf([&] { da.ExecuteSQL(text, returnRecordset); }, &description),
                static_cast<int32_t>(0x80040E14));
      EXPECT_NE(description.find("_zarn_StoredProcs"), std::string::npos);
    }
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Items"), "2");
}

TEST_F(AccessModeTest, ViewDefinitionMakesTheView) {
  // A view definition is accepted and returns null even when a result set is asked for; the view
  // keeps only 'bolt' because it filters out 'nut'.
  EXPECT_EQ(da.ExecuteSQL("CREATE VIEW ItemNames AS\r\nSELECT Name FROM Items WHERE Name <> 'nut'", true), nullptr);
  EXPECT_EQ(Query("SELECT * FROM ItemNames"), "bolt");
}

TEST_F(AccessModeTest, ArgumentsAreBoundAsTheHostPassesThem) {
  // Array items bind by position: @ID=1 matches bolt and @Name='nut' matches nut, so both rows
  // come back.
  Proc("CREATE PROCEDURE Find @ID int, @Name varchar(40) AS\r\nSELECT Name FROM Items WHERE ItemID = @ID OR Name = @Name ORDER BY Name");
  EXPECT_EQ(Run("Find", Args({Variant(1), Variant("nut")})), "bolt;nut");
  Proc("CREATE PROCEDURE FindOne @ID int AS\r\nSELECT Name FROM Items WHERE ItemID = @ID");
  EXPECT_EQ(Run("FindOne", Variant(2)), "nut");  // one value, not an array
}

}  // namespace
}  // namespace tirvane::testing
