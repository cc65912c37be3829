// Procedure texts stored in and listed from _zarn_StoredProcs, and scripts cut
// into their procedure definitions.
#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

TEST(ProcedureScript, BatchesAreCutAtGoAndTakenFromTheirCreate) {
  const std::string script =
      "SET ANSI_NULLS ON\nGO\n-- Orders of one customer\n/* CREATE PROCEDURE Fake AS SELECT 1 */\n"
      "CREATE PROCEDURE dbo.GetOrders @ID int AS\nSELECT * FROM Orders WHERE CustomerID = @ID\n\ngo  \n"
      "print 'between'\nGO\ncreate proc Second\nas\nselect 'GO' as G\n";
  const std::vector<std::string> procs = SplitProcedureScript(script);
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0], "CREATE PROCEDURE dbo.GetOrders @ID int AS\r\nSELECT * FROM Orders WHERE CustomerID = @ID");
  EXPECT_EQ(procs[1], "create proc Second\r\nas\r\nselect 'GO' as G");
  EXPECT_TRUE(SplitProcedureScript("").empty());
  EXPECT_TRUE(SplitProcedureScript("GO\r\nGO\r\n").empty());
  EXPECT_TRUE(SplitProcedureScript("SELECT 1").empty());
}

class ProcedureStoreTest : public EmulationTest {};

TEST_F(ProcedureStoreTest, StoresUnderTheHeaderNameAndReplaces) {
  EXPECT_TRUE(ListProcedures(direct).empty());  // no table yet
  EXPECT_EQ(StoreProcedure(direct, "CREATE PROCEDURE [ZARNadmin].[Report] AS\nSELECT 1 AS V"), "Report");
  EXPECT_EQ(StoreProcedure(direct, "create procedure Alpha as\r\nselect 'it''s' as V"), "Alpha");
  EXPECT_EQ(ListProcedures(direct), (std::vector<std::string>{"Alpha", "Report"}));
  EXPECT_EQ(Run("Report"), "1");
  EXPECT_EQ(StoreProcedure(direct, "CREATE PROCEDURE Report AS\r\nSELECT 2 AS V"), "Report");
  EXPECT_EQ(ListProcedures(direct).size(), 2u);
  EXPECT_EQ(Run("Report"), "2");
  EXPECT_EQ(Run("Alpha"), "it's");
  EXPECT_EQ(Query("SELECT spSQL FROM _zarn_StoredProcs WHERE spName = 'Report'"), "CREATE PROCEDURE Report AS\r\nSELECT 2 AS V");
}

TEST_F(ProcedureStoreTest, FunctionsAreStoredWithTheProcedures) {
  const std::vector<std::string> texts = SplitProcedureScript(
      "CREATE FUNCTION dbo.Net (@P money) RETURNS money AS\nBEGIN RETURN @P * 0.8 END\nGO\n"
      "create or alter function [Half](@X int) returns int as begin return @X / 2 end\n");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(StoreProcedure(direct, texts[0]), "Net");
  EXPECT_EQ(StoreProcedure(direct, texts[1]), "Half");
  EXPECT_EQ(ListProcedures(direct), (std::vector<std::string>{"Half", "Net"}));
  EXPECT_EQ(Query("SELECT spSQL FROM _zarn_StoredProcs WHERE spName = 'Net'"),
            "CREATE FUNCTION dbo.Net (@P money) RETURNS money AS\r\nBEGIN RETURN @P * 0.8 END");
}

TEST_F(ProcedureStoreTest, RefusesTextsThatDefineNoProcedure) {
  for (const char* text : {"SELECT 1", "CREATE TABLE T (A INT)", "CREATE PROCEDURE", "CREATE FUNCTION", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorOf([&] { StoreProcedure(direct, text); }), 5);
  }
  EXPECT_TRUE(ListProcedures(direct).empty());
}

}  // namespace
}  // namespace tirvane::testing
