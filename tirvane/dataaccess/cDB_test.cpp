// The connection manager: which back end a description names and the
// connection string built for it, the open's retries (against a SQL Server
// address where nothing listens, and a scripted SQL Server provider), the
// busy handling of commit and update, and the permission granter.
#include "dataaccess/cDB.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "PostgresCluster.h"
#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"
#include "platform/jet/JetTesting.h"
#include "tirvane/cDataAccess.h"

using namespace tirvane;
using tirvane::testing::HostRecorder;
using tirvane::testing::IsolatedRegistry;
using tirvane::testing::ProviderOverride;
using tirvane::testing::ScopedEnv;
using tirvane::testsupport::ScratchDir;

namespace {

// Reads the whole file as bytes. When the file cannot be opened, the stream buffer yields nothing,
// so a log that was never written reads as empty text and the counts taken from it are zero.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each search resumes one character past the last hit, so matches may overlap: "aa" is counted
// twice in "aaa". The tests count log entries by their text plus the trailing tab, so "Connected
// to DB\t" does not also match "Initiating Connection to DB\t".
size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs f and returns the number of the Error it raises, also storing its description when asked. A
// normal return gives 0, and any other exception type passes straight through to the test.
int32_t errorNumber(const std::function<void()>& f, std::string* description = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (description) *description = e.description();
    return e.number();
  }
  return 0;
}

TEST(cDB, ConnectionStringsForEachForm) {
  IsolatedRegistry registry;
  struct Case {
    std::string description;
    bool fromDBConnection;
    eRunningMode mode;
    std::string connectionString;
    std::string databaseName;
  } cases[] = {
      {"SQL,10.1.2.3,Sales", true, eRM_SQL,
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales;Network Library=DBMSSOCN;"
       "Data Source=10.1.2.3",
       "Sales"},
      // Any separator after SQL, any letter case; a server name goes without the network library.
      {"sQl;dbhost,Sales", true, eRM_SQL,
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales;Data Source=dbhost", "Sales"},
      {"SQL:a.b.c,Sales", true, eRM_SQL,
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales;Data Source=a.b.c", "Sales"},
      {"SQL,db.corp.example.com,Sales,2024", true, eRM_SQL,
       "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales,2024;Network Library=DBMSSOCN;"
       "Data Source=db.corp.example.com",
       "Sales,2024"},
      {"odbc;Accounts,Ledger", true, eRM_ODBC, "DSN=Accounts;DATABASE=Ledger", "Ledger"},
      {"ODBC", false, eRM_ODBC, "DSN=ZARN;DATABASE=Orders", "Orders"},
      {"odbcanything", false, eRM_ODBC, "DSN=ZARN;DATABASE=Orders", "Orders"},
      {"   ", false, eRM_ODBC, "DSN=ZARN;DATABASE=Orders", "Orders"},
      {"\\\\server\\share\\data.mdb", true, eRM_ACCESS, "\\\\server\\share\\data.mdb", "Orders"},
      {"C:\\Data\\orders.mdb", false, eRM_ACCESS, "C:\\Data\\orders.mdb", "Orders"},
      {"/var/lib/app/orders.db", true, eRM_ACCESS, "/var/lib/app/orders.db", "Orders"},
  };
  // DSN and DatabaseName are set so that ODBC descriptions taken from the registry build
  // "DSN=<dsn>;DATABASE=<DatabaseName>". A path description keeps the DatabaseName it had, which
  // is why every file case expects "Orders".
  cDB db;
  db.setDSN("ZARN");
  db.setDatabaseName("Orders");
  for (const Case& c : cases) {
    const ConnectionPlan plan = db.PlanConnection(c.description, c.fromDBConnection);
    EXPECT_TRUE(plan.namesBackEnd) << c.description;
    EXPECT_EQ(plan.mode, c.mode) << c.description;
    EXPECT_EQ(plan.connectionString, c.connectionString) << c.description;
    EXPECT_EQ(plan.databaseName, c.databaseName) << c.description;
  }
  // A bare word, a relative path and a product name match none of the forms, so namesBackEnd is
  // false and no error is raised. The empty string is skipped because blank text falls to ODBC, as
  // the "   " case above shows.
  for (const char* none : {"Sales", "relative/orders.db", "", "Microsoft Access"}) {
    if (*none == '\0') continue;  // blank: ODBC, above
    EXPECT_FALSE(db.PlanConnection(none, true).namesBackEnd) << none;
  }
  // With fromDBConnection true, text without the comma that separates server or data source from
  // database raises kInvalidCall. The description quotes the text in single quotes. Blank text
  // raises here too, while blank registry text means ODBC.
  for (const char* noComma : {"SQL,10.1.2.3", "SQL", "ODBC;Accounts", "  "}) {
    std::string description;
    EXPECT_EQ(errorNumber([&] { db.PlanConnection(noComma, true); }, &description), errnum::kInvalidCall) << noComma;
    EXPECT_NE(description.find(std::string("'") + noComma + "'"), std::string::npos) << description;
  }
}

// Without DBConnection, SQL mode looks up the server in the ODBC data source named by DSN. ODBCINI
// and ODBCSYSINI point the ODBC configuration lookup at the scratch file.
TEST(cDB, SqlServerFromTheRegistryTakesTheServerOfTheDataSource) {
  IsolatedRegistry registry;
  std::ofstream(registry.dir().file("odbc.ini")) << "[Sales]\nDriver=FreeTDS\nServer=10.9.8.7\n";
  ScopedEnv user("ODBCINI", registry.dir().file("odbc.ini"));
  ScopedEnv system("ODBCSYSINI", registry.dir().path().string());
  cDB db;
  db.setDatabaseName("Orders");
  db.setDSN("Sales");
  // Only the first three characters count, and a dotted server found this way gets no network library.
  EXPECT_EQ(db.PlanConnection("SQL Server please", false).connectionString,
            "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Orders;Data Source=10.9.8.7");
  // No section with this name exists in the file, so no server is found and the connection string
  // falls back to localhost.
  db.setDSN("NoServer");
  EXPECT_EQ(db.PlanConnection("sql", false).connectionString,
            "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Orders;Data Source=localhost");
}

// DBConnection wins when set. Otherwise the value named after DatabaseName is read from the
// current user, then from the local machine. The "Blank" case shows that an empty user value
// counts as absent and falls through to the machine value.
TEST(cDB, DescriptionFromDBConnectionThenUserThenMachine) {
  IsolatedRegistry registry(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\ZARN]\n\"Sales\"=\"SQL\"\n\"Blank\"=\"\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN]\n\"Sales\"=\"ODBC\"\n\"Ledger\"=\"C:\\\\Data\\\\ledger.mdb\"\n"
      "\"Blank\"=\"/srv/blank.db\"\n");
  cDB db;
  struct Case {
    const char* database;
    const char* dbConnection;
    const char* description;
  } cases[] = {
      {"Sales", "", "SQL"},
      {"Ledger", "", "C:\\Data\\ledger.mdb"},
      {"Blank", "", "/srv/blank.db"},
      {"Nowhere", "", "ODBC"},
      {"Sales", "odbc;X,Y", "odbc;X,Y"},
  };
  // DBConnection is reset on every pass, since an empty DBConnection means the registry is
  // consulted.
  for (const Case& c : cases) {
    db.setDatabaseName(c.database);
    db.setDBConnection(c.dbConnection);
    EXPECT_EQ(db.ConnectionDescription(), c.description) << c.database;
  }
}

// A SQL Server provider that follows a script: opens fail with 0x80004005 a
// number of times, commits and row updates report a locked record.
struct ServerScript {
  // The number of opens still to fail. Each failing open decrements it, so 2 means the third open
  // succeeds.
  int openFailures = 0;
  int commitFailures = 0;
  int updateFailures = 0;
  // Counters of calls; failing attempts count too, so the tests can compare them with the number
  // of retries.
  int opens = 0, commits = 0, rollbacks = 0, begins = 0, closes = 0, updates = 0;
  // One entry for each open attempt, failed or not, in call order. The tests read back() for the
  // request of the last attempt.
  std::vector<OpenRequest> requests;
  // What a procedure call returns; one row of one column when empty.
  std::vector<ResultData> procedureResults;
};

class ScriptedSession final : public ProviderSession {
 public:
  explicit ScriptedSession(ServerScript& s) : s_(s) {}
  void open(const OpenRequest& r) override {
    ++s_.opens;
    s_.requests.push_back(r);
    // The stored copy keeps no properties pointer; the tests read only its strings and timeouts.
    s_.requests.back().properties = nullptr;
    // A failing open throws before open_ is set, so isOpen stays false, as it does for a real
    // connection that never opened.
    if (s_.openFailures > 0) {
      --s_.openFailures;
      throw Error(errnum::kUnspecified, "Scripted", "[DBNETLIB]SQL Server does not exist or access denied.");
    }
    open_ = true;
  }
  void close() override {
    ++s_.closes;
    open_ = false;
  }
  bool isOpen() const override { return open_; }
  // Ignores the SQL text and always returns one result with one integer column "n" holding the
  // single value 1. "SELECT n FROM t" below relies on this.
  std::vector<ResultData> execute(const std::string&, int32_t) override {
    ResultData d;
    d.fields.push_back(FieldInfo{"n", adInteger});
    d.rows.push_back({Variant(int32_t(1))});
    return {d};
  }
  std::vector<ResultData> callProcedure(const std::string& name, const std::vector<Variant>&, int32_t t) override {
    // Scripted result sets come back as they are, in order, so the tests control which ones carry
    // columns.
    return s_.procedureResults.empty() ? execute(name, t) : s_.procedureResults;
  }
  void beginTrans() override { ++s_.begins; }
  // The attempt is counted before the failure check, so commits equals the first try plus every
  // retry.
  void commitTrans() override {
    ++s_.commits;
    if (s_.commitFailures > 0) {
      --s_.commitFailures;
      throw Error(errnum::kJetRecordLocked3, "Scripted", "Could not update; currently locked.");
    }
  }
  void rollbackTrans() override { ++s_.rollbacks; }
  ResultData openSchema(int32_t) override { return {}; }
  // A failing update throws before touching data, so the caller's edit is left pending for the
  // next UpdateRs.
  void updateRow(ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes) override {
    ++s_.updates;
    if (s_.updateFailures > 0) {
      --s_.updateFailures;
      throw Error(errnum::kJetRecordLocked1, "Scripted", "Record is locked.");
    }
    for (const auto& [i, v] : changes) data.rows[row][i] = v;
  }

 private:
  ServerScript& s_;
  bool open_ = false;
};

// Replaces the "sqlserver" provider while in scope. Each session it creates shares the single
// script. Because script is declared before override_, it is constructed first and outlives every
// session the override hands out.
class ScriptedServer {
 public:
  ScriptedServer()
      : override_("sqlserver", [this]() -> std::unique_ptr<ProviderSession> {
          return std::make_unique<ScriptedSession>(script);
        }) {}
  ServerScript script;

 private:
  ProviderOverride override_;
};

// Shows two failed opens followed by a success inside one Db() call. Per the expectations, the
// back-off waits fall in [1,3) and then [4,12) seconds.
TEST(cDB, OpenRetriesTwiceThenSucceeds) {
  IsolatedRegistry registry;
  HostRecorder host;
  ScriptedServer server;
  server.script.openFailures = 2;
  ScratchDir dir;
  cDB db;
  db.setLogFile(dir.file("trace.log"));
  // Set while the settings are incomplete, the timeouts are only stored.
  db.setConnectionTimeout(7);
  db.setCommandTimeout(45);
  db.setDSN("ZARN");
  // After the open, the catalog parsed from DBConnection replaces this value, as the DatabaseName
  // check further down shows.
  db.setDatabaseName("Ignored");
  db.setUsername("sa");
  db.setPassword("secret");
  db.setDBConnection("SQL,10.1.2.3,Sales");
  // No setter has opened anything yet; the first open happens inside Db().
  EXPECT_EQ(server.script.opens, 0);
  ASSERT_NE(db.Db(), nullptr);
  EXPECT_EQ(db.Db()->State(), adStateOpen);
  EXPECT_EQ(server.script.opens, 3);
  const auto waits = host.clock->waits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_TRUE(waits[0] >= 1 && waits[0] < 3) << waits[0];
  EXPECT_TRUE(waits[1] >= 4 && waits[1] < 12) << waits[1];
  // The host's event pump runs at least once while the open waits between attempts.
  EXPECT_GT(host.pumps, 0);
  const OpenRequest& r = server.script.requests.back();
  EXPECT_EQ(r.connectionString,
            "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales;Network Library=DBMSSOCN;"
            "Data Source=10.1.2.3");
  EXPECT_EQ(r.user, "sa");
  EXPECT_EQ(r.password, "secret");
  EXPECT_EQ(r.connectionTimeout, 7);
  EXPECT_EQ(r.commandTimeout, 45);
  EXPECT_EQ(db.DatabaseName(), "Sales");
  EXPECT_EQ(db.GetRunningMode(), eRM_SQL);
  EXPECT_FALSE(db.IsAccessFile());
  const std::string log = readAll(dir.file("trace.log"));
  // Each entry is logged once for the whole Db() call, not once per attempt.
  EXPECT_EQ(countOf(log, "Initiating Connection to DB\t"), 1u);
  EXPECT_EQ(countOf(log, "Using SQL\t"), 1u);
  EXPECT_EQ(countOf(log, "Connected to DB\t"), 1u);
}

// Through cDataAccess, a call that needs the connection gets the open's three attempts and then
// the last driver error. It does not add attempts of its own.
TEST(cDB, OpenThatKeepsFailingIsTriedThreeTimesPerCall) {
  IsolatedRegistry registry;
  HostRecorder host;
  ScriptedServer server;
  server.script.openFailures = 100;
  cDataAccess da;
  da.setDSN("ZARN");
  da.setDatabaseName("Sales");
  da.setUsername("sa");
  da.setDBConnection("SQL,10.1.2.3,Sales");
  std::string description;
  EXPECT_EQ(tirvane::testing::errorOf([&] { da.ExecuteSQL("SELECT 1", true); }, &description), errnum::kUnspecified);
  EXPECT_NE(description.find("SQL Server does not exist or access denied"), std::string::npos) << description;
  // The open's own two retries are the call's: the call does not open again.
  EXPECT_EQ(server.script.opens, 3);
  EXPECT_EQ(host.clock->waits().size(), 2u);
  // The next call tries again, as often.
  EXPECT_NE(tirvane::testing::errorOf([&] { da.ExecuteSQL("SELECT 1", true); }), 0);
  EXPECT_EQ(server.script.opens, 6);
}

// The cursor location and DBConnection are read only when a connection opens. Changing them leaves
// the open connection as it is until a setter that closes the connection is called.
TEST(cDB, CursorLocationActsAtTheNextOpen) {
  IsolatedRegistry registry;
  ScriptedServer server;
  cDB db;
  db.setDSN("ZARN");
  db.setDatabaseName("Sales");
  db.setUsername("sa");
  db.setDBConnection("SQL,srv,Sales");
  ConnectionPtr first = db.Db();
  EXPECT_EQ(first->CursorLocation(), adUseClient);
  db.setCursorLocation(adUseServer);
  db.setDBConnection("SQL,srv,Other");
  EXPECT_EQ(db.Db(), first);
  EXPECT_EQ(first->CursorLocation(), adUseClient);
  EXPECT_EQ(server.script.requests.back().connectionString.find("Other"), std::string::npos);
  // Password is one of the four setters that close the connection. The next Db() opens a new one
  // with the current cursor location and catalog.
  db.setPassword("new");  // closes
  EXPECT_EQ(server.script.closes, 1);
  ConnectionPtr second = db.Db();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->CursorLocation(), adUseServer);
  EXPECT_NE(server.script.requests.back().connectionString.find("Initial Catalog=Other"), std::string::npos);
}

// A commit refused on every try: the first attempt plus four retries makes five. Wait n (counting
// from 1) falls in [n², 3n²), for example the third wait lies in [9,27).
TEST(cDB, CommitAndUpdateWhileTheDatabaseStaysBusy) {
  IsolatedRegistry registry;
  ScriptedServer server;
  ScratchDir dir;
  cDataAccess da;
  da.setLogFile(dir.file("trace.log"));
  da.setDatabaseName("Sales");
  da.setUsername("sa");
  da.setDBConnection("SQL,srv,Sales");
  {
    // Locked for good: four retries, then the busy error, the transaction still open.
    HostRecorder host;
    server.script.commitFailures = 100;
    da.BeginTrans();
    std::string description;
    EXPECT_EQ(tirvane::testing::errorOf([&] { da.CommitTrans(); }, &description), errnum::kJetRecordLocked3);
    EXPECT_EQ(description, "The database is currrently busy, please try again later. Nothing was saved. "
                           "(Could not update; currently locked.)");
    EXPECT_EQ(server.script.commits, 5);
    const auto waits = host.clock->waits();
    ASSERT_EQ(waits.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const double n2 = static_cast<double>((i + 1) * (i + 1));
      EXPECT_TRUE(waits[i] >= n2 && waits[i] < 3 * n2) << "wait " << i + 1 << ": " << waits[i];
    }
    // Being busy is reported only through the raised error; the host is shown no message.
    EXPECT_TRUE(host.messages.empty());
    const std::string log = readAll(dir.file("trace.log"));
    // The start of the commit is logged once for the call, and the completed entry never appears
    // because every retry failed.
    EXPECT_EQ(countOf(log, "Commiting Transaction\t"), 1u);
    EXPECT_EQ(countOf(log, "Commited Transaction\t"), 0u);
  }
  {
    // Free again after two retries: committed.
    HostRecorder host;
    // The transaction is still open from the failed commit, so committing again is valid. Two
    // failures then a success give three attempts and two waits.
    server.script.commits = 0;
    server.script.commitFailures = 2;
    da.CommitTrans();
    EXPECT_EQ(server.script.commits, 3);
    EXPECT_EQ(host.clock->waits().size(), 2u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(countOf(readAll(dir.file("trace.log")), "Commited Transaction\t"), 1u);
  }
  {
    HostRecorder host;
    // Optimistic locking makes the row of the scripted result editable, so UpdateRs reaches
    // updateRow.
    da.setDefaultLockType(adLockOptimistic);
    RecordsetPtr rs = da.ExecuteSQL("SELECT n FROM t", true);
    ASSERT_NE(rs, nullptr);
    rs->Fields(0L).setValue(Variant(int32_t(7)));
    server.script.updateFailures = 100;
    EXPECT_EQ(tirvane::testing::errorOf([&] { da.UpdateRs(rs); }), errnum::kJetRecordLocked1);
    // Five updateRow attempts: the first one plus four retries.
    EXPECT_EQ(server.script.updates, 5);
    EXPECT_TRUE(host.messages.empty());
    // The change is still pending: the next update writes it.
    server.script.updateFailures = 0;
    da.UpdateRs(rs);
    EXPECT_EQ(rs->Fields(0L).Value(), Variant(int32_t(7)));
    EXPECT_EQ(server.script.updates, 6);
    const std::string log = readAll(dir.file("trace.log"));
    // The start of an update is logged on each call, and its completion only when the row was
    // written.
    EXPECT_EQ(countOf(log, "Updating Recordset\t"), 2u);
    EXPECT_EQ(countOf(log, "Recordset Updated\t"), 1u);
  }
}

// A result set as SQL Server sends it: a row count (no columns), or rows of one column.
ResultData rowCount(int64_t n) {
  // A result with a row count and no fields, the shape of a statement that returns no rows.
  ResultData d;
  d.recordsAffected = n;
  return d;
}
// One integer column with the given name, and one row per value in the order given.
ResultData rowsOf(const std::string& column, std::vector<int32_t> values) {
  ResultData d;
  d.fields.push_back(FieldInfo{column, adInteger});
  for (int32_t v : values) d.rows.push_back({Variant(v)});
  return d;
}

// The result sets without columns ahead of the first one that has columns are skipped; that first
// one becomes the recordset. After it, NextRecordSet returns each later result in turn, row counts
// included as closed recordsets with no fields, and then keeps returning nullptr.
TEST(cDB, ProcedureResultSetsWithoutColumnsAreSkippedThenWalked) {
  IsolatedRegistry registry;
  ScriptedServer server;
  cDataAccess da;
  da.setDatabaseName("Sales");
  da.setUsername("sa");
  da.setDBConnection("SQL,srv,Sales");
  server.script.procedureResults = {rowCount(3), rowCount(1), rowsOf("a", {1, 2}), rowCount(5), rowsOf("b", {9})};
  RecordsetPtr rs = da.ExecuteCommand("usp_Report", Variant::array({Variant(int32_t(1))}));
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields(0L).Name(), "a");
  EXPECT_EQ(rs->RecordCount(), 2);
  // NextRecordSet hands out every following result set, row counts included.
  rs = da.NextRecordSet();
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields().Count(), 0);
  EXPECT_EQ(rs->State(), adStateClosed);
  rs = da.NextRecordSet();
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields(0L).Name(), "b");
  EXPECT_EQ(da.NextRecordSet(), nullptr);
  EXPECT_EQ(da.NextRecordSet(), nullptr);

  // Only row counts: no recordset at all.
  server.script.procedureResults = {rowCount(1), rowCount(2)};
  // When every result is a row count, nothing is skipped into, so both calls return nullptr.
  EXPECT_EQ(da.ExecuteCommand("usp_Update"), nullptr);
  EXPECT_EQ(da.NextRecordSet(), nullptr);
}

TEST(cDB, CommitAndUpdateOnALockedDatabaseFile) {
  // A short lock timeout keeps the test quick; the rollback journal lets a
  // reader hold off a commit.
  IsolatedRegistry registry(
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\ZARN\\Database Files]\n"
      "\"Lock Timeout\"=dword:00000064\n");
  // A rollback journal lets a reader's open transaction block a writer's commit. The Lock Timeout
  // value set in the registry is the one the expected busy message quotes.
  tirvane::testing::DatabaseFileFixture file(JournalMode::Delete);
  file.exec("CREATE TABLE T ([ID] COUNTER PRIMARY KEY, [A] LONG)");
  file.exec("INSERT INTO T ([A]) VALUES (1)");
  cDB db;
  db.setDBConnection(file.path());
  db.setDSN("ZARN");
  db.setDatabaseName("Sales");
  db.setUsername("admin");
  // IsAccessFile opens the connection; a path description selects the database file mode.
  ASSERT_TRUE(db.IsAccessFile());
  {
    // Another connection reads inside its transaction: the commit cannot take the file.
    HostRecorder host;
    // While the reader holds its read, the commit fails after four waits and the transaction stays
    // open. Once the reader is gone, committing again succeeds and the second row is stored.
    auto reader = std::make_unique<tirvane::testing::ReadingConnection>(file.path());
    ASSERT_TRUE(reader->reading());
    db.BeginTrans();
    db.Db()->Execute("INSERT INTO T ([A]) VALUES (2)");
    std::string description;
    EXPECT_EQ(tirvane::testing::errorOf([&] { db.CommitTrans(); }, &description), errnum::kJetRecordLocked3);
    EXPECT_EQ(description.rfind("The database is currrently busy, please try again later. Nothing was saved. "
                                "(The database is busy: another connection kept it locked for longer than the "
                                "lock timeout (100 ms)", 0), 0u) << description;
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(host.clock->waits().size(), 4u);
    EXPECT_TRUE(host.messages.empty());
    reader.reset();
    db.CommitTrans();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(file.query("SELECT COUNT(*) FROM T"), "2");
  }
  {
    // A row update while another connection writes inside its transaction.
    HostRecorder host;
    // The fixture's own connection holds a write transaction, so writing the edited row fails
    // after four waits. After its rollback, the same pending edit is written: row 1 becomes 9, and
    // row 3 never existed, which gives "9;2".
    RecordsetPtr rs = Recordset::create();
    rs->Open("SELECT [ID], [A] FROM T WHERE [A] = 1", db.Db(), adOpenKeyset, adLockOptimistic);
    file.db()->BeginTrans();
    file.exec("INSERT INTO T ([A]) VALUES (3)");
    rs->Fields("A").setValue(Variant(int32_t(9)));
    EXPECT_EQ(tirvane::testing::errorOf([&] { db.UpdateRs(rs); }), errnum::kJetRecordLocked3);
    EXPECT_EQ(host.clock->waits().size(), 4u);
    EXPECT_TRUE(host.messages.empty());
    file.db()->RollbackTrans();
    db.UpdateRs(rs);
    EXPECT_EQ(file.query("SELECT [A] FROM T ORDER BY [ID]"), "9;2");
  }
}

// Setting DatabaseName to the value it already has still rolls back the open transaction and
// closes the connection.
TEST(cDB, ChangingASettingRollsBackAndCloses) {
  IsolatedRegistry registry;
  ScriptedServer server;
  cDB db;
  db.setDSN("ZARN");
  db.setDatabaseName("Sales");
  db.setUsername("sa");
  db.setDBConnection("SQL,srv,Sales");
  db.BeginTrans();
  EXPECT_TRUE(db.InTransaction());
  EXPECT_EQ(server.script.begins, 1);
  db.setDatabaseName("Sales");
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(server.script.rollbacks, 1);
  EXPECT_EQ(server.script.closes, 1);
  // The mode of the last open stays after the close.
  EXPECT_EQ(db.GetRunningMode(), eRM_SQL);
  // The destructor closes the connection it holds.
  db.Db();
  EXPECT_EQ(server.script.opens, 2);
}

// Uses the real driver against the local SQL Server port. It is skipped when the probe's connect
// succeeds, because a listener there would change the outcome.
TEST(cDB, OpenAgainstAnAddressWhereNothingListens) {
  // The FreeTDS driver registration comes with the test cluster's ODBC configuration.
  tirvane::testsupport::postgres();
  // A blocking connect on a plain TCP socket; success means something accepts connections on that
  // port.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(1433);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(probe);
  if (listening) GTEST_SKIP() << "something listens on 127.0.0.1:1433";

  IsolatedRegistry registry;
  HostRecorder host;
  ScratchDir dir;
  cDataAccess da;
  da.setLogFile(dir.file("trace.log"));
  da.setDatabaseName("Ignored");
  da.setUsername("sa");
  da.setPassword("x");
  da.setDBConnection("SQL,127.0.0.1,Sales");
  std::string description;
  EXPECT_EQ(errorNumber([&] { da.ExecuteCommand("anything"); }, &description), errnum::kUnspecified);
  // The driver's own words: it really tried to reach the server.
  EXPECT_NE(description.find("Unable to connect"), std::string::npos) << description;
  // Three attempts: two waits in their ranges between them, none after the last.
  const auto waits = host.clock->waits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_TRUE(waits[0] >= 1 && waits[0] < 3) << waits[0];
  EXPECT_TRUE(waits[1] >= 4 && waits[1] < 12) << waits[1];
  const std::string log = readAll(dir.file("trace.log"));
  EXPECT_EQ(countOf(log, "Using SQL\t"), 1u);
  EXPECT_EQ(countOf(log, "Connected to DB\t"), 0u);
  EXPECT_EQ(countOf(log, "Command Executed\t"), 0u);
  // No attempt succeeded, so the running mode stays at its initial value. DatabaseName has
  // nonetheless taken the catalog from DBConnection.
  EXPECT_EQ(da.RunningMode(), eRM_ODBC);
  EXPECT_EQ(da.DatabaseName(), "Sales");
}

// A description that names no back end fails at once with kInvalidCall quoting it, and no retry
// waits are taken. "orders.mdb" has no folder part and is not treated as a file path.
TEST(cDB, DescriptionNamingNoBackEndEndsInOneClearError) {
  IsolatedRegistry registry("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\ZARN]\n\"Orders\"=\"Nonsense\"\n");
  HostRecorder host;
  ScratchDir dir;
  cDataAccess da;
  da.setLogFile(dir.file("trace.log"));
  da.setDatabaseName("Orders");
  da.setUsername("u");
  std::string description;
  EXPECT_EQ(errorNumber([&] { da.ExecuteSQL("SELECT 1"); }, &description), errnum::kInvalidCall);
  EXPECT_NE(description.find("'Nonsense'"), std::string::npos) << description;
  da.setDBConnection("orders.mdb");
  EXPECT_EQ(errorNumber([&] { da.ExecuteCommand("p"); }, &description), errnum::kInvalidCall);
  EXPECT_NE(description.find("'orders.mdb'"), std::string::npos) << description;
  EXPECT_TRUE(host.clock->waits().empty());
  const std::string log = readAll(dir.file("trace.log"));
  // Each of the two calls logs that it is starting a connection, and neither reaches the connected
  // entry.
  EXPECT_EQ(countOf(log, "Initiating Connection to DB\t"), 2u);
  EXPECT_EQ(countOf(log, "Connected to DB\t"), 0u);
}

// With DatabaseName, Username or DSN missing, each call raises 3709 and lists the missing settings
// in that order, separated by commas. Nothing is logged and no provider is opened.
TEST(cDB, IncompleteSettingsOpenNothing) {
  IsolatedRegistry registry;
  ScriptedServer server;
  struct Case {
    const char* database;
    const char* user;
    const char* dsn;
    const char* missing;
  } cases[] = {
      {"", "", "ZARN", "DatabaseName, Username"},
      {"Sales", "", "ZARN", "Username"},
      {"Sales", "u", "", "DSN"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    cDataAccess da;
    da.setLogFile(dir.file("trace.log"));
    da.setDBConnection("SQL,srv,Sales");
    da.setDatabaseName(c.database);
    da.setUsername(c.user);
    da.setDSN(c.dsn);
    std::string description;
    EXPECT_EQ(errorNumber([&] { da.ExecuteCommand("p"); }, &description), 3709) << c.missing;
    EXPECT_NE(description.find(std::string("(not set: ") + c.missing + ")"), std::string::npos) << description;
    EXPECT_EQ(errorNumber([&] { da.ExecuteSQL("SELECT 1", true); }), 3709);
    // A transaction that could not begin is not left marked as open.
    EXPECT_EQ(errorNumber([&] { da.BeginTrans(); }), 3709);
    EXPECT_EQ(errorNumber([&] { da.RollbackTrans(); }), 3709);
    EXPECT_EQ(da.RunningMode(), eRM_ODBC);
    EXPECT_EQ(readAll(dir.file("trace.log")).find("Initiating Connection"), std::string::npos);
  }
  EXPECT_EQ(server.script.opens, 0);

  HostRecorder host;
  cDB db;
  db.setDatabaseName("Sales");
  // DSN and Username are still empty, so BeginTrans raises 3709 and InTransaction stays false.
  EXPECT_EQ(errorNumber([&] { db.BeginTrans(); }), 3709);
  EXPECT_FALSE(db.InTransaction());
  // With no transaction left marked, completing the settings closes nothing and raises nothing.
  EXPECT_NO_THROW(db.setUsername("u"));
}

// Like the PlanConnection cases, a DBConnection without its comma stops at planning: nothing is
// opened and DatabaseName keeps its setting.
TEST(cDB, DBConnectionWithoutCommaIsAnInvalidArgument) {
  IsolatedRegistry registry;
  ScriptedServer server;
  cDataAccess da;
  da.setDatabaseName("Sales");
  da.setUsername("u");
  for (const char* text : {"SQL,10.1.2.3", "ODBC;Accounts"}) {
    da.setDBConnection(text);
    std::string description;
    EXPECT_EQ(errorNumber([&] { da.ExecuteCommand("p"); }, &description), errnum::kInvalidCall) << text;
    EXPECT_NE(description.find(text), std::string::npos) << description;
  }
  EXPECT_EQ(da.DatabaseName(), "Sales");
  EXPECT_EQ(server.script.opens, 0);
}

TEST(cDB, FirstTableNameIsKeptForTheObjectsLife) {
  const auto& pg = tirvane::testsupport::postgres();
  // Makes sure the first database has at least one table and that the other database can be
  // recreated with none.
  tirvane::testsupport::postgresExec(
      "DROP TABLE IF EXISTS aaa_first_table; CREATE TABLE aaa_first_table (n integer);"
      "DROP DATABASE IF EXISTS tirvane_other;");
  tirvane::testsupport::postgresExec("CREATE DATABASE tirvane_other;");
  IsolatedRegistry registry;
  cDB db;
  db.setDSN(pg.dsn);
  db.setUsername(pg.user);
  db.setPassword(pg.password);
  db.setDatabaseName(pg.database);
  const std::string first = db.FirstTableName();
  EXPECT_FALSE(first.empty());
  // Another database, without any table: the name found first stays.
  db.setDatabaseName("tirvane_other");
  EXPECT_EQ(db.FirstTableName(), first);
  EXPECT_EQ(db.Db()->State(), adStateOpen);
}

class GrantFixture : public ::testing::Test {
 protected:
  // The tool records how many arguments it got and each of them, one a line.
  void installTool(const std::string& folder) {
    // The tool is a shell script that writes the argument count and then each argument, one per
    // line, to a temporary file and renames it. The rename means waitForArgs never reads a
    // half-written file.
    const std::string tool = folder + "/Astoval.exe";
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << dir.file("args.txt") << ".part\"\nmv \""
                        << dir.file("args.txt") << ".part\" \"" << dir.file("args.txt") << "\"\n";
    chmod(tool.c_str(), 0755);
  }
  std::string waitForArgs() {
    // Polls every 10 ms for at most 500 rounds, about five seconds. If the file never appears, the
    // result is empty text and the test's comparison fails.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir.file("args.txt")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readAll(dir.file("args.txt"));
  }
  ScratchDir dir;
};

TEST_F(GrantFixture, StartsTheToolWithTheDatabaseAsOneArgument) {
  std::filesystem::create_directories(dir.file("tools dir"));
  installTool(dir.file("tools dir"));
  IsolatedRegistry registry("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\DB Permissions]\n"
                            "\"Path\"=\"" + dir.file("tools dir") + "\"\n");
  HostRecorder host;
  ConnectionPtr connection = Connection::create();
  // Spaces, quotes, a semicolon, $(...) and backticks arrive as one unchanged argument, so none of
  // them split or expand the path on its way to the tool.
  const std::string database = "/srv/my data/it's; rm -rf x $(touch y) `z`.mdb";
  connection->setProperty("Data Source", Variant(database));
  GrantDatabasePermissions(connection);
  EXPECT_EQ(waitForArgs(), "1\n" + database + "\n");
  // The single recorded wait is the one-second pause after the tool is started.
  ASSERT_EQ(host.clock->waits().size(), 1u);
  EXPECT_DOUBLE_EQ(host.clock->waits()[0], 1.0);
}

TEST_F(GrantFixture, MissingToolOrFolder) {
  HostRecorder host;
  ConnectionPtr connection = Connection::create();
  {
    // With no folder configured, the error carries the granter number, a fixed description and the
    // library's name as its source.
    IsolatedRegistry registry;
    try {
      GrantDatabasePermissions(connection);
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), errnum::kNoPermissionGranter);
      EXPECT_EQ(e.description(), "Cannot find Database Permission Granter");
      EXPECT_EQ(e.source(), "tirvane");
    }
  }
  {
    // The configured folder ends in a separator; the description must contain the path with a
    // single "/" before the tool's name, so the separator is not doubled.
    IsolatedRegistry registry("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\DB Permissions]\n"
                              "\"Path\"=\"" + dir.path().string() + "/\"\n");
    std::string description;
    EXPECT_EQ(errorNumber([&] { GrantDatabasePermissions(connection); }, &description), 53);
    EXPECT_NE(description.find(dir.path().string() + "/Astoval.exe"), std::string::npos) << description;
  }
  // Neither failure reaches the one-second pause.
  EXPECT_TRUE(host.clock->waits().empty());
}

}  // namespace
