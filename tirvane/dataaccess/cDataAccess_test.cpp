// The facade's pass-through paths against a real PostgreSQL server behind
// psqlODBC: procedures with arguments, free SQL with and without a result,
// transactions, server errors, a dropped connection and the retry of ExecuteSQL.
#include "tirvane/cDataAccess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PostgresCluster.h"
#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"
#include "tirvane/Error.h"

using namespace tirvane;
using tirvane::testing::HostRecorder;
using tirvane::testing::IsolatedRegistry;
using tirvane::testsupport::postgres;
using tirvane::testsupport::postgresExec;
using tirvane::testsupport::postgresRestart;
using tirvane::testsupport::ScratchDir;

namespace {

const char* const kSchema = R"sql(
DROP TABLE IF EXISTS da_items CASCADE;
CREATE TABLE da_items (id integer PRIMARY KEY, name text NOT NULL, price numeric(10,2), added date, active boolean);
CREATE OR REPLACE FUNCTION da_items_since(p_added date, p_active boolean, p_min double precision, p_prefix text,
                                          p_limit integer)
  RETURNS TABLE(id integer, name text, price numeric, added date) AS $$
  SELECT i.id, p_prefix || i.name, i.price, i.added FROM da_items i
   WHERE i.added >= p_added AND i.active = p_active AND i.price >= p_min ORDER BY i.id LIMIT p_limit
$$ LANGUAGE sql;
CREATE OR REPLACE FUNCTION da_echo(p_int integer, p_big bigint, p_money numeric, p_text text, p_when timestamp,
                                   p_null text)
  RETURNS TABLE(int_text text, big_text text, money_text text, text_text text, when_text text, null_text text) AS $$
  SELECT p_int::text, p_big::text, p_money::text, p_text, to_char(p_when, 'YYYY-MM-DD HH24:MI:SS'),
         coalesce(p_null, 'was null')
$$ LANGUAGE sql;
CREATE OR REPLACE FUNCTION da_count() RETURNS TABLE(n integer) AS $$ SELECT count(*)::integer FROM da_items $$ LANGUAGE sql;
CREATE OR REPLACE FUNCTION da_fail(msg text) RETURNS integer AS $$
BEGIN RAISE EXCEPTION 'da_fail says %', msg; END $$ LANGUAGE plpgsql;
DROP SEQUENCE IF EXISTS da_flaky_seq;
CREATE SEQUENCE da_flaky_seq;
CREATE OR REPLACE FUNCTION da_flaky(succeed_at bigint) RETURNS integer AS $$
BEGIN
  IF nextval('da_flaky_seq') < succeed_at THEN RAISE EXCEPTION 'not yet'; END IF;
  RETURN 1;
END $$ LANGUAGE plpgsql;
)sql";

const char* const kRows =
    "TRUNCATE da_items; ALTER SEQUENCE da_flaky_seq RESTART WITH 1;"
    "INSERT INTO da_items VALUES (1, 'Apple', 1.25, '2003-03-07', true), (2, 'Pear', 2.50, '2004-01-31', false),"
    " (3, 'Plum', 0.75, '2004-02-01', true), (4, 'Fig', 3.00, '2004-02-02', true);";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The messages of the log, one per line, without their time stamps.
std::vector<std::string> logMessages(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(readAll(path));
  std::string line;
  while (std::getline(in, line)) out.push_back(line.substr(0, line.find('\t')));
  return out;
}

Error errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e;
  }
  return Error(0, "", "no error");
}

class PassThrough : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    postgres();
    postgresExec(kSchema);
  }
  void SetUp() override {
    postgresExec(kRows);
    configure(da);
    da.setLogFile(log());
  }
  static void configure(cDataAccess& d) {
    const auto& pg = postgres();
    d.setDSN(pg.dsn);
    d.setDatabaseName(pg.database);
    d.setUsername(pg.user);
    d.setPassword(pg.password);
  }
  std::string log() const { return dir.file("trace.log"); }
  // The number of rows in da_items, seen from a connection of its own.
  static long itemCount() {
    cDataAccess other;
    configure(other);
    RecordsetPtr rs = other.ExecuteCommand("da_count");
    return rs->Fields("n").Value().toLong();
  }

  IsolatedRegistry registry;
  ScratchDir dir;
  cDataAccess da;
};

TEST_F(PassThrough, ProcedureWithArgumentsReturnsItsRows) {
  EXPECT_EQ(da.RunningMode(), eRM_ODBC);
  RecordsetPtr rs = da.ExecuteCommand(
      "da_items_since", Variant::array({Variant(*vartext::makeDate(2003, 1, 1)), Variant(true), Variant(1.0),
                                        Variant("x-"), Variant(int32_t(10))}));
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(da.RunningMode(), eRM_ODBC);
  ASSERT_EQ(rs->Fields().Count(), 4);
  EXPECT_EQ(rs->Fields(1L).Name(), "name");
  std::vector<std::string> names;
  for (; !rs->EndOfFile(); rs->MoveNext()) names.push_back(rs->Fields("name").Value().text());
  EXPECT_EQ(names, (std::vector<std::string>{"x-Apple", "x-Fig"}));
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields("id").Value().toLong(), 1);
  EXPECT_EQ(rs->Fields("added").Value().toDate(), *vartext::makeDate(2003, 3, 7));
  EXPECT_DOUBLE_EQ(rs->Fields("price").Value().toDouble(), 1.25);

  // The log traces the call and the lazy open inside it.
  EXPECT_EQ(logMessages(log()), (std::vector<std::string>{"Executing Command", "Initiating Connection to DB",
                                                          "Using ODBC", "Connected to DB", "Command Executed"}));
}

TEST_F(PassThrough, ArgumentsOfEveryKindReachTheServer) {
  RecordsetPtr rs = da.ExecuteCommand(
      "da_echo", Variant::array({Variant(int16_t(-7)), Variant(int64_t(9007199254740993LL)), Variant(Currency{123456789}),
                                 Variant("it's \xC3\xA9t\xC3\xA9"), Variant(*vartext::makeDate(2004, 1, 31, 14, 5, 9)),
                                 Variant::null()}));
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields("int_text").Value().text(), "-7");
  EXPECT_EQ(rs->Fields("big_text").Value().text(), "9007199254740993");
  EXPECT_EQ(rs->Fields("money_text").Value().text(), "12345.6789");
  EXPECT_EQ(rs->Fields("text_text").Value().text(), "it's \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(rs->Fields("when_text").Value().text(), "2004-01-31 14:05:09");
  EXPECT_EQ(rs->Fields("null_text").Value().text(), "was null");

  // One argument given alone, not in an array.
  EXPECT_NE(errorOf([&] { da.ExecuteCommand("da_fail", Variant("alone")); }).description().find("da_fail says alone"),
            std::string::npos);
}

TEST_F(PassThrough, ArgumentsThatCannotBePassedAndServerErrors) {
  HostRecorder host;
  Error e = errorOf([&] {
    da.ExecuteCommand("da_count", Variant::array({Variant::array({Variant(int32_t(1))})}));
  });
  EXPECT_EQ(e.number(), errnum::kInvalidArgument) << e.description();

  // The server's own words reach the host; ExecuteCommand does not retry.
  e = errorOf([&] { da.ExecuteCommand("da_fail", Variant("boom")); });
  EXPECT_EQ(e.number(), errnum::kUnspecified);
  EXPECT_NE(e.description().find("da_fail says boom"), std::string::npos) << e.description();
  e = errorOf([&] { da.ExecuteSQL("SELECT * FROM no_such_table_here"); });
  EXPECT_EQ(e.number(), errnum::kStatementRefused);
  EXPECT_NE(e.description().find("no_such_table_here"), std::string::npos) << e.description();
  e = errorOf([&] { da.ExecuteCommand("da_count", Variant(int32_t(5))); });
  EXPECT_NE(e.number(), 0);
  EXPECT_NE(e.description().find("da_count"), std::string::npos) << e.description();
  EXPECT_TRUE(host.clock->waits().empty());

  // A failure writes no closing line.
  const auto messages = logMessages(log());
  for (const char* closing : {"Command Executed", "SQL Executed"})
    EXPECT_EQ(std::count(messages.begin(), messages.end(), closing), 0) << closing;
  // The connection is still good.
  EXPECT_NE(da.ExecuteCommand("da_count"), nullptr);
}

TEST_F(PassThrough, ExecuteSqlWithAndWithoutAResult) {
  EXPECT_EQ(da.ExecuteSQL("INSERT INTO da_items VALUES (5, 'Kiwi', 0.5, '2005-05-05', true)"), nullptr);
  EXPECT_EQ(itemCount(), 5);
  // Asking for no result gives none even when the statement has rows.
  EXPECT_EQ(da.ExecuteSQL("SELECT * FROM da_items", false), nullptr);

  RecordsetPtr rs = da.ExecuteSQL("SELECT name FROM da_items WHERE id > 2 ORDER BY id", true);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->CursorType(), adOpenKeyset);
  EXPECT_EQ(rs->LockType(), adLockReadOnly);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Fields("name").Value().text(), "Plum");

  da.setDefaultCursorType(adOpenStatic);
  rs = da.ExecuteSQL("SELECT 1 AS one", true);
  EXPECT_EQ(rs->CursorType(), adOpenStatic);

  // A batch: the row count of the update first, then each query's rows.
  rs = da.ExecuteSQL("UPDATE da_items SET price = price + 1 WHERE id = 1; SELECT 'a' AS first; SELECT 'b' AS second",
                     true);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields().Count(), 0);
  rs = rs->NextRecordset();
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields("first").Value().text(), "a");
  rs = rs->NextRecordset();
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields("second").Value().text(), "b");
  EXPECT_EQ(rs->NextRecordset(), nullptr);

  const std::string sql = "SELECT 1\r\nFROM da_items";
  da.ExecuteSQL(sql);
  const std::string text = readAll(log());
  EXPECT_NE(text.find("Executing SQL\t"), std::string::npos);
  EXPECT_NE(text.find("---Begin SQL---\t"), std::string::npos);
  EXPECT_NE(text.find("\r\n" + sql + "\t"), std::string::npos);
  EXPECT_NE(text.find("---End SQL---\t"), std::string::npos);
  EXPECT_NE(text.find("SQL Executed\t"), std::string::npos);
}

TEST_F(PassThrough, ExecuteSqlRetriesTheUnspecifiedErrorTwice) {
  {
    // Fails twice, then succeeds on the third attempt.
    HostRecorder host;
    RecordsetPtr rs = da.ExecuteSQL("SELECT da_flaky(3) AS ok", true);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->Fields("ok").Value().toLong(), 1);
    const auto waits = host.clock->waits();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits[0] >= 1 && waits[0] < 3) << waits[0];
    EXPECT_TRUE(waits[1] >= 4 && waits[1] < 12) << waits[1];
    EXPECT_GT(host.pumps, 0);
  }
  {
    // Fails three times: the third error reaches the host as the server gave it.
    HostRecorder host;
    postgresExec("ALTER SEQUENCE da_flaky_seq RESTART WITH 1;");
    Error e = errorOf([&] { da.ExecuteSQL("SELECT da_flaky(100)"); });
    EXPECT_EQ(e.number(), errnum::kUnspecified);
    EXPECT_NE(e.description().find("not yet"), std::string::npos) << e.description();
    EXPECT_EQ(host.clock->waits().size(), 2u);
    RecordsetPtr rs = da.ExecuteSQL("SELECT last_value FROM da_flaky_seq", true);
    EXPECT_EQ(rs->Fields(0L).Value().toLong(), 3);
  }
}

TEST_F(PassThrough, Transactions) {
  da.BeginTrans();
  da.ExecuteSQL("INSERT INTO da_items VALUES (10, 'Lime', 1, '2006-06-06', true)");
  da.RollbackTrans();
  EXPECT_EQ(itemCount(), 4);

  da.BeginTrans();
  da.ExecuteSQL("INSERT INTO da_items VALUES (11, 'Date', 1, '2006-06-06', true)");
  EXPECT_EQ(itemCount(), 4);
  da.CommitTrans();
  EXPECT_EQ(itemCount(), 5);

  // Changing a setting inside a transaction rolls it back and closes the connection.
  da.BeginTrans();
  da.ExecuteSQL("INSERT INTO da_items VALUES (12, 'Sloe', 1, '2006-06-06', true)");
  da.setPassword(postgres().password);
  EXPECT_EQ(itemCount(), 5);
  EXPECT_NE(da.ExecuteCommand("da_count"), nullptr);

  const auto messages = logMessages(log());
  auto count = [&](const char* m) { return std::count(messages.begin(), messages.end(), std::string(m)); };
  EXPECT_EQ(count("Starting Transaction"), 3);
  EXPECT_EQ(count("Transaction Started"), 3);
  EXPECT_EQ(count("Rolling Back Transaction"), 1);
  EXPECT_EQ(count("Transaction Cancelled"), 1);
  EXPECT_EQ(count("Commiting Transaction"), 1);
  EXPECT_EQ(count("Commited Transaction"), 1);
  EXPECT_EQ(count("Initiating Connection to DB"), 2);
}

// The server's process of the connection ends, as when the server restarts while the host is idle.
void dropConnectionOf(cDataAccess& da) {
  RecordsetPtr rs = da.ExecuteSQL("SELECT pg_backend_pid() AS pid", true);
  postgresExec("SELECT pg_terminate_backend(" + std::to_string(rs->Fields("pid").Value().toLong()) + ", 10000);");
}

TEST_F(PassThrough, DroppedConnectionIsOpenedAgainForTheCallThatMeetsIt) {
  HostRecorder host;
  dropConnectionOf(da);
  RecordsetPtr rs = da.ExecuteCommand("da_count");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields("n").Value().toLong(), 4);
  dropConnectionOf(da);
  da.ExecuteSQL("INSERT INTO da_items VALUES (5, 'Kiwi', 1, '2005-01-01', true)");
  dropConnectionOf(da);
  rs = da.ExecuteSQL("SELECT count(*) AS n FROM da_items", true);
  EXPECT_EQ(rs->Fields("n").Value().toLong(), 5);
  EXPECT_TRUE(host.clock->waits().empty());
  const auto messages = logMessages(log());
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Initiating Connection to DB")), 4);
}

TEST_F(PassThrough, ServerRestartsWhileTheHostIsIdleLoseAndRepeatNoRow) {
  // Commits wait for the log, so that an immediate stop keeps what was acknowledged.
  postgresExec("ALTER DATABASE " + postgres().database + " SET synchronous_commit = on;");
  HostRecorder host;
  int acknowledged = 0;
  for (int k = 100; k < 140; ++k) {
    if (k % 10 == 5) postgresRestart(k % 20 == 5 ? "fast" : "immediate");
    Error e = errorOf([&] {
      da.ExecuteSQL("INSERT INTO da_items VALUES (" + std::to_string(k) + ", 'r', 1, '2005-01-01', true)");
    });
    EXPECT_EQ(e.number(), 0) << k << ": " << e.description();
    if (e.number() == 0) ++acknowledged;
  }
  postgresExec("ALTER DATABASE " + postgres().database + " RESET synchronous_commit;");
  EXPECT_EQ(acknowledged, 40);
  RecordsetPtr rs = da.ExecuteSQL("SELECT count(*) AS n, count(DISTINCT id) AS d FROM da_items WHERE id >= 100", true);
  EXPECT_EQ(rs->Fields("n").Value().toLong(), acknowledged);
  EXPECT_EQ(rs->Fields("d").Value().toLong(), acknowledged);
  EXPECT_TRUE(host.clock->waits().empty());
}

TEST_F(PassThrough, DroppedConnectionInsideATransactionGivesTheServersError) {
  da.BeginTrans();
  da.ExecuteSQL("INSERT INTO da_items VALUES (5, 'Kiwi', 1, '2005-01-01', true)");
  dropConnectionOf(da);
  Error e = errorOf([&] { da.ExecuteSQL("INSERT INTO da_items VALUES (6, 'Lime', 1, '2005-01-01', true)"); });
  EXPECT_NE(e.number(), errnum::kObjectClosed) << e.description();
  EXPECT_NE(e.description().find("terminat"), std::string::npos) << e.description();
  // Neither row was kept: the transaction went with the connection.
  EXPECT_EQ(itemCount(), 4);
  da.RollbackTrans();
  da.ExecuteSQL("INSERT INTO da_items VALUES (7, 'Date', 1, '2005-01-01', true)");
  EXPECT_EQ(itemCount(), 5);
}

TEST_F(PassThrough, FrozenServerEndsTheCallAtTheCommandTimeout) {
  da.setCommandTimeout(2);
  RecordsetPtr rs = da.ExecuteSQL("SELECT pg_backend_pid() AS pid", true);
  const pid_t server = static_cast<pid_t>(rs->Fields("pid").Value().toLong());
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  Error e = errorOf([&] { da.ExecuteSQL("INSERT INTO da_items VALUES (5, 'Kiwi', 1, '2005-01-01', true)"); });
  ::kill(server, SIGCONT);
  EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E31u)) << e.description();
  // The next call works on a new connection; the frozen statement was not run twice.
  rs = da.ExecuteSQL("SELECT count(*) AS n FROM da_items WHERE id = 5", true);
  EXPECT_LE(rs->Fields("n").Value().toLong(), 1);
}

TEST_F(PassThrough, NextRecordSetAndRequery) {
  EXPECT_EQ(errorOf([&] { da.RsRequery(); }).number(), errnum::kObjectClosed);
  EXPECT_EQ(da.NextRecordSet(), nullptr);
  RecordsetPtr rs = da.ExecuteCommand("da_count");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->Fields("n").Value().toLong(), 4);
  postgresExec("DELETE FROM da_items WHERE id = 4;");
  RecordsetPtr again = da.RsRequery();
  EXPECT_EQ(again, rs);
  EXPECT_EQ(again->Fields("n").Value().toLong(), 3);
  EXPECT_EQ(da.NextRecordSet(), nullptr);
  EXPECT_EQ(da.NextRecordSet(), nullptr);
  const auto messages = logMessages(log());
  for (const char* m : {"Requerying Database", "Requered Database", "Getting Next Recordset", "Got Next Recordset"})
    EXPECT_NE(std::find(messages.begin(), messages.end(), std::string(m)), messages.end()) << m;
}

TEST_F(PassThrough, CommandTimeoutAppliesToTheOpenConnection) {
  da.ExecuteSQL("SELECT 1");
  da.setCommandTimeout(1);
  EXPECT_EQ(da.CommandTimeout(), 1);
  Error e = errorOf([&] { da.ExecuteSQL("SELECT pg_sleep(30)"); });
  EXPECT_NE(e.number(), 0) << "the statement ran to its end";
  EXPECT_NE(e.number(), errnum::kUnspecified) << e.description();
}

TEST_F(PassThrough, MissingDataSourceAndRefusedLoginFailWithoutRetries) {
  HostRecorder host;
  da.setDSN("no_such_data_source");
  Error e = errorOf([&] { da.ExecuteCommand("da_count"); });
  EXPECT_EQ(e.number(), errnum::kUnspecified);
  EXPECT_NE(e.description().find("Data source name not found"), std::string::npos) << e.description();
  configure(da);
  da.setDatabaseName("no_such_database");
  e = errorOf([&] { da.ExecuteSQL("SELECT 1"); });
  EXPECT_NE(e.description().find("no_such_database"), std::string::npos) << e.description();
  configure(da);
  da.setUsername("no_such_user");
  e = errorOf([&] { da.ExecuteSQL("SELECT 1"); });
  EXPECT_NE(e.description().find("no_such_user"), std::string::npos) << e.description();
  EXPECT_TRUE(host.clock->waits().empty());
}

TEST_F(PassThrough, LogInAFolderThatDoesNotExist) {
  da.setLogFile(dir.file("missing/trace.log"));
  EXPECT_EQ(da.LogFile(), dir.file("missing/trace.log"));
  EXPECT_NE(da.ExecuteCommand("da_count"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
