// Awkward texts stored and read back byte for byte on every road a value
// takes into a database file: a procedure parameter, a declared variable, a
// WHERE, free T-SQL and the desktop dialect, on the line-by-line walk and on
// the T-SQL engine, read back through the library and by raw SQLite.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "spemulation/EmulationTesting.h"
#include "sqlconvert/SqlText.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

struct Awkward {
  const char* what;
  std::string value;
};

std::string Repeat(const std::string& piece, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

const std::vector<Awkward>& AwkwardTexts() {
  static const std::vector<Awkward> texts = {
      {"empty", ""},
      {"one blank", " "},
      {"blanks around", "  both ends  "},
      {"a quote", "'"},
      {"two quotes", "''"},
      {"a name with a quote", "O'Brien"},
      {"an injection", "'); DROP TABLE Notes; --"},
      {"a line comment", "--"},
      {"a comment inside", "a -- b"},
      {"a semicolon", ";"},
      {"two statements", "a;b"},
      {"a comment opening", "/*"},
      {"a comment closing", "*/"},
      {"a whole comment", "/* c */"},
      {"a hash", "#"},
      {"a date between hashes", "#1/2/2003#"},
      {"a percent", "%"},
      {"an underscore", "_"},
      {"LIKE wildcards", "50%_off[a-z]"},
      {"a bracketed pair", "[x,y]"},
      {"a bracketed name", "[Guard]"},
      {"empty brackets", "[]"},
      {"a closing bracket", "]"},
      {"an opening bracket", "["},
      {"double quotes", "\"quoted\""},
      {"LF", "\n"},
      {"CR", "\r"},
      {"CR LF", "\r\n"},
      {"LF inside", "a\nb"},
      {"CR inside", "a\rb"},
      {"CR LF inside", "a\r\nb"},
      {"two LF", "\n\n"},
      {"LF CR", "\n\r"},
      {"mixed line ends", "line1\r\nline2\nline3\rline4"},
      {"a TAB", "\t"},
      {"a TAB inside", "a\tb"},
      {"VT FF", "\v\f"},
      {"VT", "\v"},
      {"FF", "\f"},
      {"VT before letters", "x\vry\vnz\vv"},
      {"a date with slashes", "3/12/2003"},
      {"a time", "12:30"},
      {"an ISO date", "2003-03-12"},
      {"an ISO date and time", "2003-03-12 10:00:00"},
      {"a day, month name and year", "12 Mar 2003"},
      {"a month name first", "Mar 12, 2003"},
      {"a decimal", "12.5"},
      {"a negative number", "-1"},
      {"an exponent", "1e5"},
      {"a hexadecimal number", "0x1F"},
      {"leading zeros", "007"},
      {"money", "$12.00"},
      {"a thousands separator", "1,000"},
      {"True", "True"},
      {"NULL", "NULL"},
      {"null", "null"},
      {"accented letters", "Crème brûlée"},
      {"Nordic letters", "Ærøskøbing"},
      {"capital accents", "ÀÉÎÕÜ"},
      {"sharp s", "ß"},
      {"a family emoji with joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
      {"a flag with a joiner", "\U0001F3F3\uFE0F\u200D\U0001F308"},
      {"an emoji with a skin tone", "\U0001F44D\U0001F3FD"},
      {"Hebrew", "שלום"},
      {"Arabic", "مرحبا بالعالم"},
      {"a right-to-left mark", "abc\u200Fdef"},
      {"a combining accent", "e\u0301"},
      {"stacked combining marks", "Z\u0324\u0354\u0367\u0311a\u0308\u0356\u032D"},
      {"a BOM before text", "\xEF\xBB\xBFtext"},
      {"a BOM alone", "\xEF\xBB\xBF"},
      {"CJK", "漢字"},
      {"a parameter name", "@Code"},
      {"a system value", "@@IDENTITY"},
      {"a variable key", "~V"},
      {"a concatenation", "++"},
      {"an ampersand", "a & b"},
      {"a marker", "?"},
      {"a bound marker", "?1s"},
      {"a dollar", "$"},
      {"a backslash", "\\"},
      {"CASE", "CASE WHEN 1 THEN 2 ELSE 3 END"},
      {"AS between blanks", " as "},
      {"GO on its line", "\nGO\n"},
      {"a statement", "SELECT 1"},
      {"a Unicode prefix", "N'x'"},
      {"zero", "0"},
      {"DEL", "\x7F"},
      {"10 KB of letters", Repeat("abcdefghij", 10240)},
      {"10 KB of quotes and line ends", Repeat("It's\r\n--;\n", 10240)},
      {"10 KB of two-byte letters", Repeat("é", 10240)},
  };
  return texts;
}

// A value as a T-SQL Unicode literal.
std::string NLiteral(const std::string& value) { return "N'" + SqlText::ReplaceAll(value, "'", "''") + "'"; }

// Control characters and bytes past ASCII shown as escapes, for a readable failure.
std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text.substr(0, 80)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return text.size() > 80 ? out + "... (" + std::to_string(text.size()) + " bytes)" : out;
}

enum class Road { Parameter, ParameterIntoVariable, Where, FreeInsert, FreeVariable, Dialect };

struct RoadCase {
  const char* name;
  Road road;
  bool lineWalk;
};

class TextRoundTrip : public EmulationTest, public ::testing::WithParamInterface<RoadCase> {
 protected:
  TextRoundTrip() {
    da.setLineWalk(GetParam().lineWalk);
    Sql("CREATE TABLE Notes (K int NOT NULL, Code nvarchar(max) NULL)");
    Proc("CREATE PROCEDURE AddNote @K int, @Code nvarchar(max) AS INSERT INTO Notes (K, Code) VALUES (@K, @Code)");
    Proc("CREATE PROCEDURE AddNoteVar @K int, @Code nvarchar(max) AS\r\n"
         "DECLARE @V nvarchar(max)\r\n"
         "SET @V = @Code\r\n"
         "INSERT INTO Notes (K, Code) VALUES (@K, @V)");
    Proc("CREATE PROCEDURE FindNote @K int, @Code nvarchar(max) AS\r\n"
         "SELECT K FROM Notes WHERE K = @K AND Code = @Code");
  }

  // Stores value under key k by the road under test; for WHERE, the row is put in place first.
  void Store(int k, const std::string& value) {
    const std::string key = std::to_string(k);
    switch (GetParam().road) {
      case Road::Parameter:
      case Road::Where: da.ExecuteCommand("AddNote", Args({Variant(k), Variant(value)})); break;
      case Road::ParameterIntoVariable: da.ExecuteCommand("AddNoteVar", Args({Variant(k), Variant(value)})); break;
      case Road::FreeInsert: Sql("INSERT INTO Notes (K, Code) VALUES (" + key + ", " + NLiteral(value) + ")"); break;
      case Road::FreeVariable:
        Sql("DECLARE @V nvarchar(max)\nSET @V = " + NLiteral(value) + "\nINSERT INTO Notes (K, Code) VALUES (" + key +
            ", @V)");
        break;
      case Road::Dialect:
        direct->Execute("INSERT INTO Notes (K, Code) VALUES (" + key + ", '" + SqlText::ReplaceAll(value, "'", "''") +
                            "')",
                        nullptr, adExecuteNoRecords);
        break;
    }
  }

  // The stored text as the library reads it back.
  std::string ReadThroughLibrary(int k) {
    RecordsetPtr rs = da.ExecuteSQL("SELECT Code FROM Notes WHERE K = " + std::to_string(k), true);
    if (!rs || rs->EndOfFile()) return "<no row>";
    const Variant v = rs->Fields(0).Value();
    return v.isNull() ? "<null>" : v.toString();
  }

  // The stored text as SQLite itself holds it.
  std::string ReadRaw(int k) const {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<no row>";
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT typeof(Code), Code FROM Notes WHERE K = ?", -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_int(stmt, 1, k);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, 1));
        out = type != "text" ? "<" + type + ">" : std::string(text ? text : "", sqlite3_column_bytes(stmt, 1));
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return out;
  }

};

TEST_P(TextRoundTrip, KeepsEveryByte) {
  const std::vector<Awkward>& texts = AwkwardTexts();
  ASSERT_GE(texts.size(), 70u);
  std::vector<std::string> failures;
  for (size_t n = 0; n < texts.size(); ++n) {
    const Awkward& a = texts[n];
    const int k = static_cast<int>(n) + 1;
    try {
      Store(k, a.value);
      const std::string raw = ReadRaw(k);
      const std::string read = ReadThroughLibrary(k);
      std::string found = std::to_string(k);
      if (GetParam().road == Road::Where)
        found = rowsText(da.ExecuteCommand("FindNote", Args({Variant(k), Variant(a.value)})));
      if (GetParam().road == Road::Dialect)
        found = Query("SELECT K FROM Notes WHERE K = " + std::to_string(k) + " AND Code = '" +
                      SqlText::ReplaceAll(a.value, "'", "''") + "'");
      if (raw != a.value) failures.push_back(std::string(a.what) + ": stored as \"" + Shown(raw) + "\"");
      if (read != a.value) failures.push_back(std::string(a.what) + ": read back as \"" + Shown(read) + "\"");
      if (found != std::to_string(k)) failures.push_back(std::string(a.what) + ": WHERE found \"" + found + "\"");
    } catch (const Error& e) {
      failures.push_back(std::string(a.what) + ": " + e.what());
    }
  }
  std::string all;
  for (const std::string& f : failures) all += "\n  " + f;
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << texts.size() << " texts changed:" << all;
}

const RoadCase kRoads[] = {
    {"WalkParameter", Road::Parameter, true},
    {"WalkParameterIntoVariable", Road::ParameterIntoVariable, true},
    {"WalkWhere", Road::Where, true},
    {"WalkFreeInsert", Road::FreeInsert, true},
    {"WalkFreeVariable", Road::FreeVariable, true},
    {"WalkDialect", Road::Dialect, true},
    {"EngineParameter", Road::Parameter, false},
    {"EngineParameterIntoVariable", Road::ParameterIntoVariable, false},
    {"EngineWhere", Road::Where, false},
    {"EngineFreeInsert", Road::FreeInsert, false},
    {"EngineFreeVariable", Road::FreeVariable, false},
    {"EngineDialect", Road::Dialect, false},
};

INSTANTIATE_TEST_SUITE_P(Roads, TextRoundTrip, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// Procedure texts and free T-SQL whose lines end in CR, LF or CR LF run alike.
class LineEnds : public EmulationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LineEnds, SplitStatementsButNotLiterals) {
  da.setLineWalk(GetParam());
  Sql("CREATE TABLE Notes (K int NOT NULL, Code nvarchar(max) NULL)");
  const std::pair<const char*, const char*> ends[] = {{"Cr", "\r"}, {"Lf", "\n"}, {"CrLf", "\r\n"}};
  int k = 0;
  for (const auto& [name, eol] : ends) {
    const std::string n = std::to_string(++k);
    Proc(std::string("CREATE PROCEDURE Ends") + name + " @K int AS" + eol + "DECLARE @V nvarchar(20)" + eol +
         "SET @V = 'a" + eol + "b'" + eol + "INSERT INTO Notes (K, Code) VALUES (@K, @V)" + eol +
         "SELECT Code FROM Notes WHERE K = @K");
    EXPECT_EQ(Run(std::string("Ends") + name, Variant(k)), std::string("a") + eol + "b") << name;
    Sql("INSERT INTO Notes (K, Code) VALUES (" + std::to_string(10 + k) + ", 'c" + eol + "d')" + eol +
        "INSERT INTO Notes (K, Code) VALUES (" + std::to_string(20 + k) + ", 'e')");
    EXPECT_EQ(Query("SELECT Code FROM Notes WHERE K = " + std::to_string(10 + k)), std::string("c") + eol + "d")
        << name;
    EXPECT_EQ(Query("SELECT Code FROM Notes WHERE K = " + std::to_string(20 + k)), "e") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, LineEnds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Engine"; });

// The repro of a text declared varchar that looks like a date or a time.
class DateLookalikes : public EmulationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DateLookalikes, StayTextInVarcharParametersAndVariables) {
  da.setLineWalk(GetParam());
  Sql("CREATE TABLE Notes (K int NOT NULL, Code varchar(20) NULL)");
  Proc("CREATE PROCEDURE AddNote @K int, @Code varchar(20) AS INSERT INTO Notes (K, Code) VALUES (@K, @Code)");
  Proc("CREATE PROCEDURE AddNoteVar @K int, @Code varchar(20) AS\r\nDECLARE @V varchar(20)\r\nSET @V = @Code\r\n"
       "INSERT INTO Notes (K, Code) VALUES (@K, @V)");
  int k = 0;
  for (const char* text : {"3/12/2003", "12:30", "2003-03-12", "12 Mar 2003", "1/2/3 4:05 PM"}) {
    da.ExecuteCommand("AddNote", Args({Variant(++k), Variant(text)}));
    EXPECT_EQ(Query("SELECT Code FROM Notes WHERE K = " + std::to_string(k)), text);
    da.ExecuteCommand("AddNoteVar", Args({Variant(++k), Variant(text)}));
    EXPECT_EQ(Query("SELECT Code FROM Notes WHERE K = " + std::to_string(k)), text);
    Sql("DECLARE @V varchar(20)\nSET @V = '" + std::string(text) + "'\nINSERT INTO Notes (K, Code) VALUES (" +
        std::to_string(++k) + ", @V)");
    EXPECT_EQ(Query("SELECT Code FROM Notes WHERE K = " + std::to_string(k)), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Runners, DateLookalikes, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Engine"; });

}  // namespace
