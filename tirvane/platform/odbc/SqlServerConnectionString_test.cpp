// SQL Server connection strings as the connection manager builds them, and
// the ODBC strings the FreeTDS driver (or another configured driver) gets.
#include "platform/odbc/SqlServerConnectionString.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tirvane/Error.h"

namespace {

using tirvane::odbc::translateSqlServerConnectionString;

struct Case {
  const char* oledb;
  const char* user;
  const char* password;
  const char* driver;
  const char* odbc;
  const char* dataSource;
  const char* catalog;
};

const Case kCases[] = {
    // The dotted-address form, with the TCP network library.
    {"Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales;Network Library=DBMSSOCN;"
     "Data Source=10.1.2.3",
     "sa", "secret", "FreeTDS", "DRIVER={FreeTDS};SERVER=10.1.2.3;DATABASE=Sales;UID=sa;PWD=secret;TDS_Version=7.3;", "10.1.2.3",
     "Sales"},
    // A server name and a port: FreeTDS takes the port as its own keyword.
    {"Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Ledger;Data Source=db01,1500", "u", "p",
     "FreeTDS", "DRIVER={FreeTDS};SERVER=db01;PORT=1500;DATABASE=Ledger;UID=u;PWD=p;TDS_Version=7.3;", "db01,1500", "Ledger"},
    // Another driver takes "host,port" as its server.
    {"Provider=SQLOLEDB.1;Initial Catalog=Ledger;Data Source=db01, 1500", "u", "p", "ODBC Driver 18 for SQL Server",
     "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db01,1500;DATABASE=Ledger;UID=u;PWD=p;", "db01, 1500", "Ledger"},
    // Protocol prefix, the local server, an instance name.
    {"Provider=SQLOLEDB;Data Source=tcp:db02,1433;Initial Catalog=X", "u", "", "FreeTDS",
     "DRIVER={FreeTDS};SERVER=db02;PORT=1433;DATABASE=X;UID=u;PWD=;TDS_Version=7.3;", "tcp:db02,1433", "X"},
    {"Provider=SQLOLEDB;Data Source=(local);Initial Catalog=X", "u", "p", "FreeTDS",
     "DRIVER={FreeTDS};SERVER=localhost;DATABASE=X;UID=u;PWD=p;TDS_Version=7.3;", "(local)", "X"},
    {"Provider=SQLOLEDB;Data Source=host\\SQLEXPRESS;Initial Catalog=X", "u", "p", "FreeTDS",
     "DRIVER={FreeTDS};SERVER=host\\SQLEXPRESS;DATABASE=X;UID=u;PWD=p;TDS_Version=7.3;", "host\\SQLEXPRESS", "X"},
    // Values that would end an ODBC attribute early are braced; quoted OLE DB values are read whole.
    {"Provider=SQLOLEDB;Data Source=srv;Initial Catalog=\"My;Db\"", "me", "a;b}c", "FreeTDS",
     "DRIVER={FreeTDS};SERVER=srv;DATABASE={My;Db};UID=me;PWD={a;b}}c};TDS_Version=7.3;", "srv", "My;Db"},
    // Credentials in the string are used when the open names none, and lose to the open's.
    {"Provider=SQLOLEDB;Data Source=srv;User ID=inner;Password=innerpw;Application Name=Ledger App", "", "",
     "FreeTDS", "DRIVER={FreeTDS};SERVER=srv;UID=inner;PWD=innerpw;TDS_Version=7.3;APP=Ledger App;", "srv", ""},
    {"Provider=SQLOLEDB;Data Source=srv;User ID=inner;Password=innerpw", "outer", "", "FreeTDS",
     "DRIVER={FreeTDS};SERVER=srv;UID=outer;PWD=;TDS_Version=7.3;", "srv", ""},
    // Keys in any letter case, blanks around them.
    {" provider = sqloledb.1 ; data source = srv ; initial catalog = Db ", "u", "p", "FreeTDS",
     "DRIVER={FreeTDS};SERVER=srv;DATABASE=Db;UID=u;PWD=p;TDS_Version=7.3;", "srv", "Db"},
};

TEST(SqlServerConnectionString, TranslatesToDriverKeywords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.oledb);
    const auto out = translateSqlServerConnectionString(c.oledb, c.user, c.password, c.driver);
    EXPECT_EQ(out.odbc, c.odbc);
    EXPECT_EQ(out.dataSource, c.dataSource);
    EXPECT_EQ(out.catalog, c.catalog);
  }
}

TEST(SqlServerConnectionString, RefusesAMissingServerOrABadPort) {
  const struct {
    const char* oledb;
    const char* message;
  } cases[] = {
      {"Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=Sales", "names no Data Source"},
      {"Provider=SQLOLEDB.1;Initial Catalog=Sales;Data Source=", "names no Data Source"},
      {"Provider=SQLOLEDB.1;Data Source=,1433", "names no Data Source"},
      {"Provider=SQLOLEDB.1;Data Source=srv,abc", "'abc'"},
      {"Provider=SQLOLEDB.1;Data Source=srv,70000", "'70000'"},
      {"Provider=SQLOLEDB.1;Data Source=srv,", "is not a port number"},
      {"", "names no Data Source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oledb);
    try {
      translateSqlServerConnectionString(c.oledb, "u", "p", "FreeTDS");
      ADD_FAILURE() << "expected an error";
    } catch (const tirvane::Error& e) {
      EXPECT_EQ(e.number(), tirvane::errnum::kInvalidArgument);
      EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
    }
  }
}

TEST(SqlServerConnectionString, DriverNameComesFromTheEnvironment) {
  unsetenv(tirvane::odbc::kSqlServerDriverVariable);
  EXPECT_EQ(tirvane::odbc::sqlServerDriverName(), "FreeTDS");
  setenv(tirvane::odbc::kSqlServerDriverVariable, "ODBC Driver 18 for SQL Server", 1);
  EXPECT_EQ(tirvane::odbc::sqlServerDriverName(), "ODBC Driver 18 for SQL Server");
  setenv(tirvane::odbc::kSqlServerDriverVariable, "", 1);
  EXPECT_EQ(tirvane::odbc::sqlServerDriverName(), "FreeTDS");
  unsetenv(tirvane::odbc::kSqlServerDriverVariable);
}

}  // namespace
