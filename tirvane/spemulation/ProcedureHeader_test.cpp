// The procedure-header reader: every way the server lets a parameter list be
// written gives the same names, types, defaults and OUTPUT flags.
#include "spemulation/ProcedureHeader.h"

#include <gtest/gtest.h>

namespace tirvane {
namespace {

struct HeaderCase {
  const char* label;
  const char* text;
  const char* name;
  std::vector<std::string> params;  // "name type" or "name type =default" or "... OUT"
};

std::string Describe(const ProcedureParameter& p) {
  std::string s = p.name + " " + p.type;
  if (p.hasDefault) s += " =" + (p.defaultValue.isNull() ? std::string("NULL") : p.defaultValue.text());
  if (p.output) s += " OUT";
  return s;
}

class HeaderForms : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderForms, ReadsEveryParameter) {
  const HeaderCase& c = GetParam();
  const ProcedureHeader h = ReadProcedureHeader(c.text);
  ASSERT_TRUE(h.isProcedure);
  EXPECT_EQ(h.name, c.name);
  std::vector<std::string> got;
  for (const auto& p : h.parameters) got.push_back(Describe(p));
  EXPECT_EQ(got, c.params);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderForms,
    ::testing::Values(
        HeaderCase{"OneAParLine", "CREATE PROCEDURE P\r\n@A int,\r\n@B varchar(5)\r\nAS\r\nSELECT 1", "P",
                   {"@A int", "@B varchar(5)"}},
        HeaderCase{"OnCreateLine", "CREATE PROCEDURE dbo.GetOrders @CustomerID INT, @Status VARCHAR(10) AS\r\nSELECT 1",
                   "GetOrders", {"@CustomerID INT", "@Status VARCHAR(10)"}},
        HeaderCase{"SeveralOnOneLine", "create proc [ZARNadmin].[P2]\r\n  @A int, @B int, @C money\r\nas\r\nselect 1",
                   "P2", {"@A int", "@B int", "@C money"}},
        HeaderCase{"Parenthesised", "CREATE PROCEDURE P (@A int = 5, @B nvarchar(MAX) = N'x''y') AS SELECT 1", "P",
                   {"@A int =5", "@B nvarchar(MAX) =x'y"}},
        HeaderCase{"DefaultsAndOutput",
                   "CREATE PROCEDURE P\r\n\t@From datetime = NULL,\r\n\t@Count int = -1 OUTPUT,\r\n\t@Total money OUT\r\nAS",
                   "P", {"@From datetime =NULL", "@Count int =-1 OUT", "@Total money OUT"}},
        HeaderCase{"AsBeforeType", "CREATE PROCEDURE P @N as bit, @M AS decimal(10, 2) AS SELECT 1", "P",
                   {"@N bit", "@M decimal(10,2)"}},
        HeaderCase{"NameAloneOnItsLine", "CREATE PROCEDURE P\r\n@A\r\nint,\r\n@B\r\nAS", "P", {"@A int", "@B "}},
        HeaderCase{"Comments",
                   "CREATE PROCEDURE P -- the key\r\n  @A int /* , @Fake int */ , -- @Other int\r\n  @B int\r\nAS",
                   "P", {"@A int", "@B int"}},
        HeaderCase{"NoParameters", "CREATE PROCEDURE ListAll\r\nAS\r\nSELECT * FROM T WHERE A = @@IDENTITY", "ListAll",
                   {}},
        HeaderCase{"NumberedAndWith", "CREATE PROCEDURE P;1 @A int WITH RECOMPILE AS SELECT 1", "P", {"@A int"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProcedureHeader, OtherTextsAreNoProcedure) {
  for (const char* text : {"SELECT * FROM T", "CREATE TABLE T (A INT)", "CREATE VIEW V AS SELECT 1", "", "CREATE",
                           "-- CREATE PROCEDURE P\r\nSELECT 1", "'CREATE PROCEDURE P'"}) {
    SCOPED_TRACE(text);
    const ProcedureHeader h = ReadProcedureHeader(text);
    EXPECT_FALSE(h.isProcedure);
    EXPECT_TRUE(h.parameters.empty());
  }
}

TEST(ProcedureHeader, MalformedTextEndsTheListWithoutReadingPastIt) {
  for (const char* text : {"CREATE PROCEDURE P @A varchar(", "CREATE PROCEDURE P @A int = 'unterminated",
                           "CREATE PROCEDURE P /* open comment @A int", "CREATE PROCEDURE [P @A int",
                           "CREATE PROCEDURE P @A int = ", "CREATE PROCEDURE P (@A int, @B"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(ReadProcedureHeader(text).isProcedure);
  }
  EXPECT_EQ(ReadProcedureHeader("CREATE PROCEDURE P (@A int, @B").parameters.size(), 2u);
}

TEST(ProcedureHeader, DeclarationsAnywhereInTheText) {
  const auto declared = ReadDeclarations(
      "CREATE PROCEDURE P @X int AS\r\nDECLARE @Name VARCHAR(20), @N int\r\nSELECT 'DECLARE @Fake int'\r\n"
      "declare @When as datetime\r\n-- DECLARE @Comment int\r\n");
  std::vector<std::string> got;
  for (const auto& d : declared) got.push_back(d.name + " " + d.type);
  EXPECT_EQ(got, (std::vector<std::string>{"@Name VARCHAR(20)", "@N int", "@When datetime"}));
}

TEST(ProcedureHeader, TextLengthsThatCut) {
  EXPECT_EQ(DeclaredTextLength("varchar(5)"), 5u);
  EXPECT_EQ(DeclaredTextLength("VARCHAR (5)"), 5u);
  EXPECT_EQ(DeclaredTextLength("NVarChar(12)"), 12u);
  EXPECT_EQ(DeclaredTextLength("varchar(max)"), 0u);
  EXPECT_EQ(DeclaredTextLength("int"), 0u);
  EXPECT_EQ(DeclaredTextLength("varchar(5"), 0u);
  EXPECT_TRUE(IsTextType("nvarchar(10)"));
  EXPECT_TRUE(IsTextType("CHAR"));
  EXPECT_FALSE(IsTextType("int"));
  EXPECT_FALSE(IsTextType("characteristic"));
}

}  // namespace
}  // namespace tirvane
