// The file stays a plain SQLite database: what the provider keeps in it runs
// in any program that opens it, and values other programs write in the usual
// forms are stored as the provider stores them and read back through it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

#include "platform/jet/JetTesting.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

// Another program's connection: SQLite with none of the library's functions.
class PlainSqlite {
 public:
  // Opens read-write without SQLITE_OPEN_CREATE, so it only attaches to a file that exists
  // already. It registers no functions, so any stored SQL naming one of the library's functions
  // fails here.
  explicit PlainSqlite(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~PlainSqlite() { sqlite3_close_v2(db_); }
  PlainSqlite(const PlainSqlite&) = delete;
  PlainSqlite& operator=(const PlainSqlite&) = delete;

  // "" when the statement runs, else SQLite's message.
  std::string exec(const std::string& sql) {
    char* message = nullptr;
    // sqlite3_exec runs each statement of sql in turn and stops at the first that fails, so a
    // "DELETE ...; INSERT ..." string is one call and one answer.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string text = message ? message : "error";
    sqlite3_free(message);
    return text;
  }
  // The first column of the first row as SQLite holds it: "<null>", or type:text.
  std::string value(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    // Only the first statement is compiled; when it does not compile, st stays null, nothing is
    // stepped and the answer stays "<no row>".
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    std::string out = "<no row>";
    if (st && sqlite3_step(st) == SQLITE_ROW) {
      // The type is taken before sqlite3_column_text, which may convert the value and leave a
      // later type reading unreliable.
      const int type = sqlite3_column_type(st, 0);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out = type == SQLITE_NULL      ? "<null>"
            : type == SQLITE_INTEGER ? "int:" + std::string(text)
            : type == SQLITE_FLOAT   ? "real:" + std::string(text)
                                     : "text:" + std::string(text);
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// One case of the tables below. The value is pasted into the SQL unchanged, so strings carry their
// own quotes and NULL is the keyword.
struct Written {
  const char* value;   // as another program writes it (SQL literal)
  const char* stored;  // what the file then holds
};

// Dates: serial day numbers count from 1899-12-30, their fraction is the time
// of day (also for days before it).
const Written kDates[] = {
    {"'2003-03-12'", "text:2003-03-12 00:00:00"},
    {"'2003-03-12 10:30'", "text:2003-03-12 10:30:00"},
    {"'2003-03-12 10:30:15'", "text:2003-03-12 10:30:15"},
    {"'2003-03-12T10:30:15'", "text:2003-03-12 10:30:15"},
    {"'2003-03-12 10:30:15.250'", "text:2003-03-12 10:30:15"},
    {"'3/12/2003'", "text:2003-03-12 00:00:00"},
    {"'12/31/1999 9:05'", "text:1999-12-31 09:05:00"},
    {"'1/2/2003 23:59:59'", "text:2003-01-02 23:59:59"},
    {"'12:30'", "text:1899-12-30 12:30:00"},
    {"'3 Feb 2003'", "text:2003-02-03 00:00:00"},
    {"'21 feb 2003'", "text:2003-02-21 00:00:00"},
    {"37692", "text:2003-03-12 00:00:00"},
    {"37692.75", "text:2003-03-12 18:00:00"},
    {"-1.25", "text:1899-12-29 06:00:00"},
    {"0", "text:1899-12-30 00:00:00"},
    // Not dates: kept as written.
    {"'2003-02-30'", "text:2003-02-30"},
    {"'13/45/2003'", "text:13/45/2003"},
    {"'3x/4/2005'", "text:3x/4/2005"},
    {"'soon'", "text:soon"},
    {"'30 Feb 2003'", "text:30 Feb 2003"},
    {"'3 Fbr 2003'", "text:3 Fbr 2003"},
    {"NULL", "<null>"},
};

// Yes/no: -1 for true, as the provider stores it.
const Written kYesNo[] = {
    {"1", "int:-1"},        {"0", "int:0"},          {"2", "int:-1"},         {"'1'", "int:-1"},
    {"'0'", "int:0"},       {"'true'", "int:-1"},    {"'FALSE'", "int:0"},    {"0.5", "int:-1"},
    {"-1", "int:-1"},       {"'maybe'", "text:maybe"}, {"NULL", "<null>"},
};

class FileFromOtherPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The definition goes through the library, so COUNTER, YESNO, Now(), Date(), & and the check
    // are in its dialect; the tests then look at what the file keeps for SQLite alone.
    f_.exec("CREATE TABLE T ([ID] COUNTER, [D] DATETIME, [B] YESNO, [Made] DATETIME DEFAULT Now(), "
            "[Day] DATETIME DEFAULT Date(), [Tag] TEXT(20) DEFAULT 'a' & 'b', [Qty] LONG CHECK ([Qty] + 1 > 0))");
    // Every test starts with this one row; the loading tests delete it first, so SELECT D FROM T
    // sees only their own row.
    f_.exec("INSERT INTO T ([D]) VALUES (#1/1/2000#)");
  }
  DatabaseFileFixture f_;
};

TEST_F(FileFromOtherPrograms, KeepsNoFunctionOnlyTheLibraryProvides) {
  PlainSqlite other(f_.path());
  // The escaped underscore makes LIKE match a literal jet_ anywhere in the stored SQL, so 0 means
  // no stored definition calls a jet_ function.
  EXPECT_EQ(other.value("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%jet\\_%' ESCAPE '\\'"), "int:0");
  EXPECT_EQ(other.value("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "int:2");
  EXPECT_EQ(other.exec("INSERT INTO T (Qty) VALUES (5)"), "");
  // With Qty 5 inserted, Tag defaults to "ab" and Made has 19 characters, as in 2003-03-12
  // 10:30:15. Day from its 11th character is " 00:00:00", since Date() carries no time.
  EXPECT_EQ(other.value("SELECT Tag || '|' || length(Made) || '|' || substr(Day, 11) FROM T WHERE Qty = 5"),
            "text:ab|19| 00:00:00");
  EXPECT_EQ(other.value("SELECT date(Made) = date('now', 'localtime') FROM T WHERE Qty = 5"), "int:1");
  // -7 + 1 = -6 fails [Qty] + 1 > 0, so SQLite itself refuses the row.
  EXPECT_NE(other.exec("INSERT INTO T (Qty) VALUES (-7)"), "") << "the check constraint still holds";
}

TEST(FileFromOtherProgramsLongChains, DefaultsAndRulesKeepSqlitesOwnForm) {
  DatabaseFileFixture f;
  std::string sum = "1", rule = "[Qty]";
  // The default becomes 1 + 2 + ... + 200 = 200 * 201 / 2 = 20100, and the rule is [Qty] minus 1 a
  // hundred times. So Qty 100 leaves 0 and passes, while 99 leaves -1 and fails.
  for (int k = 2; k <= 200; ++k) sum += " + " + std::to_string(k);
  for (int k = 0; k < 100; ++k) rule += " - 1";
  f.exec("CREATE TABLE L ([ID] COUNTER, [Total] LONG DEFAULT " + sum + ", [Qty] LONG CHECK (" + rule + " >= 0))");
  PlainSqlite other(f.path());
  EXPECT_EQ(other.value("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%jet\\_%' ESCAPE '\\'"), "int:0");
  EXPECT_EQ(other.exec("INSERT INTO L (Qty) VALUES (100)"), "");
  EXPECT_EQ(other.value("SELECT Total FROM L"), "int:20100");
  EXPECT_NE(other.exec("INSERT INTO L (Qty) VALUES (99)"), "") << "the check constraint still holds";
}

TEST_F(FileFromOtherPrograms, StoresDatesWrittenInTheUsualForms) {
  PlainSqlite other(f_.path());
  for (const Written& w : kDates) {
    SCOPED_TRACE(w.value);
    // ID is given so that the second row can be addressed. Each value is checked once written by
    // INSERT and once by an UPDATE of a row inserted without it.
    ASSERT_EQ(other.exec("DELETE FROM T; INSERT INTO T (ID, D) VALUES (1, " + std::string(w.value) + ")"), "");
    EXPECT_EQ(other.value("SELECT D FROM T"), w.stored);
    ASSERT_EQ(other.exec("INSERT INTO T (ID) VALUES (2); UPDATE T SET D = " + std::string(w.value) + " WHERE ID = 2"),
              "");
    EXPECT_EQ(other.value("SELECT D FROM T WHERE ID = 2"), w.stored) << "through UPDATE";
  }
}

TEST_F(FileFromOtherPrograms, StoresYesNoValuesWrittenInTheUsualForms) {
  PlainSqlite other(f_.path());
  for (const Written& w : kYesNo) {
    SCOPED_TRACE(w.value);
    // Any nonzero number, 0.5 and 2 included, and the text 'true' are stored as -1; 'maybe' is no
    // yes/no value and stays text.
    ASSERT_EQ(other.exec("DELETE FROM T; INSERT INTO T (ID, B) VALUES (1, " + std::string(w.value) + ")"), "");
    EXPECT_EQ(other.value("SELECT B FROM T"), w.stored);
  }
}

TEST_F(FileFromOtherPrograms, ValuesReadBackThroughTheLibrary) {
  PlainSqlite other(f_.path());
  ASSERT_EQ(other.exec("DELETE FROM T; INSERT INTO T (ID, D, B) VALUES (1, '2003-03-12', 1), (2, 37692.75, 0), "
                       "(3, '2003-03-12 10:30', 'true')"),
            "");
  // The other connection wrote text, a real and an integer, yet the library reads D as Date and B
  // as Boolean. 37692.75 comes back as 18:00, three quarters of the day.
  const RecordsetPtr rs = f_.db()->Execute("SELECT [D], [B] FROM T ORDER BY [ID]");
  std::string seen;
  for (; !rs->EndOfFile(); rs->MoveNext()) {
    const Variant d = rs->Fields(0).Value();
    const Variant b = rs->Fields(1).Value();
    ASSERT_EQ(d.type(), VarType::Date);
    ASSERT_EQ(b.type(), VarType::Boolean);
    seen += vartext::formatIsoDate(d.toDate()) + (b.toBool() ? " yes;" : " no;");
  }
  EXPECT_EQ(seen, "2003-03-12 00:00:00 yes;2003-03-12 18:00:00 no;2003-03-12 10:30:00 yes;");
  // Only row 1 is exactly midnight of that day with B stored as -1, so only it matches the date
  // literal and True.
  EXPECT_EQ(f_.query("SELECT [ID] FROM T WHERE [D] = #3/12/2003# AND [B] = True"), "1");
  // Rows 2 (18:00) and 3 (10:30) are later than 10:00; row 1, at midnight, is not.
  EXPECT_EQ(f_.query("SELECT COUNT(*) FROM T WHERE [D] > #3/12/2003 10:00#"), "2");
}

TEST(FileDefinitions, RefuseDefaultsAndRulesThatNeedTheLibrary) {
  DatabaseFileFixture f;
  for (const char* sql : {"CREATE TABLE A ([N] TEXT(5) DEFAULT Left('abc', 2))",
                          "CREATE TABLE B ([N] LONG, CHECK (Len([N]) < 3))",
                          "CREATE TABLE C ([N] DATETIME CHECK (Year([N]) > 2000))"}) {
    std::string message;
    // Left, Len and Year are the library's own, so each definition is refused with
    // kStatementRefused.
    EXPECT_EQ(errorOf([&] { f.exec(sql); }, &message), errnum::kStatementRefused) << sql;
    EXPECT_NE(message.find("may use only SQLite's own functions"), std::string::npos) << message;
  }
  // No refused table is left in the catalogue.
  EXPECT_EQ(f.query("SELECT COUNT(*) FROM MSysObjects WHERE [Name] IN ('A', 'B', 'C')"), "0");
}

// A file whose triggers call the functions earlier versions registered gets
// triggers of SQLite's own SQL when the library opens it for writing.
TEST(FileDefinitions, UpgradesTriggersOfEarlierVersions) {
  // The file is made in a scratch folder rather than through the fixture, so its trigger can be
  // written by hand before the library opens it.
  testsupport::ScratchDir dir{"tirvane-jet"};
  const std::string path = dir.file("old.mdb");
  createDatabaseFile(path);
  {
    PlainSqlite old(path);
    // Written through the plain connection, so the trigger keeps its calls to jet_storedate and
    // jet_storebool, which that connection lacks.
    ASSERT_EQ(old.exec("CREATE TABLE T ([D] DATETIME, [B] YESNO);"
                       "CREATE TRIGGER [_tirvane_ins_T] AFTER INSERT ON [T] FOR EACH ROW WHEN new.[D] IS NOT "
                       "jet_storedate(new.[D]) OR new.[B] IS NOT jet_storebool(new.[B]) BEGIN UPDATE [T] SET [D] = "
                       "jet_storedate([D]), [B] = jet_storebool([B]) WHERE rowid = new.rowid; END;"),
              "");
    // The insert fails because the trigger's functions are not registered on this connection.
    EXPECT_NE(old.exec("INSERT INTO T VALUES ('2003-03-12', 1)"), "");
  }
  // Opening with adModeRead leaves the old trigger as it was; the check below still finds
  // jet_storedate in it.
  openDatabaseFile(path, adModeRead)->Close();
  EXPECT_NE(PlainSqlite(path).value("SELECT sql FROM sqlite_master WHERE type = 'trigger'").find("jet_storedate"),
            std::string::npos)
      << "a read-only opening changes nothing";
  // A writable opening rewrites the trigger, after which no jet_ text remains and the plain insert
  // succeeds.
  openDatabaseFile(path)->Close();
  PlainSqlite other(path);
  EXPECT_EQ(other.value("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%jet\\_%' ESCAPE '\\'"), "int:0");
  ASSERT_EQ(other.exec("INSERT INTO T VALUES ('2003-03-12', 1)"), "");
  // The stored date gains its time part and 1 becomes -1, as in kDates and kYesNo.
  EXPECT_EQ(other.value("SELECT D || '|' || B FROM T"), "text:2003-03-12 00:00:00|-1");
}

}  // namespace
