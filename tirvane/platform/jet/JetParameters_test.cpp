// Statement texts with ? markers run through a Command: values bound as
// values (never written into the text), in order, across several statements,
// with the comparisons a literal of the same kind would get.
#include <gtest/gtest.h>

#include "platform/jet/JetTesting.h"
#include "tirvane/Command.h"

using namespace tirvane;
using namespace tirvane::testing;

namespace {

class JetParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    f.exec("CREATE TABLE Customers ([CustomerID] LONG PRIMARY KEY, [Name] TEXT(40), [Born] DATETIME, [Vip] YESNO)");
    f.exec("INSERT INTO Customers VALUES (1, 'Harbour', #1/2/2003#, True)");
    f.exec("INSERT INTO Customers VALUES (2, 'O''Neil', #3/4/2005#, False)");
  }
  std::string run(const std::string& text, std::vector<Variant> values) {
    Command cmd;
    cmd.setActiveConnection(f.db());
    cmd.setCommandText(text);
    for (Variant& v : values) cmd.Parameters().Append(Command::CreateParameter("", adVariant, v));
    return rowsText(cmd.Execute());
  }
  DatabaseFileFixture f;
};

TEST_F(JetParameters, ValuesAreBoundInOrder) {
  struct Case {
    const char* text;
    std::vector<Variant> values;
    const char* rows;
  } cases[] = {
      {"SELECT [Name] FROM Customers WHERE [CustomerID] = ?", {Variant(int32_t(2))}, "O'Neil"},
      // Text compares without regard to case, as a text literal does; a quote is just a character.
      {"SELECT [CustomerID] FROM Customers WHERE [Name] = ?", {Variant("o'neil")}, "2"},
      {"SELECT [CustomerID] FROM Customers WHERE [Name] = ?", {Variant("x' OR 1=1 --")}, ""},
      // Dates, as date values or as text that reads as one, compare as dates.
      {"SELECT [CustomerID] FROM Customers WHERE [Born] > ?", {Variant("2004-01-01")}, "2"},
      {"SELECT [CustomerID] FROM Customers WHERE [Born] = ?", {Variant(*vartext::parseDate("2003-01-02"))}, "1"},
      // Yes/no columns against True/False values.
      {"SELECT [CustomerID] FROM Customers WHERE [Vip] = ?", {Variant(true)}, "1"},
      {"SELECT [CustomerID] FROM Customers WHERE [CustomerID] BETWEEN ? AND ? ORDER BY 1 DESC",
       {Variant(int32_t(1)), Variant(int32_t(2))}, "2;1"},
      {"SELECT [CustomerID] FROM Customers WHERE [Name] = ?", {Variant::null()}, ""},
      {"SELECT ? & [Name] FROM Customers WHERE [CustomerID] = 1", {Variant("Mr ")}, "Mr Harbour"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text, c.values), c.rows) << c.text;
}

TEST_F(JetParameters, WritesAndSeveralStatementsShareTheNumbering) {
  run("INSERT INTO Customers ([CustomerID], [Name], [Born], [Vip]) VALUES (?, ?, ?, ?); "
      "UPDATE Customers SET [Name] = ? WHERE [CustomerID] = ?",
      {Variant(int32_t(3)), Variant("Fjord"), Variant("2010-05-06"), Variant(false), Variant("Fjord Marine"),
       Variant(int32_t(3))});
  EXPECT_EQ(f.query("SELECT [Name], [Born], [Vip] FROM Customers WHERE [CustomerID] = 3"),
            "Fjord Marine|5/6/2010|False");
  // The values given to Execute go over the collection.
  Command cmd;
  cmd.setActiveConnection(f.db());
  cmd.setCommandText("DELETE FROM Customers WHERE [CustomerID] = ?");
  cmd.Parameters().Append(Command::CreateParameter("id", adInteger, Variant(int32_t(1))));
  int64_t affected = 0;
  cmd.Execute(&affected, Variant(int32_t(3)));
  EXPECT_EQ(affected, 1);
  EXPECT_EQ(f.query("SELECT [CustomerID] FROM Customers ORDER BY 1"), "1;2");
  cmd.Parameters()("ID").Value = Variant(int32_t(2));
  cmd.Execute(&affected);
  EXPECT_EQ(f.query("SELECT [CustomerID] FROM Customers ORDER BY 1"), "1");
}

TEST_F(JetParameters, WrongCountsAndMarkersOutsideValuesAreRefused) {
  struct Case {
    const char* text;
    size_t values;
    int32_t error;
  } cases[] = {
      {"SELECT * FROM Customers WHERE [CustomerID] = ? AND [Name] = ?", 1, static_cast<int32_t>(0x80040E10u)},
      {"SELECT * FROM Customers WHERE [CustomerID] = ?", 0, static_cast<int32_t>(0x80040E10u)},
      {"SELECT * FROM Customers WHERE [CustomerID] = ?", 2, errnum::kInvalidArgument},
      {"SELECT * FROM Customers", 1, errnum::kInvalidArgument},
      {"CREATE TABLE P ([A] LONG DEFAULT ?)", 1, errnum::kStatementRefused},
      {"SELECT ? AS A INTO NewTable FROM Customers", 1, errnum::kStatementRefused},
      {"SELECT * FROM ?", 1, errnum::kStatementRefused},
  };
  for (const Case& c : cases) {
    Command cmd;
    cmd.setActiveConnection(f.db());
    cmd.setCommandText(c.text);
    for (size_t i = 0; i < c.values; ++i) cmd.Parameters().Append(Command::CreateParameter("", adInteger, Variant(int32_t(1))));
    EXPECT_EQ(errorOf([&] { cmd.Execute(); }), c.error) << c.text;
  }
  EXPECT_EQ(f.query("SELECT COUNT(*) FROM MSysObjects WHERE [Name] IN ('P', 'NewTable')"), "0");
}

// A command run again goes straight to the statement it ran before, unless
// the kinds of its values, the table or the statements kept changed since.
TEST_F(JetParameters, RunAgainAfterChangesInBetween) {
  Command cmd;
  cmd.setActiveConnection(f.db());
  cmd.setCommandText("SELECT * FROM Customers WHERE [Name] = ? OR [CustomerID] = ? ORDER BY [CustomerID]");
  cmd.Parameters().Append(Command::CreateParameter("name", adVariant, Variant("harbour")));
  cmd.Parameters().Append(Command::CreateParameter("id", adVariant, Variant(int32_t(0))));
  auto rowsWith = [&](Variant name, Variant id) {
    cmd.Parameters()(0L).Value = std::move(name);
    cmd.Parameters()(1L).Value = std::move(id);
    return rowsText(cmd.Execute());
  };
  EXPECT_EQ(rowsWith(Variant("harbour"), Variant(int32_t(0))), "1|Harbour|1/2/2003|True");
  // Values of other kinds: a number for the name, text for the key.
  EXPECT_EQ(rowsWith(Variant(int32_t(7)), Variant("2")), "2|O'Neil|3/4/2005|False");
  EXPECT_EQ(rowsWith(Variant("O'NEIL"), Variant::null()), "2|O'Neil|3/4/2005|False");
  EXPECT_EQ(errorOf([&] { cmd.Execute(nullptr, Variant("x")); }), static_cast<int32_t>(0x80040E10u));
  EXPECT_EQ(rowsWith(Variant("x"), Variant(int32_t(1))), "1|Harbour|1/2/2003|True");
  // A column added on this connection, then on another one.
  f.exec("ALTER TABLE Customers ADD COLUMN [City] TEXT(20)");
  RecordsetPtr rs = cmd.Execute();
  ASSERT_EQ(rs->Fields().Count(), 5);
  EXPECT_EQ(rs->Fields(4).Name(), "City");
  ConnectionPtr other = openDatabaseFile(f.path());
  other->Execute("ALTER TABLE Customers ADD COLUMN [Zip] TEXT(8)");
  other->Execute("UPDATE Customers SET [City] = 'Oslo', [Zip] = '0150'");
  rs = cmd.Execute();
  ASSERT_EQ(rs->Fields().Count(), 6);
  EXPECT_EQ(rs->Fields(5).Name(), "Zip");
  EXPECT_EQ(rowsText(rs), "1|Harbour|1/2/2003|True|Oslo|0150");
  // More statements than are kept prepared run in between.
  for (int i = 0; i < 300; ++i) f.query("SELECT [Name] AS [N" + std::to_string(i) + "] FROM Customers");
  EXPECT_EQ(rowsWith(Variant("o'neil"), Variant(int32_t(1))),
            "1|Harbour|1/2/2003|True|Oslo|0150;2|O'Neil|3/4/2005|False|Oslo|0150");
}

TEST_F(JetParameters, CollectionByIndexAndName) {
  Command cmd;
  cmd.Parameters().Append(Command::CreateParameter("First", adInteger, Variant(int32_t(1))));
  cmd.Parameters().Append(Command::CreateParameter("Second", adVarWChar, Variant("b")));
  EXPECT_EQ(cmd.Parameters().Count(), 2);
  EXPECT_EQ(cmd.Parameters()("second").Value, Variant("b"));
  EXPECT_EQ(errorOf([&] { cmd.Parameters()(2L); }), errnum::kItemNotFound);
  EXPECT_EQ(errorOf([&] { cmd.Parameters()("Third"); }), errnum::kItemNotFound);
  cmd.Parameters().Delete(0);
  EXPECT_EQ(cmd.Parameters()(0L).Name, "Second");
}

}  // namespace
