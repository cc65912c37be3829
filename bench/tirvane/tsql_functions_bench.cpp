// Speed of the T-SQL function library per row, each as a ratio against the
// nearest built-in SQLite expression over the same 100,000-row table in the
// same run: length, upper, date arithmetic, LIKE, sorting under the
// collation, number-to-text conversion and rounding.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "tsql/functions/FunctionLibrary.h"

namespace {

constexpr int kRows = 100'000;

sqlite3* database() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open(":memory:", &d);
    tirvane::tsql::registerFunctions(d);
    sqlite3_exec(d,
                 "CREATE TABLE t(s TEXT, d TEXT, n INTEGER, x REAL);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) "
                 "INSERT INTO t SELECT 'Name ' || (i * 7919 % 100000) || ' of row', "
                 "strftime('%Y-%m-%d %H:%M:%S', '2000-01-01', '+' || (i * 37 % 9000) || ' days', '+' || (i % 86400) || "
                 "' seconds'), i * 31, i / 7.0 FROM c;",
                 nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// Seconds one query takes to step through all its rows.
double timeQuery(const char* sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(database(), sql, -1, &st, nullptr);
  const auto start = std::chrono::steady_clock::now();
  while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
  const auto end = std::chrono::steady_clock::now();
  sqlite3_finalize(st);
  return std::chrono::duration<double>(end - start).count();
}

// Times the library's query; the counter "ratio" is its time over the built-in one's.
void compare(benchmark::State& state, const char* tsql, const char* raw) {
  double tsqlTime = 0, rawTime = 0;
  for (auto _ : state) {
    rawTime += timeQuery(raw);
    const double t = timeQuery(tsql);
    tsqlTime += t;
    state.SetIterationTime(t);
  }
  state.counters["ratio"] = rawTime > 0 ? tsqlTime / rawTime : 0;
  state.SetItemsProcessed(state.iterations() * kRows);
}

#define TSQL_BENCH(name, tsql, raw) \
  void name(benchmark::State& state) { compare(state, tsql, raw); } \
  BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)

TSQL_BENCH(BM_Len, "SELECT sum(tsql_len(s)) FROM t", "SELECT sum(length(rtrim(s))) FROM t");
TSQL_BENCH(BM_Upper, "SELECT count(tsql_upper(s)) FROM t", "SELECT count(upper(s)) FROM t");
TSQL_BENCH(BM_DateAddMonth, "SELECT count(tsql_dateadd('month', 1, d)) FROM t",
           "SELECT count(datetime(d, '+1 month')) FROM t");
TSQL_BENCH(BM_DateDiffDay, "SELECT sum(tsql_datediff('day', '2000-01-01', d)) FROM t",
           "SELECT sum(CAST(julianday(d) - julianday('2000-01-01') AS INTEGER)) FROM t");
TSQL_BENCH(BM_Like, "SELECT count(*) FROM t WHERE tsql_like(s, 'name 1%')",
           "SELECT count(*) FROM t WHERE s LIKE 'name 1%'");
TSQL_BENCH(BM_CharIndex, "SELECT sum(tsql_charindex('ROW', s)) FROM t", "SELECT sum(instr(lower(s), 'row')) FROM t");
TSQL_BENCH(BM_SortCollated, "SELECT count(*) FROM (SELECT s FROM t ORDER BY s COLLATE TSQL_CI)",
           "SELECT count(*) FROM (SELECT s FROM t ORDER BY s COLLATE NOCASE)");
TSQL_BENCH(BM_ConvertIntToText, "SELECT count(tsql_convert('varchar(30)', n, NULL, 'int')) FROM t",
           "SELECT count(CAST(n AS TEXT)) FROM t");
TSQL_BENCH(BM_Round, "SELECT sum(tsql_round(x, 2)) FROM t", "SELECT sum(round(x, 2)) FROM t");

}  // namespace

BENCHMARK_MAIN();
