// User-defined functions at run time. Each parsed function gets, on first
// use, a SQLite function (scalar) or an eponymous table-valued function
// (multi-statement) on the connection; a call runs the function's body one
// level deeper in a frame of its own, as EXEC runs a procedure. An error in
// the body is kept and raised again when the calling statement fails.
#include <exception>

#include "tsql/Runtime.h"

namespace tirvane::tsql {

namespace {

struct FunctionEntry {
  Runtime* runtime;
  std::shared_ptr<Routine> routine;
};

void deleteEntry(void* p) { delete static_cast<FunctionEntry*>(p); }

std::vector<Argument> argumentsOf(int argc, sqlite3_value** argv) {
  std::vector<Argument> args(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args[static_cast<size_t>(i)].value = Value::fromSqlite(argv[i]);
  return args;
}

// ------------------------------------------------------------ table-valued

struct TableFunction : sqlite3_vtab {
  FunctionEntry* entry = nullptr;
  int columns = 0;
  int params = 0;
};

struct TableFunctionCursor : sqlite3_vtab_cursor {
  std::vector<std::vector<Value>> rows;
  size_t at = 0;
};

int tfConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  auto* entry = static_cast<FunctionEntry*>(aux);
  const CreateRoutineStmt& def = *entry->routine->definition;
  // The result columns, then one hidden column per parameter: SQLite passes the arguments as their values.
  std::string sql = "CREATE TABLE x(";
  for (const ColumnDef& c : def.returnTable.tableColumns) sql += quoteName(c.name) + ", ";
  for (size_t i = 0; i < def.params.size(); ++i) sql += "\"~arg" + std::to_string(i) + "\" HIDDEN, ";
  sql.resize(sql.size() - 2);
  sql += ")";
  if (const int rc = sqlite3_declare_vtab(db, sql.c_str()); rc != SQLITE_OK) return rc;
  auto* t = new TableFunction();
  t->entry = entry;
  t->columns = static_cast<int>(def.returnTable.tableColumns.size());
  t->params = static_cast<int>(def.params.size());
  *out = t;
  return SQLITE_OK;
}

int tfDisconnect(sqlite3_vtab* v) {
  delete static_cast<TableFunction*>(v);
  return SQLITE_OK;
}

int tfBestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
  const auto* t = static_cast<TableFunction*>(v);
  int given = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn < t->columns || !c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    info->aConstraintUsage[i].argvIndex = c.iColumn - t->columns + 1;
    info->aConstraintUsage[i].omit = 1;
    ++given;
  }
  // Every argument is needed: a plan without one of them cannot run.
  if (given < t->params) return SQLITE_CONSTRAINT;
  info->estimatedCost = 1000;
  info->estimatedRows = 100;
  return SQLITE_OK;
}

int tfOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = new TableFunctionCursor();
  return SQLITE_OK;
}

int tfClose(sqlite3_vtab_cursor* c) {
  delete static_cast<TableFunctionCursor*>(c);
  return SQLITE_OK;
}

int tfFilter(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  auto* c = static_cast<TableFunctionCursor*>(cur);
  auto* t = static_cast<TableFunction*>(cur->pVtab);
  std::vector<Argument> args = argumentsOf(argc, argv);
  c->rows.clear();
  c->at = 0;
  if (!t->entry->runtime->callFunction(t->entry->routine, args, &c->rows)) {
    sqlite3_free(t->zErrMsg);
    t->zErrMsg = sqlite3_mprintf("%s", "the function failed");
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

int tfNext(sqlite3_vtab_cursor* cur) {
  ++static_cast<TableFunctionCursor*>(cur)->at;
  return SQLITE_OK;
}

int tfEof(sqlite3_vtab_cursor* cur) {
  const auto* c = static_cast<TableFunctionCursor*>(cur);
  return c->at >= c->rows.size();
}

int tfColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  const auto* c = static_cast<TableFunctionCursor*>(cur);
  const std::vector<Value>& row = c->rows[c->at];
  if (i >= 0 && static_cast<size_t>(i) < row.size()) row[static_cast<size_t>(i)].result(ctx);
  else sqlite3_result_null(ctx);
  return SQLITE_OK;
}

int tfRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(static_cast<TableFunctionCursor*>(cur)->at);
  return SQLITE_OK;
}

sqlite3_module makeTableModule() {
  sqlite3_module m{};
  m.xConnect = tfConnect;  // no xCreate: the function's name alone is the table
  m.xBestIndex = tfBestIndex;
  m.xDisconnect = tfDisconnect;
  m.xOpen = tfOpen;
  m.xClose = tfClose;
  m.xFilter = tfFilter;
  m.xNext = tfNext;
  m.xEof = tfEof;
  m.xColumn = tfColumn;
  m.xRowid = tfRowid;
  return m;
}

const sqlite3_module kTableModule = makeTableModule();

// ------------------------------------------------------------------ scalar

void scalarCall(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* entry = static_cast<FunctionEntry*>(sqlite3_user_data(ctx));
  std::vector<Argument> args = argumentsOf(argc, argv);
  Value v;
  if (entry->runtime->callFunction(entry->routine, args, nullptr, &v)) v.result(ctx);
  else sqlite3_result_error(ctx, "the function failed", -1);
}

}  // namespace

std::shared_ptr<Routine> Runtime::function(const std::string& name) {
  std::shared_ptr<Routine> r = routines_.procedure(name);
  return r && r->definition->function ? r : nullptr;
}

std::string Runtime::callable(const std::shared_ptr<Routine>& r) {
  if (auto it = callables_.find(r.get()); it != callables_.end()) return it->second;
  const std::string name = "tsql_fn_" + std::to_string(callables_.size() + 1);
  auto* entry = new FunctionEntry{this, r};
  const int rc = r->definition->returns.kind == TypeKind::Table
                     ? sqlite3_create_module_v2(db_, name.c_str(), &kTableModule, entry, deleteEntry)
                     : sqlite3_create_function_v2(db_, name.c_str(), -1, SQLITE_UTF8, entry, scalarCall, nullptr,
                                                  nullptr, deleteEntry);
  if (rc != SQLITE_OK) raise(rc);
  callables_.emplace(r.get(), name);
  return name;
}

bool Runtime::callFunction(const std::shared_ptr<Routine>& function, std::vector<Argument>& args,
                           std::vector<std::vector<Value>>* rows, Value* value) {
  try {
    // A function that calls itself runs on a copy of its own: the statements of
    // the outer call are still running.
    int& depth = activeFunctions_[function.get()];
    Routine* r = function.get();
    if (depth > 0) {
      auto& copies = functionCopies_[function.get()];
      while (copies.size() < static_cast<size_t>(depth)) copies.push_back(routineOf(function->text));
      r = copies[static_cast<size_t>(depth) - 1].get();
    }
    struct Restore {
      Runtime& rt;
      int& depth;
      const Step* current;
      ~Restore() {
        --depth;
        rt.current_ = current;
      }
    } restore{*this, ++depth, current_};
    FunctionOut out;
    invoke(*r, args, &out);
    if (rows) *rows = std::move(out.rows);
    if (value) *value = std::move(out.value);
    return true;
  } catch (...) {
    // SQLite stands between the body and the caller: the error waits until the statement fails.
    if (!pendingError_) pendingError_ = std::current_exception();
    return false;
  }
}

}  // namespace tirvane::tsql
