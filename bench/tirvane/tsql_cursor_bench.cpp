// Cost of a T-SQL cursor on the engine against reading the same rows, in one run:
//   Cursor_FastForward  a procedure walks 10,000 rows with a LOCAL FAST_FORWARD
//                       cursor, FETCH NEXT ... INTO three variables in a
//                       WHILE @@FETCH_STATUS = 0 loop;
//   Cursor_Default      the same with a default (dynamic, updatable) cursor.
// Each is set against the same SELECT stepped as a kept-prepared SQLite
// statement with every value read ("raw_ms", ratio "vs_raw") and against the
// same SELECT through ExecuteSQL read by the host ("host_ms", ratio
// "vs_host"); the target is a cursor at most 3x the host's plain SELECT.
// The file lives in TL_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "spemulation/ProcedureStore.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Recordset.h"
#include "tirvane/cDataAccess.h"

namespace {

using namespace tirvane;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10'000;
const char* const kSelect = "SELECT ItemID, Name, Price FROM Items ORDER BY ItemID";

std::string walkProcedure(const std::string& name, const std::string& options) {
  return "CREATE PROCEDURE " + name +
         " AS\nBEGIN\n  SET NOCOUNT ON;\n  DECLARE @id int, @name varchar(50), @price money, @n int = 0;\n"
         "  DECLARE c CURSOR " + options + " FOR " + kSelect + ";\n  OPEN c;\n"
         "  FETCH NEXT FROM c INTO @id, @name, @price;\n  WHILE @@FETCH_STATUS = 0\n"
         "    FETCH NEXT FROM c INTO @id, @name, @price;\n  CLOSE c;\n  DEALLOCATE c;\n  SELECT @id AS LastID;\nEND\n";
}

class Stock {
 public:
  Stock() {
    const char* base = std::getenv("TL_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/tirvane-cursor-bench-XXXXXX";
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/stock.tdb";
    createDatabaseFile(path_);
    cDataAccess setup;
    Open(setup);
    setup.ExecuteSQL("CREATE TABLE Items (ItemID INT NOT NULL PRIMARY KEY, Name VARCHAR(50) NULL, Price MONEY NULL)");
    ConnectionPtr db = Connection::create();
    db->setProvider(kJetProvider);
    db->setMode(adModeReadWrite);
    db->Open(path_);
    db->BeginTrans();
    for (int i = 1; i <= kRows; ++i)
      db->Execute("INSERT INTO Items (ItemID, Name, Price) VALUES (" + std::to_string(i) + ", 'Item " +
                  std::to_string(i) + "', " + std::to_string(i % 97) + ".25)");
    db->CommitTrans();
    StoreProcedure(db, walkProcedure("WalkFast", "LOCAL FAST_FORWARD"));
    StoreProcedure(db, walkProcedure("WalkDefault", ""));
    db->Close();
  }
  ~Stock() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Open(cDataAccess& da) const {
    da.setDBConnection(path_);
    da.setDatabaseName("Stock");
    da.setUsername("bench");
  }
  sqlite3* Raw() const {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return raw;
  }

 private:
  std::string dir_;
  std::string path_;
};

Stock& stock() {
  static Stock s;
  return s;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The floor: the SELECT kept prepared, every value of every row read.
double rawSelect(sqlite3_stmt* st) {
  const auto start = Clock::now();
  int64_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
    benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
    benchmark::DoNotOptimize(sqlite3_column_double(st, 2));
    ++rows;
  }
  sqlite3_reset(st);
  if (rows != kRows) std::abort();
  return seconds(start);
}

// The plain SELECT as a host runs and reads it.
double hostSelect(cDataAccess& da) {
  const auto start = Clock::now();
  int64_t rows = 0;
  for (RecordsetPtr rs = da.ExecuteSQL(kSelect, true); !rs->EndOfFile(); rs->MoveNext()) {
    for (long i = 0; i < rs->Fields().Count(); ++i) benchmark::DoNotOptimize(rs->Fields(i).Value());
    ++rows;
  }
  if (rows != kRows) std::abort();
  return seconds(start);
}

void walk(benchmark::State& state, const char* procedure) {
  cDataAccess da;
  stock().Open(da);
  sqlite3* db = stock().Raw();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) std::abort();
  double cursorTime = 0, rawTime = 0, hostTime = 0;
  for (auto _ : state) {
    rawTime += rawSelect(st);
    hostTime += hostSelect(da);
    const auto start = Clock::now();
    RecordsetPtr rs = da.ExecuteCommand(procedure, Variant::missing());
    const double t = seconds(start);
    if (!rs || rs->Fields(0).Value().toLongLong() != kRows) state.SkipWithError("the cursor did not reach the last row");
    cursorTime += t;
    state.SetIterationTime(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = rawTime / n * 1e3;
  state.counters["host_ms"] = hostTime / n * 1e3;
  state.counters["vs_raw"] = rawTime > 0 ? cursorTime / rawTime : 0;
  state.counters["vs_host"] = hostTime > 0 ? cursorTime / hostTime : 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void BM_Cursor_FastForward(benchmark::State& state) { walk(state, "WalkFast"); }
void BM_Cursor_Default(benchmark::State& state) { walk(state, "WalkDefault"); }

BENCHMARK(BM_Cursor_FastForward)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cursor_Default)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
