// Parameters and variables written into statements, the identity, row-count
// and column-alias forms, row counting, and the decisions of IF conditions.
#include "spemulation/EmulationTesting.h"
#include "spemulation/EvalExpressions.h"

namespace tirvane::testing {
namespace {

namespace cs = Conversion_Source;

class VariablesTest : public EmulationTest {
 protected:
  VariablesTest() {
    Sql("CREATE TABLE [AAA_First] ([X] INT NULL)");
    Sql("INSERT INTO AAA_First (X) VALUES (1)\r\nINSERT INTO AAA_First (X) VALUES (2)");
    Sql("CREATE TABLE [Stock] ([Item] VARCHAR (20) NULL, [Qty] INT NULL)");
    Sql("INSERT INTO Stock (Item, Qty) VALUES ('bolt', 10)\r\nINSERT INTO Stock (Item, Qty) VALUES ('nut', 20)");
  }
  // Binds header (whose body is empty) to args; the emulator is then ready for PreprocessLine.
  void Bind(cProcessCommand& pc, const std::string& header, const Variant& args) {
    Prepare(pc, header, args);
    pc.ProcessCommand();
  }
  // Variables as the converter registers them, with the procedure text that declares them.
  void Declare(cProcessCommand& pc, const std::string& declarations,
               std::vector<std::pair<std::string, Variant>> values) {
    pc.setStoredProcedureSQL("CREATE PROCEDURE P AS\r\n" + declarations);
    cs::SharedVariables = std::make_shared<Dictionary<Variant>>();
    for (auto& [k, v] : values) cs::SharedVariables->Add(k, v);
  }
};

TEST_F(VariablesTest, ParameterValuesAsLiterals) {
  struct Case {
    Variant value;
    const char* written;
  };
  const Case cases[] = {
      {Variant("31-JAN-2004"), "#31-JAN-2004#"},
      {Variant("31-01-2004"), "#31-01-2004#"},
      {Variant("12 Mar 2003"), "#12 Mar 2003#"},
      {Variant("2004-01-31"), "'2004-01-31'"},
      {Variant("O'Brien"), "'O''Brien'"},
      {Variant("abc"), "'abc'"},
      {Variant(""), "''"},
      {Variant(5), "5"},
      {Variant(-5), " -5"},  // never "--" after a minus
      {Variant(2.5), "2.5"},
      {Variant(true), "True"},
      {Variant(Date{37692}), "#3/12/2003#"},  // a date, not "3/12/2003" divided out
      {Variant::null(), "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    cProcessCommand pc;
    Bind(pc, "CREATE PROCEDURE P @V int = NULL, @W int = 0 AS", Args({c.value}));
    EXPECT_EQ(pc.PreprocessLine("SELECT 10-@V"), std::string("SELECT 10-") + c.written);
  }
}

TEST_F(VariablesTest, DeclaredTypesWrittenWithAs) {
  struct Case {
    const char* header;
    Variant value;
    const char* written;
  };
  const Case cases[] = {
      {"CREATE PROCEDURE P\r\n@N as bit\r\nAS", Variant(1), " -1"},
      {"CREATE PROCEDURE P\r\n@N as bit\r\nAS", Variant(0), "0"},
      {"CREATE PROCEDURE P\r\n@N as bit\r\nAS", Variant(true), " -1"},
      {"CREATE PROCEDURE P\r\n@N as bit\r\nAS", Variant::null(), "Null"},  // not a failure
      {"CREATE PROCEDURE P\r\n@N bit\r\nAS", Variant(1), "1"},
      {"CREATE PROCEDURE P\r\n@N as varchar(10)\r\nAS", Variant(12), "'12'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    cProcessCommand pc;
    Bind(pc, c.header, Args({c.value}));
    EXPECT_EQ(pc.PreprocessLine("UPDATE T SET F = @N"), std::string("UPDATE T SET F = ") + c.written);
  }
}

TEST_F(VariablesTest, NullBitParameterRunsAsNull) {
  Sql("CREATE TABLE [Flags] ([Name] VARCHAR (10) NULL, [On] BIT NULL)");
  Sql("INSERT INTO Flags (Name, [On]) VALUES ('a', 1)");
  Proc("CREATE PROCEDURE SetFlag\r\n@Name varchar(10),\r\n@ON as bit\r\nAS\r\nUPDATE Flags SET [On] = @ON WHERE Name = @Name\r\n"
       "SELECT Name FROM Flags WHERE [On] IS NULL");
  EXPECT_EQ(Run("SetFlag", Args({"a", Variant::null()})), "a");
}

TEST_F(VariablesTest, NamesAreReplacedWholeAndLongestFirst) {
  cProcessCommand pc;
  Bind(pc, "CREATE PROCEDURE P @ID int, @IDX int AS", Args({5, 7}));
  EXPECT_EQ(pc.PreprocessLine("SELECT @IDX, @ID, '@ID' FROM T WHERE X = @ID"), "SELECT 7, 5, '@ID' FROM T WHERE X = 5");
  EXPECT_EQ(pc.PreprocessLine("INSERT INTO T (A) VALUES (@@IDENTITY)"), "INSERT INTO T (A) VALUES (Null)");
}

TEST_F(VariablesTest, ColumnAliasesAndTableLessValues) {
  cProcessCommand pc;
  Bind(pc, "CREATE PROCEDURE P AS", Variant::missing());
  EXPECT_EQ(pc.PreprocessLine("SELECT TOTAL = COUNT(*) FROM T"), "SELECT COUNT(*) As [TOTAL] FROM T");
  EXPECT_EQ(pc.PreprocessLine("SELECT ITEM, TWICE = SUM(QTY * 2) FROM T"), "SELECT ITEM, SUM(QTY * 2) As [TWICE] FROM T");
  EXPECT_EQ(pc.PreprocessLine("SELECT A = 1, [B C] = 'x=y'"), "SELECT 1 As [A], 'x=y' As [B C]");
  for (const char* unchanged : {"SELECT * FROM T WHERE A = (SELECT MAX(B) FROM U)", "SELECT * FROM T WHERE A = 1",
                                "SELECT IIF(A = 1, 2, 3) AS X FROM T"})
    EXPECT_EQ(pc.PreprocessLine(unchanged), unchanged);
  EXPECT_EQ(pc.PreprocessLine("SELECT C++'D'"), "SELECT C&'D'");
  EXPECT_EQ(pc.PreprocessLine("SELECT 'C++'"), "SELECT 'C++'");
}

TEST_F(VariablesTest, RowCountAndAliasesGiveOneRowWhateverTheFirstTableHolds) {
  Proc("CREATE PROCEDURE P AS\r\nDECLARE @T INT\r\nSET @T = 7\r\nUPDATE Stock SET Qty = Qty + 1\r\n"
       "SELECT CNT = @@ROWCOUNT\r\nSELECT Total = @T\r\nSELECT Label = 'x'");
  EXPECT_EQ(Run("P"), "2 / 7 / x");
  Sql("DELETE FROM AAA_First");
  EXPECT_EQ(Run("P"), "2 / 7 / x");
}

TEST_F(VariablesTest, SubstitutionReadsWholeNames) {
  cProcessCommand pc;
  Declare(pc, "DECLARE @A INT\r\nDECLARE @AB INT",
          {{"~A", Variant("5")}, {"~AB", Variant("2")}, {"~C", Variant("3")}});
  EXPECT_EQ(pc.SubstituteVariables("SELECT ~A+1, ~AB, ~A"), "SELECT 5+1, 2, 5");
  EXPECT_EQ(pc.SubstituteVariables("SELECT ~NOPE, ~A, ~C"), "SELECT ~NOPE, 5, 3");  // later names still replaced
  EXPECT_EQ(pc.SubstituteVariables("SELECT '~A', ~A"), "SELECT '~A', 5");
  EXPECT_EQ(pc.SubstituteVariables("SELECT 10-~A"), "SELECT 10-5");
}

TEST_F(VariablesTest, VariableValuesAsLiterals) {
  struct Case {
    Variant value;
    const char* asInt;
    const char* asText;
    const char* inCondition;
  };
  const Case cases[] = {
      {Variant::null(), "0", "''", "Null"},
      {Variant("007"), "007", "'007'", "007"},
      {Variant("-4"), " -4", "'-4'", " -4"},
      {Variant("O'Brien"), "'O''Brien'", "'O''Brien'", "'O''Brien'"},
      // A variable declared as text keeps a date look-alike as text.
      {Variant("3/12/2003"), "#3/12/2003#", "'3/12/2003'", "#3/12/2003#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asInt);
    cProcessCommand pc;
    Declare(pc, "DECLARE @I INT\r\nDECLARE @S VARCHAR(10)", {{"~I", c.value}, {"~S", c.value}});
    EXPECT_EQ(pc.SubstituteVariables("~I"), c.asInt);
    EXPECT_EQ(pc.SubstituteVariables("~S"), c.asText);
    EXPECT_EQ(pc.SubstituteVariables("~I", true), c.inCondition);
  }
}

TEST_F(VariablesTest, CountRowsConsumesTheResultSet) {
  cProcessCommand pc;
  Prepare(pc, "SELECT 1");
  RecordsetPtr rs = pc.OpenRecordset("SELECT * FROM Stock");
  pc.CountRows(rs);
  EXPECT_EQ(pc.RecordsAffected(), 2);
  EXPECT_EQ(rs->State(), adStateClosed);
}

// Conditions decided here must not need the engine: the owner has no connection.
TEST_F(VariablesTest, ConditionsDecidedWithoutTheEngine) {
  cDB unconnected;
  cProcessCommand owner;
  owner.setDatabase(&unconnected);
  cs::SharedVariables = std::make_shared<Dictionary<Variant>>();
  cs::SharedVariables->Add("~X", Variant::null());
  cs::SharedVariables->Add("~Y", Variant("5"));
  const std::pair<const char*, bool> cases[] = {
      {"5 > 3", true},          {"5 >= 5", true},          {"2 <> 2", false},         {"10 < 9", false},
      {" -4 < 0", true},        {"'ABC' = 'ABC'", true},   {"'abc' = 'ABC'", true},   {"'A' <> 'B'", true},
      {"'O''B' = 'O''B'", true}, {"'a=b' = 'a=b'", true},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(EvaluateCondition(expr, "", owner), expected) << expr;
  EXPECT_TRUE(EvaluateCondition("0 IS NULL", "~X", owner));
  EXPECT_FALSE(EvaluateCondition("0 IS NOT NULL", "~X", owner));
  EXPECT_FALSE(EvaluateCondition("5 IS NULL", "~Y", owner));
  EXPECT_TRUE(EvaluateCondition("5 IS NOT NULL", "~Y ", owner));
}

TEST_F(VariablesTest, ConditionsTheEngineDecides) {
  cProcessCommand owner;
  Prepare(owner, "SELECT 1");
  const std::pair<const char*, bool> cases[] = {
      {"'B' >= 'A'", true},
      {"'B' <= 'A'", false},
      {"3 > 2 AND 1 = 0", false},
      {"3 > 2 OR 1 = 0", true},
      {"'abc' LIKE 'a%'", true},
      {"UCASE('a') = 'A'", true},
      {"1 IN (1, 2)", true},
      {"(SELECT COUNT(*) FROM Stock) > 1", true},
      {"EXISTS (SELECT * FROM Stock WHERE Qty > 100)", false},
      {"Null IS NULL", true},
      {"'a' IS NULL", false},
      {"Null = 1", false},
  };
  for (const auto& [expr, expected] : cases) EXPECT_EQ(EvaluateCondition(expr, "", owner), expected) << expr;
  Sql("DELETE FROM AAA_First");  // the first table's rows play no part
  for (const auto& [expr, expected] : cases) EXPECT_EQ(EvaluateCondition(expr, "", owner), expected) << expr;
}

}  // namespace
}  // namespace tirvane::testing
