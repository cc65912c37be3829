// Calls: the host's calls of procedures and batches, EXEC of a procedure
// from T-SQL (named and positional arguments, DEFAULT, OUTPUT, the return
// value, 32 levels at most), dynamic SQL and INSERT ... EXEC.
#include <algorithm>

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSession.h"
#include "tsql/Parser.h"
#include "tsql/Runtime.h"

namespace tirvane::tsql {

namespace {

constexpr int kMaxCallNesting = 32;
constexpr size_t kDynamicTexts = 256;  // dynamic texts kept parsed

// The name of a procedure as stored: owner prefix and brackets dropped.
std::string storedName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(dot + 1);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return std::string(name);
}

}  // namespace

Runtime::Runtime(jet::JetSession& session, Catalog& catalog, RoutineStore& routines)
    : session_(session), db_(session.handle()), catalog_(catalog), routines_(routines) {
  registerSessionFunctions();
  cursors_.attach(db_);
}

Runtime::~Runtime() {
  releaseRegistered();
  sqlite3_finalize(convertStmt_);
}

void Runtime::callProcedure(Routine& routine, std::vector<Argument>& args, CallResult& out) {
  out_ = &out;
  pendingError_ = nullptr;
  const int start = tranCount();
  const ActiveCall active(active_[&routine]);
  try {
    out.returnValue = invoke(routine, args);
  } catch (...) {
    // A call that fails leaves nothing of the transactions it began; a
    // timeout must not stop the rollback too.
    session_.setDeadline(std::chrono::steady_clock::time_point::max());
    rollbackTo(start);
    out_ = nullptr;
    throw;
  }
  out_ = nullptr;
  if (tranCount() != start) {
    TsqlError e(msg::kTranCountMismatch, "Transaction count after EXECUTE indicates a mismatching number of BEGIN and "
                                         "COMMIT statements. Previous count = " + std::to_string(start) +
                                             ", current count = " + std::to_string(tranCount()) + ".");
    e.procedure = routine.name;
    out.errors.push_back(e);
  }
}

void Runtime::runBatch(Routine& batch, CallResult& out) {
  std::vector<Value> slots(batch.layout.slots().size());
  Frame frame{&batch, &slots, {}};
  Frame* savedFrame = frame_;
  frame_ = &frame;
  routine_ = &batch;
  slots_ = &slots;
  out_ = &out;
  pendingError_ = nullptr;
  struct Restore {
    Runtime& r;
    Frame* f;
    ~Restore() {
      r.leaveFrame(*r.frame_);
      r.frame_ = f;
      r.routine_ = nullptr;
      r.slots_ = nullptr;
      r.out_ = nullptr;
    }
  } restore{*this, savedFrame};
  const CursorSet::Scope cursorScope(cursors_, slots);
  try {
    runSteps(batch.steps);
  } catch (const TsqlError&) {
    // Under XACT_ABORT an error that ends the batch ends its transaction too.
    if (xactAbort_ && tranCount() > 0) rollbackAll();
    throw;
  }
}

void Runtime::bindArguments(Routine& r, std::vector<Argument>& args, std::vector<Value>& frame) {
  const std::vector<Parameter>& params = r.definition->params;
  std::vector<int> given(params.size(), -1);  // the argument of each parameter
  bool named = false;
  size_t position = 0;
  for (size_t a = 0; a < args.size(); ++a) {
    size_t p;
    if (args[a].name.empty()) {
      if (named)
        fail(119, "Must pass parameter number " + std::to_string(a + 1) +
                      " and subsequent parameters as '@name = value'. After the form '@name = value' has been used, all "
                      "subsequent parameters must be passed in the form '@name = value'.", 15);
      p = position++;
      if (p >= params.size()) fail(msg::kTooManyArguments, "Procedure or function " + r.name + " has too many arguments specified.");
    } else {
      named = true;
      p = params.size();
      for (size_t i = 0; i < params.size(); ++i)
        if (sameName(params[i].name, args[a].name)) p = i;
      if (p == params.size()) fail(8145, args[a].name + " is not a parameter for procedure " + r.name + ".");
    }
    if (args[a].output && !params[p].output)
      fail(8162, "The formal parameter \"" + params[p].name + "\" was not declared as an OUTPUT parameter, but the "
                 "actual parameter passed in requested output.");
    given[p] = static_cast<int>(a);
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int32_t slot = static_cast<int32_t>(kGlobalSlots + i);
    const Argument* a = given[i] >= 0 ? &args[static_cast<size_t>(given[i])] : nullptr;
    if (a && !a->isDefault) {
      frame[slot] = convertTo(a->value, params[i].type);
    } else if (params[i].defaultValue) {
      Compiler c(catalog_, r.layout, r.name);
      auto q = c.value(*params[i].defaultValue, &params[i].type);
      frame[slot] = scalar(*q);
    } else if (!(params[i].output && nestLevel_ == 1)) {
      // The host may leave out an OUTPUT parameter it only reads.
      fail(msg::kParameterNotSupplied,
           "Procedure or function '" + r.name + "' expects parameter '" + params[i].name + "', which was not supplied.");
    }
  }
}

namespace {

bool readsOnly(const StmtList& list);

bool readsOnly(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Select: {
      const auto& q = *static_cast<const SelectStmt&>(s).query;
      return !q.core || q.core->into.empty();
    }
    case StmtKind::Declare:
    case StmtKind::Set:
    case StmtKind::SetOption:
    case StmtKind::Return:
    case StmtKind::Print:
    case StmtKind::RaisError:
    case StmtKind::Throw:
    case StmtKind::Goto:
    case StmtKind::Label:
    case StmtKind::Break:
    case StmtKind::Continue: return true;
    case StmtKind::Block: return readsOnly(static_cast<const BlockStmt&>(s).body);
    case StmtKind::If: {
      const auto& i = static_cast<const IfStmt&>(s);
      return readsOnly(*i.then) && (!i.otherwise || readsOnly(*i.otherwise));
    }
    case StmtKind::While: return readsOnly(*static_cast<const WhileStmt&>(s).body);
    case StmtKind::TryCatch: {
      const auto& t = static_cast<const TryCatchStmt&>(s);
      return readsOnly(t.tryBody) && readsOnly(t.catchBody);
    }
    default: return false;
  }
}

bool readsOnly(const StmtList& list) {
  for (const StmtPtr& s : list)
    if (!readsOnly(*s)) return false;
  return true;
}

}  // namespace

std::shared_ptr<Routine> routineOf(std::string text) {
  auto r = std::make_shared<Routine>();
  r->text = std::move(text);
  std::unique_ptr<CreateRoutineStmt> definition = parseRoutine(r->text);
  return routineOf(std::move(definition), std::move(r));
}

std::shared_ptr<Routine> routineOf(std::unique_ptr<CreateRoutineStmt> definition, std::shared_ptr<Routine> r) {
  if (!r) r = std::make_shared<Routine>();
  r->definition = std::move(definition);
  r->name = storedName(r->definition->name.object());
  r->layout = Layout::of(*r->definition);
  r->steps = buildSteps(r->definition->body);
  r->readsOnly = !r->definition->function && readsOnly(r->definition->body);
  return r;
}

int32_t Runtime::invoke(Routine& r, std::vector<Argument>& args, FunctionOut* function) {
  if (nestLevel_ >= kMaxCallNesting)
    fail(msg::kNestingLimit, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
  std::vector<Value> slots(r.layout.slots().size());
  Frame frame{&r, &slots, {}};
  // The caller's state comes back when the procedure ends, however it ends.
  struct Saved {
    Runtime& rt;
    Frame* frame;
    Routine* routine;
    std::vector<Value>* slots;
    bool xactAbort;
    std::optional<int32_t> returnValue;
    FunctionOut* function;
    ~Saved() {
      rt.leaveFrame(*rt.frame_);
      rt.functionOut_ = function;
      rt.frame_ = frame;
      rt.routine_ = routine;
      rt.slots_ = slots;
      rt.xactAbort_ = xactAbort;
      rt.out_->returnValue = returnValue;
      --rt.nestLevel_;
    }
  } saved{*this, frame_, routine_, slots_, xactAbort_, out_->returnValue, functionOut_};
  ++nestLevel_;
  if (slots_) {
    // @@ERROR and the like read on in the callee; SCOPE_IDENTITY() starts empty.
    slots[kIdentity] = (*slots_)[kIdentity];
    slots[kFetchStatus] = (*slots_)[kFetchStatus];
  }
  slots[kNestLevel] = Value::integer(nestLevel_);
  frame_ = &frame;
  routine_ = &r;
  slots_ = &slots;
  const Step* caller = current_;
  current_ = nullptr;
  functionOut_ = function;
  bindArguments(r, args, slots);
  current_ = caller;
  out_->returnValue.reset();
  const VariableDecl& resultTable = r.definition->returnTable;
  if (function && !resultTable.name.empty()) declareTable(resultTable);
  const CursorSet::Scope cursorScope(cursors_, slots);
  runSteps(r.steps);
  if (function && !resultTable.name.empty()) {
    sqlite3_stmt* st = nullptr;
    const std::string& table = r.layout.slots()[r.layout.find(resultTable.name)].table;
    if (const int rc = sqlite3_prepare_v2(db_, ("SELECT * FROM temp." + quoteName(table)).c_str(), -1, &st, nullptr);
        rc != SQLITE_OK)
      raise(rc);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Value> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(Value::fromColumn(st, i));
      function->rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) raise(rc);
  }
  const int32_t result = out_->returnValue.value_or(0);
  const std::vector<Parameter>& params = r.definition->params;
  for (Argument& a : args) {
    if (!a.output) continue;
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].output && (a.name.empty() ? &a - args.data() == static_cast<ptrdiff_t>(i) : sameName(params[i].name, a.name)))
        a.value = slots[kGlobalSlots + i];
  }
  if (saved.slots) {
    (*saved.slots)[kIdentity] = slots[kIdentity];
    (*saved.slots)[kFetchStatus] = slots[kFetchStatus];
  }
  return result;
}

void Runtime::exec(Step& step) {
  const auto& x = static_cast<const ExecStmt&>(*step.stmt);
  static const SqlType kText{TypeKind::NVarChar, SqlType::kMax};
  const int start = tranCount();
  if (!x.dynamicSql.empty()) {
    std::string text;
    for (size_t i = 0; i < x.dynamicSql.size(); ++i) {
      const Value v = scalar(compiledValue(step, i, *x.dynamicSql[i], &kText));
      if (!v.isNull()) text += v.s;
    }
    std::vector<Argument> none;
    execDynamic(text, {}, none);
  } else {
    // The arguments' values, then the call.
    std::vector<Argument> args(x.args.size());
    std::vector<int32_t> outputs(x.args.size(), -1);
    for (size_t i = 0; i < x.args.size(); ++i) {
      const ExecArg& a = x.args[i];
      args[i].name = a.name;
      args[i].output = a.output;
      if (a.value && a.value->kind == ExprKind::Default) {
        args[i].isDefault = true;
      } else {
        args[i].value = scalar(compiledValue(step, i, *a.value, nullptr));
        if (a.output && a.value->kind == ExprKind::Variable) outputs[i] = routine_->layout.find(a.value->name());
      }
    }
    std::string name = x.procedure.text();
    if (name[0] == '@') {  // EXEC @name: the variable holds the procedure's name
      const int32_t slot = routine_->layout.find(name);
      if (slot < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + name + "\".", 15);
      const Value& v = (*slots_)[static_cast<size_t>(slot)];
      name = v.kind == Value::Kind::Text ? v.s : std::string();
    }
    int32_t rc;
    if (sameName(storedName(name), "sp_executesql")) {
      if (args.empty()) fail(msg::kParameterNotSupplied, "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied.");
      const std::string text = args[0].value.isNull() ? std::string() : args[0].value.s;
      std::string declared;
      size_t from = 1;
      if (args.size() > 1 && args[1].name.empty()) {
        declared = args[1].value.isNull() ? std::string() : args[1].value.s;
        from = 2;
      }
      std::vector<Argument> rest(args.begin() + static_cast<ptrdiff_t>(from), args.end());
      rc = execDynamic(text, declared, rest);
      for (size_t i = from; i < args.size(); ++i) args[i].value = rest[i - from].value;
    } else {
      if (functionOut_) fail(557, "Only functions and some extended stored procedures can be executed from within a function.");
      std::shared_ptr<Routine> callee = routines_.procedure(storedName(name));
      if (!callee) fail(msg::kProcedureNotFound, "Could not find stored procedure '" + name + "'.");
      int& depth = active_[callee.get()];
      Routine& r = copyFor(callee, depth);
      const ActiveCall active(depth);
      rc = invoke(r, args);
    }
    for (size_t i = 0; i < args.size(); ++i)
      if (outputs[i] >= 0) assign(outputs[i], convertTo(args[i].value, routine_->layout.slots()[outputs[i]].type));
    if (!x.returnVariable.empty()) {
      const int32_t slot = routine_->layout.find(x.returnVariable);
      if (slot < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + x.returnVariable + "\".", 15);
      assign(slot, convertTo(Value::integer(rc), routine_->layout.slots()[slot].type));
    }
  }
  if (tranCount() != start)
    fail(msg::kTranCountMismatch, "Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT "
                                  "statements. Previous count = " + std::to_string(start) + ", current count = " +
                                      std::to_string(tranCount()) + ".");
}

std::shared_ptr<Routine> Runtime::dynamicRoutine(const std::string& text, const std::string& parameters) {
  // The text becomes a procedure of its own: its parameters are bound, never
  // written into it. Texts run again (in a loop, say) are parsed once.
  std::string key = parameters + '\x01' + text;
  if (auto it = dynamic_.find(key); it != dynamic_.end()) return it->second;
  std::shared_ptr<Routine> r = routineOf("CREATE PROCEDURE sp_executesql " + parameters + " AS " + text);
  r->name.clear();  // errors of a dynamic text name no procedure
  if (dynamic_.size() >= kDynamicTexts) dynamic_.clear();
  dynamic_.emplace(std::move(key), r);
  return r;
}

int32_t Runtime::execDynamic(const std::string& text, const std::string& parameters, std::vector<Argument>& args) {
  return invoke(*dynamicRoutine(text, parameters), args);
}

void Runtime::callText(const std::string& text, const std::string& parameters, std::vector<Argument>& args,
                       CallResult& out) {
  callProcedure(*dynamicRoutine(text, parameters), args, out);
}

void Runtime::insertExec(Step& step) {
  const auto& ins = static_cast<const InsertStmt&>(*step.stmt);
  std::deque<ResultData> taken;
  {
    std::deque<ResultData>* saved = capture_;
    capture_ = &taken;
    struct Restore {
      std::deque<ResultData>*& p;
      std::deque<ResultData>* v;
      ~Restore() { p = v; }
    } restore{capture_, saved};
    Step call;
    call.stmt = ins.exec.get();
    std::swap(call.values, step.values);
    try {
      exec(call);
    } catch (...) {
      std::swap(call.values, step.values);
      throw;
    }
    std::swap(call.values, step.values);
  }
  // The rows go in through an INSERT of the target's listed columns.
  const TableInfo* t = catalog_.table(ins.target.object());
  if (!t) fail(msg::kInvalidObject, "Invalid object name '" + ins.target.object() + "'.");
  std::vector<const ColumnInfo*> columns;
  if (ins.columns.empty()) {
    for (const ColumnInfo& c : t->columns)
      if (!c.identity) columns.push_back(&c);
  } else {
    for (const std::string& n : ins.columns) {
      const ColumnInfo* c = t->column(n);
      if (!c) fail(msg::kInvalidColumn, "Invalid column name '" + n + "'.");
      columns.push_back(c);
    }
  }
  std::string sql = "INSERT INTO " + quoteName(t->name) + " (";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quoteName(columns[i]->name);
  sql += ") VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) raise(sqlite3_extended_errcode(db_));
  struct Finalize {
    sqlite3_stmt* s;
    ~Finalize() { sqlite3_finalize(s); }
  } finalize{st};
  int64_t rows = 0;
  for (const ResultData& r : taken) {
    if (r.fields.size() != columns.size())
      fail(msg::kColumnCount, msg::kColumnCountText);
    std::vector<Value> values(columns.size());  // bound without copies: they live until the step
    for (const std::vector<Variant>& row : r.rows) {
      sqlite3_reset(st);
      for (size_t i = 0; i < columns.size(); ++i) {
        values[i] = convertTo(fromVariant(row[i]), columns[i]->type);
        values[i].bind(st, static_cast<int>(i + 1));
      }
      const int rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) raise(sqlite3_extended_errcode(db_));
      ++rows;
    }
  }
  (*slots_)[kRowCount] = Value::integer(rows);
  if (out_) out_->rowsAffected = std::max<int64_t>(out_->rowsAffected, 0) + rows;
}

}  // namespace tirvane::tsql
