// The public calls on a file's procedures and functions, and on T-SQL texts:
// stored from a script, listed, shown with LF line ends, removed by a name in
// any case; errors come as the library's Error with SQL Server's number.
#include <gtest/gtest.h>

#include "ScratchDir.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"
#include "tirvane/StoredProcedures.h"
#include "tirvane/TsqlText.h"

namespace tirvane {
namespace {

// Each test gets a new database file in its own scratch directory, opened through the Jet
// provider, so no procedure table exists at the start.
class PublicProcedures : public ::testing::Test {
 protected:
  PublicProcedures() {
    createDatabaseFile(dir_.file("p.db"));
    file = Connection::create();
    file->setProvider(kJetProvider);
    file->Open(dir_.file("p.db"));
  }
  testsupport::ScratchDir dir_{"tirvane-api"};
  ConnectionPtr file;
};

TEST_F(PublicProcedures, StoreListShowRemove) {
  // Before anything is stored, there is no procedure table: the list is empty, there is no text
  // and nothing is removed.
  EXPECT_TRUE(listProcedures(file).empty());
  EXPECT_EQ(procedureText(file, "Nothing"), std::nullopt);
  EXPECT_FALSE(removeProcedure(file, "Nothing"));
  // Three GO-separated batches with CRLF ends: a SET batch, a procedure with a default OUTPUT
  // parameter, and a function with a bracketed lower-case name.
  const std::string script =
      "SET NOCOUNT ON\r\nGO\r\n"
      "CREATE PROCEDURE dbo.Get @ID int, @Name nvarchar(20) = NULL OUTPUT AS\r\nSELECT @ID AS ID\r\nGO\r\n"
      "create function [Twice](@X int) returns int as begin return @X * 2 end\r\n";
  // The SET NOCOUNT batch is not a definition, so only the procedure and the function count.
  EXPECT_EQ(procedureDefinitions(script).size(), 2u);
  // Names come back without the dbo. schema and without brackets.
  EXPECT_EQ(storeProcedures(file, script), (std::vector<std::string>{"Get", "Twice"}));
  EXPECT_EQ(listProcedures(file), (std::vector<std::string>{"Get", "Twice"}));
  // The name is matched in any case; the text has LF line ends and no trailing GO or line break.
  EXPECT_EQ(procedureText(file, "GET"),
            "CREATE PROCEDURE dbo.Get @ID int, @Name nvarchar(20) = NULL OUTPUT AS\nSELECT @ID AS ID");
  // Parameter names keep their @, and defaults and OUTPUT are not part of them.
  EXPECT_EQ(procedureParameters(*procedureText(file, "Get")), (std::vector<std::string>{"@ID", "@Name"}));
  EXPECT_EQ(procedureParameters(*procedureText(file, "Twice")), (std::vector<std::string>{"@X"}));
  EXPECT_TRUE(removeProcedure(file, "twice"));
  EXPECT_EQ(listProcedures(file), (std::vector<std::string>{"Get"}));
  EXPECT_TRUE(storeProcedures(file, "SELECT 1").empty());
}

TEST_F(PublicProcedures, ErrorsAreTheLibrarysError) {
  try {
    procedureParameters("SELECT 1");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.nativeError(), 156);  // Incorrect syntax near the keyword 'SELECT'
  }
  const ConnectionPtr closed = Connection::create();
  EXPECT_THROW(listProcedures(closed), Error);
}

TEST(PublicTsqlText, CheckGivesEachBatchWithItsPlace) {
  const std::vector<CheckResult> r =
      checkTsql("SELECT 1\nGO\nCREATE PROCEDURE P AS\nSELECT 2\nGO\n\nSELEC 3\n", "script.sql");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].source, "script.sql");
  EXPECT_EQ(r[0].status, "ok");
  EXPECT_EQ(r[1].name, "P");
  EXPECT_EQ(r[1].status, "ok");
  EXPECT_EQ(r[2].name, "batch 3");
  EXPECT_EQ(r[2].status, "syntax-error");
  EXPECT_EQ(r[2].line, 7);
  EXPECT_FALSE(r[2].message.empty());
}

}  // namespace
}  // namespace tirvane
