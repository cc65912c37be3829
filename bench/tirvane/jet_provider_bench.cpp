// The file-database provider against SQLite itself, side by side: a point
// query by key, an insert, and a 3-table join over 100,000 order rows. The
// provider gets dialect text as the interpreter sends it (values written into
// the statement); SQLite gets the same SQL as a prepared statement with bound
// values. Both sides take their inputs from lists made before the timing, so
// that only the work of the provider and of SQLite is measured. Each
// benchmark runs a batch on SQLite and a batch on the provider in turn: the
// reported time is the provider's for the batch, the counters provider_us and
// raw_us are per call and "ratio" is provider / raw. The files live in
// TL_BENCH_DIR (default /tmp) and keep a write-ahead log, as new files do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
    const char* base = std::getenv("TL_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/tirvane-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/bench.mdb";
    rawPath_ = dir_ + "/raw.mdb";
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
    db->Close();
    // Inserts inside a transaction hold the write lock of their file: SQLite's
    // side writes to its own copy.
    std::filesystem::copy_file(path_, rawPath_);
  }
  ~BenchFile() { std::filesystem::remove_all(dir_); }

  tirvane::ConnectionPtr open() const {
    tirvane::ConnectionPtr c = tirvane::Connection::create();
    c->setProvider(tirvane::kJetProvider);
    c->setMode(tirvane::adModeReadWrite);
    c->Open(path_);
    return c;
  }
  sqlite3* openRaw(bool copy = false) const {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((copy ? rawPath_ : path_).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the benchmark file");
    return db;
  }

 private:
  std::string dir_;
  std::string path_;
  std::string rawPath_;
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

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs batches of calls on both sides in turn; the benchmark's time is the provider's.
void compare(benchmark::State& state, int batch, const std::function<void()>& provider,
             const std::function<void()>& raw) {
  double providerTime = 0, rawTime = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int n = 0; n < batch; ++n) raw();
    rawTime += secondsSince(start);
    start = Clock::now();
    for (int n = 0; n < batch; ++n) provider();
    const double t = secondsSince(start);
    providerTime += t;
    state.SetIterationTime(t);
  }
  const double calls = static_cast<double>(state.iterations()) * batch;
  state.counters["provider_us"] = providerTime / calls * 1e6;
  state.counters["raw_us"] = rawTime / calls * 1e6;
  state.counters["ratio"] = rawTime > 0 ? providerTime / rawTime : 0;
}

// ---------------------------------------------------------------- point query

void BM_PointQuery(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  const auto sql = texts([](int k) {
    return "SELECT [Name], [City] FROM Customers WHERE [ID] = " + std::to_string(k % kCustomers + 1);
  });
  sqlite3* raw = benchFile().openRaw();
  sqlite3_stmt* stmt = prepare(raw, "SELECT Name, City FROM Customers WHERE ID = ?");
  size_t i = 0, j = 0;
  std::string text;
  double number = 0;
  compare(
      state, 100,
      [&] {
        tirvane::RecordsetPtr rs = db->Execute(sql[i++ % kInputs]);
        benchmark::DoNotOptimize(rs->Fields(0).Value());
      },
      [&] {
        sqlite3_bind_int(stmt, 1, static_cast<int>(++j % kInputs % kCustomers + 1));
        while (sqlite3_step(stmt) == SQLITE_ROW) readRow(stmt, text, number);
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(text);
      });
  sqlite3_finalize(stmt);
  sqlite3_close_v2(raw);
}
BENCHMARK(BM_PointQuery)->UseManualTime();

// ---------------------------------------------------------------- insert
// As the interpreter runs it, each insert its own transaction (both sides
// then wait for the disk alike), and inside one transaction, which shows
// the statement's own cost.

std::vector<std::string> insertTexts() {
  return texts([](int k) {
    return "INSERT INTO Log ([ID], [Msg], [Amount]) VALUES (" + std::to_string(k) + ", 'message " +
           std::to_string(k) + "', 1.5)";
  });
}

std::vector<std::string> messages() {
  return texts([](int k) { return "message " + std::to_string(k); });
}

// SQLite's side of the inserts: one prepared statement, the values bound.
class RawInsert {
 public:
  explicit RawInsert(bool inTransaction) : db_(benchFile().openRaw(inTransaction)), msgs_(messages()) {
    if (inTransaction) sqlite3_exec(db_, "DELETE FROM Log; BEGIN", nullptr, nullptr, nullptr);
    stmt_ = prepare(db_, "INSERT INTO Log (ID, Msg, Amount) VALUES (?, ?, ?)");
  }
  ~RawInsert() {
    sqlite3_finalize(stmt_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
  void operator()(benchmark::State& state) {
    const size_t k = i_++ % kInputs;
    const std::string& msg = msgs_[k];
    sqlite3_bind_int(stmt_, 1, static_cast<int>(k + 1));
    sqlite3_bind_text(stmt_, 2, msg.data(), static_cast<int>(msg.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(stmt_, 3, 1.5);
    if (sqlite3_step(stmt_) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db_));
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<std::string> msgs_;
  size_t i_ = 0;
};

void BM_Insert(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  const auto sql = insertTexts();
  RawInsert raw(false);
  size_t i = 0;
  compare(
      state, 10, [&] { db->Execute(sql[i++ % kInputs], nullptr, tirvane::adExecuteNoRecords); },
      [&] { raw(state); });
}
BENCHMARK(BM_Insert)->UseManualTime();

void BM_InsertInTransaction(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  db->Execute("DELETE FROM Log");
  const auto sql = insertTexts();
  RawInsert raw(true);
  db->BeginTrans();
  size_t i = 0;
  compare(
      state, 200, [&] { db->Execute(sql[i++ % kInputs], nullptr, tirvane::adExecuteNoRecords); },
      [&] { raw(state); });
  db->RollbackTrans();
}
BENCHMARK(BM_InsertInTransaction)->UseManualTime();

// The same through a command with ? markers: one text, the values bound.
void BM_InsertInTransaction_Parameters(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  db->Execute("DELETE FROM Log");
  const auto msgs = messages();
  tirvane::Command cmd;
  cmd.setActiveConnection(db);
  cmd.setCommandText("INSERT INTO Log ([ID], [Msg], [Amount]) VALUES (?, ?, ?)");
  for (const char* name : {"ID", "Msg", "Amount"}) cmd.Parameters().Append(tirvane::Command::CreateParameter(name));
  cmd.Parameters()(2L).Value = tirvane::Variant(1.5);
  RawInsert raw(true);
  db->BeginTrans();
  size_t i = 0;
  compare(
      state, 200,
      [&] {
        const size_t k = i++ % kInputs;
        cmd.Parameters()(0L).Value = tirvane::Variant(static_cast<int32_t>(k + 1));
        cmd.Parameters()(1L).Value = tirvane::Variant(msgs[k]);
        cmd.Execute(nullptr, tirvane::Variant::missing(), tirvane::adExecuteNoRecords);
      },
      [&] { raw(state); });
  db->RollbackTrans();
}
BENCHMARK(BM_InsertInTransaction_Parameters)->UseManualTime();

// ---------------------------------------------------------------- join
// The orders of one customer (100 of the 100,000) with customer and product.

void BM_Join(benchmark::State& state) {
  tirvane::ConnectionPtr db = benchFile().open();
  const auto sql = texts([](int k) {
    return "SELECT C.[Name], P.[Title], O.[Amount] FROM (Orders AS O INNER JOIN Customers AS C ON O.[CustID] = "
           "C.[ID]) INNER JOIN Products AS P ON O.[ProductID] = P.[ProductID] WHERE O.[CustID] = " +
           std::to_string(k % kCustomers + 1);
  });
  sqlite3* raw = benchFile().openRaw();
  sqlite3_stmt* stmt = prepare(raw,
                               "SELECT C.Name, P.Title, O.Amount FROM (Orders AS O INNER JOIN Customers AS C ON "
                               "O.CustID = C.ID) INNER JOIN Products AS P ON O.ProductID = P.ProductID WHERE O.CustID = ?");
  size_t i = 0, j = 0;
  std::string text;
  double number = 0;
  compare(
      state, 10,
      [&] {
        tirvane::RecordsetPtr rs = db->Execute(sql[i++ % kInputs]);
        benchmark::DoNotOptimize(rs->RecordCount());
      },
      [&] {
        sqlite3_bind_int(stmt, 1, static_cast<int>(++j % kInputs % kCustomers + 1));
        while (sqlite3_step(stmt) == SQLITE_ROW) readRow(stmt, text, number);
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(number);
      });
  sqlite3_finalize(stmt);
  sqlite3_close_v2(raw);
}
BENCHMARK(BM_Join)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
