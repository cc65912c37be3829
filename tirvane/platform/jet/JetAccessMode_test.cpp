// The connection manager on a real database file, end to end: it opens the
// file in Access mode, finds the first table, and runs transactions and
// recordset updates through the provider.
#include <gtest/gtest.h>

#include "dataaccess/DataAccessTesting.h"
#include "dataaccess/cDB.h"
#include "platform/jet/JetTesting.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

void configure(cDB& db, const std::string& description) {
  db.setDBConnection(description);
  db.setDSN("ZARN");
  db.setDatabaseName("Sales");
  db.setUsername("admin");
}

TEST(JetAccessMode, ConnectionManagerOpensTheFileInAccessMode) {
  IsolatedRegistry registry;
  DatabaseFileFixture f;
  f.exec("CREATE TABLE Orders ([ID] COUNTER, [Item] TEXT(20))");
  f.exec("CREATE TABLE [_zarn_StoredProcs] ([spName] TEXT(255), [spSQL] MEMO)");
  f.exec("CREATE TABLE Customers ([ID] LONG)");
  // A drive path names the same file on this platform.
  std::string drivePath = "C:" + f.path();
  for (char& c : drivePath)
    if (c == '/') c = '\\';
  for (const std::string& description : {f.path(), drivePath}) {
    cDB db;
    configure(db, description);
    EXPECT_TRUE(db.IsAccessFile()) << description;
    EXPECT_EQ(db.GetRunningMode(), eRM_ACCESS);
    EXPECT_EQ(static_cast<int>(db.GetRunningMode()), 2);
    EXPECT_EQ(db.FirstTableName(), "_zarn_StoredProcs");
    EXPECT_EQ(db.Db()->Properties("Data Source").text(), description);
  }
}

TEST(JetAccessMode, TransactionsAndUpdatesGoThroughTheProvider) {
  IsolatedRegistry registry;
  DatabaseFileFixture f;
  f.exec("CREATE TABLE Orders ([ID] COUNTER PRIMARY KEY, [Item] TEXT(20))");
  f.exec("INSERT INTO Orders ([Item]) VALUES ('a')");
  cDB db;
  configure(db, f.path());
  ASSERT_TRUE(db.IsAccessFile());
  db.BeginTrans();
  db.Db()->Execute("INSERT INTO Orders ([Item]) VALUES ('b')");
  db.RollbackTrans();
  EXPECT_FALSE(db.InTransaction());
  db.BeginTrans();
  db.Db()->Execute("INSERT INTO Orders ([Item]) VALUES ('c')");
  db.CommitTrans();
  EXPECT_FALSE(db.InTransaction());
  RecordsetPtr rs = Recordset::create();
  rs->Open("SELECT * FROM Orders WHERE [Item] = 'A'", db.Db(), adOpenKeyset, adLockOptimistic);
  rs->Fields("Item").setValue(Variant("a2"));
  db.UpdateRs(rs);
  EXPECT_EQ(f.query("SELECT [ID], [Item] FROM Orders ORDER BY [ID]"), "1|a2;2|c");
}

TEST(JetAccessMode, MissingFileIsAnErrorAfterTheRetries) {
  testsupport::ScratchDir dir;
  IsolatedRegistry registry;
  HostRecorder host;  // the open is retried after back-off waits on a fake clock
  cDB db;
  configure(db, dir.file("missing.mdb"));
  EXPECT_EQ(errorOf([&] { db.IsAccessFile(); }), errnum::kUnspecified);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.mdb")));
  EXPECT_EQ(db.GetRunningMode(), eRM_ODBC);
}

}  // namespace
