// Transactions as a server counts them: BEGIN TRAN adds a level (the first
// begins the file's transaction, later ones nest as savepoints, as the host's
// BeginTrans does), COMMIT takes one away, ROLLBACK ends them all, SAVE TRAN
// and ROLLBACK TRAN name work with named savepoints. The session functions
// give queries @@TRANCOUNT, XACT_STATE(), the error a CATCH block handles and
// the running values of variables a statement assigns row by row.
#include <sqlite3.h>

#include <tuple>

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSession.h"
#include "tsql/Runtime.h"

namespace tirvane::tsql {

namespace {

// Each T-SQL savepoint name becomes a quoted SQLite savepoint name with a fixed prefix.
std::string savepointName(const std::string& name) { return quoteName("tsql_save_" + name); }

}  // namespace

// The depth lives in the session. BEGIN raises it; COMMIT and the rollbacks lower it.
int Runtime::tranCount() const { return session_.transactionDepth(); }

void Runtime::transaction(const TransactionStmt& t) {
  std::vector<Value>& frame = *slots_;
  // Every transaction statement leaves the frame's row count at 0.
  frame[kRowCount] = Value::integer(0);
  if (t.action == "BEGIN") {
    // A doomed transaction accepts no new level; it must be rolled back first.
    if (doomed_) failDoomed();
    // Only the outermost BEGIN names the transaction, so a later ROLLBACK with that name ends
    // every level.
    if (tranCount() == 0) tranName_ = t.name;
    session_.beginTrans();
    return;
  }
  if (t.action == "COMMIT") {
    // With no transaction open, error 3902 is raised before the doomed test.
    if (tranCount() == 0)
      fail(msg::kNoBeginCommit, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    if (doomed_) failDoomed();
    session_.commitTrans();
    // Savepoints last until the outermost COMMIT; an inner COMMIT only lowers the count.
    if (tranCount() == 0) savepoints_.clear();
    return;
  }
  if (t.action == "SAVE") {
    if (tranCount() == 0) fail(628, "Cannot issue SAVE TRANSACTION when there is no active transaction.");
    if (doomed_) failDoomed();
    // Saving the same name twice makes two savepoints, and a rollback finds the newer one.
    jet::execSql(db_, "SAVEPOINT " + savepointName(t.name));
    savepoints_.push_back(t.name);
    return;
  }
  // ROLLBACK
  if (tranCount() == 0)
    fail(msg::kNoBeginRollback, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
  // An empty name, or the name of the outermost BEGIN, rolls back everything. Any other name must
  // match a savepoint.
  if (!t.name.empty() && t.name != tranName_) {
    // Searched from the newest, so a repeated name rolls back to its latest save.
    for (size_t i = savepoints_.size(); i-- > 0;) {
      if (savepoints_[i] != t.name) continue;
      if (doomed_) failDoomed();
      jet::execSql(db_, "ROLLBACK TO " + savepointName(t.name));
      // Keeps the named savepoint and drops later ones, since ROLLBACK TO leaves that savepoint
      // open in SQLite.
      savepoints_.resize(i + 1);
      // The rollback may undo schema changes, so the catalog is read again.
      catalog_.refresh();
      return;
    }
    // With no savepoint of that name, error 6401 is raised and nothing is rolled back.
    fail(6401, "Cannot roll back " + t.name + ". No transaction or savepoint of that name was found.");
  }
  // Reached even when doomed_ is set. rollbackAll is the way out of a doomed transaction and
  // clears the flag.
  rollbackAll();
}

void Runtime::rollbackAll() {
  // Table variables keep their rows through a rollback, as on a server; one
  // declared inside the transaction is made again.
  struct Kept {
    std::string table, definition;
    std::vector<std::vector<Value>> rows;
  };
  // Each table variable's definition and rows, copied before the rollback undoes them.
  std::vector<Kept> kept;
  for (const std::string& table : tableVariables_) {
    Kept k{table, {}, {}};
    sqlite3_stmt* st = nullptr;
    // The CREATE statement is read from the temp schema so that a table created inside the
    // transaction can be made again.
    if (sqlite3_prepare_v2(db_, "SELECT sql FROM temp.sqlite_master WHERE name = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) k.definition = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db_, ("SELECT * FROM temp." + quoteName(table)).c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Value> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(Value::fromColumn(st, i));
        k.rows.push_back(std::move(row));
      }
    }
    sqlite3_finalize(st);
    kept.push_back(std::move(k));
  }
  // After this call the tables hold their state from before the transaction, or are gone.
  session_.rollbackAll();
  savepoints_.clear();
  doomed_ = false;
  // Refreshed before the loop so that catalog_.table sees which table variables the rollback
  // dropped.
  catalog_.refresh();
  // A table variable that survived is emptied. One the rollback dropped is created again with TEMP
  // put back, where substr(13) cuts off "CREATE TABLE ". Either way, the saved rows then go back
  // in.
  for (const Kept& k : kept) {
    // The temp schema keeps "CREATE TABLE ..." without its TEMP.
    if (!catalog_.table(k.table) && k.definition.rfind("CREATE TABLE ", 0) == 0)
      jet::execSql(db_, "CREATE TEMP TABLE " + k.definition.substr(13));
    else
      jet::execSql(db_, "DELETE FROM temp." + quoteName(k.table));
    // An empty table variable needs only the CREATE or DELETE above.
    if (k.rows.empty()) continue;
    std::string sql = "INSERT INTO temp." + quoteName(k.table) + " VALUES (";
    // One placeholder per column of the first row, so three columns give VALUES (?, ?, ?).
    for (size_t i = 0; i < k.rows[0].size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) jet::raiseSqlite(db_, sqlite3_errcode(db_));
    for (const std::vector<Value>& row : k.rows) {
      // A single prepared statement is reset and rebound for each saved row.
      sqlite3_reset(st);
      for (size_t i = 0; i < row.size(); ++i) row[i].bind(st, static_cast<int>(i + 1));
      sqlite3_step(st);
    }
    sqlite3_finalize(st);
  }
  // Refreshed again so that the catalog sees the tables made again.
  catalog_.refresh();
}

// Rolls back to a given depth. Only depth 0 goes through rollbackAll, which keeps table variables;
// other depths undo one level per rollbackTrans.
void Runtime::rollbackTo(int depth) {
  if (depth == 0) {
    if (tranCount() > 0) rollbackAll();
    return;
  }
  while (tranCount() > depth) session_.rollbackTrans();
  doomed_ = false;
  catalog_.refresh();
}

// Functions of the session that queries call: they read the runtime's state.
struct SessionFunctions {
  // The user data is the Runtime that registerSessionFunctions passed as this.
  static Runtime& of(sqlite3_context* ctx) { return *static_cast<Runtime*>(sqlite3_user_data(ctx)); }
  // The error the innermost CATCH block handles is the last of caught_. Outside any CATCH this is
  // nullptr, so the error functions give NULL.
  static const TsqlError* handled(sqlite3_context* ctx) {
    const Runtime& r = of(ctx);
    return r.caught_.empty() ? nullptr : &r.caught_.back();
  }
  static void tranCount(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, of(ctx).tranCount()); }
  static void xactState(sqlite3_context* ctx, int, sqlite3_value**) {
    const Runtime& r = of(ctx);
    // Gives 0 with no transaction, -1 when doomed and 1 otherwise.
    sqlite3_result_int(ctx, r.tranCount() == 0 ? 0 : r.doomed_ ? -1 : 1);
  }
  // A member pointer selects the int field, so number, severity, state and line share this code.
  template <int32_t TsqlError::*field>
  static void number(sqlite3_context* ctx, int, sqlite3_value**) {
    if (const TsqlError* e = handled(ctx)) sqlite3_result_int(ctx, e->*field);
    else sqlite3_result_null(ctx);
  }
  template <std::string TsqlError::*field>
  static void text(sqlite3_context* ctx, int, sqlite3_value**) {
    const TsqlError* e = handled(ctx);
    // A batch's error has an empty procedure, which is reported as NULL.
    if (!e || (field == &TsqlError::procedure && e->procedure.empty())) return sqlite3_result_null(ctx);
    const std::string& s = e->*field;
    // SQLITE_TRANSIENT makes SQLite copy the text, so the result does not depend on the string's
    // lifetime.
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
};

// The running values of a statement that assigns variables row by row.
struct RunningValues {
  static std::vector<Value>& of(sqlite3_context* ctx) { return static_cast<Runtime*>(sqlite3_user_data(ctx))->running_; }
  // A negative or out-of-range index gives nullptr; read turns that into NULL and assign ignores
  // it.
  static Value* at(sqlite3_context* ctx, sqlite3_value* index) {
    std::vector<Value>& values = of(ctx);
    const int64_t k = sqlite3_value_int64(index);
    return k >= 0 && static_cast<size_t>(k) < values.size() ? &values[static_cast<size_t>(k)] : nullptr;
  }
  static void read(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (const Value* v = at(ctx, argv[0])) return v->result(ctx);
    sqlite3_result_null(ctx);
  }
  static void assign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (Value* v = at(ctx, argv[0])) *v = Value::fromSql(argv[1]);
    // Returns its second argument so that the assignment can sit inside an expression and still
    // yield the value.
    sqlite3_result_value(ctx, argv[1]);
  }
  // Its last argument, after every argument was evaluated: assignments that go with a column's value.
  static void last(sqlite3_context* ctx, int argc, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[argc - 1]); }
};

void Runtime::registerSessionFunctions() {
  using F = void (*)(sqlite3_context*, int, sqlite3_value**);
  // Zero-argument functions, each registered with this as user data.
  const std::pair<const char*, F> functions[] = {
      {"tsql_trancount", &SessionFunctions::tranCount},
      {"tsql_xact_state", &SessionFunctions::xactState},
      {"tsql_error_number", &SessionFunctions::number<&TsqlError::number>},
      {"tsql_error_severity", &SessionFunctions::number<&TsqlError::severity>},
      {"tsql_error_state", &SessionFunctions::number<&TsqlError::state>},
      {"tsql_error_line", &SessionFunctions::number<&TsqlError::line>},
      {"tsql_error_message", &SessionFunctions::text<&TsqlError::message>},
      {"tsql_error_procedure", &SessionFunctions::text<&TsqlError::procedure>},
  };
  for (const auto& [name, fn] : functions)
    if (sqlite3_create_function_v2(db_, name, 0, SQLITE_UTF8, this, fn, nullptr, nullptr, nullptr) != SQLITE_OK)
      jet::raiseSqlite(db_, sqlite3_errcode(db_));
  // Each is registered with its argument count; -1 lets tsql_last take any number of arguments.
  const std::tuple<const char*, int, F> running[] = {
      {"tsql_running", 1, &RunningValues::read},
      {"tsql_assign", 2, &RunningValues::assign},
      {"tsql_last", -1, &RunningValues::last},
  };
  for (const auto& [name, args, fn] : running)
    if (sqlite3_create_function_v2(db_, name, args, SQLITE_UTF8, this, fn, nullptr, nullptr, nullptr) != SQLITE_OK)
      jet::raiseSqlite(db_, sqlite3_errcode(db_));
}

}  // namespace tirvane::tsql
