// The ODBC provider against a real PostgreSQL behind psqlODBC: procedures
// with arguments of every kind, batches with several result sets, recordset
// navigation, requery and update, field types and long values, transactions,
// server errors, timeouts, schema rowsets and a connection dropped by the
// server.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "LoopbackPorts.h"
#include "PostgresCluster.h"
#include "platform/odbc/OdbcDiagnostics.h"
#include "tirvane/Command.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/Recordset.h"

namespace {

using namespace tirvane;
using testsupport::postgres;
using testsupport::postgresExec;

// The dates used in these tests are all valid, so the optional returned by makeDate is taken
// without a check.
Date date(int y, int m, int d, int hh = 0, int mm = 0, double ss = 0) { return *vartext::makeDate(y, m, d, hh, mm, ss); }

// Rebuilt once per suite. It holds three people with ids 1 to 3 and a view of those scoring over
// 15, and functions that echo or change their arguments, return no row for a non-negative
// argument, or raise their text. It also holds one typed row beside an all-Null one, an empty
// ledger with a serial key, and a login role that is given no grants here.
const char* kSchema = R"sql(
DROP TABLE IF EXISTS people CASCADE;
CREATE TABLE people (id integer PRIMARY KEY, name varchar(40) NOT NULL UNIQUE, score double precision);
INSERT INTO people VALUES (1, 'Ada', 10), (2, 'Brendan', 20), (3, 'Chiara', 30);
CREATE VIEW high_scores AS SELECT name FROM people WHERE score > 15;

CREATE OR REPLACE FUNCTION echo_args(i integer, d double precision, t text, dt date, b boolean, n text)
RETURNS TABLE(pos integer, i_out integer, d_out double precision, t_out text, dt_out date, b_out boolean,
              n_out text, n_was_null boolean)
LANGUAGE sql AS $$
  SELECT g, i + g, d * 2, t, dt + g, NOT b, n, n IS NULL FROM generate_series(0, 1) AS g
$$;

CREATE OR REPLACE FUNCTION more_args(s smallint, l bigint, c numeric, ts timestamp, e integer)
RETURNS TABLE(s_out integer, l_out bigint, c_out numeric, ts_out timestamp, e_was_null boolean)
LANGUAGE sql AS $$ SELECT s + 1, l + 1, c * 2, ts + interval '1 day', e IS NULL $$;

CREATE OR REPLACE FUNCTION no_rows(x integer) RETURNS TABLE(v integer)
LANGUAGE sql AS $$ SELECT 1 WHERE x < 0 $$;

CREATE OR REPLACE FUNCTION fail_with(msg text) RETURNS integer
LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%', msg; END $$;

DROP TABLE IF EXISTS typed_values;
CREATE TABLE typed_values (
  c_int integer, c_small smallint, c_big bigint, c_num numeric(10,2), c_real real, c_double double precision,
  c_varchar varchar(20), c_char char(3), c_text text, c_date date, c_ts timestamp, c_time time,
  c_bool boolean, c_bytea bytea, c_uuid uuid);
INSERT INTO typed_values VALUES
  (-7, 300, 9000000000, 12.34, 1.5, 2.25, 'Zürich', 'ab', 'long text', '2004-01-31', '2003-03-12 14:05:09.5',
   '14:05:09', true, '\x00ff41', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'),
  (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

DROP TABLE IF EXISTS ledger;
CREATE TABLE ledger (id serial PRIMARY KEY, note text);
DROP ROLE IF EXISTS outsider;
CREATE ROLE outsider LOGIN;
)sql";

class OdbcSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { postgresExec(kSchema); }

  // DSN plus DATABASE is the form from which the ODBC flavor reads its data source and catalog.
  static std::string connectionString() {
    const auto& pg = postgres();
    return "DSN=" + pg.dsn + ";DATABASE=" + pg.database;
  }

  // Any user is opened with the cluster's password; open("outsider") gives the role without
  // grants.
  static ConnectionPtr open(const std::string& user = postgres().user) {
    ConnectionPtr c = Connection::create();
    c->Open(connectionString(), user, postgres().password);
    return c;
  }

  // Returns the first field of the current row of the first result.
  static Variant scalar(const ConnectionPtr& c, const std::string& sql) {
    RecordsetPtr rs = c->Execute(sql);
    return rs->Fields(0L).Value();
  }
};

TEST_F(OdbcSession, ProcedureCallPassesArgumentsOfEveryKind) {
  ConnectionPtr c = open();
  Command cmd;
  cmd.setActiveConnection(c);
  cmd.setCommandType(adCmdStoredProc);
  cmd.setCommandText("echo_args");
  // Quotes, a semicolon and a comment marker would break a statement built by splicing text;
  // getting the value back unchanged shows that it went as a bound parameter.
  const std::string quoted = "O'Brien said \"hi\"; DROP TABLE people; --";
  RecordsetPtr rs = cmd.Execute(nullptr, Variant::array({Variant(int32_t(41)), Variant(1.25), Variant(quoted),
                                                          Variant(date(2004, 1, 31)), Variant(true), Variant::null()}));
  ASSERT_EQ(rs->State(), adStateOpen);
  ASSERT_EQ(rs->RecordCount(), 2);
  // echo_args returns rows for g = 0 and 1. The first gives 41 + 0, 1.25 * 2 = 2.5, the date
  // unchanged, NOT true = false, and the Null argument back as Null.
  EXPECT_EQ(rs->Fields("i_out").Value(), Variant(int32_t(41)));
  EXPECT_EQ(rs->Fields("i_out").Value().type(), VarType::Long);
  EXPECT_EQ(rs->Fields("d_out").Value(), Variant(2.5));
  EXPECT_EQ(rs->Fields("t_out").Value(), Variant(quoted));
  EXPECT_EQ(rs->Fields("dt_out").Value(), Variant(date(2004, 1, 31)));
  EXPECT_EQ(rs->Fields("b_out").Value(), Variant(false));
  EXPECT_TRUE(rs->Fields("n_out").Value().isNull());
  EXPECT_EQ(rs->Fields("n_was_null").Value(), Variant(true));
  rs->MoveNext();
  // The second row adds g = 1, giving 42 and the next day, 2004-02-01.
  EXPECT_EQ(rs->Fields("i_out").Value(), Variant(int32_t(42)));
  EXPECT_EQ(rs->Fields("dt_out").Value(), Variant(date(2004, 2, 1)));

  cmd.setCommandText("more_args");
  // Currency{123456} is 12.3456, so c * 2 arrives as 24.6912. The smallint 7 + 1 comes back as an
  // integer, the bigint keeps its 64 bits, and the empty Variant reaches the server as Null.
  rs = cmd.Execute(nullptr, Variant::array({Variant(int16_t(7)), Variant(int64_t(9000000000)), Variant(Currency{123456}),
                                            Variant(date(2003, 3, 12, 14, 5, 9)), Variant()}));
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Fields("s_out").Value(), Variant(int32_t(8)));
  EXPECT_EQ(rs->Fields("l_out").Value(), Variant(int64_t(9000000001)));
  EXPECT_EQ(rs->Fields("l_out").Type(), adBigInt);
  EXPECT_EQ(rs->Fields("c_out").Value(), Variant(24.6912));
  EXPECT_EQ(rs->Fields("ts_out").Value(), Variant(date(2003, 3, 13, 14, 5, 9)));
  EXPECT_EQ(rs->Fields("e_was_null").Value(), Variant(true));

  // Requery calls the procedure again with the same arguments.
  rs->Requery();
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Fields("l_out").Value(), Variant(int64_t(9000000001)));

  // One argument on its own, and a procedure that returns no rows.
  cmd.setCommandText("no_rows");
  // A single argument needs no array. A result with columns but no rows is open, with BOF and
  // EndOfFile both true.
  rs = cmd.Execute(nullptr, Variant(int32_t(5)));
  EXPECT_EQ(rs->State(), adStateOpen);
  EXPECT_TRUE(rs->BOF());
  EXPECT_TRUE(rs->EndOfFile());
}

TEST_F(OdbcSession, ArgumentsThatCannotBePassedAreRefusedBeforeTheCall) {
  ConnectionPtr c = open();
  Command cmd;
  cmd.setActiveConnection(c);
  cmd.setCommandType(adCmdStoredProc);
  cmd.setCommandText("echo_args");
  // Each case is an argument at position 2 that cannot be converted: a nested array, or a date
  // serial so large, not a number, or so negative that it falls outside the years 100 to 9999.
  const struct {
    Variant argument;
    const char* why;
  } cases[] = {
      {Variant::array({Variant(1.0)}), "is an array"},
      {Variant(Date{1e300}), "outside the years 100 to 9999"},
      {Variant(Date{std::numeric_limits<double>::quiet_NaN()}), "outside the years 100 to 9999"},
      {Variant(Date{-700000}), "outside the years 100 to 9999"},
  };
  for (const auto& k : cases) {
    try {
      cmd.Execute(nullptr, Variant::array({Variant(int32_t(1)), k.argument}));
      ADD_FAILURE() << "expected an error for " << k.why;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), errnum::kInvalidArgument);
      // The message counts arguments from 1 and names the procedure.
      EXPECT_NE(e.description().find("Argument 2 of procedure 'echo_args'"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find(k.why), std::string::npos) << e.description();
    }
  }
  // A refused argument leaves the connection open.
  EXPECT_EQ(c->State(), adStateOpen);
}

TEST_F(OdbcSession, BatchGivesTheRowCountThenEveryResultSet) {
  ConnectionPtr c = open();
  int64_t affected = 0;
  // The UPDATE touches ids 1 and 2, so the first result is a count of 2 without columns, followed
  // by the two row sets.
  RecordsetPtr rs = c->Execute(
      "UPDATE people SET score = score + 0 WHERE id <= 2; "
      "SELECT id, name FROM people ORDER BY id; "
      "SELECT count(*) AS n FROM people",
      &affected);
  EXPECT_EQ(affected, 2);
  ASSERT_NE(rs, nullptr);
  // A result without columns is a closed recordset that keeps its affected-row count.
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(rs->Fields().Count(), 0);
  EXPECT_EQ(rs->RecordsAffected(), 2);

  RecordsetPtr first = rs->NextRecordset();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->State(), adStateOpen);
  EXPECT_EQ(first->RecordCount(), 3);
  EXPECT_EQ(first->Fields("name").Value(), Variant("Ada"));

  RecordsetPtr second = first->NextRecordset();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Fields("n").Value(), Variant(int64_t(3)));
  // count(*) is bigint on the server, so it arrives as a 64-bit value of type adBigInt.
  EXPECT_EQ(second->Fields("n").Type(), adBigInt);
  // After the last result there is no further recordset.
  EXPECT_EQ(second->NextRecordset(), nullptr);

  // A statement that touches no row still gives its result without columns.
  rs = c->Execute("DELETE FROM people WHERE id < 0", &affected);
  EXPECT_EQ(affected, 0);
  EXPECT_EQ(rs->State(), adStateClosed);
}

TEST_F(OdbcSession, RecordsetOpensNavigatesAndRequeries) {
  ConnectionPtr c = open();
  RecordsetPtr rs = Recordset::create();
  rs->setCursorType(adOpenKeyset);
  rs->Open("SELECT id, name FROM people ORDER BY id", c);
  ASSERT_EQ(rs->State(), adStateOpen);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->BOF());
  EXPECT_FALSE(rs->EndOfFile());
  EXPECT_EQ(rs->Fields("id").Type(), adInteger);
  // varchar(40) is reported as a wide variable text with its declared size.
  EXPECT_EQ(rs->Fields("name").Type(), adVarWChar);
  EXPECT_EQ(rs->Fields("name").DefinedSize(), 40);
  std::string names;
  for (; !rs->EndOfFile(); rs->MoveNext()) names += rs->Fields("name").Value().toString() + ",";
  EXPECT_EQ(names, "Ada,Brendan,Chiara,");

  // Requery sees a row added on another connection, reruns the query and returns to the first row.
  // The row is deleted again so that later tests see three people.
  postgresExec("INSERT INTO people VALUES (4, 'Dmitri', 40);");
  rs->Requery();
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_FALSE(rs->BOF());
  EXPECT_EQ(rs->Fields("name").Value(), Variant("Ada"));
  postgresExec("DELETE FROM people WHERE id = 4;");

  RecordsetPtr empty = Recordset::create();
  empty->Open("SELECT id FROM people WHERE false", c);
  EXPECT_EQ(empty->State(), adStateOpen);
  EXPECT_TRUE(empty->BOF());
  EXPECT_TRUE(empty->EndOfFile());
  EXPECT_EQ(empty->RecordCount(), 0);
}

TEST_F(OdbcSession, FieldsReportClassicTypesAndValues) {
  ConnectionPtr c = open();
  // NULLS LAST puts the row with values first and the all-Null row second.
  RecordsetPtr rs = c->Execute("SELECT * FROM typed_values ORDER BY c_int NULLS LAST");
  // char(3) keeps its trailing pad, and time has no date, so it comes back on the day 1899-12-30;
  // the uuid arrives upper-cased.
  const struct {
    const char* name;
    int32_t type;
    Variant value;
  } cases[] = {
      {"c_int", adInteger, Variant(int32_t(-7))},
      {"c_small", adSmallInt, Variant(int16_t(300))},
      {"c_big", adBigInt, Variant(int64_t(9000000000))},
      {"c_num", adNumeric, Variant(12.34)},
      {"c_real", adSingle, Variant(1.5)},
      {"c_double", adDouble, Variant(2.25)},
      {"c_varchar", adVarWChar, Variant("Zürich")},
      {"c_char", adWChar, Variant("ab ")},
      {"c_text", adLongVarWChar, Variant("long text")},
      {"c_date", adDBTimeStamp, Variant(date(2004, 1, 31))},
      {"c_ts", adDBTimeStamp, Variant(date(2003, 3, 12, 14, 5, 9.5))},
      {"c_time", adDBTimeStamp, Variant(date(1899, 12, 30, 14, 5, 9))},
      {"c_bool", adBoolean, Variant(true)},
      {"c_bytea", adLongVarBinary, Variant(std::string("\0\xff" "A", 3))},
      {"c_uuid", adGUID, Variant("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11")},
  };
  ASSERT_EQ(rs->RecordCount(), 2);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(rs->Fields(k.name).Type(), k.type);
    const Variant& v = rs->Fields(k.name).Value();
    EXPECT_EQ(v.type(), k.value.type());
    if (v.type() == VarType::Date) {
      // Dates are double serials, so they are compared within 1e-9 days.
      EXPECT_NEAR(v.toDate().serial, k.value.toDate().serial, 1e-9);
    } else {
      EXPECT_EQ(v, k.value) << v.text();
    }
  }
  rs->MoveNext();
  // Every type gives Null for the second row.
  for (const auto& k : cases) EXPECT_TRUE(rs->Fields(k.name).Value().isNull()) << k.name;
}

TEST_F(OdbcSession, LongValuesArriveWhole) {
  ConnectionPtr c = open();
  // Longer than one fetch chunk, with characters of two, three and four bytes.
  RecordsetPtr rs = c->Execute(
      "SELECT repeat('é€😀x', 5000) AS t, "
      "(SELECT string_agg(decode(lpad(to_hex(g % 256), 2, '0'), 'hex'), ''::bytea) FROM generate_series(0, 99999) g) AS b");
  // Each repeat is 2 + 3 + 4 + 1 = 10 UTF-8 bytes, 50000 bytes in all. The b column is 100000
  // bytes, where byte g holds g % 256.
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "é€😀x";
  EXPECT_EQ(rs->Fields("t").Value(), Variant(expected));
  const std::string* bytes = rs->Fields("b").Value().stringPtr();
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->size(), 100000u);
  // Every 997th byte is checked against its position modulo 256.
  for (size_t i = 0; i < bytes->size(); i += 997) EXPECT_EQ(static_cast<unsigned char>((*bytes)[i]), i % 256) << i;
}

TEST_F(OdbcSession, RollbackUndoesAndCommitKeeps) {
  ConnectionPtr c = open();
  ConnectionPtr other = open();
  // The ledger is emptied first so the counts below start at zero, whatever earlier runs left.
  c->Execute("DELETE FROM ledger");

  c->BeginTrans();
  c->Execute("INSERT INTO ledger (note) VALUES ('undone')");
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM ledger").toLong(), 1);
  // The other connection does not see the uncommitted row.
  EXPECT_EQ(scalar(other, "SELECT count(*) FROM ledger").toLong(), 0);
  c->RollbackTrans();
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM ledger").toLong(), 0);

  c->BeginTrans();
  c->Execute("INSERT INTO ledger (note) VALUES ('kept')");
  c->CommitTrans();
  // The committed row is the only one, so the single-row query reads it.
  EXPECT_EQ(scalar(other, "SELECT note FROM ledger").toString(), "kept");

  // Back in automatic commit: a statement is visible at once.
  c->Execute("INSERT INTO ledger (note) VALUES ('auto')");
  // There are now two rows, kept and auto.
  EXPECT_EQ(scalar(other, "SELECT count(*) FROM ledger").toLong(), 2);
}

TEST_F(OdbcSession, TransactionMisuseIsReported) {
  ConnectionPtr c = open();
  try {
    c->CommitTrans();
    FAIL() << "a commit without a transaction must not pass silently";
  } catch (const Error& e) {
    // This is the number raised for a commit without a transaction.
    EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x8004D00Eu);
  }
  c->RollbackTrans();  // nothing to undo: no error

  c->BeginTrans();
  // A second BeginTrans while one is active raises.
  EXPECT_THROW(c->BeginTrans(), Error);
  try {
    c->Close();
    FAIL() << "closing inside a transaction must be refused";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::kCloseInTransaction);
  }
  // The refused Close leaves the connection open with its transaction.
  EXPECT_EQ(c->State(), adStateOpen);
  c->RollbackTrans();
  c->Close();
  EXPECT_EQ(c->State(), adStateClosed);
}

TEST_F(OdbcSession, ServerErrorsReachTheCallerWithTheServerText) {
  ConnectionPtr c = open();
  // Each case gives the SQL, the expected number and text that the server's message must contain:
  // an unknown table, a syntax error, a duplicate key on people_pkey, and an exception raised by
  // fail_with.
  const struct {
    const char* sql;
    uint32_t number;
    const char* text;
  } cases[] = {
      {"SELECT * FROM no_such_table", 0x80040E14u, "no_such_table"},
      {"SELEC 1", 0x80040E14u, "syntax error"},
      {"INSERT INTO people VALUES (1, 'Again', 0)", 0x80040E2Fu, "people_pkey"},
      {"SELECT fail_with('Customer 17 is locked')", 0x80004005u, "Customer 17 is locked"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    try {
      c->Execute(k.sql);
      ADD_FAILURE() << "expected an error";
    } catch (const Error& e) {
      EXPECT_EQ(static_cast<uint32_t>(e.number()), k.number) << e.description();
      EXPECT_NE(e.description().find(k.text), std::string::npos) << e.description();
      EXPECT_EQ(e.source(), "Microsoft OLE DB Provider for ODBC Drivers");
    }
    // A server error leaves the connection open.
    EXPECT_EQ(c->State(), adStateOpen);
  }
  // The duplicate insert left people at three rows.
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM people").toLong(), 3);

  // Empty text and text of whitespace only are both refused before reaching the server.
  for (const char* blank : {"", "  \r\n"}) {
    try {
      c->Execute(blank);
      ADD_FAILURE() << "expected an error";
    } catch (const Error& e) {
      EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040E0Cu);
      EXPECT_EQ(e.description(), "Command text was not set for the command object.");
    }
  }

  // Through a procedure call as well.
  Command cmd;
  cmd.setActiveConnection(c);
  cmd.setCommandType(adCmdStoredProc);
  cmd.setCommandText("fail_with");
  try {
    cmd.Execute(nullptr, Variant("Account closed"));
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("Account closed"), std::string::npos) << e.description();
  }

  // A user without the right to read.
  ConnectionPtr outsider = open("outsider");
  try {
    outsider->Execute("SELECT * FROM people");
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::kPermissionDenied) << e.description();
    EXPECT_NE(e.description().find("permission denied"), std::string::npos) << e.description();
  }
}

TEST_F(OdbcSession, OpenFailuresSayWhatWentWrong) {
  ConnectionPtr c = Connection::create();
  try {
    // An unknown DSN fails in the driver manager with the unspecified number.
    c->Open("DSN=no_such_source;DATABASE=x", "u", "p");
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::kUnspecified);
    EXPECT_NE(e.description().find("Data source name not found"), std::string::npos) << e.description();
  }
  // A failed open leaves the connection closed.
  EXPECT_EQ(c->State(), adStateClosed);

  try {
    // An unknown database fails at the server, and its name appears in the message.
    c->Open("DSN=" + postgres().dsn + ";DATABASE=no_such_database", postgres().user, "");
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_NE(e.description().find("no_such_database"), std::string::npos) << e.description();
  }
  EXPECT_EQ(c->State(), adStateClosed);
}

TEST_F(OdbcSession, SilentServerIsGivenUpAfterTheConnectionTimeout) {
  // A local server that never answers, reached by driver name, server and port rather than through
  // a DSN.
  testsupport::SilentServer server;
  ConnectionPtr c = Connection::create();
  // Two seconds bound the login.
  c->setConnectionTimeout(2);
  try {
    c->Open("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + std::to_string(server.port()) +
                ";DATABASE=" + postgres().database,
            postgres().user, postgres().password);
    FAIL() << "the open succeeded";
  } catch (const Error& e) {
    // The number the connection manager retries.
    EXPECT_EQ(e.number(), errnum::kUnspecified) << e.description();
    EXPECT_FALSE(e.description().empty());
  }
  EXPECT_EQ(c->State(), adStateClosed);
}

TEST_F(OdbcSession, CommandTimeoutStopsALongQuery) {
  ConnectionPtr c = open();
  // One second against a thirty-second sleep.
  c->setCommandTimeout(1);
  try {
    c->Execute("SELECT pg_sleep(30)");
    FAIL() << "expected a timeout";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), odbc::kQueryTimeout) << e.description();
  }
  // The session stays open and answers the next query.
  EXPECT_EQ(c->State(), adStateOpen);
  EXPECT_EQ(scalar(c, "SELECT 5").toLong(), 5);
}

TEST_F(OdbcSession, DroppedConnectionReportsClosedAndANewOneWorks) {
  ConnectionPtr c = open();
  const int32_t pid = scalar(c, "SELECT pg_backend_pid()").toLong();
  // The server ends this session's backend process, so the connection drops under the client.
  postgresExec("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 10000);");
  // The first call after the drop fails, and the lost connection turns State to closed.
  EXPECT_THROW(c->Execute("SELECT 1"), Error);
  EXPECT_EQ(c->State(), adStateClosed);
  // Later calls fail as they would on a closed connection.
  EXPECT_THROW(c->Execute("SELECT 1"), Error);

  // A new connection is unaffected.
  ConnectionPtr fresh = open();
  EXPECT_EQ(scalar(fresh, "SELECT 7").toLong(), 7);
}

TEST_F(OdbcSession, SchemaRowsetsListTablesAndViews) {
  ConnectionPtr c = open();
  auto names = [&](int32_t schema) {
    RecordsetPtr rs = c->OpenSchema(schema);
    std::string out;
    for (; !rs->EndOfFile(); rs->MoveNext())
      out += rs->Fields("TABLE_NAME").Value().toString() + ":" + rs->Fields("TABLE_TYPE").Value().toString() + ",";
    return out;
  };
  const std::string tables = names(adSchemaTables);
  // Both tables are listed; neither the view nor pg_class is.
  EXPECT_NE(tables.find("people:TABLE,"), std::string::npos) << tables;
  EXPECT_NE(tables.find("ledger:TABLE,"), std::string::npos) << tables;
  EXPECT_EQ(tables.find("high_scores"), std::string::npos) << tables;
  EXPECT_EQ(tables.find("pg_class"), std::string::npos) << tables;
  // The views rowset gives exactly the one view.
  EXPECT_EQ(names(adSchemaViews), "high_scores:VIEW,");

  RecordsetPtr rs = c->OpenSchema(adSchemaTables);
  // The renamed column is reachable under its classic name.
  EXPECT_NO_THROW(rs->Fields("TABLE_SCHEMA"));
  // Any schema other than tables and views is refused.
  EXPECT_THROW(c->OpenSchema(4), Error);
}

TEST_F(OdbcSession, EditedRowIsWrittenBackByItsKey) {
  // A table name and a column name containing spaces need quoting in the generated UPDATE.
  postgresExec(R"sql(
    DROP TABLE IF EXISTS "Odd Name";
    CREATE TABLE "Odd Name" (id integer PRIMARY KEY, "Na me" varchar(20), qty integer, note text);
    INSERT INTO "Odd Name" VALUES (1, 'one', 5, 'n1'), (2, 'two', NULL, 'n2');
  )sql");
  ConnectionPtr c = open();
  ConnectionPtr other = open();
  RecordsetPtr rs = Recordset::create();
  rs->Open("SELECT id, \"Na me\", qty, note FROM \"Odd Name\" ORDER BY id", c, adOpenKeyset, adLockOptimistic);
  // Both changed columns are compared, so the statement finds id 1 with "Na me" 'one' and qty 5.
  // The recordset shows the new value afterwards.
  rs->Fields("Na me").setValue(Variant("uno"));
  rs->Fields("qty").setValue(Variant(int32_t(6)));
  rs->Update();
  EXPECT_EQ(rs->Fields("Na me").Value(), Variant("uno"));
  EXPECT_EQ(scalar(other, "SELECT \"Na me\" || qty FROM \"Odd Name\" WHERE id = 1").toString(), "uno6");

  // A Null old value is found with IS NULL; a long text is written without being compared.
  rs->MoveNext();
  // Row 2 has qty Null, so it is found with IS NULL. note is a text, which is not compared, and it
  // is set to Null.
  rs->Fields("qty").setValue(Variant(int32_t(7)));
  rs->Fields("note").setValue(Variant::null());
  rs->Update();
  EXPECT_EQ(scalar(other, "SELECT qty FROM \"Odd Name\" WHERE id = 2 AND note IS NULL").toLong(), 7);
  // Row 1 keeps what the first update wrote.
  EXPECT_EQ(scalar(other, "SELECT \"Na me\" FROM \"Odd Name\" WHERE id = 1").toString(), "uno");

  // A value another user changed since the read is not overwritten.
  rs->MoveFirst();
  // Row 1 was last read as 'uno' and the other connection changes it, so the comparison fails, no
  // row matches and the row-not-found number is raised.
  other->Execute("UPDATE \"Odd Name\" SET \"Na me\" = 'changed elsewhere' WHERE id = 1");
  rs->Fields("Na me").setValue(Variant("mine"));
  try {
    rs->Update();
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040E38u);
    EXPECT_NE(e.description().find("Row cannot be located"), std::string::npos) << e.description();
  }
  // The other user's value survives.
  EXPECT_EQ(scalar(other, "SELECT \"Na me\" FROM \"Odd Name\" WHERE id = 1").toString(), "changed elsewhere");
}

TEST_F(OdbcSession, RowsWithoutAWayBackToTheirTableAreRefused) {
  postgresExec(R"sql(
    DROP TABLE IF EXISTS no_key;
    CREATE TABLE no_key (a integer, b text);
    INSERT INTO no_key VALUES (1, 'x'), (1, 'x');
  )sql");
  ConnectionPtr c = open();
  // Three cases where the way back to a table fails: a computed column, a table with no primary
  // key, and a query that leaves out the key column id.
  const struct {
    const char* sql;
    const char* field;
    const char* why;
  } cases[] = {
      {"SELECT id, score * 2 AS doubled FROM people", "doubled", "is not a table column"},
      {"SELECT a, b FROM no_key", "b", "has no primary key"},
      {"SELECT name FROM people", "name", "key column 'id'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    RecordsetPtr rs = Recordset::create();
    rs->Open(k.sql, c, adOpenKeyset, adLockOptimistic);
    // Any new value will do, because each case is refused before an UPDATE is sent.
    rs->Fields(k.field).setValue(Variant(int32_t(1)));
    try {
      rs->Update();
      ADD_FAILURE() << "expected an error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), errnum::kReadOnlyRecordset);
      EXPECT_NE(e.description().find(k.why), std::string::npos) << e.description();
    }
  }
  // Both duplicate rows of no_key are unchanged.
  EXPECT_EQ(scalar(c, "SELECT count(*) FROM no_key WHERE b = 'x'").toLong(), 2);
}

}  // namespace
