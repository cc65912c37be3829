// Cursors: DECLARE CURSOR, OPEN, FETCH, CLOSE, DEALLOCATE, and the row an
// UPDATE or DELETE ... WHERE CURRENT OF changes.
#include "tsql/Runtime.h"

namespace tirvane::tsql {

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
  for (const int32_t slot : q.params) params.push_back(slot < 0 ? Value() : (*slots_)[static_cast<size_t>(slot)]);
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
    if (const int rc = c.open(db_); rc != SQLITE_OK) raise(rc);
  } else if (o.action == "CLOSE") {
    if (!c.isOpen()) fail(16917, "Cursor is not open.");
    c.close();
  } else {
    cursors_.remove(&c);
  }
  (*slots_)[kRowCount] = Value::integer(0);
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
  if (const int rc = c.fetch(db_, f.direction, n, status); rc != SQLITE_OK) raise(rc);
  std::vector<Value>& frame = *slots_;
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
    (capture_ ? *capture_ : out_->results).push_back(std::move(result));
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
  (*slots_)[kCursorRow] = Value::integer(*rowid);
}

}  // namespace tirvane::tsql
