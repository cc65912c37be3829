// The file-database provider against SQLite itself, side by side: a point
// query by key, an insert, and a 3-table join over 100,000 order rows. The
// provider gets dialect text as the interpreter sends it (values written into
// the statement); SQLite gets the same SQL as a prepared statement with bound
// values. Both sides take their inputs from lists made before the timing, so
// that only the work of the provider and of SQLite is measured. Compare each
// *_Provider with its *_Sqlite. The file keeps a write-ahead log, as new
// files do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <stdexcept>
#include <string>

#include "tirvane/Command.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"

namespace {

constexpr int kCustomers = 1000;
constexpr int kProducts = 100;
constexpr int kOrders = 100000;
constexpr size_t kInputs = 4096;  // statement texts made before the timing, used in turn

// Texts made from a pattern, one per key 1..kInputs.
std::vector<std::string> texts(const std::function<std::string(int)>& make) {
  std::vector<std::string> out;
  for (size_t i = 1; i <= kInputs; ++i) out.push_back(make(static_cast<int>(i)));
  return out;
}

// One database file for the whole run, filled through the provider.
class BenchFile {
 public:
  BenchFile() {
    char pattern[] = "/tmp/tirvane-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/bench.mdb";
    tirvane::createDatabaseFile(path_);
    tirvane::ConnectionPtr db = open();
    db->Execute("CREATE TABLE Customers ([ID] LONG PRIMARY KEY, [Name] TEXT(50), [City] TEXT(30))");
    db->Execute("CREATE TABLE Products ([ProductID] LONG PRIMARY KEY, [Title] TEXT(50))");
    db->Execute("CREATE TABLE Orders ([OrderID] LONG PRIMARY KEY, [CustID] LONG, [ProductID] LONG, [Amount] DOUBLE)");
    db->Execute("CREATE INDEX OrdersByCustomer ON Orders ([CustID])");
    db->Execute("CREATE TABLE Log ([ID] LONG, [Msg] TEXT(50), [Amount] DOUBLE)");
    db->BeginTrans();
    for (int i = 1; i <= kCustomers; ++i)
      db->Execute("INSERT INTO Customers ([ID], [Name], [City]) VALUES (" + std::to_string(i) + ", 'Customer " +
                  std::to_string(i) + "', 'City " + std::to_string(i % 50) + "')");
    for (int i = 1; i <= kProducts; ++i)
      db->Execute("INSERT INTO Products ([ProductID], [Title]) VALUES (" + std::to_string(i) + ", 'Product " +
                  std::to_string(i) + "')");
    for (int i = 1; i <= kOrders; ++i)
      db->Execute("INSERT INTO Orders ([OrderID], [CustID], [ProductID], [Amount]) VALUES (" + std::to_string(i) +
                  ", " + std::to_string(i % kCustomers + 1) + ", " + std::to_string(i % kProducts + 1) + ", " +
                  std::to_string(i % 97) + ".5)");
    db->CommitTrans();
  }
  ~BenchFile() { std::filesystem::remove_all(dir_); }

  tirvane::ConnectionPtr open() const {
    tirvane::ConnectionPtr c = tirvane::Connection::create();
    c->setProvider(tirvane::kJetProvider);
    c->setMode(tirvane::adModeReadWrite);
    c->Open(path_);
    return c;
  }
  sqlite3* openRaw() const {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the benchmark file");
    return db;
  }

 private:
  std::string dir_;
  std::string path_;
};

BenchFile& benchFile() {
  static BenchFile file;
  return file;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  return stmt;
}

// Reads a row the way a caller would: every column into a value it keeps.
void readRow(sqlite3_stmt* stmt, std::string& text, double& number) {
  for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
    if (sqlite3_column_type(stmt, i) == SQLITE_TEXT)
      text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                  static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    else
      number += sqlite3_column_double(stmt, i);
  }
}

// ---------------------------------------------------------------- point query

void BM_PointQuery_Provider(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  const auto sql = texts([](int k) {
    return "SELECT [Name], [City] FROM Customers WHERE [ID] = " + std::to_string(k % kCustomers + 1);
  });
  size_t i = 0;
  for (auto _ : state) {
    tirvane::RecordsetPtr rs = db->Execute(sql[i++ % kInputs]);
    benchmark::DoNotOptimize(rs->Fields(0).Value());
  }
}
BENCHMARK(BM_PointQuery_Provider);

void BM_PointQuery_Sqlite(benchmark::State& state) {
  sqlite3* db = benchFile().openRaw();
  sqlite3_stmt* stmt = prepare(db, "SELECT Name, City FROM Customers WHERE ID = ?");
  size_t i = 0;
  std::string text;
  double number = 0;
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, static_cast<int>(++i % kInputs % kCustomers + 1));
    while (sqlite3_step(stmt) == SQLITE_ROW) readRow(stmt, text, number);
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(text);
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}
BENCHMARK(BM_PointQuery_Sqlite);

// ---------------------------------------------------------------- insert
// As the interpreter runs it, each insert its own transaction (both sides
// then wait for the disk alike), and inside one transaction, which shows
// the statement's own cost.

void BM_Insert_Provider(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  const auto sql = texts([](int k) {
    return "INSERT INTO Log ([ID], [Msg], [Amount]) VALUES (" + std::to_string(k) + ", 'message " +
           std::to_string(k) + "', 1.5)";
  });
  size_t i = 0;
  for (auto _ : state) db->Execute(sql[i++ % kInputs], nullptr, tirvane::adExecuteNoRecords);
}
BENCHMARK(BM_Insert_Provider);

void BM_Insert_Sqlite(benchmark::State& state) {
  sqlite3* db = benchFile().openRaw();
  sqlite3_stmt* stmt = prepare(db, "INSERT INTO Log (ID, Msg, Amount) VALUES (?, ?, ?)");
  const auto msgs = texts([](int k) { return "message " + std::to_string(k); });
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % kInputs;
    sqlite3_bind_int(stmt, 1, static_cast<int>(k + 1));
    sqlite3_bind_text(stmt, 2, msgs[k].data(), static_cast<int>(msgs[k].size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(stmt, 3, 1.5);
    if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}
BENCHMARK(BM_Insert_Sqlite);

void BM_InsertInTransaction_Provider(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  db->Execute("DELETE FROM Log");
  const auto sql = texts([](int k) {
    return "INSERT INTO Log ([ID], [Msg], [Amount]) VALUES (" + std::to_string(k) + ", 'message " +
           std::to_string(k) + "', 1.5)";
  });
  db->BeginTrans();
  size_t i = 0;
  for (auto _ : state) db->Execute(sql[i++ % kInputs], nullptr, tirvane::adExecuteNoRecords);
  db->RollbackTrans();
}
BENCHMARK(BM_InsertInTransaction_Provider);

// The same through a command with ? markers: one text, the values bound.
void BM_InsertInTransaction_ProviderParameters(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  db->Execute("DELETE FROM Log");
  const auto msgs = texts([](int k) { return "message " + std::to_string(k); });
  tirvane::Command cmd;
  cmd.setActiveConnection(db);
  cmd.setCommandText("INSERT INTO Log ([ID], [Msg], [Amount]) VALUES (?, ?, ?)");
  for (const char* name : {"ID", "Msg", "Amount"}) cmd.Parameters().Append(tirvane::Command::CreateParameter(name));
  cmd.Parameters()(2L).Value = tirvane::Variant(1.5);
  db->BeginTrans();
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % kInputs;
    cmd.Parameters()(0L).Value = tirvane::Variant(static_cast<int32_t>(k + 1));
    cmd.Parameters()(1L).Value = tirvane::Variant(msgs[k]);
    cmd.Execute(nullptr, tirvane::Variant::missing(), tirvane::adExecuteNoRecords);
  }
  db->RollbackTrans();
}
BENCHMARK(BM_InsertInTransaction_ProviderParameters);

void BM_InsertInTransaction_Sqlite(benchmark::State& state) {
  sqlite3* db = benchFile().openRaw();
  sqlite3_exec(db, "DELETE FROM Log; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = prepare(db, "INSERT INTO Log (ID, Msg, Amount) VALUES (?, ?, ?)");
  const auto msgs = texts([](int k) { return "message " + std::to_string(k); });
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % kInputs;
    const std::string& msg = msgs[k];
    sqlite3_bind_int(stmt, 1, static_cast<int>(k + 1));
    sqlite3_bind_text(stmt, 2, msg.data(), static_cast<int>(msg.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(stmt, 3, 1.5);
    if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
}
BENCHMARK(BM_InsertInTransaction_Sqlite);

// ---------------------------------------------------------------- join
// The orders of one customer (100 of the 100,000) with customer and product.

void BM_Join_Provider(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  const auto sql = texts([](int k) {
    return "SELECT C.[Name], P.[Title], O.[Amount] FROM (Orders AS O INNER JOIN Customers AS C ON O.[CustID] = "
           "C.[ID]) INNER JOIN Products AS P ON O.[ProductID] = P.[ProductID] WHERE O.[CustID] = " +
           std::to_string(k % kCustomers + 1);
  });
  size_t i = 0;
  for (auto _ : state) {
    tirvane::RecordsetPtr rs = db->Execute(sql[i++ % kInputs]);
    benchmark::DoNotOptimize(rs->RecordCount());
  }
}
BENCHMARK(BM_Join_Provider);

void BM_Join_Sqlite(benchmark::State& state) {
  sqlite3* db = benchFile().openRaw();
  sqlite3_stmt* stmt = prepare(db,
                               "SELECT C.Name, P.Title, O.Amount FROM (Orders AS O INNER JOIN Customers AS C ON "
                               "O.CustID = C.ID) INNER JOIN Products AS P ON O.ProductID = P.ProductID WHERE O.CustID = ?");
  size_t i = 0;
  std::string text;
  double number = 0;
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, static_cast<int>(++i % kInputs % kCustomers + 1));
    while (sqlite3_step(stmt) == SQLITE_ROW) readRow(stmt, text, number);
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(number);
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}
BENCHMARK(BM_Join_Sqlite);

}  // namespace

BENCHMARK_MAIN();
