// Opening SQL Server through the FreeTDS driver where no server runs: the
// failure arrives as an error a person can read, with the number the
// connection manager retries, and a server that never answers is given up
// after the connection timeout.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "LoopbackPorts.h"
#include "PostgresCluster.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"

namespace {

using namespace tirvane;

std::string sqlServerString(int port) {
  return "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales;Network Library=DBMSSOCN;"
         "Data Source=127.0.0.1," + std::to_string(port);
}

class SqlServerOpen : public ::testing::Test {
 protected:
  // The fixture writes the driver configuration (with the FreeTDS entry) that unixODBC reads.
  static void SetUpTestSuite() { testsupport::postgres(); }
  void SetUp() override { unsetenv("TIRVANE_SQLSERVER_DRIVER"); }
  void TearDown() override { unsetenv("TIRVANE_SQLSERVER_DRIVER"); }

  static Error openFailure(const std::string& connectionString, int32_t timeout) {
    ConnectionPtr c = Connection::create();
    c->setConnectionTimeout(timeout);
    try {
      c->Open(connectionString, "sa", "secret");
    } catch (const Error& e) {
      EXPECT_EQ(c->State(), adStateClosed);
      return e;
    }
    ADD_FAILURE() << "the open succeeded";
    return Error(0, "", "");
  }
};

TEST_F(SqlServerOpen, NothingListeningFailsWithAClearError) {
  const Error e = openFailure(sqlServerString(testsupport::unusedLoopbackPort()), 5);
  EXPECT_EQ(e.number(), errnum::kUnspecified);
  EXPECT_EQ(e.source(), "Microsoft OLE DB Provider for SQL Server");
  EXPECT_NE(e.description().find("FreeTDS"), std::string::npos) << e.description();
  EXPECT_NE(e.description().find("connect"), std::string::npos) << e.description();
}

TEST_F(SqlServerOpen, SilentServerIsGivenUpAfterTheConnectionTimeout) {
  testsupport::SilentServer server;
  const Error e = openFailure(sqlServerString(server.port()), 2);
  EXPECT_EQ(e.number(), errnum::kUnspecified) << e.description();
  EXPECT_FALSE(e.description().empty());
}

TEST_F(SqlServerOpen, ConfiguredDriverNameIsUsed) {
  setenv("TIRVANE_SQLSERVER_DRIVER", "No Such Driver", 1);
  const Error e = openFailure(sqlServerString(testsupport::unusedLoopbackPort()), 5);
  EXPECT_EQ(e.number(), errnum::kUnspecified);
  EXPECT_NE(e.description().find("No Such Driver"), std::string::npos) << e.description();
}

TEST_F(SqlServerOpen, MalformedStringIsRefusedBeforeAnyConnection) {
  const Error e = openFailure("Provider=SQLOLEDB.1;Initial Catalog=Sales", 5);
  EXPECT_EQ(e.number(), errnum::kInvalidArgument);
  EXPECT_NE(e.description().find("Data Source"), std::string::npos) << e.description();
}

}  // namespace
