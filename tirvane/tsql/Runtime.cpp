// Walking the step tree: control flow, assignments, result sets, errors and
// their handlers, and the mapping of SQLite's failures to SQL Server's errors.
#include "tsql/Runtime.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSession.h"
#include "tsql/MessageFormat.h"
#include "tsql/Tokenizer.h"

namespace tirvane::tsql {

namespace {

// Declared ahead because stepOf and stepsOf call each other to mirror nested statements.
std::vector<Step> stepsOf(const StmtList& statements);

// Builds one Step that borrows a pointer to its statement, so the statement tree must outlive the
// steps. An IF's then branch becomes body[0] and its ELSE becomes otherwise[0], and runStep reads
// them at exactly those indexes. A WHILE's loop statement becomes body[0]. TRY/CATCH puts its try
// list in body and its catch list in otherwise.
Step stepOf(const Stmt& s) {
  Step step;
  step.stmt = &s;
  switch (s.kind) {
    case StmtKind::Block: step.body = stepsOf(static_cast<const BlockStmt&>(s).body); break;
    case StmtKind::If: {
      const auto& i = static_cast<const IfStmt&>(s);
      // An IF always has a then branch; without an ELSE, otherwise stays empty, and runStep checks
      // for that before indexing.
      step.body.push_back(stepOf(*i.then));
      if (i.otherwise) step.otherwise.push_back(stepOf(*i.otherwise));
      break;
    }
    case StmtKind::While: step.body.push_back(stepOf(*static_cast<const WhileStmt&>(s).body)); break;
    case StmtKind::TryCatch: {
      const auto& t = static_cast<const TryCatchStmt&>(s);
      step.body = stepsOf(t.tryBody);
      step.otherwise = stepsOf(t.catchBody);
      break;
    }
    // Every other kind starts with empty lists; a DECLARE later stores its initial-value steps in
    // body, and runStep treats an empty body as not yet compiled.
    default: break;
  }
  return step;
}

std::vector<Step> stepsOf(const StmtList& statements) {
  std::vector<Step> steps;
  steps.reserve(statements.size());
  for (const StmtPtr& s : statements) steps.push_back(stepOf(*s));
  return steps;
}

// Errors found before anything runs carry the statement's own position and severity 15, because
// there is no current step for locate to read.
[[noreturn]] void compileError(int32_t number, const std::string& message, Position pos) {
  TsqlError e(number, message, 15);
  e.line = pos.line;
  e.column = pos.column;
  throw e;
}

// BREAK and CONTINUE belong in a loop; a GOTO names a label of its routine.
struct FlowCheck {
  // Every label seen anywhere in the batch, including inside blocks, loops and handlers; a
  // duplicate is rejected as soon as it appears.
  std::vector<std::string> labels;
  // Collected instead of checked on arrival, so a GOTO may name a label declared later; buildSteps
  // checks them once the walk is done.
  std::vector<const LabelStmt*> gotos;

  // loops counts the WHILE bodies around the statement. Only a WHILE body adds one, so a BREAK
  // inside an IF inside a WHILE sees 1 and passes. IF branches, blocks and TRY/CATCH lists keep
  // the count they were given.
  void walk(const Stmt& s, int loops) {
    switch (s.kind) {
      case StmtKind::Break:
      case StmtKind::Continue:
        // Example: a BREAK at the top of a batch has loops 0 and throws 135; a CONTINUE there
        // throws 136.
        if (loops == 0)
          compileError(s.kind == StmtKind::Break ? 135 : 136,
                       std::string("Cannot use a ") + (s.kind == StmtKind::Break ? "BREAK" : "CONTINUE") +
                           " statement outside the scope of a WHILE statement.",
                       s.pos);
        break;
      case StmtKind::Label: {
        const std::string& l = static_cast<const LabelStmt&>(s).label;
        // Labels are compared with ==, so two labels that differ only in case count as different
        // here.
        for (const std::string& known : labels)
          if (known == l) compileError(132, "The label '" + l + "' has already been declared. Label names must be unique within a query batch or stored procedure.", s.pos);
        labels.push_back(l);
        break;
      }
      // A GOTO is stored as a LabelStmt whose label is the target it names.
      case StmtKind::Goto: gotos.push_back(&static_cast<const LabelStmt&>(s)); break;
      case StmtKind::Block: all(static_cast<const BlockStmt&>(s).body, loops); break;
      case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        walk(*i.then, loops);
        if (i.otherwise) walk(*i.otherwise, loops);
        break;
      }
      case StmtKind::While: walk(*static_cast<const WhileStmt&>(s).body, loops + 1); break;
      case StmtKind::TryCatch: {
        const auto& t = static_cast<const TryCatchStmt&>(s);
        all(t.tryBody, loops);
        all(t.catchBody, loops);
        break;
      }
      default: break;
    }
  }
  void all(const StmtList& list, int loops) {
    for (const StmtPtr& s : list) walk(*s, loops);
  }
};

}  // namespace

// The flow check runs before any step is built, so a batch with a misplaced BREAK or CONTINUE, a
// duplicate label or an unknown GOTO target fails as a whole with a severity-15 error, and nothing
// runs.
std::vector<Step> buildSteps(const StmtList& statements) {
  FlowCheck check;
  check.all(statements, 0);
  for (const LabelStmt* g : check.gotos) {
    bool found = false;
    // Exact string match against every collected label, wherever it sits in the batch.
    for (const std::string& l : check.labels) found = found || l == g->label;
    if (!found)
      compileError(133, "A GOTO statement references the label '" + g->label + "' but the label has not been declared.",
                   g->pos);
  }
  return stepsOf(statements);
}

// Maps a query's columns to the field descriptions of a result set, keeping each column's base
// table and column.
std::vector<FieldInfo> fieldsOf(const std::vector<ResultColumn>& columns) {
  std::vector<FieldInfo> fields;
  for (const ResultColumn& c : columns) {
    FieldInfo f;
    f.name = c.name;
    f.type = fieldTypeCode(c.type);
    // A type that fieldTypeCode gives no code for (0) is reported as adVarWChar.
    if (f.type == 0) f.type = adVarWChar;
    // A length of zero or below is reported as size 0.
    f.definedSize = c.type.length > 0 ? c.type.length : 0;
    f.baseTable = c.baseTable;
    f.baseColumn = c.baseColumn;
    fields.push_back(std::move(f));
  }
  return fields;
}

// Decides whether an error ends only its statement, so the batch goes on in runStatement, or ends
// the batch. RAISERROR errors (raised) are checked first and always count as statement-level.
// THROW sets aborts, which makes them batch-ending. Any number not listed below ends the batch.
bool endsStatementOnly(const TsqlError& e) {
  if (e.raised) return true;
  if (e.aborts) return false;
  switch (e.number) {
    case msg::kDuplicateKey:
    case msg::kDuplicateIndex:
    case msg::kNullNotAllowed:
    case msg::kConstraintConflict:
    case msg::kTruncation:
    case msg::kDivideByZero:
    case msg::kArithmeticOverflow:
    case msg::kNoBeginCommit:
    case msg::kNoBeginRollback:
    case msg::kTranCountMismatch:
    case msg::kTooManyArguments:
    case msg::kParameterNotSupplied:
    case msg::kProcedureNotFound:
    case 530:   // recursion limit of a common table expression
    case 628:   // SAVE TRANSACTION outside a transaction
    case 3701:  // DROP of a missing table
    case 6401:  // ROLLBACK to an unknown savepoint
    case 8145:  // not a parameter of the procedure
    case 8162:  // OUTPUT for a parameter that is not one
    case 2714:  // object exists
      return true;
    default: return false;
  }
}

namespace {

// SQLite's constraint messages put the table.column list after this text.
const char* const kTableFromMessage = "constraint failed: ";

// "UNIQUE constraint failed: T.a, T.b" -> T and a
std::pair<std::string, std::string> failedColumn(const std::string& message) {
  // Trace of "UNIQUE constraint failed: T.a, T.b": rest is "T.a, T.b", dot is 1, end is 3 (the
  // comma), so the result is {"T", rest.substr(2, 1)} = {"T", "a"}. Only the first column is
  // reported. A message without the marker gives two empty names.
  const size_t at = message.find(kTableFromMessage);
  if (at == std::string::npos) return {};
  const std::string rest = message.substr(at + std::strlen(kTableFromMessage));
  const size_t dot = rest.find('.');
  // Without a dot, as in the text after "CHECK constraint failed: ", the whole rest comes back as
  // the first name and the column is empty.
  if (dot == std::string::npos) return {rest, {}};
  const size_t end = rest.find_first_of(", ", dot);
  return {rest.substr(0, dot), rest.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1)};
}

// The names an expression's text holds: words and [quoted] or "quoted" names.
std::vector<std::string> namesIn(std::string_view text) {
  // Collects every Word and QuotedName token in order, repeats included; checkConflict then keeps
  // only those that name a column of the table.
  std::vector<std::string> names;
  try {
    Tokenizer t(text);
    for (Token k = t.next(); k.kind != TokenKind::End; k = t.next())
      if (k.kind == TokenKind::Word || k.kind == TokenKind::QuotedName) names.push_back(k.value());
  } catch (const TsqlError&) {
    // A constraint's text SQLite gives back is well formed; the names read so far serve otherwise.
  }
  return names;
}

// The column in whose definition the table declares the constraint of this
// name; empty for a constraint after the columns, which the server reports
// without a column; none when the table has no constraint of that name.
std::optional<std::string> columnOfConstraint(sqlite3* db, const TableInfo& table, std::string_view name) {
  // Reads the table's CREATE statement from sqlite_master of the table's schema. If preparing
  // fails or there is no row, definition stays empty, the tokenizer ends at once, and the result
  // is nullopt.
  std::string definition;
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT sql FROM " + table.schema + ".sqlite_master WHERE type = 'table' AND name = ?1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    // SQLITE_STATIC is enough because table.name outlives the step and the finalize below.
    sqlite3_bind_text(st, 1, table.name.data(), static_cast<int>(table.name.size()), SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* d = sqlite3_column_text(st, 0)) definition = reinterpret_cast<const char*>(d);
  }
  // Finalizing is done on both paths; SQLite treats a null statement here as a no-op.
  sqlite3_finalize(st);
  try {
    // The definitions between the outer parentheses, split at their commas;
    // one that begins with a name defines that column.
    Tokenizer t(definition);
    // depth counts open parentheses. Only tokens at depth 1, the outer list of definitions,
    // matter, so nested ones such as a type's length or a CHECK expression are skipped.
    int depth = 0;
    bool first = false;
    std::string column;
    for (Token k = t.next(); k.kind != TokenKind::End; k = t.next()) {
      // ++depth runs for every "(", but only the one reaching depth 1 opens the list. A nested "("
      // raises depth past 1 and is then skipped by the depth test.
      if (k.isOp("(") && ++depth == 1) {
        first = true;
        continue;
      }
      if (k.isOp(")")) --depth;
      if (depth != 1) continue;
      if (k.isOp(",")) {
        first = true;
        continue;
      }
      // The first token of each definition decides its column. For "a INT CONSTRAINT CK_a CHECK (a
      // > 0)" the column is "a", and CK_a then matches, returning "a". For "CONSTRAINT CK_t CHECK
      // (a < b)" the column is empty, so an empty string comes back rather than nullopt.
      if (first) {
        const bool ofTable = k.isWord("CONSTRAINT") || k.isWord("PRIMARY") || k.isWord("UNIQUE") ||
                             k.isWord("CHECK") || k.isWord("FOREIGN");
        column = ofTable ? std::string() : k.value();
        first = false;
      }
      // This test also sees a CONSTRAINT that starts a definition, because the first-token branch
      // above does not skip to the next token.
      if (k.isWord("CONSTRAINT")) {
        // Consumes the constraint's name token so the loop does not read it again.
        const Token n = t.next();
        if ((n.kind == TokenKind::Word || n.kind == TokenKind::QuotedName) && sameName(n.value(), name)) return column;
      }
    }
  } catch (const TsqlError&) {
    // A definition the tokenizer cannot read names no constraint here.
  }
  return std::nullopt;
}

// SQL Server's 547 for a CHECK constraint. SQLite names the constraint, or
// gives its expression when it has no name: then the name is made from the
// table and the one column the expression reads, as for keys.
std::string checkConflict(sqlite3* db, const char* verb, std::string_view failed, const TableInfo* table) {
  while (!failed.empty() && failed.front() == ' ') failed.remove_prefix(1);
  // Without a table the name stays SQLite's text and the message names no column.
  const std::string tableName = table ? table->name : std::string();
  std::string name(failed), column;
  // A name found in the table's definition is kept as SQLite gave it, with the column it was
  // declared in.
  const auto declared = table ? columnOfConstraint(db, *table, failed) : std::nullopt;
  if (declared) {
    column = *declared;
  } else if (table) {
    // Otherwise the text is taken as the CHECK expression. For table T and "a > 0 AND a < 10", the
    // second "a" is skipped as a repeat, giving "CK_T_a" and column 'a'. "a < b" reads two
    // columns, so it becomes "CK_T" with no column.
    for (const std::string& n : namesIn(failed)) {
      const ColumnInfo* c = table->column(n);
      // Skips names that are not columns and repeats of the column already chosen.
      if (!c || sameName(c->name, column)) continue;
      if (!column.empty()) {  // more than one column: a constraint of the table
        column.clear();
        break;
      }
      column = c->name;
    }
    name = "CK_" + tableName + (column.empty() ? "" : "_" + column);
  }
  // The message always names database "main" and schema "dbo", whatever schema the table lives in.
  std::string text = std::string("The ") + verb + " statement conflicted with the CHECK constraint \"" + name +
                     "\". The conflict occurred in database \"main\", table \"dbo." + tableName + "\"";
  if (!column.empty()) text += ", column '" + column + "'";
  return text + ".";
}

}  // namespace

// The catalog holds at most one table name with IDENTITY_INSERT on, empty for none. The table must
// exist, must not be a view, and must have an identity column, or fail throws before any change.
void Runtime::identityInsert(const SetOptionStmt& o) {
  const TableInfo* t = catalog_.table(o.table.object());
  if (!t || t->view)
    fail(1088, "Cannot find the object \"" + o.table.object() + "\" because it does not exist or you do not have "
               "permissions.");
  if (t->identityColumn() < 0)
    fail(8106, "Table '" + t->name + "' does not have the identity property. Cannot perform SET operation.");
  const std::string& on = catalog_.identityInsert();
  // Any value other than "OFF" is taken as ON. OFF clears the setting only when this table holds
  // it; OFF for another table changes nothing.
  if (o.value == "OFF") {
    if (sameName(on, t->name)) catalog_.setIdentityInsert({});
    return;
  }
  // Turning it ON again for the table that already has it is accepted.
  if (!on.empty() && !sameName(on, t->name))
    fail(8107, "IDENTITY_INSERT is already ON for table 'dbo." + on + "'. Cannot perform SET operation for table '" +
                   t->name + "'.");
  catalog_.setIdentityInsert(t->name);
}

void Runtime::message(Message m) {
  // The listener sees the message before it is stored. out_ is used without a check, so a message
  // needs an output to collect into.
  if (onMessage_) onMessage_(m);
  out_->messages.push_back(std::move(m));
}

// Fills only a missing line and procedure. An error located at an inner statement keeps that first
// position as it passes outward through the enclosing runStatement calls.
void Runtime::locate(TsqlError& e) const {
  if (e.line == 0 && current_ && current_->stmt) e.line = current_->stmt->pos.line;
  if (e.procedure.empty() && routine_) e.procedure = routine_->name;
}

// Runtime errors thrown here carry the current statement's line and routine name.
void Runtime::fail(int32_t number, const std::string& message, int32_t severity) {
  TsqlError e(number, message, severity);
  locate(e);
  throw e;
}

// Raised for writes and definitions once a TRY block under XACT_ABORT has marked the transaction
// doomed.
void Runtime::failDoomed() {
  fail(3930, "The current transaction cannot be committed and cannot support operations that write to the log file. "
             "Roll back the transaction.");
}

// Finds the table an INSERT or UPDATE writes, used to name CHECK constraints; any other kind
// yields nullptr.
const TableInfo* Runtime::changedTable(const Stmt& s) {
  const ObjectName* target = nullptr;
  if (s.kind == StmtKind::Insert) target = &static_cast<const InsertStmt&>(s).target;
  if (s.kind == StmtKind::Update) {
    const auto& u = static_cast<const UpdateStmt&>(s);
    target = &u.target;
    // UPDATE alias SET ... FROM T AS alias changes T.
    for (const TableRefPtr& f : u.from)
      if (f->kind == TableRef::Kind::Named && !u.target.empty() && sameName(f->alias, u.target.object()))
        target = &f->name;
  }
  // An empty or unknown target gives nullptr, which leaves checkConflict with no table.
  return target && !target->empty() ? catalog_.table(target->object()) : nullptr;
}

// Turns a SQLite failure into an error. It tries four things in order: an error already thrown by
// a function the statement called, an error encoded in the message by a function, a constraint
// kind mapped to a SQL Server message, and finally the platform's generic SQLite mapping.
void Runtime::raise(int rc) {
  if (pendingError_) {
    // A function the statement called failed: its own error is the statement's.
    std::exception_ptr e = pendingError_;
    // Cleared before rethrowing, so a later failure is not blamed on this function error.
    pendingError_ = nullptr;
    std::rethrow_exception(e);
  }
  const std::string message = sqlite3_errmsg(db_);
  // With no current statement the verb falls back to INSERT.
  static const Stmt kNone(StmtKind::Empty);
  const Stmt& s = current_ && current_->stmt ? *current_->stmt : kNone;
  if (auto decoded = decodeFunctionError(message)) fail(decoded->number, decoded->text);
  const char* verb = s.kind == StmtKind::Update ? "UPDATE" : s.kind == StmtKind::Delete ? "DELETE" : "INSERT";
  // Example: "UNIQUE constraint failed: Orders.code" gives table "Orders" and column "code", so
  // the message names 'UQ_Orders_code'. A primary key uses only the table, as 'PK_Orders'.
  const auto [table, column] = failedColumn(message);
  switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: {
      // The file keeps no constraint names: they are made from the table and column.
      if (rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        fail(msg::kDuplicateKey, "Violation of PRIMARY KEY constraint 'PK_" + table +
                                     "'. Cannot insert duplicate key in object 'dbo." + table + "'.");
      fail(msg::kDuplicateKey, "Violation of UNIQUE KEY constraint 'UQ_" + table + "_" + column +
                                   "'. Cannot insert duplicate key in object 'dbo." + table + "'.");
    }
    // For "NOT NULL constraint failed: T.a" the message names column 'a' and table 'dbo.T'.
    case SQLITE_CONSTRAINT_NOTNULL:
      fail(msg::kNullNotAllowed, "Cannot insert the value NULL into column '" + column + "', table 'dbo." + table +
                                     "'; column does not allow nulls. " + verb + " fails.");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      fail(msg::kConstraintConflict, std::string("The ") + verb + " statement conflicted with the FOREIGN KEY constraint.");
    case SQLITE_CONSTRAINT_CHECK:
      // Passes the text after the first ':'. If there is no ':', npos + 1 wraps to 0 and the whole
      // message is used. checkConflict trims the leading space.
      fail(msg::kConstraintConflict,
           checkConflict(db_, verb, std::string_view(message).substr(message.find(':') + 1), changedTable(s)));
    // Other constraint kinds and all non-constraint codes go to the generic mapping below.
    default: break;
  }
  jet::raiseSqlite(db_, rc);
}

// Compiles the step's main query on first use, and again whenever the catalog version has moved
// since. The per-argument cache in step.values is cleared at the same time, so both always match
// the version stored in the step.
CompiledQuery& Runtime::compiled(Step& step) {
  // A change of the file's schema since the statement was compiled compiles it again.
  if (!step.query || step.catalogVersion != catalog_.version()) {
    // The compiler works against the current routine, so variables resolve in its layout.
    Compiler c = compiler(*routine_);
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
        // SET on a variable the routine never declared fails here, at first run, not at build
        // time.
        if (slot < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + set.variable + "\".", 15);
        step.query = c.assignment(set.variable, set.op, *set.value, routine_->layout.slots()[slot].type);
        // runStep stores the query's single value into this slot.
        step.targets = {slot};
        break;
      }
      case StmtKind::Return: step.query = c.value(*static_cast<const ReturnStmt&>(s).value, nullptr); break;
      case StmtKind::Print: step.query = c.value(*static_cast<const PrintStmt&>(s).value, nullptr); break;
      case StmtKind::DeclareCursor: step.query = c.cursor(static_cast<const DeclareCursorStmt&>(s)); break;
      case StmtKind::Fetch:
        // A FETCH compiles only its optional offset expression.
        if (const auto& n = static_cast<const FetchStmt&>(s).offset) step.query = c.value(*n, nullptr);
        break;
      default: break;
    }
    step.values.clear();
    step.catalogVersion = catalog_.version();
  }
  return *step.query;
}

// Caches expressions compiled by argument position, as used by RAISERROR, THROW and WAITFOR. A
// catalog change drops the whole cache, and each entry is compiled lazily again.
CompiledQuery& Runtime::compiledValue(Step& step, size_t index, const Expr& e, const SqlType* type) {
  if (step.catalogVersion != catalog_.version()) {
    step.values.clear();
    step.catalogVersion = catalog_.version();
  }
  // Grows the cache with empty entries; index 2 on an empty cache makes it size 3.
  if (step.values.size() <= index) step.values.resize(index + 1);
  if (!step.values[index]) step.values[index] = compiler(*routine_).value(e, type);
  return *step.values[index];
}

// The first use prepares with SQLITE_PREPARE_PERSISTENT and keeps the handle in q; later uses only
// reset it. Each run then binds every parameter afresh from the current frame.
sqlite3_stmt* Runtime::prepare(CompiledQuery& q) {
  if (!q.stmt) {
    const int rc = sqlite3_prepare_v3(db_, q.sql.c_str(), static_cast<int>(q.sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &q.stmt, nullptr);
    if (rc != SQLITE_OK) raise(rc);
  } else {
    sqlite3_reset(q.stmt);
  }
  const std::vector<Value>& frame = *slots_;
  // params holds a frame slot for each 1-based parameter, or a negative value for NULL. Example:
  // {3, -1} binds ?1 from slot 3 and ?2 to NULL.
  for (size_t i = 0; i < q.params.size(); ++i) q.params[i] < 0 ? sqlite3_bind_null(q.stmt, static_cast<int>(i + 1))
                                                                : frame[q.params[i]].bind(q.stmt, static_cast<int>(i + 1));
  return q.stmt;
}

// Runs the query to the end and settles its effect in one of four ways: a result set, running
// variable assignments, plain assignments from the last row, or a data change with its counts and
// identity.
void Runtime::execute(CompiledQuery& q) {
  sqlite3_stmt* st = prepare(q);
  running_.clear();
  // running_ starts with the current values of the running slots and is copied back into the frame
  // once every row has been read.
  for (int32_t slot : q.running) running_.push_back((*slots_)[static_cast<size_t>(slot)]);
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
      // Each column becomes a Variant of the column's declared type.
      for (int i = 0; i < n; ++i) row.push_back(toVariant(Value::fromColumn(st, i), q.columns[static_cast<size_t>(i)].type));
      result.rows.push_back(std::move(row));
    } else if (!q.assignTo.empty()) {
      last.clear();
      for (int i = 0; i < n; ++i) last.push_back(Value::fromColumn(st, i));
    }
  }
  // The statement is reset before raise, so the cached handle can run again after the error is
  // handled.
  if (rc != SQLITE_DONE) {
    sqlite3_reset(st);
    raise(sqlite3_extended_errcode(db_));
  }
  std::vector<Value>& frame = *slots_;
  if (q.returnsRows) {
    // @@ROWCOUNT is the number of rows returned. The set goes to capture_ when one is set,
    // otherwise to the batch output.
    frame[kRowCount] = Value::integer(rows);
    (capture_ ? *capture_ : out_->results).push_back(std::move(result));
  } else if (!q.running.empty()) {
    // Each row saw the values the rows before it assigned; the last row's stay.
    for (size_t k = 0; k < q.running.size(); ++k)
      assign(q.running[k], convertTo(running_[k], routine_->layout.slots()[q.running[k]].type));
    // An UPDATE counts the rows it changed, a SELECT the rows it read.
    frame[kRowCount] = Value::integer(q.assignTo.empty() ? sqlite3_changes64(db_) : rows);
  } else if (!q.assignTo.empty()) {
    // The last row wins; no row leaves the variables as they were.
    if (!last.empty())
      for (size_t i = 0; i < q.assignTo.size(); ++i) assign(q.assignTo[i], convertTo(last[i], routine_->layout.slots()[q.assignTo[i]].type));
    // With no row, @@ROWCOUNT is 0 and the variables keep their values.
    frame[kRowCount] = Value::integer(rows);
  } else {
    // A data change sets @@ROWCOUNT from SQLite's change count for this statement. rowsAffected is
    // raised to 0 first if negative, then added to. Example: -1 with 3 changes gives 3, and 2 more
    // later give 5.
    frame[kRowCount] = Value::integer(sqlite3_changes64(db_));
    if (out_) out_->rowsAffected = std::max<int64_t>(out_->rowsAffected, 0) + sqlite3_changes64(db_);
    // Both identity slots take the last inserted rowid, but only when the statement sets identity
    // and changed a row.
    if (q.setsIdentity && sqlite3_changes64(db_) > 0) {
      frame[kScopeIdentity] = Value::integer(sqlite3_last_insert_rowid(db_));
      frame[kIdentity] = frame[kScopeIdentity];
    }
  }
  // Resetting releases the statement's read state until the next run.
  sqlite3_reset(st);
}

// Returns the first column of the first row and ignores any other rows. A query that yields no row
// goes through raise like a failure, so scalar queries have to produce a row.
Value Runtime::scalar(CompiledQuery& q) {
  sqlite3_stmt* st = prepare(q);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(st);
    raise(sqlite3_extended_errcode(db_));
  }
  Value v = Value::fromColumn(st, 0);
  sqlite3_reset(st);
  return v;
}

bool Runtime::truth(CompiledQuery& q) {
  const Value v = scalar(q);
  // Only a non-zero integer is true, so a NULL (unknown) condition counts as false, as does any
  // text or real value.
  return v.kind == Value::Kind::Integer && v.i != 0;
}

// Stores as given; callers convert to the slot's type first.
void Runtime::assign(int32_t slot, Value v) { (*slots_)[static_cast<size_t>(slot)] = std::move(v); }

// Returns v unchanged when it already fits: a NULL, an unknown type, an integer for an integer
// type, a real for float or real, or text of a variable-length text type within its length. Every
// other case, such as 'abcdef' into varchar(3), goes through tsql_convert.
Value Runtime::convertTo(const Value& v, const SqlType& type) {
  if (v.isNull() || type.kind == TypeKind::Unknown) return v;
  if (isInteger(type.kind) && v.kind == Value::Kind::Integer) return v;
  if (isText(type.kind) && type.kind != TypeKind::Char && type.kind != TypeKind::NChar && v.kind == Value::Kind::Text &&
      (type.length == SqlType::kMax || static_cast<int64_t>(v.s.size()) <= type.length))
    return v;
  if ((type.kind == TypeKind::Float || type.kind == TypeKind::Real) && v.kind == Value::Kind::Real) return v;
  // The conversion statement is prepared once and kept. ?1 is the type's name and ?2 the value;
  // the last two arguments are fixed.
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
    // Errors encoded by the conversion function are turned back into their own number and text, as
    // in raise.
    if (auto d = decodeFunctionError(message)) fail(d->number, d->text);
    jet::raiseSqlite(db_, rc);
  }
  Value out = Value::fromColumn(convertStmt_, 0);
  sqlite3_reset(convertStmt_);
  return out;
}

void Runtime::checkDeadline() {
  // Once the session's deadline has passed, running code stops with SQLite's interrupt error.
  if (std::chrono::steady_clock::now() > session_.deadline()) jet::raiseSqlite(db_, SQLITE_INTERRUPT);
}

// Runs a list until a step does not return Next. BREAK, CONTINUE and RETURN pass straight up;
// CONTINUE reaches its WHILE, which just tests its condition again.
Runtime::Flow Runtime::runSteps(std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Flow f = runStatement(steps[i]);
    if (f == Flow::Next) continue;
    if (f == Flow::Goto) {
      // The label is looked for among this list's statements, then the enclosing ones'.
      size_t at = steps.size();
      for (size_t j = 0; j < steps.size(); ++j)
        if (steps[j].stmt->kind == StmtKind::Label && static_cast<const LabelStmt*>(steps[j].stmt)->label == gotoLabel_)
          at = j;
      // If the label is not in this list, Goto goes back to the caller's list, which searches its
      // own steps the same way.
      if (at == steps.size()) return f;
      i = at;
      continue;
    }
    return f;
  }
  return Flow::Next;
}

// Sets @@ERROR to 0 after a statement that succeeds and to the error number after one that fails,
// and decides whether an error ends only this statement or travels on.
Runtime::Flow Runtime::runStatement(Step& step) {
  try {
    const Flow f = runStep(step);
    (*slots_)[kError] = Value::integer(0);
    return f;
  } catch (TsqlError& e) {
    const Step* saved = current_;
    // runStep's guard has already restored current_, so this step is made current briefly for
    // locate to read its line.
    current_ = &step;
    locate(e);
    current_ = saved;
    (*slots_)[kError] = Value::integer(e.number);
    // Any error ends a function and the statement that called it.
    if (e.number == msg::kNotSupported || functionOut_) throw;
    // A handler or XACT_ABORT takes any error; without them most errors end only their statement.
    if (tryDepth_ == 0 && endsStatementOnly(e) && (!xactAbort_ || e.raised)) {
      out_->errors.push_back(e);
      return Flow::Next;
    }
    // Under XACT_ABORT an open transaction is doomed when a TRY surrounds the error, so its CATCH
    // can still run, and rolled back entirely otherwise. RAISERROR errors never trigger this.
    if (xactAbort_ && !e.raised && session_.transactionDepth() > 0) {
      if (tryDepth_ > 0) doomed_ = true;
      else rollbackAll();
    }
    throw;
  }
}

// tryDepth_ counts the active TRY blocks. It is lowered on both paths before the CATCH list runs,
// so errors inside CATCH are judged as outside this TRY.
Runtime::Flow Runtime::runTryCatch(Step& step) {
  ++tryDepth_;
  try {
    const Flow f = runSteps(step.body);
    --tryDepth_;
    return f;
  } catch (TsqlError& e) {
    --tryDepth_;
    // Unsupported constructs pass by every handler.
    if (e.number == msg::kNotSupported) throw;
    // caught_ is a stack of handled errors, innermost last, which a bare THROW rethrows. The guard
    // pops it however the CATCH list exits, including by throwing.
    caught_.push_back(e);
    struct Pop {
      std::vector<TsqlError>& v;
      ~Pop() { v.pop_back(); }
    } pop{caught_};
    return runSteps(step.otherwise);
  }
}

// RAISERROR needs at least message, severity and state; the severity and state arguments are
// compiled as int.
void Runtime::raiseError(Step& step) {
  const auto& r = static_cast<const RaisErrorStmt&>(*step.stmt);
  if (r.args.size() < 3) fail(msg::kSyntax, "Incorrect syntax near 'RAISERROR'.", 15);
  std::vector<Value> values;
  static const SqlType kInt{TypeKind::Int};
  for (size_t i = 0; i < r.args.size(); ++i)
    values.push_back(scalar(compiledValue(step, i, *r.args[i], i == 1 || i == 2 ? &kInt : nullptr)));
  // A NULL severity becomes 0 and a NULL state becomes 1, and both are clamped. Severity 30
  // becomes 25, which then needs WITH LOG below.
  const int64_t severity = values[1].isNull() ? 0 : std::clamp<int64_t>(values[1].i, 0, 25);
  const int32_t state = static_cast<int32_t>(values[2].isNull() ? 1 : std::clamp<int64_t>(values[2].i, 0, 255));
  bool withLog = false, setError = false;
  for (const std::string& o : r.options) {
    withLog = withLog || o == "LOG";
    setError = setError || o == "SETERROR";
  }
  if (severity > 18 && !withLog)
    fail(2754, "Error severity levels greater than 18 can only be specified by members of the sysadmin role, using the "
               "WITH LOG option.");
  int32_t number = 50000;
  std::string text;
  // A numeric message is checked and then reported as 18054. Example: RAISERROR(60000, 16, 1)
  // gives 18054 with "Error 60000, severity 16, state 1 was raised, but no message with that error
  // number was found...".
  if (values[0].kind == Value::Kind::Integer) {
    number = static_cast<int32_t>(values[0].i);
    if (number < 13000 || number == 50000)
      fail(2732, "Error number " + std::to_string(number) + " is invalid. The number must be from 13000 through "
                 "2147483647 and it cannot be 50000.");
    // The file keeps no message catalog (sp_addmessage).
    text = "Error " + std::to_string(number) + ", severity " + std::to_string(severity) + ", state " +
           std::to_string(state) + " was raised, but no message with that error number was found in sys.messages. If "
           "error is larger than 50000, make sure the user-defined message is added using sp_addmessage.";
    number = 18054;
  } else {
    // Arguments from the fourth on fill the format; a NULL format is taken as an empty string.
    const std::vector<Value> args(values.begin() + 3, values.end());
    try {
      text = formatMessage(values[0].isNull() ? std::string() : values[0].s, args);
    } catch (TsqlError& e) {
      locate(e);
      throw;
    }
  }
  // Severity 10 or below is an informational message, not an error.
  if (severity <= 10) {
    message(Message{text, number, static_cast<int32_t>(severity)});
    if (setError) (*slots_)[kError] = Value::integer(number);
    return;
  }
  TsqlError e(number, text, static_cast<int32_t>(severity), state);
  // raised marks the error as statement-level for endsStatementOnly and keeps XACT_ABORT from
  // rolling back over it.
  e.raised = true;
  locate(e);
  throw e;
}

void Runtime::throwError(Step& step) {
  const auto& r = static_cast<const RaisErrorStmt&>(*step.stmt);
  // A bare THROW rethrows the innermost caught error. aborts makes it end the batch unless an
  // outer TRY catches it.
  if (r.args.empty()) {
    if (caught_.empty())
      fail(10704, "To rethrow an error, a THROW statement must be used inside a CATCH block.", 15);
    TsqlError e = caught_.back();
    e.aborts = true;
    e.raised = false;
    throw e;
  }
  static const SqlType kInt{TypeKind::Int};
  static const SqlType kText{TypeKind::NVarChar, 2048};
  const Value number = scalar(compiledValue(step, 0, *r.args[0], &kInt));
  const Value text = scalar(compiledValue(step, 1, *r.args[1], &kText));
  const Value state = scalar(compiledValue(step, 2, *r.args[2], &kInt));
  // Example: THROW 49999, 'x', 1 fails with 35100. A NULL number is reported as 0.
  if (number.isNull() || number.i < 50000)
    fail(35100, "Error number " + std::to_string(number.isNull() ? 0 : number.i) +
                    " in the THROW statement is outside the valid range. Specify an error number in the valid range "
                    "of 50000 to 2147483647.");
  if (state.isNull() || state.i < 0 || state.i > 255)
    fail(35101, "The state parameter value in the THROW statement is outside the valid range. Specify a state value in "
                "the valid range of 0 to 255.");
  // A THROW with arguments always has severity 16 and ends the batch, like a rethrow.
  TsqlError e(static_cast<int32_t>(number.i), text.isNull() ? std::string() : text.s, 16, static_cast<int32_t>(state.i));
  e.aborts = true;
  locate(e);
  throw e;
}

void Runtime::waitFor(Step& step) {
  const auto& w = static_cast<const RaisErrorStmt&>(*step.stmt);
  static const SqlType kText{TypeKind::VarChar, 30};
  // The statement's first argument, converted to varchar(30), gives the time; NULL returns at
  // once.
  const Value v = scalar(compiledValue(step, 0, *w.args[0], &kText));
  if (v.isNull()) return;
  // 'hh:mm:ss[.fff]'
  int h = 0, m = 0;
  double sec = 0;
  // At least hours and minutes must be read. '00:01' waits 60000 ms, and '00:01:30.5' waits
  // ((0*60+1)*60+30.5)*1000 = 90500 ms.
  if (std::sscanf(v.s.c_str(), "%d:%d:%lf", &h, &m, &sec) < 2) fail(148, "Incorrect time syntax in time string '" + v.s + "' used with WAITFOR.", 15);
  auto wait = std::chrono::milliseconds(static_cast<int64_t>(((h * 60.0 + m) * 60.0 + sec) * 1000.0));
  if (!w.options.empty() && w.options[0] == "TIME") {
    // WAITFOR TIME: until that time of day.
    const auto now = std::chrono::system_clock::now();
    const time_t t = std::chrono::system_clock::to_time_t(now);
    tm local{};
    localtime_r(&t, &local);
    const auto sinceMidnight = std::chrono::seconds(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    // WAITFOR TIME subtracts the local time since midnight, whole seconds only. A time already
    // passed today wraps to tomorrow: '08:00' at 09:00 gives -3600000 + 86400000 = 82800000 ms.
    wait -= std::chrono::duration_cast<std::chrono::milliseconds>(sinceMidnight);
    if (wait.count() < 0) wait += std::chrono::hours(24);
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  // Sleeps in slices of at most 50 ms, checking the deadline before each, so a timeout stops the
  // wait within about one slice.
  while (std::chrono::steady_clock::now() < until) {
    checkDeadline();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - std::chrono::steady_clock::now(),
                                                                                std::chrono::milliseconds(50)));
  }
}

Runtime::Flow Runtime::runStep(Step& step) {
  // current_ points at the running step so locate can read its line. The guard restores the
  // previous step on return and on a throw, which nested steps such as IF branches rely on.
  const Step* saved = current_;
  current_ = &step;
  struct Restore {
    Runtime* r;
    const Step* s;
    ~Restore() { r->current_ = s; }
  } restore{this, saved};
  const Stmt& s = *step.stmt;
  auto unsupported = [&](const std::string& what) -> Flow {
    fail(msg::kNotSupported, what + " is not supported on a database file yet.");
  };
  switch (s.kind) {
    case StmtKind::Select:
      // A SELECT without INTO runs as a query, as does one with no core; a SELECT with INTO goes
      // to selectInto.
      if (!static_cast<const SelectStmt&>(s).query->core || static_cast<const SelectStmt&>(s).query->core->into.empty()) {
        execute(compiled(step));
      } else {
        selectInto(step);
      }
      return Flow::Next;
    case StmtKind::Insert:
      // INSERT ... EXEC is handled on its own; every other INSERT joins the UPDATE/DELETE path
      // below.
      if (static_cast<const InsertStmt&>(s).exec) {
        insertExec(step);
        return Flow::Next;
      }
      [[fallthrough]];
    case StmtKind::Update:
    case StmtKind::Delete:
      // A doomed transaction refuses writes with 3930, and positionCurrentOf runs before every
      // write is compiled.
      if (doomed_) failDoomed();
      positionCurrentOf(s);
      execute(compiled(step));
      return Flow::Next;
    case StmtKind::Declare: {
      const auto& d = static_cast<const DeclareStmt&>(s);
      // Only initial values run; a DECLARE passed again in a loop keeps the value.
      if (step.body.empty()) {
        for (const VariableDecl& v : d.vars) {
          if (!v.init) continue;
          Step init;
          init.stmt = &s;
          Compiler c = compiler(*routine_);
          init.query = c.value(*v.init, &v.type);
          init.targets = {routine_->layout.find(v.name)};
          init.catalogVersion = catalog_.version();
          step.body.push_back(std::move(init));
        }
        if (step.body.empty()) step.body.emplace_back();  // marks the step as compiled
      }
      for (const VariableDecl& v : d.vars)
        if (v.type.kind == TypeKind::Table) declareTable(v);
      for (Step& init : step.body)
        if (init.query) assign(init.targets[0], scalar(*init.query));
      return Flow::Next;
    }
    case StmtKind::Set: {
      CompiledQuery& q = compiled(step);
      // The assignment query was compiled with the slot's type and yields the variable's new
      // value.
      assign(step.targets[0], scalar(q));
      return Flow::Next;
    }
    case StmtKind::SetOption: {
      const auto& o = static_cast<const SetOptionStmt&>(s);
      for (const std::string& name : o.options)
        if (name == "XACT_ABORT") xactAbort_ = o.value == "ON";
      if (!o.table.empty()) identityInsert(o);
      return Flow::Next;
    }
    case StmtKind::If: {
      const bool yes = truth(compiled(step));
      (*slots_)[kError] = Value::integer(0);
      if (yes) return runStatement(step.body[0]);
      if (!step.otherwise.empty()) return runStatement(step.otherwise[0]);
      return Flow::Next;
    }
    case StmtKind::While: {
      uint32_t turns = 0;
      while (truth(compiled(step))) {
        (*slots_)[kError] = Value::integer(0);
        // The deadline is checked every 256 turns: (++turns & 255) is 0 at 256, 512 and so on.
        if ((++turns & 255) == 0) checkDeadline();
        const Flow f = runStatement(step.body[0]);
        if (f == Flow::Break) break;
        // Goto leaves the loop so the enclosing lists can look for the label.
        if (f == Flow::Return || f == Flow::Goto) return f;
      }
      return Flow::Next;
    }
    case StmtKind::Block: return runSteps(step.body);
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    // The label's name waits in gotoLabel_ until some enclosing runSteps finds it.
    case StmtKind::Goto: gotoLabel_ = static_cast<const LabelStmt&>(s).label; return Flow::Goto;
    case StmtKind::Label: return Flow::Next;
    case StmtKind::Return: {
      // Inside a function the value is converted to the function's return type. In a procedure it
      // becomes an int and a NULL is returned as 0. RETURN without a value leaves returnValue as
      // it was.
      if (functionOut_) {
        if (static_cast<const ReturnStmt&>(s).value)
          functionOut_->value = convertTo(scalar(compiled(step)), routine_->definition->returns);
        return Flow::Return;
      }
      if (static_cast<const ReturnStmt&>(s).value) {
        const Value v = convertTo(scalar(compiled(step)), SqlType{TypeKind::Int});
        out_->returnValue = v.isNull() ? 0 : static_cast<int32_t>(v.i);
      }
      return Flow::Return;
    }
    case StmtKind::Print: {
      // PRINT shows at most nvarchar(4000) and prints a NULL as an empty line, as message number 0
      // of severity 0.
      const Value v = convertTo(scalar(compiled(step)), SqlType{TypeKind::NVarChar, 4000});
      message(Message{v.isNull() ? std::string() : v.s, 0, 0});
      return Flow::Next;
    }
    case StmtKind::CreateTable:
    case StmtKind::AlterTable:
    case StmtKind::CreateIndex:
    case StmtKind::CreateView:
    case StmtKind::Drop:
    case StmtKind::Truncate:
      if (doomed_) failDoomed();
      runDefinition(step);
      // The catalog is refreshed after each definition, before any later step compiles against it.
      catalog_.refresh();
      return Flow::Next;
    // USE changes nothing here.
    case StmtKind::Use: return Flow::Next;
    case StmtKind::Empty: {
      const auto& u = static_cast<const UnsupportedStmt&>(s);
      // A statement the parser kept as an unsupported construct fails with kNotSupported, which no
      // handler catches.
      if (!u.construct.empty()) unsupported(u.construct);
      return Flow::Next;
    }
    case StmtKind::TryCatch: return runTryCatch(step);
    case StmtKind::Transaction: transaction(static_cast<const TransactionStmt&>(s)); return Flow::Next;
    case StmtKind::RaisError: raiseError(step); return Flow::Next;
    case StmtKind::Throw: throwError(step); return Flow::Next;
    case StmtKind::WaitFor: waitFor(step); return Flow::Next;
    case StmtKind::Exec: exec(step); return Flow::Next;
    case StmtKind::CreateRoutine: defineRoutine(step); return Flow::Next;
    case StmtKind::DeclareCursor: declareCursor(step); return Flow::Next;
    case StmtKind::CursorOp: cursorOperation(step); return Flow::Next;
    case StmtKind::Fetch: fetch(step); return Flow::Next;
    // MERGE and dynamic SQL always fail with kNotSupported.
    case StmtKind::Merge: return unsupported("MERGE");
    case StmtKind::ExecSql: return unsupported("Dynamic SQL");
  }
  return Flow::Next;
}

}  // namespace tirvane::tsql
