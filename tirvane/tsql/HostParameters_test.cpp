// What a host reaches through cDataAccess beyond procedures by position:
// texts whose parameters are bound as sp_executesql binds them, the
// parameters of a stored procedure as ADO's Refresh gives them, and the
// count of rows a call changed and of the transactions open.
#include <gtest/gtest.h>

#include "tsql/TsqlTesting.h"

namespace tirvane::testing {
namespace {

class HostParameters : public TsqlTest {
 protected:
  void SetUp() override {
    Sql("CREATE TABLE People (ID int PRIMARY KEY, Name nvarchar(40) NOT NULL, Born datetime NULL, Pay money NULL, "
        "Rate decimal(9,4) NULL)");
    Sql("INSERT INTO People VALUES (1, N'Ann', '1970-05-04', 10.5, 1.25), (2, N'Bob', NULL, NULL, NULL)");
  }
  std::string Text(const std::string& sql, const Parameters& params) { return all(da.ExecuteSQL(sql, params)); }
};

Parameters params(std::vector<Parameter> items) {
  Parameters p;
  for (Parameter& item : items) p.Append(std::move(item));
  return p;
}

TEST_F(HostParameters, ValuesAreBoundNeverWrittenIntoTheText) {
  const std::string hostile = "x'); DROP TABLE People; --";
  Text("INSERT INTO People (ID, Name) VALUES (@id, @name)",
       params({{"@id", adVariant, Variant(int32_t(3))}, {"@name", adVariant, Variant(hostile)}}));
  EXPECT_EQ(da.RecordsAffected(), 1);
  EXPECT_EQ(Query("SELECT Name FROM People WHERE ID = 3"), hostile);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM People"), "3");
}

TEST_F(HostParameters, EachKindOfValueIsDeclaredWithItsType) {
  // The type shows in what an expression makes of the value.
  struct Case {
    const char* name;
    const char* expression;
    Parameter param;
    const char* result;
  };
  const Case cases[] = {
      {"a 32-bit integer is int: integer division", "@v / 2", {"@v", adVariant, Variant(int32_t(7))}, "3"},
      {"a 64-bit integer is bigint", "@v / 2", {"@v", adVariant, Variant(int64_t(5000000000))}, "2500000000"},
      {"a double is float", "@v / 2", {"@v", adVariant, Variant(2.5)}, "1.25"},
      {"a boolean is bit", "CAST(@v AS nvarchar(5))", {"@v", adVariant, Variant(true)}, "1"},
      {"text is nvarchar, quotes and all", "@v + N'!'", {"@v", adVariant, Variant("it's")}, "it's!"},
      {"a date is datetime: adding 1 adds a day", "@v + 1", {"@v", adVariant, Variant(*vartext::makeDate(2003, 3, 12, 14, 5, 9))},
       "3/13/2003 2:05:09 PM"},
      {"adDecimal keeps the decimals of its text", "@v * 2", {"@v", adDecimal, Variant("12.345")}, "24.69"},
      {"adCurrency is money: four decimals", "@v / 3", {"@v", adCurrency, Variant(Currency{123400})}, "4.1133"},
      {"adDBDate is date", "DATEADD(day, 1, @v)", {"@v", adDBDate, Variant(*vartext::makeDate(2003, 12, 31))}, "1/1/2004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(std::string("SELECT ") + c.expression, params({c.param})), c.result);
  }
}

TEST_F(HostParameters, NullsResultSetsAndRowCounts) {
  EXPECT_EQ(Text("SELECT COUNT(*) FROM People WHERE Born IS NULL AND @x IS NULL; SELECT Name FROM People WHERE ID = @id",
                 params({{"@x", adVariant, Variant::null()}, {"@id", adInteger, Variant(int32_t(2))}})),
            "1 / Bob");
  EXPECT_EQ(da.RecordsAffected(), -1) << "no row changed by a query";
  Text("UPDATE People SET Pay = @p WHERE ID > @min; DELETE FROM People WHERE ID = @min",
       params({{"@p", adCurrency, Variant(Currency{10000})}, {"@min", adVariant, Variant(int32_t(0))}}));
  EXPECT_EQ(da.RecordsAffected(), 2) << "two updated, none deleted";
  EXPECT_EQ(Query("SELECT Pay FROM People ORDER BY ID"), "1;1");
}

TEST_F(HostParameters, ErrorsOfTheTextAndOfTheNames) {
  EXPECT_EQ(ErrorOf([&] { Text("SELECT @missing", params({{"@v", adVariant, Variant(int32_t(1))}})); }),
            "137: Must declare the scalar variable \"@missing\".");
  EXPECT_EQ(ErrorOf([&] {
              Text("INSERT INTO People (ID, Name) VALUES (@id, N'Dup')", params({{"@id", adVariant, Variant(int32_t(1))}}));
            }),
            "2627: Violation of PRIMARY KEY constraint 'PK_People'. Cannot insert duplicate key in object 'dbo.People'.");
  for (const char* bad : {"v", "@", "@v int; DROP TABLE People --", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { Text("SELECT 1", params({{bad, adVariant, Variant(int32_t(1))}})); }).substr(0, 12),
              std::to_string(errnum::kInvalidArgument) + ":");
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM People"), "2");
}

TEST_F(HostParameters, ProcedureParametersAsRefreshGivesThem) {
  Sql("CREATE PROCEDURE dbo.AddPerson @Name nvarchar(40), @Pay money = 0, @NewID int OUTPUT AS "
      "SELECT @NewID = MAX(ID) + 1 FROM People; INSERT INTO People (ID, Name, Pay) VALUES (@NewID, @Name, @Pay); "
      "RETURN @NewID * 10");
  Parameters p = da.ProcedureParameters("AddPerson");
  ASSERT_EQ(p.Count(), 4);
  const struct {
    const char* name;
    int32_t type, direction;
  } expected[] = {{"@RETURN_VALUE", adInteger, adParamReturnValue},
                  {"@Name", adVarWChar, adParamInput},
                  {"@Pay", adCurrency, adParamInput},
                  {"@NewID", adInteger, adParamInputOutput}};
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(p(i).Name, expected[i].name);
    EXPECT_EQ(p(i).Type, expected[i].type) << expected[i].name;
    EXPECT_EQ(p(i).Direction, expected[i].direction) << expected[i].name;
  }
  // Filled by name, the default of @Pay kept, the call gives OUTPUT and RETURN back.
  p("@Name").Value = Variant("Cy");
  da.ExecuteCommand("AddPerson", p);
  EXPECT_EQ(p("@NewID").Value.toLong(), 3);
  EXPECT_EQ(p("@RETURN_VALUE").Value.toLong(), 30);
  EXPECT_EQ(da.RecordsAffected(), 1);
  EXPECT_EQ(Query("SELECT Name, Pay FROM People WHERE ID = 3"), "Cy|0");
  EXPECT_EQ(ErrorOf([&] { da.ProcedureParameters("NoSuch"); }),
            std::to_string(errnum::kProcedureNotFound) + ": Unable to find Stored Procedure 'NoSuch'");
}

TEST_F(HostParameters, TransactionCountSeesTheHostsAndTheBatchsTransactions) {
  EXPECT_EQ(da.TransactionCount(), 0);
  da.BeginTrans();
  EXPECT_EQ(da.TransactionCount(), 1);
  Sql("BEGIN TRANSACTION; DELETE FROM People WHERE ID = 2");
  EXPECT_EQ(da.TransactionCount(), 2);
  Sql("COMMIT");
  EXPECT_EQ(da.TransactionCount(), 1);
  da.RollbackTrans();
  EXPECT_EQ(da.TransactionCount(), 0);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM People"), "2") << "the outer rollback undoes the inner commit";
}

}  // namespace
}  // namespace tirvane::testing
