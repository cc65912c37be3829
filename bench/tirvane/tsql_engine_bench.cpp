// Cost of the T-SQL engine against raw SQLite on the same file, in one run:
//   Call_GetItem     a one-SELECT procedure through cDataAccess::ExecuteCommand,
//                    row read, against the same SELECT as a kept-prepared
//                    statement (bind, step, read, reset); target ratio <= 1.5.
//   Call_PlaceOrder  a 20-line procedure (lookups, INSERT + SCOPE_IDENTITY(),
//                    UPDATEs, two result sets) against the same statements
//                    kept prepared; target ratio <= 1.2.
//   Parse_*, Check_* parse (and parse + compile, as `tirvane check --database`
//                    does with the file's tables read once) throughput of
//                    T-SQL text on a 300-line procedure and on 1 MB and 4 MB
//                    of procedures; target 50 MB/s, linear in size.
//   FirstCall        parse + compile + prepare + run of a 300-line procedure
//                    whose stored text just changed; target under 2 ms.
//   WhileLoop        100,000 iterations of SET @i += 1 through ExecuteSQL
//                    (target under 0.5 s), against the same two expressions
//                    stepped as kept-prepared statements.
// Ratio benchmarks time a batch of 50 calls on each side per iteration; the
// reported time is the engine's for the batch, the counters engine_us and
// raw_us are per call and "ratio" is engine / raw.
// The file lives in TL_BENCH_DIR (default /tmp) in the write-ahead-log mode of
// new files; TL_BENCH_JOURNAL=delete makes it with the rollback journal.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "spemulation/ProcedureStore.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Recordset.h"
#include "tirvane/cDataAccess.h"
#include "tsql/Checker.h"
#include "tsql/EngineFunctions.h"
#include "tsql/Parser.h"
#include "tsql/functions/FunctionLibrary.h"

namespace {

using namespace tirvane;
using Clock = std::chrono::steady_clock;

// Seeded item ids run 1..1000 and customer ids 1..200; every benchmark maps a running counter k to
// k % kItems + 1 or k % kCustomers + 1, so each call names an existing row, e.g. k = 1000 gives
// item 1 and k = 250 gives customer 51.
constexpr int kItems = 1000;
constexpr int kCustomers = 200;
constexpr int kBatch = 50;  // calls per side per iteration of a ratio benchmark

// Stored by the Shop constructor and called by BM_Call_GetItem with one int argument; its SELECT
// is the text the raw side prepares with ?1 in place of @id.
const char* const kGetItem = "CREATE PROCEDURE GetItem @id int AS SELECT Name, Price FROM Items WHERE ItemID = @id";

// RawPlaceOrder::call runs these statements one for one. Each call adds an Orders row and an
// OrderLines row, so both tables grow for the rest of the run. Stock starts at 1,000,000 and each
// call takes 2, so one item takes 500,000 calls before its stock reaches zero; nothing here checks
// stock. Every seeded item has a price, so the RETURN 1 branch is never taken for ids 1..1000.
const char* const kPlaceOrder =
    "CREATE PROCEDURE PlaceOrder\n"
    "  @CustomerID int,\n"
    "  @ItemID int,\n"
    "  @Qty int\n"
    "AS\n"
    "BEGIN\n"
    "  SET NOCOUNT ON;\n"
    "  DECLARE @Price money, @Name varchar(50), @OrderID int;\n"
    "  SELECT @Price = Price FROM Items WHERE ItemID = @ItemID;\n"
    "  SELECT @Name = Name FROM Customers WHERE CustomerID = @CustomerID;\n"
    "  IF @Price IS NULL\n"
    "    RETURN 1;\n"
    "  INSERT INTO Orders (CustomerID, Status) VALUES (@CustomerID, 'NEW');\n"
    "  SET @OrderID = SCOPE_IDENTITY();\n"
    "  INSERT INTO OrderLines (OrderID, ItemID, Qty, Price) VALUES (@OrderID, @ItemID, @Qty, @Price);\n"
    "  UPDATE Items SET Stock = Stock - @Qty WHERE ItemID = @ItemID;\n"
    "  UPDATE Customers SET OrderCount = OrderCount + 1 WHERE CustomerID = @CustomerID;\n"
    "  SELECT @OrderID AS OrderID, @Name AS Customer, @Price * @Qty AS Total;\n"
    "  SELECT ItemID, Qty, Price FROM OrderLines WHERE OrderID = @OrderID;\n"
    "END\n";

// One block of the long procedure; @k stands for the block's number.
const char* const kLongBlock =
    "  -- block @k: price, stock and history of one item\n"
    "  DECLARE @Price@k money, @Stock@k int, @Name@k nvarchar(50), @Label@k varchar(100);\n"
    "  SELECT @Price@k = Price, @Stock@k = Stock, @Name@k = Name\n"
    "  FROM Items\n"
    "  WHERE ItemID = @ItemID + @k;\n"
    "  IF @Price@k IS NULL\n"
    "  BEGIN\n"
    "    SET @Price@k = 0;\n"
    "    SET @Stock@k = 0;\n"
    "  END\n"
    "  ELSE IF @Stock@k < 10\n"
    "  BEGIN\n"
    "    SET @Label@k = N'Low stock: ' + ISNULL(@Name@k, N'?');\n"
    "  END\n"
    "  ELSE\n"
    "    SET @Label@k = CASE WHEN @Price@k > 50 THEN 'expensive' WHEN @Price@k > 10 THEN 'normal'\n"
    "                        ELSE 'cheap' END;\n"
    "  SET @Total = @Total + ISNULL(@Price@k, 0) * @Qty;\n"
    "  SET @Count += 1;\n"
    "  IF EXISTS (SELECT 1 FROM OrderLines l INNER JOIN Orders o ON o.OrderID = l.OrderID\n"
    "             WHERE l.ItemID = @ItemID + @k AND o.CustomerID = @CustomerID)\n"
    "    SET @Repeat = @Repeat + 1;\n"
    "  SELECT @LastOrder = MAX(o.OrderID)\n"
    "  FROM Orders o\n"
    "  WHERE o.CustomerID = @CustomerID\n"
    "    AND o.Status IN ('NEW', 'PAID');\n"
    "  SET @Summary = LEFT(ISNULL(@Summary, '') + CONVERT(varchar(10), @Count) + ':'\n"
    "                 + UPPER(LTRIM(RTRIM(ISNULL(@Label@k, '')))) + ';', 400);\n"
    "  SET @Days = DATEDIFF(day, '20240101', GETDATE()) + @k;\n"
    "\n";

// The search resumes after the inserted text (at + to.size()), so a replacement is never scanned
// again; e.g. "@Price@k" with "@k" replaced by "3" becomes "@Price3".
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// A 300-line procedure of ten blocks.
std::string longProcedure(const std::string& name) {
  // The header declares @Qty with a default of 1 and the accumulators every block updates.
  // Counting newlines: 9 header lines, 30 per block times 10, and 3 closing lines make 312, the
  // figure BM_FirstCall_300Lines reports as "lines".
  std::string text = "CREATE PROCEDURE " + name +
                     "\n  @CustomerID int,\n  @ItemID int,\n  @Qty int = 1\nAS\nBEGIN\n  SET NOCOUNT ON;\n"
                     "  DECLARE @Total money = 0, @Count int = 0, @Repeat int = 0, @LastOrder int,\n"
                     "          @Summary varchar(400), @Days int;\n";
  // Numbering the block makes its variables distinct (@Price1 .. @Price10), so the ten DECLAREs
  // don't collide, and turns "@ItemID + @k" into "@ItemID + 1" .. "@ItemID + 10".
  for (int k = 1; k <= 10; ++k) text += replaceAll(kLongBlock, "@k", std::to_string(k));
  text += "  SELECT @Total AS Total, @Count AS Items, @Repeat AS Repeats, @LastOrder AS LastOrder,\n"
          "         @Summary AS Summary, @Days AS Days;\nEND\n";
  return text;
}

// Procedures of the long kind, separated by GO lines, up to at least bytes.
std::string script(size_t bytes) {
  std::string out;
  // Whole procedures are appended until the size reaches bytes, so the result is at least bytes
  // long and overshoots by less than one procedure plus its "GO\n". The names Long0, Long1, ...
  // differ because n counts up.
  for (int n = 0; out.size() < bytes; ++n) out += longProcedure("Long" + std::to_string(n)) + "GO\n";
  return out;
}

class Shop {
 public:
  Shop() {
    const char* base = std::getenv("TL_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/tirvane-tsql-bench-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so every run gets its own
    // directory under the base.
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/shop.tdb";
    const char* journal = std::getenv("TL_BENCH_JOURNAL");
    // Only the exact value "delete" selects the rollback journal; an unset variable or any other
    // value gives the default mode of new files.
    createDatabaseFile(path_, journal && std::string_view(journal) == "delete" ? JournalMode::Delete
                                                                              : JournalMode::Default);
    // The tables are created with T-SQL DDL (MONEY, IDENTITY) through cDataAccess; the rows and
    // indexes go through a direct Connection.
    cDataAccess setup;
    Open(setup);
    setup.ExecuteSQL("CREATE TABLE Items (ItemID INT NOT NULL, Name VARCHAR(50) NULL, Price MONEY NULL, Stock INT NULL)");
    setup.ExecuteSQL("CREATE TABLE Customers (CustomerID INT IDENTITY(1, 1) NOT NULL, Name VARCHAR(50) NULL, "
                     "OrderCount INT NULL)");
    setup.ExecuteSQL("CREATE TABLE Orders (OrderID INT IDENTITY(1, 1) NOT NULL, CustomerID INT NULL, "
                     "Status VARCHAR(10) NULL)");
    setup.ExecuteSQL("CREATE TABLE OrderLines (OrderID INT NULL, ItemID INT NULL, Qty INT NULL, Price MONEY NULL)");
    ConnectionPtr db = Direct();
    // One transaction holds all 1,200 inserts and the four indexes, so they are committed
    // together.
    db->BeginTrans();
    for (int c = 1; c <= kCustomers; ++c)
      db->Execute("INSERT INTO Customers (Name, OrderCount) VALUES ('Customer " + std::to_string(c) + "', 0)");
    for (int i = 1; i <= kItems; ++i)
      db->Execute("INSERT INTO Items (ItemID, Name, Price, Stock) VALUES (" + std::to_string(i) + ", 'Item " +
                  std::to_string(i) + "', " + std::to_string(i % 97) + ".25, 1000000)");
    // The indexes are built after the rows are loaded; IX_Items serves the ItemID lookups of
    // GetItem, PlaceOrder and the long procedure.
    db->Execute("CREATE UNIQUE INDEX IX_Items ON Items (ItemID)");
    db->Execute("CREATE INDEX IX_Lines ON OrderLines (OrderID)");
    db->Execute("CREATE INDEX IX_LinesItem ON OrderLines (ItemID)");
    db->Execute("CREATE INDEX IX_Orders ON Orders (CustomerID)");
    db->CommitTrans();
    // The procedures are stored after their tables exist. LongProc is stored in its base text
    // here, and BM_FirstCall_300Lines later stores new texts over it.
    StoreProcedure(db, kGetItem);
    StoreProcedure(db, kPlaceOrder);
    StoreProcedure(db, longProcedure("LongProc"));
    db->Close();
  }
  // Removes the directory with the file and any journal or log beside it. The error_code overload
  // ignores a failure instead of throwing; because Shop is a function-local static, this runs at
  // program exit.
  ~Shop() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Sets only the file path and fixed database and user names; the connection opens when the first
  // command runs.
  void Open(cDataAccess& da) const {
    da.setDBConnection(path_);
    da.setDatabaseName("Shop");
    da.setUsername("bench");
  }
  // Each call gives a new read-write connection through the file provider, independent of the
  // cDataAccess objects.
  ConnectionPtr Direct() const {
    ConnectionPtr db = Connection::create();
    db->setProvider(kJetProvider);
    db->setMode(adModeReadWrite);
    db->Open(path_);
    return db;
  }
  // A plain SQLite connection on the file, with the engine's functions and
  // the provider's foreign-key setting.
  sqlite3* Raw() const {
    sqlite3* raw = nullptr;
    // NOMUTEX: each raw handle is used only by the benchmark function that opened it.
    sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    // Registers the T-SQL function library and the engine functions on this handle, so statements
    // and checks that name them can be prepared here.
    tsql::registerFunctions(raw);
    tsql::registerEngineFunctions(raw);
    return raw;
  }

 private:
  std::string dir_;
  std::string path_;
};

// Built once, on the first call, before that benchmark's timed loop; all benchmarks share the
// file, so orders placed by one stay in place for the next.
Shop& shop() {
  static Shop s;
  return s;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  // PERSISTENT hints that the statement is kept and reused. A failed prepare aborts the run rather
  // than timing a null statement.
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) std::abort();
  return st;
}

// Reads every field of every row of every result set, as a host would.
int64_t drain(cDataAccess& da, RecordsetPtr rs) {
  // Counts rows over all result sets; a PlaceOrder call gives 2, its one totals row plus the one
  // line of the new order.
  int64_t rows = 0;
  for (; rs; rs = da.NextRecordSet())
    for (; !rs->EndOfFile(); rs->MoveNext()) {
      for (long i = 0; i < rs->Fields().Count(); ++i) benchmark::DoNotOptimize(rs->Fields(i).Value());
      ++rows;
    }
  return rows;
}

// Counters of a ratio benchmark: per-call times of both sides and engine / raw.
void report(benchmark::State& state, double engine, double raw) {
  // Divides by every call on one side, e.g. 200 iterations are 10,000 calls, so 0.5 s of engine
  // time gives engine_us = 50.
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["engine_us"] = engine / calls * 1e6;
  state.counters["raw_us"] = raw / calls * 1e6;
  // A raw total of zero gives a ratio of 0 rather than a division by zero.
  state.counters["ratio"] = raw > 0 ? engine / raw : 0;
}

void BM_Call_GetItem(benchmark::State& state) {
  cDataAccess da;
  shop().Open(da);
  sqlite3* raw = shop().Raw();
  sqlite3_stmt* st = prepare(raw, "SELECT Name, Price FROM Items WHERE ItemID = ?1");
  // This first call, made before the timed loop, leaves the procedure's parse, compile and prepare
  // out of the batches.
  drain(da, da.ExecuteCommand("GetItem", Variant(1)));
  double engineTime = 0, rawTime = 0;
  // k keeps counting across both sides, so in the first iteration the raw side reads items 1..50
  // and the engine 51..100.
  int64_t k = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      sqlite3_bind_int(st, 1, static_cast<int>(k++ % kItems + 1));
      while (sqlite3_step(st) == SQLITE_ROW) {
        // Copying the name into a std::string gives the raw side the cost of making a value, as
        // reading Value() does on the engine side.
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        benchmark::DoNotOptimize(sqlite3_column_double(st, 1));
      }
      // reset makes the statement runnable again; the next sqlite3_bind_int replaces the binding.
      sqlite3_reset(st);
    }
    // Raw time only feeds the counters; SetIterationTime below gets the engine batch alone, since
    // the benchmark uses manual time.
    rawTime += seconds(start);
    start = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(drain(da, da.ExecuteCommand("GetItem", Variant(static_cast<int32_t>(k++ % kItems + 1)))));
    const double t = seconds(start);
    engineTime += t;
    state.SetIterationTime(t);
  }
  report(state, engineTime, rawTime);
  sqlite3_finalize(st);
  // Finalizing before closing matters: sqlite3_close returns SQLITE_BUSY while a prepared
  // statement is still open.
  sqlite3_close(raw);
}

// The statements of PlaceOrder, kept prepared on a plain connection.
class RawPlaceOrder {
 public:
  // Prepares the eight statements once; each prepare aborts the run if it fails. The object owns
  // the statements but not db, which its owner closes after this object is gone.
  explicit RawPlaceOrder(sqlite3* db)
      : db_(db),
        price_(prepare(db, "SELECT Price FROM Items WHERE ItemID = ?1")),
        name_(prepare(db, "SELECT Name FROM Customers WHERE CustomerID = ?1")),
        order_(prepare(db, "INSERT INTO Orders (CustomerID, Status) VALUES (?1, 'NEW')")),
        line_(prepare(db, "INSERT INTO OrderLines (OrderID, ItemID, Qty, Price) VALUES (?1, ?2, ?3, ?4)")),
        stock_(prepare(db, "UPDATE Items SET Stock = Stock - ?1 WHERE ItemID = ?2")),
        count_(prepare(db, "UPDATE Customers SET OrderCount = OrderCount + 1 WHERE CustomerID = ?1")),
        total_(prepare(db, "SELECT ?1 AS OrderID, ?2 AS Customer, ?3 * ?4 AS Total")),
        lines_(prepare(db, "SELECT ItemID, Qty, Price FROM OrderLines WHERE OrderID = ?1")) {}
  ~RawPlaceOrder() {
    for (sqlite3_stmt* st : {price_, name_, order_, line_, stock_, count_, total_, lines_}) sqlite3_finalize(st);
  }

  // Runs PlaceOrder's steps in its order and returns the rows read from its two result sets,
  // normally 1 + 1 = 2.
  int64_t call(int customer, int item, int qty) {
    sqlite3_bind_int(price_, 1, item);
    // A missing item aborts instead of returning early as the procedure does.
    if (sqlite3_step(price_) != SQLITE_ROW) std::abort();
    const double price = sqlite3_column_double(price_, 0);
    sqlite3_reset(price_);
    sqlite3_bind_int(name_, 1, customer);
    std::string name;
    // A missing customer leaves name empty and the call goes on.
    if (sqlite3_step(name_) == SQLITE_ROW) name = reinterpret_cast<const char*>(sqlite3_column_text(name_, 0));
    sqlite3_reset(name_);
    sqlite3_bind_int(order_, 1, customer);
    run(order_);
    // The rowid of the Orders insert is taken as the order id for the OrderLines insert and both
    // final SELECTs, as the procedure does with SCOPE_IDENTITY().
    const int64_t orderId = sqlite3_last_insert_rowid(db_);
    sqlite3_bind_int64(line_, 1, orderId);
    sqlite3_bind_int(line_, 2, item);
    sqlite3_bind_int(line_, 3, qty);
    sqlite3_bind_double(line_, 4, price);
    run(line_);
    sqlite3_bind_int(stock_, 1, qty);
    sqlite3_bind_int(stock_, 2, item);
    run(stock_);
    sqlite3_bind_int(count_, 1, customer);
    run(count_);
    sqlite3_bind_int64(total_, 1, orderId);
    // SQLITE_STATIC lets SQLite use name's buffer without copying it, so name must stay unchanged
    // until total_ has been stepped and reset, which readAll does before the method returns.
    sqlite3_bind_text(total_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_double(total_, 3, price);
    sqlite3_bind_int(total_, 4, qty);
    int64_t rows = readAll(total_);
    sqlite3_bind_int64(lines_, 1, orderId);
    rows += readAll(lines_);
    return rows;
  }

 private:
  // For statements that return no rows; any result but SQLITE_DONE, a constraint error included,
  // aborts the run.
  static void run(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
  // Reads every column of every row, text as std::string and any other type as a double, and
  // resets the statement for the next call.
  static int64_t readAll(sqlite3_stmt* st) {
    int64_t rows = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < n; ++i)
        if (sqlite3_column_type(st, i) == SQLITE_TEXT)
          benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        else
          benchmark::DoNotOptimize(sqlite3_column_double(st, i));
      ++rows;
    }
    sqlite3_reset(st);
    return rows;
  }

  sqlite3* db_;
  sqlite3_stmt *price_, *name_, *order_, *line_, *stock_, *count_, *total_, *lines_;
};

void BM_Call_PlaceOrder(benchmark::State& state) {
  cDataAccess da;
  shop().Open(da);
  sqlite3* db = shop().Raw();
  double engineTime = 0, rawTime = 0;
  {
    RawPlaceOrder raw(db);
    // Arguments for counter k: customer k % 200 + 1, item k % 1000 + 1, quantity 2; e.g. k = 250
    // gives customer 51 and item 251.
    auto args = [](int64_t k) {
      return Variant::array({Variant(static_cast<int32_t>(k % kCustomers + 1)),
                             Variant(static_cast<int32_t>(k % kItems + 1)), Variant(2)});
    };
    // The first call, made before timing, leaves parse, compile and prepare out of the batches; it
    // places one order too.
    drain(da, da.ExecuteCommand("PlaceOrder", args(0)));
    int64_t k = 0;
    for (auto _ : state) {
      auto start = Clock::now();
      // The raw side advances k in its loop header and the engine side in args(k++), so the two
      // sides take consecutive k ranges that don't overlap.
      for (int i = 0; i < kBatch; ++i, ++k)
        benchmark::DoNotOptimize(
            raw.call(static_cast<int>(k % kCustomers + 1), static_cast<int>(k % kItems + 1), 2));
      rawTime += seconds(start);
      start = Clock::now();
      for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(drain(da, da.ExecuteCommand("PlaceOrder", args(k++))));
      const double t = seconds(start);
      engineTime += t;
      state.SetIterationTime(t);
    }
  }
  report(state, engineTime, rawTime);
  sqlite3_close(db);
}

void parseText(benchmark::State& state, const std::string& text) {
  // The text is built by the caller before this loop, so only parseScript is timed.
  for (auto _ : state) benchmark::DoNotOptimize(tsql::parseScript(text));
  // Bytes per iteration times iterations gives the reported bytes per second; "MB" is the size of
  // one text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// As `tirvane check --database` checks procedures: the file's tables are read
// once, so each text costs its parse and compile.
void checkText(benchmark::State& state, const std::string& text) {
  sqlite3* db = shop().Raw();
  // The checker is made once before the loop, so the tables are read once and each iteration costs
  // only parse and compile.
  tsql::Checker checker(db);
  for (auto _ : state) {
    auto entries = checker.check(text, "bench.sql");
    for (const tsql::CheckEntry& e : entries)
      if (e.status != "ok") state.SkipWithError((e.name + ": " + e.message).c_str());
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  sqlite3_close(db);
}

void BM_Parse_300Lines(benchmark::State& state) { parseText(state, longProcedure("LongProc")); }
// 1 << 20 asks for at least 1,048,576 bytes and 4 << 20 for at least 4,194,304, both rounded up to
// whole procedures.
void BM_Parse_1MB(benchmark::State& state) { parseText(state, script(1 << 20)); }
void BM_Parse_4MB(benchmark::State& state) { parseText(state, script(4 << 20)); }
void BM_Check_300Lines(benchmark::State& state) { checkText(state, longProcedure("LongProc")); }
void BM_Check_1MB(benchmark::State& state) { checkText(state, script(1 << 20)); }
void BM_Check_4MB(benchmark::State& state) { checkText(state, script(4 << 20)); }

// Each iteration stores the procedure with a changed comment, so that the
// engine's cache misses, and times the call; "warm_ms" is the next call.
void BM_FirstCall_300Lines(benchmark::State& state) {
  cDataAccess da;
  shop().Open(da);
  ConnectionPtr db = shop().Direct();
  const std::string text = longProcedure("LongProc");
  // Two arguments for three parameters: @CustomerID = 7, @ItemID = 100 and @Qty takes its default
  // of 1, so the blocks read items 101..110.
  const Variant args = Variant::array({Variant(7), Variant(100)});
  double warm = 0;
  int64_t version = 0;
  for (auto _ : state) {
    // The version number sits in a comment line after END, so the stored text is new in every
    // iteration while the procedure does the same work.
    StoreProcedure(db, text + "-- version " + std::to_string(++version) + "\n");
    auto start = Clock::now();
    benchmark::DoNotOptimize(drain(da, da.ExecuteCommand("LongProc", args)));
    // Only this first call becomes the iteration time; the second call of the same text goes into
    // warm.
    state.SetIterationTime(seconds(start));
    start = Clock::now();
    benchmark::DoNotOptimize(drain(da, da.ExecuteCommand("LongProc", args)));
    warm += seconds(start);
  }
  state.counters["warm_ms"] = warm / static_cast<double>(state.iterations()) * 1e3;
  state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

constexpr int kLoop = 100'000;

// The loop's two expressions, stepped as kept-prepared statements: the floor.
double rawLoop(sqlite3* db) {
  // test stands for WHILE @i < 100000 and add for SET @i += 1; the literal must agree with kLoop
  // and with the engine batch.
  sqlite3_stmt* test = prepare(db, "SELECT ?1 < 100000");
  sqlite3_stmt* add = prepare(db, "SELECT ?1 + 1");
  const auto start = Clock::now();
  int64_t i = 0;
  for (;;) {
    sqlite3_bind_int64(test, 1, i);
    sqlite3_step(test);
    const bool more = sqlite3_column_int(test, 0) != 0;
    sqlite3_reset(test);
    if (!more) break;
    sqlite3_bind_int64(add, 1, i);
    sqlite3_step(add);
    i = sqlite3_column_int64(add, 0);
    sqlite3_reset(add);
  }
  const double t = seconds(start);
  // A raw loop that stopped anywhere but 100,000 aborts the run rather than being reported as a
  // fast floor.
  if (i != kLoop) std::abort();
  sqlite3_finalize(test);
  sqlite3_finalize(add);
  return t;
}

void BM_WhileLoop_100k(benchmark::State& state) {
  cDataAccess da;
  shop().Open(da);
  sqlite3* db = shop().Raw();
  const std::string batch = "DECLARE @i int = 0;\nWHILE @i < 100000\n  SET @i += 1;\nSELECT @i AS i;\n";
  double engineTime = 0, rawTime = 0;
  for (auto _ : state) {
    rawTime += rawLoop(db);
    const auto start = Clock::now();
    // The batch's last SELECT gives one row with one column, the final @i.
    RecordsetPtr rs = da.ExecuteSQL(batch, true);
    const double t = seconds(start);
    // The count is checked after the clock has stopped, so the check is not timed.
    if (!rs || rs->Fields(0).Value().toLongLong() != kLoop) state.SkipWithError("the loop did not count to 100000");
    engineTime += t;
    state.SetIterationTime(t);
  }
  // raw_ms is the raw loop's time per iteration; the ratio is 0 if no raw time was measured.
  state.counters["raw_ms"] = rawTime / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = rawTime > 0 ? engineTime / rawTime : 0;
  sqlite3_close(db);
}

// With UseManualTime only the time given to SetIterationTime counts, which here is the engine side
// alone; the parse and check benchmarks time their whole loop instead.
BENCHMARK(BM_Call_GetItem)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Call_PlaceOrder)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_300Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_300Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Check_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCall_300Lines)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileLoop_100k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
