// Malformed statements of every kind: each is refused with an error of the
// library or runs, never crashes or throws anything else. The statements are
// drawn from fragments of the dialect with a fixed seed, so a failure repeats.
#include <gtest/gtest.h>

#include <random>

#include "platform/jet/JetTesting.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

const char* const kFragments[] = {
    "SELECT", "TOP", "5", "DISTINCTROW", "*", "FROM", "T", "[T]", "WHERE", "[A]", "=", "'x'", "\"y\"", "#1/2/2003#",
    "#bad#", "&", "+", "-", "(", ")", ",", ".", ";", "AND", "OR", "NOT", "IIf", "Left", "Mid", "InStr", "DateDiff",
    "'d'", "CONVERT", "INT", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "INNER", "JOIN", "ON", "LEFT",
    "CREATE", "TABLE", "VIEW", "AS", "DROP", "ALTER", "ADD", "COLUMN", "COUNTER", "TEXT(5)", "IDENTITY", "DEFAULT",
    "PRIMARY", "KEY", "ORDER", "BY", "GROUP", "UNION", "True", "Null", "@@IDENTITY", "Mod", "1.5E3", "''", "[",
    "'", "#", "MSysObjects", "IS", "LIKE", "'%'", "PERCENT", "INDEX", "CONSTRAINT", "UNIQUE", "CHECK", "Now()",
    "dbo", "[dbo]", "[int]", "COLLATE", "*", "2",
};

TEST(JetRobustness, MalformedStatementsAreRefusedCleanly) {
  DatabaseFileFixture f;
  f.exec("CREATE TABLE T ([A] TEXT(10), [B] LONG)");
  f.exec("INSERT INTO T ([A], [B]) VALUES ('x', 1)");
  std::mt19937 random(20240517);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> length(1, 14);
  int refused = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string sql;
    const int len = length(random);
    for (int k = 0; k < len; ++k) sql += std::string(kFragments[pick(random)]) + (random() % 4 ? " " : "");
    try {
      f.db()->Execute(sql);
    } catch (const Error&) {
      ++refused;
    } catch (const std::exception& e) {
      ADD_FAILURE() << sql << " threw " << e.what();
    }
  }
  EXPECT_GT(refused, 0);
  // The connection still works.
  EXPECT_EQ(f.query("SELECT 1"), "1");
}

TEST(JetRobustness, StatementsBuiltFromValidPiecesKeepTheirMeaning) {
  // A literal that looks like a statement stays a literal.
  DatabaseFileFixture f;
  f.exec("CREATE TABLE T ([A] TEXT(80))");
  const std::string tricky = "x'); DROP TABLE T; --";
  std::string quoted;
  for (char c : tricky) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  f.exec("INSERT INTO T ([A]) VALUES ('" + quoted + "')");
  EXPECT_EQ(f.query("SELECT [A] FROM T"), tricky);
  EXPECT_EQ(f.query("SELECT 5--3"), "8");  // two minus signs, not a comment
}

TEST(JetRobustness, UnicodeLiteralsAreText) {
  DatabaseFileFixture f;
  f.exec("CREATE TABLE T ([A] TEXT(80))");
  f.exec("INSERT INTO T ([A]) VALUES (N'caf\xC3\xA9'), (n'x')");
  EXPECT_EQ(f.query("SELECT [A] FROM T WHERE [A] = N'caf\xC3\xA9' OR [A] = N'X'"), "caf\xC3\xA9;x");
  // A name that ends in N before a literal keeps its letter.
  EXPECT_EQ(f.query("SELECT 1 WHERE 'a' IN('a')"), "1");
}

TEST(JetRobustness, ErrorsNameTheStatementsOwnText) {
  DatabaseFileFixture f;
  for (const char* sql : {"SELECT 'a' 'b'", "SELECT 1 WHERE 2 'x'", "SELECT 'a' 5 FROM"}) {
    std::string description;
    EXPECT_NE(errorOf([&] { f.db()->Execute(sql); }, &description), 0) << sql;
    EXPECT_EQ(description.find("?1"), std::string::npos) << sql << ": " << description;
    EXPECT_EQ(description.find("?2"), std::string::npos) << sql << ": " << description;
  }
}

TEST(JetRobustness, TextsPastTheLimitsAreRefusedWithTheLimit) {
  DatabaseFileFixture f;
  std::string description;
  const std::string deep = "SELECT " + std::string(65, '(') + "1" + std::string(65, ')');
  EXPECT_EQ(errorOf([&] { f.db()->Execute(deep); }, &description), errnum::kStatementRefused);
  EXPECT_NE(description.find("nested too deeply"), std::string::npos) << description;
  const std::string shallow = "SELECT " + std::string(64, '(') + "1" + std::string(64, ')');
  EXPECT_EQ(f.query(shallow), "1");

  std::string many = "SELECT 1 WHERE 1 IN (0";
  for (int k = 0; k < 260000; ++k) many += ",1";
  EXPECT_EQ(errorOf([&] { f.db()->Execute(many + ")"); }, &description), errnum::kStatementRefused);
  EXPECT_NE(description.find("too many values: 260003"), std::string::npos) << description;

  std::string huge = "SELECT 1";
  while (huge.size() <= 5 * 1024 * 1024) huge += "+1";
  EXPECT_EQ(errorOf([&] { f.db()->Execute(huge); }, &description), errnum::kStatementRefused);
  EXPECT_NE(description.find("too long"), std::string::npos) << description;
}

TEST(JetRobustness, LongExpressionsAreTranslatedWhole) {
  // Thousands of operators and literals in one statement: each pass rewrites the list once.
  DatabaseFileFixture f;
  std::string sql = "SELECT 1 WHERE 'v3' IN ('x'";
  for (int k = 0; k < 8000; ++k) sql += ", 'v' & (1 + 2)";
  EXPECT_EQ(f.query(sql + ")"), "1");
}

}  // namespace
