// tirvane export --to on the PostgreSQL fixture: a database file's tables
// (identity, keys, a unique name, an index, a foreign key) and rows of every
// kind of value are created through ODBC with PostgreSQL's types, and read
// back the same; the server's counters go on after the copied identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PostgresCluster.h"
#include "ScratchDir.h"
#include "Subprocess.h"

using namespace tirvane::testsupport;

namespace {

class ToolExport : public ::testing::Test {
 protected:
  ProgramResult tool(std::vector<std::string> args) {
    args.insert(args.begin(), TL_TOOL_PATH);
    return runProgram(args, dir_.path().string());
  }
  std::string server() const { return "ODBC," + postgres().dsn + "," + postgres().database; }
  std::vector<std::string> login() const { return {"-U", postgres().user, "-P", postgres().password}; }
  ProgramResult onServer(const std::string& sql) {
    std::vector<std::string> args{"sql", server(), sql, "--format", "csv"};
    for (const std::string& a : login()) args.push_back(a);
    return tool(args);
  }
  ScratchDir dir_{"tirvane-export"};
};

TEST_F(ToolExport, CopiesTablesAndRowsToPostgres) {
  postgresExec("DROP TABLE IF EXISTS orders, customers CASCADE;");
  {
    std::ofstream script(dir_.file("shop.sql"));
    script << "CREATE TABLE Customers (CustomerID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, Name NVARCHAR(40) NOT NULL "
              "UNIQUE, Limit MONEY NULL, Active BIT NULL, Joined DATETIME NULL, Rate DECIMAL(6,3) NULL, Photo "
              "VARBINARY(16) NULL)\nGO\n"
              "CREATE TABLE Orders (OrderID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, CustomerID INT NOT NULL "
              "REFERENCES Customers (CustomerID), Total MONEY NOT NULL)\nGO\n"
              "CREATE INDEX IX_Orders_Customer ON Orders (CustomerID)\nGO\n"
              "INSERT INTO Customers (Name, Limit, Active, Joined, Rate, Photo) VALUES (N'O''Brien', 1234.5678, 1, "
              "'2003-03-12T10:11:12', 1.125, 0x00FF10)\n"
              "INSERT INTO Customers (Name, Limit, Active) VALUES (N'Zoë', NULL, 0)\n"
              "INSERT INTO Customers (Name) VALUES (N'gone')\n"
              "DELETE FROM Customers WHERE Name = N'gone'\n"
              "INSERT INTO Customers (Name, Limit, Active) VALUES (N'Åsa', 0.1, 1)\n"
              "INSERT INTO Orders (CustomerID, Total) VALUES (4, 10.25)\n"
              "INSERT INTO Orders (CustomerID, Total) VALUES (1, 99.99)\nGO\n"
              "CREATE PROCEDURE CustomerOrders @id int AS SELECT OrderID FROM Orders WHERE CustomerID = @id\n";
  }
  ASSERT_EQ(tool({"newdb", "shop.db"}).exitCode, 0);
  const ProgramResult made = tool({"exec", "shop.db", "-i", "shop.sql"});
  ASSERT_EQ(made.exitCode, 0) << made.output;

  std::vector<std::string> args{"export", "shop.db", "--to", server()};
  for (const std::string& a : login()) args.push_back(a);
  const ProgramResult copied = tool(args);
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  // T-SQL procedures stay behind on a server that does not run T-SQL, and the tool says so.
  EXPECT_EQ(copied.output, "Copied the tables, 5 rows and 0 procedures and functions to " + server() +
                               "\n1 procedures and functions are T-SQL, which only SQL Server runs: export them with "
                               "--dir and run procedures.sql on a SQL Server\n");

  struct Case {
    const char* what;
    const char* sql;
    const char* rows;
  };
  const Case cases[] = {
      {"rows, identities kept (3 was deleted), text with quotes and accents, money exact",
       "SELECT customerid, name, \"limit\"::text AS limit, active::text AS active, joined, rate::text AS rate, "
       "encode(photo, 'hex') AS photo FROM customers ORDER BY customerid",
       "customerid,name,limit,active,joined,rate,photo\r\n"
       "1,O'Brien,1234.5678,true,2003-03-12 10:11:12,1.125,00ff10\r\n"
       "2,Zoë,,false,,,\r\n"
       "4,Åsa,0.1000,true,,,\r\n"},
      {"column types mapped for PostgreSQL",
       "SELECT column_name, data_type, is_nullable, coalesce(numeric_precision || ',' || numeric_scale, '') AS ps "
       "FROM information_schema.columns WHERE table_name = 'customers' ORDER BY ordinal_position",
       "column_name,data_type,is_nullable,ps\r\n"
       "customerid,integer,NO,\"32,0\"\r\n"
       "name,character varying,NO,\r\n"
       "limit,numeric,YES,\"19,4\"\r\n"
       "active,boolean,YES,\r\n"
       "joined,timestamp without time zone,YES,\r\n"
       "rate,numeric,YES,\"6,3\"\r\n"
       "photo,bytea,YES,\r\n"},
      {"primary keys, the unique name and the foreign key",
       "SELECT tc.table_name, tc.constraint_type FROM information_schema.table_constraints tc WHERE tc.table_name IN "
       "('customers', 'orders') AND tc.constraint_type <> 'CHECK' ORDER BY 1, 2",
       "table_name,constraint_type\r\ncustomers,PRIMARY KEY\r\ncustomers,UNIQUE\r\n"
       "orders,FOREIGN KEY\r\norders,PRIMARY KEY\r\n"},
      {"the index", "SELECT indexname FROM pg_indexes WHERE tablename = 'orders' AND indexname LIKE 'ix%'",
       "indexname\r\nix_orders_customer\r\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = onServer(c.sql);
    EXPECT_EQ(r.output, c.rows) << c.what;
  }
  // A new row takes the identity after the highest one copied.
  const ProgramResult next = onServer("INSERT INTO orders (customerid, total) VALUES (2, 1) RETURNING orderid");
  EXPECT_EQ(next.output, "orderid\r\n3\r\n");

  // Copying again meets the tables there: an error, and the server keeps what it had.
  const ProgramResult again = tool(args);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(onServer("SELECT count(*) AS n FROM orders").output, "n\r\n3\r\n");
}

// The order-management example: every table's rows read back from the server
// as from the file (names in lower case there).
TEST_F(ToolExport, MovesTheOrderExampleToPostgres) {
  const char* const tables[][2] = {
      {"Customers", "CustomerID, Name, City, Email, CreditLimit, Active, CreatedOn"},
      {"Products", "ProductID, Code, Name, UnitPrice, Stock, ReorderLevel, Discontinued"},
      {"Orders", "OrderID, CustomerID, OrderDate, Status, ShipCity, Notes"},
      {"OrderLines", "LineID, OrderID, ProductID, Quantity, UnitPrice"},
      {"Payments", "PaymentID, OrderID, PaidOn, Amount, Method"},
      {"StockMoves", "MoveID, ProductID, MovedOn, Quantity, Reason"},
  };
  std::string drop;
  for (const auto& t : tables) drop += std::string("DROP TABLE IF EXISTS ") + t[0] + ", _" + t[0] + " CASCADE;";
  postgresExec(drop);
  const char* source = std::getenv("TL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const ProgramResult built =
      runProgram({"bash", std::string(source) + "/examples/orders/demo.sh", TL_TOOL_PATH, dir_.file("orders.db")});
  ASSERT_EQ(built.exitCode, 0) << built.output;

  std::vector<std::string> args{"export", "orders.db", "--to", server()};
  for (const std::string& a : login()) args.push_back(a);
  const ProgramResult copied = tool(args);
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  for (const auto& t : tables) {
    const std::string select = std::string("SELECT ") + t[1] + " FROM " + t[0] + " ORDER BY 1";
    const ProgramResult there = onServer(select);
    const ProgramResult here = tool({"sql", "orders.db", select, "--format", "csv"});
    ASSERT_EQ(here.exitCode, 0) << here.output;
    EXPECT_GE(std::count(here.output.begin(), here.output.end(), '\n'), 3) << t[0];  // a header and rows
    // Column names come back lower-cased from the server; the rows are compared as they are.
    EXPECT_EQ(there.output.substr(there.output.find('\n')), here.output.substr(here.output.find('\n'))) << t[0];
  }
}

}  // namespace
