// Walking the step tree: control flow, assignments, result sets and the
// mapping of SQLite's failures to SQL Server's errors.
#include "tsql/Runtime.h"

#include <cstring>

#include "platform/jet/JetErrors.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

Step stepOf(const Stmt& s) {
  Step step;
  step.stmt = &s;
  switch (s.kind) {
    case StmtKind::Block: step.body = buildSteps(static_cast<const BlockStmt&>(s).body); break;
    case StmtKind::If: {
      const auto& i = static_cast<const IfStmt&>(s);
      step.body.push_back(stepOf(*i.then));
      if (i.otherwise) step.otherwise.push_back(stepOf(*i.otherwise));
      break;
    }
    case StmtKind::While: step.body.push_back(stepOf(*static_cast<const WhileStmt&>(s).body)); break;
    default: break;
  }
  return step;
}

}  // namespace

std::vector<Step> buildSteps(const StmtList& statements) {
  std::vector<Step> steps;
  steps.reserve(statements.size());
  for (const StmtPtr& s : statements) steps.push_back(stepOf(*s));
  return steps;
}

namespace {

// The fields a host sees for result columns.
std::vector<FieldInfo> fieldsOf(const std::vector<ResultColumn>& columns) {
  std::vector<FieldInfo> fields;
  for (const ResultColumn& c : columns) {
    FieldInfo f;
    f.name = c.name;
    f.type = fieldTypeCode(c.type);
    if (f.type == 0) f.type = adVarWChar;
    f.definedSize = c.type.length > 0 ? c.type.length : 0;
    f.baseTable = c.baseTable;
    f.baseColumn = c.baseColumn;
    fields.push_back(std::move(f));
  }
  return fields;
}

const char* const kTableFromMessage = "constraint failed: ";

// "UNIQUE constraint failed: T.a, T.b" -> T and a
std::pair<std::string, std::string> failedColumn(const std::string& message) {
  const size_t at = message.find(kTableFromMessage);
  if (at == std::string::npos) return {};
  const std::string rest = message.substr(at + std::strlen(kTableFromMessage));
  const size_t dot = rest.find('.');
  if (dot == std::string::npos) return {rest, {}};
  const size_t end = rest.find_first_of(", ", dot);
  return {rest.substr(0, dot), rest.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1)};
}

}  // namespace

void Runtime::raise(int rc, const Step& step) {
  const std::string message = sqlite3_errmsg(db_);
  const Stmt& s = *step.stmt;
  auto located = [&](TsqlError e) {
    e.line = s.pos.line;
    e.procedure = routine_ ? routine_->name : std::string();
    if (frame_) (*frame_)[kError] = Value::integer(e.number);
    throw e;
  };
  if (auto decoded = decodeFunctionError(message)) located(TsqlError(decoded->number, decoded->text));
  const char* verb = s.kind == StmtKind::Update ? "UPDATE" : s.kind == StmtKind::Delete ? "DELETE" : "INSERT";
  switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: {
      const auto [table, column] = failedColumn(message);
      // The file keeps no constraint names: they are made from the table and column.
      if (rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        located(TsqlError(msg::kDuplicateKey, "Violation of PRIMARY KEY constraint 'PK_" + table +
                                                  "'. Cannot insert duplicate key in object 'dbo." + table + "'."));
      located(TsqlError(msg::kDuplicateKey, "Violation of UNIQUE KEY constraint 'UQ_" + table + "_" + column +
                                                "'. Cannot insert duplicate key in object 'dbo." + table + "'."));
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
      const auto [table, column] = failedColumn(message);
      located(TsqlError(msg::kNullNotAllowed, "Cannot insert the value NULL into column '" + column + "', table 'dbo." +
                                                  table + "'; column does not allow nulls. " + verb + " fails."));
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      located(TsqlError(msg::kConstraintConflict,
                        std::string("The ") + verb + " statement conflicted with the FOREIGN KEY constraint."));
    case SQLITE_CONSTRAINT_CHECK:
      located(TsqlError(msg::kConstraintConflict, std::string("The ") + verb +
                                                      " statement conflicted with the CHECK constraint '" +
                                                      message.substr(message.find(':') + 1) + "'."));
    default: break;
  }
  jet::raiseSqlite(db_, rc);
}

CompiledQuery& Runtime::compiled(Step& step) {
  // A change of the file's schema since the statement was compiled compiles it again.
  if (!step.query || step.catalogVersion != catalog_.version()) {
    Compiler c(catalog_, routine_->layout, routine_->name);
    const Stmt& s = *step.stmt;
    switch (s.kind) {
      case StmtKind::Select:
      case StmtKind::Insert:
      case StmtKind::Update:
      case StmtKind::Delete: step.query = c.statement(s); break;
      case StmtKind::If: step.query = c.condition(*static_cast<const IfStmt&>(s).condition); break;
      case StmtKind::While: step.query = c.condition(*static_cast<const WhileStmt&>(s).condition); break;
      case StmtKind::Set: {
        const auto& set = static_cast<const SetStmt&>(s);
        const int32_t slot = routine_->layout.find(set.variable);
        if (slot < 0) {
          TsqlError e(msg::kMustDeclare, "Must declare the scalar variable \"" + set.variable + "\".");
          e.line = s.pos.line;
          e.procedure = routine_->name;
          throw e;
        }
        step.query = c.assignment(set.variable, set.op, *set.value, routine_->layout.slots()[slot].type);
        step.targets = {slot};
        break;
      }
      case StmtKind::Return: step.query = c.value(*static_cast<const ReturnStmt&>(s).value, nullptr); break;
      case StmtKind::Print: step.query = c.value(*static_cast<const PrintStmt&>(s).value, nullptr); break;
      case StmtKind::DeclareCursor: step.query = c.cursor(static_cast<const DeclareCursorStmt&>(s)); break;
      case StmtKind::Fetch:
        if (const auto& n = static_cast<const FetchStmt&>(s).offset) step.query = c.value(*n, nullptr);
        break;
      default: break;
    }
    step.catalogVersion = catalog_.version();
  }
  return *step.query;
}

sqlite3_stmt* Runtime::prepare(CompiledQuery& q) {
  if (!q.stmt) {
    const int rc = sqlite3_prepare_v3(db_, q.sql.c_str(), static_cast<int>(q.sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &q.stmt, nullptr);
    if (rc != SQLITE_OK) raise(rc, *current_);
  } else {
    sqlite3_reset(q.stmt);
  }
  const std::vector<Value>& frame = *frame_;
  for (size_t i = 0; i < q.params.size(); ++i) q.params[i] < 0 ? sqlite3_bind_null(q.stmt, static_cast<int>(i + 1))
                                                                : frame[q.params[i]].bind(q.stmt, static_cast<int>(i + 1));
  return q.stmt;
}

void Runtime::execute(CompiledQuery& q) {
  sqlite3_stmt* st = prepare(q);
  std::vector<Value> last;
  int64_t rows = 0;
  ResultData result;
  if (q.returnsRows) result.fields = fieldsOf(q.columns);
  int rc;
  const int n = static_cast<int>(q.columns.size());
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++rows;
    if (q.returnsRows) {
      std::vector<Variant> row;
      row.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) row.push_back(toVariant(Value::fromColumn(st, i), q.columns[static_cast<size_t>(i)].type));
      result.rows.push_back(std::move(row));
    } else if (!q.assignTo.empty()) {
      last.clear();
      for (int i = 0; i < n; ++i) last.push_back(Value::fromColumn(st, i));
    }
  }
  if (rc != SQLITE_DONE) {
    sqlite3_reset(st);
    raise(sqlite3_extended_errcode(db_), *current_);
  }
  std::vector<Value>& frame = *frame_;
  if (q.returnsRows) {
    frame[kRowCount] = Value::integer(rows);
    out_->results.push_back(std::move(result));
  } else if (!q.assignTo.empty()) {
    // The last row wins; no row leaves the variables as they were.
    if (!last.empty())
      for (size_t i = 0; i < q.assignTo.size(); ++i) assign(q.assignTo[i], convertTo(last[i], routine_->layout.slots()[q.assignTo[i]].type));
    frame[kRowCount] = Value::integer(rows);
  } else {
    frame[kRowCount] = Value::integer(sqlite3_changes64(db_));
    if (q.setsIdentity && sqlite3_changes64(db_) > 0) {
      frame[kScopeIdentity] = Value::integer(sqlite3_last_insert_rowid(db_));
      frame[kIdentity] = frame[kScopeIdentity];
    }
  }
  frame[kError] = Value::integer(0);
  sqlite3_reset(st);
}

Value Runtime::scalar(CompiledQuery& q) {
  sqlite3_stmt* st = prepare(q);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(st);
    raise(sqlite3_extended_errcode(db_), *current_);
  }
  Value v = Value::fromColumn(st, 0);
  sqlite3_reset(st);
  return v;
}

bool Runtime::truth(CompiledQuery& q) {
  const Value v = scalar(q);
  return v.kind == Value::Kind::Integer && v.i != 0;
}

void Runtime::assign(int32_t slot, Value v) { (*frame_)[static_cast<size_t>(slot)] = std::move(v); }

Value Runtime::convertTo(const Value& v, const SqlType& type) {
  if (v.isNull() || type.kind == TypeKind::Unknown) return v;
  if (isInteger(type.kind) && v.kind == Value::Kind::Integer) return v;
  if (isText(type.kind) && type.kind != TypeKind::Char && type.kind != TypeKind::NChar && v.kind == Value::Kind::Text &&
      (type.length == SqlType::kMax || static_cast<int64_t>(v.s.size()) <= type.length))
    return v;
  if ((type.kind == TypeKind::Float || type.kind == TypeKind::Real) && v.kind == Value::Kind::Real) return v;
  if (!convertStmt_ &&
      sqlite3_prepare_v3(db_, "SELECT tsql_convert(?1, ?2, NULL, '')", -1, SQLITE_PREPARE_PERSISTENT, &convertStmt_,
                         nullptr) != SQLITE_OK)
    jet::raiseSqlite(db_, sqlite3_errcode(db_));
  sqlite3_reset(convertStmt_);
  const std::string name = typeName(type);
  sqlite3_bind_text(convertStmt_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  v.bind(convertStmt_, 2);
  const int rc = sqlite3_step(convertStmt_);
  if (rc != SQLITE_ROW) {
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(convertStmt_);
    if (auto d = decodeFunctionError(message)) {
      TsqlError e(d->number, d->text);
      if (current_) e.line = current_->stmt->pos.line;
      if (routine_) e.procedure = routine_->name;
      throw e;
    }
    jet::raiseSqlite(db_, rc);
  }
  Value out = Value::fromColumn(convertStmt_, 0);
  sqlite3_reset(convertStmt_);
  return out;
}

void Runtime::runDefinition(const Step& step) {
  const Stmt& s = *step.stmt;
  std::string text = routine_->text.substr(s.begin, s.end - s.begin);
  if (s.kind == StmtKind::CreateView) {
    const auto& v = static_cast<const CreateViewStmt&>(s);
    Compiler c(catalog_, routine_->layout, routine_->name);
    const std::string select = c.viewQuery(v);
    if (v.orAlter && catalog_.table(v.name.object()))
      definitions_("DROP VIEW [" + v.name.object() + "]");
    const std::string sql = "CREATE VIEW " + quoteName(v.name.object()) + " AS " + select;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      if (catalog_.table(v.name.object())) {
        TsqlError e(msg::kObjectExists, "There is already an object named '" + v.name.object() + "' in the database.");
        e.line = s.pos.line;
        throw e;
      }
      raise(rc, step);
    }
    return;
  }
  if (s.kind == StmtKind::Drop) {
    const auto& d = static_cast<const DdlStmt&>(s);
    for (const ObjectName& n : d.names) {
      const bool exists = catalog_.table(n.object()) != nullptr;
      if (d.what == "TABLE" || d.what == "VIEW") {
        if (!exists) {
          if (d.ifExists) continue;
          TsqlError e(3701, "Cannot drop the " + std::string(d.what == "TABLE" ? "table" : "view") + " '" + n.object() +
                                "', because it does not exist or you do not have permission.");
          e.line = s.pos.line;
          throw e;
        }
        definitions_("DROP " + d.what + " [" + n.object() + "]");
        catalog_.refresh();
      } else {
        TsqlError e(msg::kNotSupported, "DROP " + d.what + " is not supported on a database file yet.");
        e.line = s.pos.line;
        throw e;
      }
    }
    return;
  }
  if (s.kind == StmtKind::Truncate) {
    // Every row goes and the identity starts again from its seed.
    const std::string& name = static_cast<const DdlStmt&>(s).name.object();
    const TableInfo* t = catalog_.table(name);
    if (!t || t->view) {
      TsqlError e(4701, "Cannot find the object \"" + name + "\" because it does not exist or you do not have permissions.");
      e.line = s.pos.line;
      throw e;
    }
    std::string sql = "DELETE FROM " + quoteName(t->name);
    if (t->identityColumn() >= 0)
      sql += "; DELETE FROM sqlite_sequence WHERE name = " + quoteText(t->name) + " COLLATE NOCASE";
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raise(sqlite3_extended_errcode(db_), step);
    return;
  }
  if (s.kind == StmtKind::CreateTable) {
    const auto& t = static_cast<const CreateTableStmt&>(s);
    if (t.name.isTemp()) {
      TsqlError e(msg::kNotSupported, "Temporary tables are not supported on a database file yet.");
      e.line = s.pos.line;
      throw e;
    }
    if (catalog_.table(t.name.object())) {
      TsqlError e(msg::kObjectExists, "There is already an object named '" + t.name.object() + "' in the database.");
      e.line = s.pos.line;
      throw e;
    }
    // The file's definitions know long text by its own names, not by (max).
    text.clear();
    uint32_t at = s.begin;
    for (const ColumnDef& c : t.columns) {
      if (c.type.length != SqlType::kMax || c.typeEnd == 0) continue;
      text.append(routine_->text, at, c.typeBegin - at);
      text += isText(c.type.kind) ? "LONGTEXT" : "LONGBINARY";
      at = c.typeEnd;
    }
    text.append(routine_->text, at, t.definitionEnd - at);
  }
  definitions_(text);
}

void Runtime::fail(int32_t number, const std::string& text) {
  TsqlError e(number, text);
  if (current_) e.line = current_->stmt->pos.line;
  if (routine_) e.procedure = routine_->name;
  if (frame_) (*frame_)[kError] = Value::integer(number);
  throw e;
}

Cursor& Runtime::cursor(const std::string& name, bool global) {
  Cursor* c = cursors_.find(name, global);
  if (!c && name[0] == '@') {
    if (routine_->layout.find(name) < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + name + "\".");
    fail(16950, "The variable '" + name + "' does not currently have a cursor allocated to it.");
  }
  if (!c) fail(16916, "A cursor with the name '" + name + "' does not exist.");
  return *c;
}

void Runtime::declareCursor(Step& step) {
  const auto& d = static_cast<const DeclareCursorStmt&>(*step.stmt);
  if (d.forUpdate && Cursor::readOnly(d.options)) fail(16957, "FOR UPDATE cannot be specified on a READ ONLY cursor.");
  if (d.variable && routine_->layout.find(d.name) < 0)
    fail(msg::kMustDeclare, "Must declare the scalar variable \"" + d.name + "\".");
  const CompiledQuery& q = compiled(step);
  // The query keeps the values its variables have now.
  std::vector<Value> params;
  params.reserve(q.params.size());
  for (const int32_t slot : q.params) params.push_back(slot < 0 ? Value() : (*frame_)[static_cast<size_t>(slot)]);
  // SET @c = CURSOR ... lets go of the cursor the variable had.
  if (d.variable)
    if (Cursor* old = cursors_.find(d.name, false)) cursors_.remove(old);
  if (!cursors_.add(std::make_unique<Cursor>(d, q, std::move(params))))
    fail(16915, "A cursor with the name '" + d.name + "' already exists.");
}

void Runtime::cursorOperation(const Step& step) {
  const auto& o = static_cast<const CursorOpStmt&>(*step.stmt);
  Cursor& c = cursor(o.cursor, o.global);
  if (o.action == "OPEN") {
    if (c.isOpen()) fail(16905, "The cursor is already open.");
    if (const int rc = c.open(db_); rc != SQLITE_OK) raise(rc, step);
  } else if (o.action == "CLOSE") {
    if (!c.isOpen()) fail(16917, "Cursor is not open.");
    c.close();
  } else {
    cursors_.remove(&c);
  }
  (*frame_)[kRowCount] = Value::integer(0);
}

void Runtime::fetch(Step& step) {
  const auto& f = static_cast<const FetchStmt&>(*step.stmt);
  Cursor& c = cursor(f.cursor, f.global);
  if (!c.isOpen()) fail(16917, "Cursor is not open.");
  if (f.direction != "NEXT" && !c.scrollable())
    fail(16911, "fetch: The fetch type " + f.direction + " cannot be used with forward only cursors.");
  if (!f.into.empty() && f.into.size() != c.columns().size())
    fail(16924, "Cursorfetch: The number of variables declared in the INTO list must match that of selected columns.");
  if (step.targets.size() != f.into.size()) {
    step.targets.clear();
    for (const std::string& v : f.into) {
      const int32_t slot = routine_->layout.find(v);
      if (slot < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + v + "\".");
      step.targets.push_back(slot);
    }
  }
  int64_t n = 0;
  if (f.offset) {
    // The server takes an int here (and a larger value is an overflow).
    const Value v = convertTo(scalar(compiled(step)), SqlType{TypeKind::Int});
    n = v.isNull() ? 0 : v.i;
  }
  int32_t status = 0;
  if (const int rc = c.fetch(db_, f.direction, n, status); rc != SQLITE_OK) raise(rc, step);
  std::vector<Value>& frame = *frame_;
  frame[kFetchStatus] = Value::integer(status);
  frame[kRowCount] = Value::integer(status == 0 ? 1 : 0);
  const Value* row = c.row();
  if (f.into.empty()) {
    // Without INTO the row goes to the caller as a result set (an empty one past the end).
    ResultData result;
    result.fields = fieldsOf(c.columns());
    if (row) {
      std::vector<Variant> values;
      for (size_t i = 0; i < c.columns().size(); ++i) values.push_back(toVariant(row[i], c.columns()[i].type));
      result.rows.push_back(std::move(values));
    }
    out_->results.push_back(std::move(result));
    return;
  }
  if (!row) return;  // the variables keep their values
  for (size_t i = 0; i < step.targets.size(); ++i) {
    // A column read into a variable of its own type is already that type's value.
    const ResultColumn& column = c.columns()[i];
    const SqlType& type = routine_->layout.slots()[static_cast<size_t>(step.targets[i])].type;
    assign(step.targets[i], column.type == type && !column.baseColumn.empty() ? row[i] : convertTo(row[i], type));
  }
}

void Runtime::positionCurrentOf(const Stmt& s) {
  const std::string* name = nullptr;
  const ObjectName* target = nullptr;
  bool global = false;
  if (s.kind == StmtKind::Update) {
    const auto& u = static_cast<const UpdateStmt&>(s);
    name = &u.currentOf;
    target = &u.target;
    global = u.currentOfGlobal;
  } else if (s.kind == StmtKind::Delete) {
    const auto& d = static_cast<const DeleteStmt&>(s);
    name = &d.currentOf;
    target = &d.target;
    global = d.currentOfGlobal;
  }
  if (!name || name->empty()) return;
  Cursor& c = cursor(*name, global);
  if (!c.isOpen()) fail(16917, "Cursor is not open.");
  if (!c.updatable()) fail(16929, "The cursor is READ ONLY.");
  if (!sameName(c.keyTable(), target->object()))
    fail(16933, "The cursor does not include the table being modified or the table is not updatable through the cursor.");
  const std::optional<int64_t> rowid = c.currentRowid();
  if (!rowid) fail(16930, "The requested row is not in the fetch buffer.");
  (*frame_)[kCursorRow] = Value::integer(*rowid);
}

Runtime::Flow Runtime::runSteps(std::vector<Step>& steps) {
  for (Step& s : steps) {
    const Flow f = runStep(s);
    if (f != Flow::Next) return f;
  }
  return Flow::Next;
}

Runtime::Flow Runtime::runStep(Step& step) {
  const Step* saved = current_;
  current_ = &step;
  struct Restore {
    Runtime* r;
    const Step* s;
    ~Restore() { r->current_ = s; }
  } restore{this, saved};
  const Stmt& s = *step.stmt;
  auto unsupported = [&](const std::string& what) {
    TsqlError e(msg::kNotSupported, what + " is not supported on a database file yet.");
    e.line = s.pos.line;
    e.procedure = routine_->name;
    throw e;
  };
  switch (s.kind) {
    case StmtKind::Select:
    case StmtKind::Insert:
    case StmtKind::Update:
    case StmtKind::Delete:
      positionCurrentOf(s);
      execute(compiled(step));
      return Flow::Next;
    case StmtKind::Declare: {
      const auto& d = static_cast<const DeclareStmt&>(s);
      // Only initial values run; a DECLARE passed again in a loop keeps the value.
      if (step.body.empty()) {
        for (const VariableDecl& v : d.vars) {
          if (v.type.kind == TypeKind::Table) unsupported("DECLARE ... TABLE");
          if (!v.init) continue;
          Step init;
          init.stmt = &s;
          Compiler c(catalog_, routine_->layout, routine_->name);
          init.query = c.value(*v.init, &v.type);
          init.targets = {routine_->layout.find(v.name)};
          init.catalogVersion = catalog_.version();
          step.body.push_back(std::move(init));
        }
        if (step.body.empty()) step.body.emplace_back();  // marks the step as compiled
      }
      for (Step& init : step.body)
        if (init.query) assign(init.targets[0], scalar(*init.query));
      return Flow::Next;
    }
    case StmtKind::Set: {
      CompiledQuery& q = compiled(step);
      assign(step.targets[0], scalar(q));
      return Flow::Next;
    }
    case StmtKind::SetOption: return Flow::Next;
    case StmtKind::If: {
      if (truth(compiled(step))) {
        return runStep(step.body[0]);
      }
      if (!step.otherwise.empty()) {
        return runStep(step.otherwise[0]);
      }
      return Flow::Next;
    }
    case StmtKind::While: {
      while (truth(compiled(step))) {
        const Flow f = runStep(step.body[0]);
        if (f == Flow::Break) break;
        if (f == Flow::Return) return f;
      }
      return Flow::Next;
    }
    case StmtKind::Block: return runSteps(step.body);
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    case StmtKind::Return: {
      if (static_cast<const ReturnStmt&>(s).value) {
        const Value v = convertTo(scalar(compiled(step)), SqlType{TypeKind::Int});
        out_->returnValue = v.isNull() ? 0 : static_cast<int32_t>(v.i);
      }
      return Flow::Return;
    }
    case StmtKind::Print: {
      const Value v = convertTo(scalar(compiled(step)), SqlType{TypeKind::NVarChar, 4000});
      out_->messages.push_back(Message{v.isNull() ? std::string() : v.s, 0, 0});
      return Flow::Next;
    }
    case StmtKind::CreateTable:
    case StmtKind::AlterTable:
    case StmtKind::CreateIndex:
    case StmtKind::CreateView:
    case StmtKind::Drop:
    case StmtKind::Truncate:
      runDefinition(step);
      catalog_.refresh();
      return Flow::Next;
    case StmtKind::Use: return Flow::Next;
    case StmtKind::Empty: {
      const auto& u = static_cast<const UnsupportedStmt&>(s);
      if (!u.construct.empty()) unsupported(u.construct);
      return Flow::Next;
    }
    case StmtKind::Exec: unsupported("EXEC of a procedure");
    case StmtKind::CreateRoutine: unsupported("CREATE PROCEDURE or FUNCTION in a batch");
    case StmtKind::TryCatch: unsupported("TRY ... CATCH");
    case StmtKind::Transaction: unsupported("BEGIN TRAN, COMMIT and ROLLBACK");
    case StmtKind::RaisError: unsupported("RAISERROR");
    case StmtKind::Throw: unsupported("THROW");
    case StmtKind::Goto:
    case StmtKind::Label: unsupported("GOTO");
    case StmtKind::WaitFor: unsupported("WAITFOR");
    case StmtKind::DeclareCursor: declareCursor(step); return Flow::Next;
    case StmtKind::CursorOp: cursorOperation(step); return Flow::Next;
    case StmtKind::Fetch: fetch(step); return Flow::Next;
    case StmtKind::Merge: unsupported("MERGE");
    case StmtKind::ExecSql: unsupported("Dynamic SQL");
  }
  return Flow::Next;
}

void Runtime::run(Routine& routine, std::vector<Value>& frame, CallResult& out) {
  routine_ = &routine;
  frame_ = &frame;
  out_ = &out;
  const CursorSet::Scope cursorScope(cursors_, frame);
  runSteps(routine.steps);
  routine_ = nullptr;
  frame_ = nullptr;
  out_ = nullptr;
}

}  // namespace tirvane::tsql
