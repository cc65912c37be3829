// Derived tables turned into saved queries (views QUERY<n>), value sub-queries
// of an UPDATE run first, and the clean-up of old temporary queries.
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

class TempQueriesTest : public EmulationTest {
 protected:
  TempQueriesTest() {
    Sql("CREATE TABLE [Stock] ([Item] VARCHAR (20) NULL, [Qty] INT NULL)");
    Sql("INSERT INTO Stock (Item, Qty) VALUES ('bolt', 10)\r\nINSERT INTO Stock (Item, Qty) VALUES ('nut', 20)\r\n"
        "INSERT INTO Stock (Item, Qty) VALUES ('O''Brien', 30)");
    Prepare(pc, "SELECT 1");
  }
  std::string Views() { return Query("SELECT Name FROM MSysObjects WHERE Type = 5 ORDER BY Name"); }
  // Sets the creation time the provider keeps for a view, as if it had been made minutes ago.
  void Age(const std::string& view, int minutes) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    const std::string sql = "UPDATE _tirvane_objects SET created = datetime(created, '-" + std::to_string(minutes) +
                            " minutes') WHERE name = '" + view + "'";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(raw), 1);
    sqlite3_close(raw);
  }

  cProcessCommand pc;
};

TEST_F(TempQueriesTest, DerivedTableBecomesASavedQuery) {
  std::string sql = "SELECT * FROM (SELECT Item FROM Stock WHERE Qty > 15) X WHERE X.Item <> 'nut'";
  EXPECT_EQ(pc.CheckForQuery(sql), "SELECT * FROM  QUERY0 WHERE QUERY0.Item <> 'nut'");
  EXPECT_TRUE(pc.QueryCreated);
  EXPECT_EQ(pc.QName, "QUERY0");
  EXPECT_EQ(Query("SELECT * FROM QUERY0 ORDER BY Item"), "nut;O'Brien");
  pc.DeleteQuery(pc.QName);
  EXPECT_EQ(Views(), "");
}

TEST_F(TempQueriesTest, LongerAliasesAndPlainStatementsStayAsTheyAre) {
  for (std::string sql : {"SELECT * FROM (SELECT Item FROM Stock) T1 WHERE T1.Item <> 'nut'",
                          "SELECT * FROM Stock WHERE Item = 'a b'", "UPDATE Stock SET Qty = (SELECT Qty FROM Stock)",
                          "SELECT Item FROM Stock"}) {
    const std::string before = sql;
    EXPECT_EQ(pc.CheckForQuery(sql), before);
  }
  EXPECT_FALSE(pc.QueryCreated);
  EXPECT_EQ(Views(), "");
}

TEST_F(TempQueriesTest, ValueSubQueriesOfAnUpdateRunFirst) {
  struct Case {
    const char* sql;
    const char* rewritten;
  } cases[] = {
      {"UPDATE Stock SET Qty = (SELECT MAX(Qty) FROM Stock) WHERE Item = 'bolt'",
       "UPDATE Stock SET Qty = 30 WHERE Item = 'bolt'"},
      {"UPDATE Stock SET Qty = (SELECT MAX(Qty) FROM Stock WHERE Item = 'none') WHERE Item = 'bolt'",
       "UPDATE Stock SET Qty = Null WHERE Item = 'bolt'"},
      {"UPDATE Stock SET Item = (SELECT MAX(Item) FROM Stock WHERE Qty = 30) WHERE Qty = 1",
       "UPDATE Stock SET Item = 'O''Brien' WHERE Qty = 1"},
      {"UPDATE Stock SET Qty = (SELECT MIN(Qty) - 100 FROM Stock) + (SELECT COUNT(*) FROM Stock) WHERE Item = 'x'",
       "UPDATE Stock SET Qty =  -90 + 3 WHERE Item = 'x'"},
      {"UPDATE Stock SET Item = '(SELECT secret FROM x)' WHERE Qty = (SELECT 1 FROM Stock WHERE Qty = 10)",
       "UPDATE Stock SET Item = '(SELECT secret FROM x)' WHERE Qty = 1"},
      {"UPDATE Stock SET Qty = (SELECT MAX(Qty FROM Stock WHERE Item = 'x'", nullptr},  // never closes
      {"UPDATE Stock SET Qty = 0 WHERE Item IN (SELECT Item FROM Stock WHERE Qty > 15)", nullptr},
      {"UPDATE Stock SET Qty = 0 WHERE EXISTS(SELECT * FROM Stock S WHERE S.Qty > 15)", nullptr},
      {"UPDATE Stock SET Qty = (SELECT MAX(S.Qty) FROM Stock S WHERE S.Item < Stock.Item) WHERE Item = 'x'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string sql = c.sql;
    EXPECT_EQ(pc.CheckForQuery(sql), c.rewritten ? c.rewritten : c.sql);
  }
}

TEST_F(TempQueriesTest, CorrelatedAndSetSubQueriesRunInPlace) {
  Proc("CREATE PROCEDURE P AS\r\nUPDATE Stock SET Qty = (SELECT COUNT(*) FROM Stock S WHERE S.Qty <= Stock.Qty) "
       "WHERE Item IN (SELECT Item FROM Stock WHERE Qty >= 20)\r\nSELECT Item, Qty FROM Stock ORDER BY Qty, Item");
  EXPECT_EQ(Run("P"), "nut|2;O'Brien|3;bolt|10");
}

TEST_F(TempQueriesTest, DerivedTablesInAProcedure) {
  Proc("CREATE PROCEDURE P AS\r\nSELECT X.Item FROM (SELECT Item, Qty FROM Stock WHERE Qty > 5) X WHERE X.Qty < 15\r\n"
       "SELECT * FROM (SELECT * FROM (SELECT Item FROM Stock) Y WHERE Y.Item <> 'nut') X WHERE X.Item <> 'bolt'");
  EXPECT_EQ(Run("P"), "bolt / O'Brien");
  // The query a result set used is dropped after it; the one made inside another waits for DeleteQuerys.
  EXPECT_EQ(Views(), "QUERY0");
}

TEST_F(TempQueriesTest, DeleteQuerysDropsOnlyTemporaryQueriesOfEarlierMinutes) {
  // Made and judged within one clock minute: keep clear of the minute's end.
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  if (parts.tm_sec >= 55) std::this_thread::sleep_for(std::chrono::seconds(61 - parts.tm_sec));
  direct->Execute("CREATE VIEW QUERY3 AS SELECT Item FROM Stock");
  direct->Execute("CREATE VIEW QUERY4 AS SELECT Item FROM Stock");
  direct->Execute("CREATE VIEW CUSTOMERLIST AS SELECT Item FROM Stock");
  direct->Execute("CREATE VIEW QUERYX AS SELECT Item FROM Stock");
  Age("QUERY3", 2);
  Age("CUSTOMERLIST", 5);
  Age("QUERYX", 5);
  pc.DeleteQuerys();
  EXPECT_EQ(Views(), "CUSTOMERLIST;QUERY4;QUERYX");
}

TEST_F(TempQueriesTest, FreeSqlClearsOldTemporaryQueries) {
  direct->Execute("CREATE VIEW QUERY7 AS SELECT Item FROM Stock");
  Age("QUERY7", 3);
  Sql("UPDATE Stock SET Qty = Qty");
  EXPECT_EQ(Views(), "");
}

TEST_F(TempQueriesTest, NoFreeNameGivesAClearError) {
  direct->BeginTrans();
  for (int n = 0; n < 1000; ++n)
    direct->Execute("CREATE VIEW QUERY" + std::to_string(n) + " AS SELECT Item FROM Stock", nullptr, adExecuteNoRecords);
  direct->CommitTrans();
  std::string sql = "SELECT * FROM (SELECT Item FROM Stock) X WHERE X.Item = 'nut'";
  std::string description;
  EXPECT_NE(errorOf([&] { pc.CheckForQuery(sql); }, &description), 0);
  EXPECT_NE(description.find("QUERY999"), std::string::npos) << description;
  EXPECT_FALSE(pc.QueryCreated);
}

}  // namespace
}  // namespace tirvane::testing
