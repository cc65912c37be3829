// Cost of the procedure emulation against a database file, side by side with
// the same work done without it (logging off unless a benchmark says so):
//   (a) a 20-line procedure doing real work (two lookups, an insert with
//       @@IDENTITY, a second insert, two updates, two result sets) through
//       cDataAccess.ExecuteCommand, against
//   (b) the same statements, already in the desktop dialect, run through the
//       provider directly;
//   (c) a one-SELECT procedure through ExecuteCommand, against
//   (d) the same SELECT through SQLite's C API on the same file.
// Targets: (a)/(b) at most 1.5; (c) under 50 microseconds per call.
//
// The file uses the rollback journal the provider creates files with; with
// the environment variable TL_BENCH_WAL set it is switched to write-ahead
// logging first, which shows how much of each figure is the engine's locking.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "spemulation/ProcedureStore.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Recordset.h"
#include "tirvane/cDataAccess.h"

namespace {

using namespace tirvane;

constexpr int kCustomers = 200;
constexpr int kProducts = 100;

const char* const kPlaceOrder =
    "CREATE PROCEDURE PlaceOrder\r\n"
    "  @CustomerID int,\r\n"
    "  @ProductID int,\r\n"
    "  @Qty int\r\n"
    "AS\r\n"
    "DECLARE @Price MONEY\r\n"
    "DECLARE @OrderID INT\r\n"
    "DECLARE @Name VARCHAR(50)\r\n"
    "SELECT @Price = Price FROM Products WHERE ProductID = @ProductID\r\n"
    "SELECT @Name = Name FROM Customers WHERE CustomerID = @CustomerID\r\n"
    "IF @Price IS NULL\r\n"
    "  RETURN\r\n"
    "INSERT INTO Orders (CustomerID, Status) VALUES (@CustomerID, 'NEW')\r\n"
    "SET @OrderID = @@IDENTITY\r\n"
    "INSERT INTO OrderLines (OrderID, ProductID, Qty, Price) VALUES (@OrderID, @ProductID, @Qty, @Price)\r\n"
    "UPDATE Products SET Stock = Stock - @Qty WHERE ProductID = @ProductID\r\n"
    "UPDATE Customers SET OrderCount = OrderCount + 1 WHERE CustomerID = @CustomerID\r\n"
    "SELECT @OrderID AS OrderID, @Name AS Customer, @Price * @Qty AS Total\r\n"
    "SELECT ProductID, Qty, Price FROM OrderLines WHERE OrderID = @OrderID\r\n";

const char* const kGetProduct =
    "CREATE PROCEDURE GetProduct @ProductID int AS\r\n"
    "SELECT Name, Price FROM Products WHERE ProductID = @ProductID\r\n";

// A database file with customers, products, orders and the two procedures,
// made once for the whole run.
class Shop {
 public:
  Shop() {
    char pattern[] = "/tmp/tirvane-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/shop.tdb";
    createDatabaseFile(path_);
    cDataAccess setup;
    Open(setup);
    setup.ExecuteSQL("CREATE TABLE [Customers] ([CustomerID] INT IDENTITY (1, 1) NOT NULL, [Name] VARCHAR (50) NULL, "
                     "[OrderCount] INT NULL)");
    setup.ExecuteSQL("CREATE TABLE [Products] ([ProductID] INT NOT NULL, [Name] VARCHAR (50) NULL, [Price] MONEY NULL, "
                     "[Stock] INT NULL)");
    setup.ExecuteSQL("CREATE TABLE [Orders] ([OrderID] INT IDENTITY (1, 1) NOT NULL, [CustomerID] INT NULL, "
                     "[Status] VARCHAR (10) NULL)");
    setup.ExecuteSQL("CREATE TABLE [OrderLines] ([OrderID] INT NULL, [ProductID] INT NULL, [Qty] INT NULL, "
                     "[Price] MONEY NULL)");
    setup.ExecuteSQL("CREATE TABLE [_Orders] ([ColName] VARCHAR (50) NULL)");
    ConnectionPtr db = Direct();
    db->Execute("INSERT INTO [_Orders] ([ColName]) VALUES ('OrderID')");
    db->BeginTrans();
    for (int c = 1; c <= kCustomers; ++c)
      db->Execute("INSERT INTO Customers (Name, OrderCount) VALUES ('Customer " + std::to_string(c) + "', 0)");
    for (int p = 1; p <= kProducts; ++p)
      db->Execute("INSERT INTO Products (ProductID, Name, Price, Stock) VALUES (" + std::to_string(p) + ", 'Product " +
                  std::to_string(p) + "', " + std::to_string(p) + ".25, 1000000)");
    db->Execute("CREATE INDEX IX_Lines ON OrderLines (OrderID)");
    db->Execute("CREATE UNIQUE INDEX IX_Products ON Products (ProductID)");
    db->CommitTrans();
    StoreProcedure(db, kPlaceOrder);
    StoreProcedure(db, kGetProduct);
    if (std::getenv("TL_BENCH_WAL")) {
      db->Close();
      sqlite3* raw = nullptr;
      sqlite3_open(path_.c_str(), &raw);
      sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      sqlite3_close(raw);
    }
  }
  ~Shop() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void Open(cDataAccess& da) const {
    da.setDBConnection(path_);
    da.setDatabaseName("Shop");
    da.setUsername("bench");
  }
  ConnectionPtr Direct() const {
    ConnectionPtr db = Connection::create();
    db->setProvider(kJetProvider);
    db->setMode(adModeReadWrite);
    db->Open(path_);
    return db;
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

Shop& shop() {
  static Shop s;
  return s;
}

Variant OrderArgs(int64_t k) {
  return Variant::array({Variant(static_cast<int32_t>(k % kCustomers + 1)),
                         Variant(static_cast<int32_t>(k % kProducts + 1)), Variant(2)});
}

// Reads every row of every result set, as a host would.
int64_t Drain(cDataAccess& da, RecordsetPtr rs) {
  int64_t rows = 0;
  for (; rs; rs = da.NextRecordSet())
    for (; !rs->EndOfFile(); rs->MoveNext()) ++rows;
  return rows;
}

int64_t DrainOne(const RecordsetPtr& rs) {
  int64_t rows = 0;
  for (; !rs->EndOfFile(); rs->MoveNext()) ++rows;
  return rows;
}

void RunPlaceOrder(benchmark::State& state, const std::string& logFile) {
  cDataAccess da;
  shop().Open(da);
  da.setLogFile(logFile);
  int64_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Drain(da, da.ExecuteCommand("PlaceOrder", OrderArgs(k++))));
}

// (a)
void BM_A_PlaceOrder_ExecuteCommand(benchmark::State& state) { RunPlaceOrder(state, {}); }

// (a) with the trace written to a log file.
void BM_A_PlaceOrder_ExecuteCommand_Logging(benchmark::State& state) {
  const std::string log = shop().dir() + "/trace.log";
  RunPlaceOrder(state, log);
  std::error_code ec;
  std::filesystem::remove(log, ec);
}

// (b): what the procedure does, written in the dialect and run statement by statement.
void BM_B_PlaceOrder_Provider(benchmark::State& state) {
  ConnectionPtr db = shop().Direct();
  int64_t k = 0;
  for (auto _ : state) {
    const std::string customer = std::to_string(k % kCustomers + 1);
    const std::string product = std::to_string(k % kProducts + 1);
    ++k;
    RecordsetPtr rs = Recordset::create();
    rs->Open("SELECT Price FROM Products WHERE ProductID = " + product, db);
    const std::string price = rs->Fields(0).Value().text();
    rs = Recordset::create();
    rs->Open("SELECT Name FROM Customers WHERE CustomerID = " + customer, db);
    const std::string name = rs->Fields(0).Value().text();
    db->Execute("INSERT INTO Orders (CustomerID, Status) VALUES (" + customer + ", 'NEW')", nullptr, adExecuteNoRecords);
    rs = Recordset::create();
    rs->Open("SELECT MAX([OrderID]) FROM Orders", db);
    const std::string order = rs->Fields(0).Value().text();
    db->Execute("INSERT INTO OrderLines (OrderID, ProductID, Qty, Price) VALUES (" + order + ", " + product + ", 2, " +
                    price + ")",
                nullptr, adExecuteNoRecords);
    db->Execute("UPDATE Products SET Stock = Stock - 2 WHERE ProductID = " + product, nullptr, adExecuteNoRecords);
    db->Execute("UPDATE Customers SET OrderCount = OrderCount + 1 WHERE CustomerID = " + customer, nullptr,
                adExecuteNoRecords);
    rs = Recordset::create();
    rs->Open("SELECT " + order + " AS OrderID, '" + name + "' AS Customer, " + price + " * 2 AS Total", db);
    int64_t rows = DrainOne(rs);
    rs = Recordset::create();
    rs->Open("SELECT ProductID, Qty, Price FROM OrderLines WHERE OrderID = " + order, db);
    rows += DrainOne(rs);
    benchmark::DoNotOptimize(rows);
  }
}

// (c)
void BM_C_GetProduct_ExecuteCommand(benchmark::State& state) {
  cDataAccess da;
  shop().Open(da);
  int64_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        Drain(da, da.ExecuteCommand("GetProduct", Variant(static_cast<int32_t>(k++ % kProducts + 1)))));
}

// (d)
void BM_D_GetProduct_SQLite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(shop().path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  int64_t k = 0;
  for (auto _ : state) {
    const std::string sql =
        "SELECT Name, Price FROM Products WHERE ProductID = " + std::to_string(k++ % kProducts + 1);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int64_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
      benchmark::DoNotOptimize(sqlite3_column_double(st, 1));
      ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_close(db);
}

BENCHMARK(BM_A_PlaceOrder_ExecuteCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B_PlaceOrder_Provider)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_A_PlaceOrder_ExecuteCommand_Logging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_C_GetProduct_ExecuteCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D_GetProduct_SQLite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
