// User-defined functions at run time. Each parsed function gets, on first
// use, a SQLite function (scalar) or an eponymous table-valued function
// (multi-statement) on the connection; a call runs the function's body one
// level deeper in a frame of its own, as EXEC runs a procedure. An error in
// the body is kept and raised again when the calling statement fails.
#include <algorithm>
#include <exception>

#include "tsql/Runtime.h"

namespace tirvane::tsql {

// What SQLite keeps for a function or APPLY the runtime registered, shared
// with the runtime. The connection keeps its share until it closes, and it
// cannot close while statements inside are not finalized: so the runtime
// empties what it registered when it goes, whichever of the two goes first.
struct Registered {
  explicit Registered(Runtime* rt) : runtime(rt) {}
  virtual ~Registered() = default;
  virtual void release() { runtime = nullptr; }
  Runtime* runtime;  // null once the runtime is gone
};

namespace {

using Share = std::shared_ptr<Registered>;

void deleteShare(void* p) { delete static_cast<Share*>(p); }

template <class T>
T* shared(void* p) {
  return static_cast<T*>(static_cast<Share*>(p)->get());
}

constexpr const char* kGone = "the function belongs to a connection's engine that is closed";

std::vector<Argument> argumentsOf(int argc, sqlite3_value** argv) {
  std::vector<Argument> args(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args[static_cast<size_t>(i)].value = Value::fromSql(argv[i]);
  return args;
}

// ------------------------------------------------------------ table-valued

// What a table-valued function of SQLite gives rows of: a multi-statement
// function, or the query on the right of an APPLY.
struct RowSource : Registered {
  using Registered::Registered;
  virtual std::vector<std::string> columns() const = 0;
  virtual size_t arguments() const = 0;
  // False when it failed (the runtime keeps the error).
  virtual bool rows(std::vector<Argument>& args, std::vector<std::vector<Value>>& out) = 0;
};

struct FunctionRows : RowSource {
  FunctionRows(Runtime* rt, std::shared_ptr<Routine> r) : RowSource(rt), routine(std::move(r)) {}
  void release() override {
    RowSource::release();
    routine.reset();
  }
  std::vector<std::string> columns() const override {
    std::vector<std::string> out;
    for (const ColumnDef& c : routine->definition->returnTable.tableColumns) out.push_back(c.name);
    return out;
  }
  size_t arguments() const override { return routine->definition->params.size(); }
  bool rows(std::vector<Argument>& args, std::vector<std::vector<Value>>& out) override {
    return runtime->callFunction(routine, args, &out);
  }
  std::shared_ptr<Routine> routine;
};

struct QueryRows : RowSource {
  QueryRows(Runtime* rt, std::unique_ptr<CompiledQuery> q, size_t n) : RowSource(rt), query(std::move(q)), captures(n) {}
  void release() override {
    RowSource::release();
    query.reset();
  }
  std::vector<std::string> columns() const override {
    std::vector<std::string> out;
    for (const ResultColumn& c : query->columns) out.push_back(c.name);
    return out;
  }
  size_t arguments() const override { return captures; }
  bool rows(std::vector<Argument>& args, std::vector<std::vector<Value>>& out) override {
    return runtime->runApplied(*query, args, out);
  }
  std::unique_ptr<CompiledQuery> query;
  size_t captures;
};

struct TableFunction : sqlite3_vtab {
  RowSource* source = nullptr;
  int columns = 0;
  int arguments = 0;
};

struct TableFunctionCursor : sqlite3_vtab_cursor {
  std::vector<std::vector<Value>> rows;
  size_t at = 0;
};

int tfConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err) {
  auto* source = shared<RowSource>(aux);
  if (!source->runtime) {
    *err = sqlite3_mprintf("%s", kGone);
    return SQLITE_ERROR;
  }
  // The result columns, then one hidden column per argument: SQLite passes the arguments as their values.
  const std::vector<std::string> names = source->columns();
  std::string sql = "CREATE TABLE x(";
  for (const std::string& n : names) sql += quoteName(n) + ", ";
  for (size_t i = 0; i < source->arguments(); ++i) sql += "\"~arg" + std::to_string(i) + "\" HIDDEN, ";
  sql.resize(sql.size() - 2);
  sql += ")";
  if (const int rc = sqlite3_declare_vtab(db, sql.c_str()); rc != SQLITE_OK) return rc;
  auto* t = new TableFunction();
  t->source = source;
  t->columns = static_cast<int>(names.size());
  t->arguments = static_cast<int>(source->arguments());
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
  if (given < t->arguments) return SQLITE_CONSTRAINT;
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
  if (!t->source->runtime || !t->source->rows(args, c->rows)) {
    sqlite3_free(t->zErrMsg);
    t->zErrMsg = sqlite3_mprintf("%s", t->source->runtime ? "the function failed" : kGone);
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
  m.xConnect = tfConnect;  // no xCreate: the name alone is the table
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

struct FunctionEntry : Registered {
  FunctionEntry(Runtime* rt, std::shared_ptr<Routine> r) : Registered(rt), routine(std::move(r)) {}
  void release() override {
    Registered::release();
    routine.reset();
  }
  std::shared_ptr<Routine> routine;
};

void scalarCall(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* entry = shared<FunctionEntry>(sqlite3_user_data(ctx));
  if (!entry->runtime) {
    sqlite3_result_error(ctx, kGone, -1);
    return;
  }
  std::vector<Argument> args = argumentsOf(argc, argv);
  Value v;
  if (entry->runtime->callFunction(entry->routine, args, nullptr, &v)) v.result(ctx);
  else sqlite3_result_error(ctx, "the function failed", -1);
}

}  // namespace

void Runtime::releaseRegistered() {
  for (const Share& r : registered_) r->release();
  registered_.clear();
}

std::shared_ptr<Routine> Runtime::function(const std::string& name) {
  std::shared_ptr<Routine> r = routines_.procedure(name);
  return r && r->definition->function ? r : nullptr;
}

std::string Runtime::callable(const std::shared_ptr<Routine>& r) {
  if (auto it = callables_.find(r.get()); it != callables_.end()) return it->second;
  const std::string name = "tsql_fn_" + std::to_string(callables_.size() + 1);
  const bool table = r->definition->returns.kind == TypeKind::Table;
  Share entry = table ? Share(std::make_shared<FunctionRows>(this, r)) : Share(std::make_shared<FunctionEntry>(this, r));
  registered_.push_back(entry);
  const int rc = table ? sqlite3_create_module_v2(db_, name.c_str(), &kTableModule, new Share(entry), deleteShare)
                       : sqlite3_create_function_v2(db_, name.c_str(), -1, SQLITE_UTF8, new Share(entry), scalarCall,
                                                    nullptr, nullptr, deleteShare);
  if (rc != SQLITE_OK) raise(rc);
  callables_.emplace(r.get(), name);
  return name;
}

std::string Runtime::applied(std::unique_ptr<CompiledQuery> q) {
  size_t captures = 0;
  std::string key = q->sql;
  for (int32_t p : q->params) {
    key += ' ' + std::to_string(p);
    if (p < 0) captures = std::max(captures, static_cast<size_t>(-p));
  }
  if (auto it = applied_.find(key); it != applied_.end()) return it->second;
  const std::string name = "tsql_apply_" + std::to_string(applied_.size() + 1);
  Share rows = std::make_shared<QueryRows>(this, std::move(q), captures);
  registered_.push_back(rows);
  if (const int rc = sqlite3_create_module_v2(db_, name.c_str(), &kTableModule, new Share(rows), deleteShare);
      rc != SQLITE_OK)
    raise(rc);
  applied_.emplace(std::move(key), name);
  return name;
}

bool Runtime::runApplied(CompiledQuery& q, std::vector<Argument>& args, std::vector<std::vector<Value>>& rows) {
  sqlite3_stmt* fresh = nullptr;
  try {
    // The same APPLY deeper down (a function calling itself) needs a statement of its own.
    if (!q.stmt || sqlite3_stmt_busy(q.stmt)) {
      sqlite3_stmt** target = q.stmt ? &fresh : &q.stmt;
      if (const int rc = sqlite3_prepare_v3(db_, q.sql.c_str(), static_cast<int>(q.sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, target, nullptr);
          rc != SQLITE_OK)
        raise(rc);
    }
    sqlite3_stmt* st = fresh ? fresh : q.stmt;
    sqlite3_reset(st);
    for (size_t i = 0; i < q.params.size(); ++i) {
      const int32_t p = q.params[i];
      const Value& v = p >= 0 ? (*slots_)[static_cast<size_t>(p)] : args[static_cast<size_t>(-p - 1)].value;
      v.bind(st, static_cast<int>(i + 1));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Value> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(Value::fromColumn(st, i));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) raise(rc);
    sqlite3_reset(st);
    sqlite3_finalize(fresh);
    return true;
  } catch (...) {
    sqlite3_finalize(fresh);
    if (!pendingError_) pendingError_ = std::current_exception();
    return false;
  }
}

Routine& Runtime::copyFor(const std::shared_ptr<Routine>& r, int depth) {
  if (depth == 0) return *r;
  auto& copies = copies_[r.get()];
  while (copies.size() < static_cast<size_t>(depth)) {
    copies.push_back(routineOf(r->text));
    copies.back()->name = r->name;
  }
  return *copies[static_cast<size_t>(depth) - 1];
}

bool Runtime::callFunction(const std::shared_ptr<Routine>& function, std::vector<Argument>& args,
                           std::vector<std::vector<Value>>* rows, Value* value) {
  try {
    int& depth = active_[function.get()];
    Routine& r = copyFor(function, depth);
    const ActiveCall active(depth);
    // The calling statement's location comes back for errors that follow in it.
    struct Restore {
      Runtime& rt;
      const Step* current;
      ~Restore() { rt.current_ = current; }
    } restore{*this, current_};
    FunctionOut out;
    invoke(r, args, &out);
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
