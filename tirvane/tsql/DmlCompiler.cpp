// INSERT, UPDATE and DELETE: values converted to their column's type and
// checked for length, UPDATE/DELETE ... FROM joins rewritten for SQLite.
#include <algorithm>

#include "tsql/Compiler.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {

std::string Compiler::storeValue(Sql v, const ColumnInfo& c, const TableInfo& t, Position pos) {
  if (v.null) return "NULL";
  const SqlType& ct = c.type;
  if (ct.kind == TypeKind::Unknown || ct.kind == TypeKind::Bit) return v.text;  // the file's triggers store yes/no values
  // Text longer than its column is an error, never cut: checked before conversion pads or cuts it.
  if (isText(ct.kind) && ct.length > 0 && ct.length != SqlType::kMax &&
      !(isText(v.type.kind) && v.type.length > 0 && v.type.length <= ct.length && v.type.length != SqlType::kMax)) {
    v.text = "tsql_checklen(" + v.text + ", " + std::to_string(ct.length) + ", " + quoteText(t.name) + ", " +
             quoteText(c.name) + ")";
    if (v.type.kind == TypeKind::Unknown) v.type = SqlType{TypeKind::VarChar, ct.length};
  }
  return convert(std::move(v), ct, false, pos).text;
}

std::string Compiler::defaultOf(const ColumnInfo& c) { return c.defaultSql.empty() ? "NULL" : "(" + c.defaultSql + ")"; }

std::unique_ptr<CompiledQuery> Compiler::select(const SelectStmt& s) {
  QueryOut q = query(*s.query, nullptr, true);
  auto out = std::make_unique<CompiledQuery>();
  out->sql = std::move(q.text);
  out->columns = std::move(q.columns);
  // SELECT @a = ..., @b = ...: every item assigns, none is returned.
  const QueryExpr* first = s.query.get();
  while (first->kind != QueryExpr::Kind::Core) first = first->left.get();
  size_t assigning = 0;
  for (const SelectItem& item : first->core->items) assigning += !item.variable.empty();
  if (assigning > 0) {
    if (assigning != first->core->items.size() || first != s.query.get())
      fail(141, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval "
                "operations.", s.pos);
    bool rowByRow = false;
    for (const SelectItem& item : first->core->items) {
      const int32_t slot = layout_.find(item.variable);
      if (slot < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + item.variable + "\".", item.pos);
      // Each row reads what the row before it assigned: @s = @s + x, @n += x.
      rowByRow = rowByRow || item.assignOp != "=" ||
                 (!first->core->from.empty() && std::find(params_.begin(), params_.end(), slot) != params_.end());
      out->assignTo.push_back(slot);
    }
    if (rowByRow) {
      params_.clear();
      ctes_.clear();
      for (int32_t slot : out->assignTo)
        if (std::find(running_.begin(), running_.end(), slot) == running_.end()) running_.push_back(slot);
      struct Reset {
        std::vector<int32_t>& r;
        ~Reset() { r.clear(); }
      } reset{running_};
      out->sql = query(*s.query, nullptr, true).text;
      out->running = running_;
    }
  } else {
    out->returnsRows = true;
  }
  out->params = std::move(params_);
  return out;
}

std::unique_ptr<CompiledQuery> Compiler::insert(const InsertStmt& s) {
  if (s.exec) fail(msg::kNotSupported, "INSERT ... EXEC is not supported on a database file yet.", s.pos);
  if (s.top) fail(msg::kNotSupported, "INSERT TOP is not supported on a database file.", s.pos);
  const size_t cteMark = ctes_.size();
  const std::string with = withClause(s.with, nullptr);
  Source target = tableSource(s.target, {}, s.target.pos);
  if (!target.table) fail(msg::kNotSupported, "INSERT into a common table expression is not supported.", s.pos);
  const TableInfo& t = *target.table;
  if (t.open) {
    // A table the checker does not know: only the values are compiled.
    Scope none;
    for (const auto& row : s.rows)
      for (const ExprPtr& v : row)
        if (v->kind != ExprKind::Default) expr(*v, none);
    if (s.query) query(*s.query, nullptr);
    ctes_.resize(cteMark);
    return std::make_unique<CompiledQuery>();
  }
  std::vector<const ColumnInfo*> cols;
  const bool explicitIdentity = !catalog_.identityInsert().empty() && sameName(catalog_.identityInsert(), t.name);
  if (s.columns.empty()) {
    for (const ColumnInfo& c : t.columns)
      if (!c.identity) cols.push_back(&c);
  } else {
    bool identityGiven = false;
    for (const std::string& n : s.columns) {
      const ColumnInfo* c = t.column(n);
      if (!c) fail(msg::kInvalidColumn, "Invalid column name '" + n + "'.", s.pos);
      if (c->identity && !explicitIdentity)
        fail(544, "Cannot insert explicit value for identity column in table '" + t.name +
                      "' when IDENTITY_INSERT is set to OFF.", s.pos);
      identityGiven = identityGiven || c->identity;
      cols.push_back(c);
    }
    if (explicitIdentity && !identityGiven)
      fail(545, "Explicit value must be specified for identity column in table '" + t.name +
                    "' either when IDENTITY_INSERT is set to ON or when a replication user is inserting into a NOT FOR "
                    "REPLICATION identity column.", s.pos);
  }
  if (explicitIdentity && s.columns.empty())
    fail(8101, "An explicit value for the identity column in table '" + t.name +
                   "' can only be specified when a column list is used and IDENTITY_INSERT is ON.", s.pos);
  auto out = std::make_unique<CompiledQuery>();
  out->setsIdentity = t.identityColumn() >= 0;
  std::string text = with + "INSERT INTO " + quoteName(t.name);
  Scope none;
  if (s.defaultValues) {
    text += " DEFAULT VALUES";
  } else if (!s.rows.empty()) {
    // DEFAULT in a single row leaves the column out, so that its default applies.
    std::vector<bool> keep(cols.size(), true);
    if (s.rows.size() == 1)
      for (size_t i = 0; i < s.rows[0].size() && i < cols.size(); ++i)
        keep[i] = s.rows[0][i]->kind != ExprKind::Default;
    std::string names;
    for (size_t i = 0; i < cols.size(); ++i)
      if (keep[i]) names += (names.empty() ? "" : ", ") + quoteName(cols[i]->name);
    std::string values;
    for (const auto& row : s.rows) {
      if (row.size() != cols.size()) {
        if (s.columns.empty()) fail(msg::kColumnCount, msg::kColumnCountText, s.pos);
        fail(row.size() > cols.size() ? 110 : 109,
             std::string(row.size() > cols.size() ? "There are fewer" : "There are more") +
                 " columns in the INSERT statement than values specified in the VALUES clause. The number of values "
                 "in the VALUES clause must match the number of columns specified in the INSERT statement.",
             s.pos);
      }
      std::string r;
      for (size_t i = 0; i < row.size(); ++i) {
        if (!keep[i]) continue;
        r += (r.empty() ? "" : ", ") + (row[i]->kind == ExprKind::Default
                                            ? defaultOf(*cols[i])
                                            : storeValue(expr(*row[i], none), *cols[i], t, row[i]->pos));
      }
      values += (values.empty() ? "(" : ", (") + r + ")";
    }
    text += names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES " + values;
  } else {
    QueryOut q = query(*s.query, nullptr);
    if (q.columns.size() != cols.size()) {
      if (s.columns.empty()) fail(msg::kColumnCount, msg::kColumnCountText, s.pos);
      fail(q.columns.size() < cols.size() ? 120 : 121,
           std::string("The select list for the INSERT statement contains ") +
               (q.columns.size() < cols.size() ? "fewer" : "more") +
               " items than the insert list. The number of SELECT values must match the number of INSERT columns.",
           s.pos);
    }
    std::string names, items;
    for (size_t i = 0; i < cols.size(); ++i) {
      names += (i ? ", " : "") + quoteName(cols[i]->name);
      Sql v;
      v.text = "\"_s\"." + quoteName("_i" + std::to_string(i));
      v.type = q.columns[i].type;
      items += (i ? ", " : "") + storeValue(std::move(v), *cols[i], t, s.pos);
    }
    // SQLite names a subquery's columns after their aliases; read them by position instead.
    text = with + "INSERT INTO " + quoteName(t.name) + " (" + names + ") SELECT " + items + " FROM (" +
           "SELECT * FROM (WITH \"_v\"(";
    for (size_t i = 0; i < cols.size(); ++i) text += (i ? ", " : "") + quoteName("_i" + std::to_string(i));
    text += ") AS (" + q.text + ") SELECT * FROM \"_v\")) AS \"_s\"";
  }
  ctes_.resize(cteMark);
  out->sql = std::move(text);
  out->params = std::move(params_);
  return out;
}

namespace {

// The source of a FROM tree that an UPDATE or DELETE target names (its alias or table name).
const TableRef* findTarget(const TableRef& t, const std::string& name) {
  if (t.kind == TableRef::Kind::Named)
    return sameName(t.alias.empty() ? t.name.object() : t.alias, name) ? &t : nullptr;
  if (t.kind == TableRef::Kind::Join) {
    if (const TableRef* l = findTarget(*t.left, name)) return l;
    return findTarget(*t.right, name);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<CompiledQuery> Compiler::update(const UpdateStmt& s) {
  if (!s.currentOf.empty() && (!s.from.empty() || s.top))
    fail(msg::kNotSupported, "WHERE CURRENT OF with FROM or TOP is not supported on a database file.", s.pos);
  const size_t cteMark = ctes_.size();
  const std::string with = withClause(s.with, nullptr);
  Scope scope;
  std::string from;
  const TableRef* named = nullptr;
  for (const auto& f : s.from)
    if (!named) named = findTarget(*f, s.target.object());
  const std::string targetName = named ? named->name.object() : s.target.object();
  Source target = tableSource(named ? named->name : s.target, {}, s.pos);
  if (!target.table) fail(msg::kNotSupported, "UPDATE of a common table expression is not supported.", s.pos);
  const TableInfo& t = *target.table;
  // With a FROM clause the target is joined to its own copy in the FROM by rowid,
  // so that every join form keeps its meaning.
  const std::string self = quoteName("_target");
  if (!s.from.empty()) {
    exposeRowid_ = named;
    for (size_t i = 0; i < s.from.size(); ++i) from += (i ? ", " : "") + fromItem(*s.from[i], scope, nullptr);
    exposeRowid_ = nullptr;
    if (!named) {
      Source own = target;
      own.emitted = quoteName(t.name);
      scope.sources.insert(scope.sources.begin(), own);
      from = quoteName(t.name) + ", " + from;
    }
  } else {
    target.emitted = quoteName(t.name);
    scope.sources.push_back(target);
  }
  // Variables the UPDATE assigns take each row's value in turn (SET @v = expr, SET @v = col = expr).
  for (const Assignment& a : s.sets)
    if (!a.variable.empty()) {
      const int32_t slot = layout_.find(a.variable);
      if (slot < 0) fail(msg::kMustDeclare, "Must declare the scalar variable \"" + a.variable + "\".", a.pos);
      if (std::find(running_.begin(), running_.end(), slot) == running_.end()) running_.push_back(slot);
    }
  struct Reset {
    std::vector<int32_t>& r;
    ~Reset() { r.clear(); }
  } reset{running_};
  std::vector<std::pair<size_t, std::string>> columnSets;  // index of the column in its table, SET text
  std::string variableSets;                                // tsql_assign(...) of SET @v = expr, in order
  for (const Assignment& a : s.sets) {
    if (a.value->kind == ExprKind::Default && (a.op != "=" || a.column.empty()))
      fail(156, "Incorrect syntax near the keyword 'DEFAULT'.", a.value->pos);
    if (a.column.empty()) {
      variableSets += runningAssignment(a.variable, a.op, expr(*a.value, scope), a.pos).text + ", ";
      continue;
    }
    const ColumnInfo* c = t.column(a.column.back());
    if (!c) fail(msg::kInvalidColumn, "Invalid column name '" + a.column.back() + "'.", a.pos);
    if (c->identity) fail(8102, "Cannot update identity column '" + c->name + "'.", a.pos);
    const size_t index = static_cast<size_t>(c - t.columns.data());
    if (a.value->kind == ExprKind::Default) {
      columnSets.emplace_back(index, cat(c->quoted, " = ", defaultOf(*c)));
      continue;
    }
    Sql v;
    if (a.op == "=") {
      v = expr(*a.value, scope);
    } else {
      Expr col(ExprKind::Column, a.pos);
      col.parts.assign(a.column.begin(), a.column.end());
      v = arithmetic(a.op.substr(0, 1), column(col, scope), expr(*a.value, scope), a.pos);
    }
    if (!a.variable.empty()) v = runningAssignment(a.variable, "=", std::move(v), a.pos);
    columnSets.emplace_back(index, cat(c->quoted, " = ", storeValue(std::move(v), *c, t, a.pos)));
  }
  if (!variableSets.empty()) {
    // SQLite computes new values in the table's column order: the first one also assigns the variables.
    if (columnSets.empty()) {
      const ColumnInfo* keep = nullptr;
      for (const ColumnInfo& c : t.columns)
        if (!keep && !c.identity) keep = &c;
      if (!keep) fail(msg::kNotSupported, "UPDATE that only assigns variables needs a column besides the identity.", s.pos);
      const std::string ref = (s.from.empty() ? quoteName(t.name) : self) + "." + quoteName(keep->name);
      columnSets.emplace_back(static_cast<size_t>(keep - t.columns.data()), quoteName(keep->name) + " = " + ref);
    }
    auto first = std::min_element(columnSets.begin(), columnSets.end());
    const size_t eq = first->second.find(" = ");
    first->second = first->second.substr(0, eq + 3) + "tsql_last(" + variableSets + first->second.substr(eq + 3) + ")";
  }
  std::string sets;
  for (const auto& [index, text] : columnSets) sets += (sets.empty() ? "" : ", ") + text;
  std::string where;
  if (s.where) where = predicate(*s.where, scope).text;
  // The runtime puts the cursor's current row in its slot before the statement runs.
  if (!s.currentOf.empty()) where = "rowid = " + param(kCursorRow);
  std::string text = with + "UPDATE " + quoteName(t.name);
  if (!s.from.empty()) {
    text += " AS " + self + " SET " + sets + " FROM " + from + " WHERE " + self + ".rowid = " +
            (named ? quoteName(named->alias.empty() ? targetName : named->alias) + ".\"_rid\""
                   : quoteName(t.name) + ".rowid");
    if (!where.empty()) text += " AND " + where;
  } else {
    text += " SET " + sets;
    if (!where.empty()) text += " WHERE " + where;
  }
  if (s.top) {
    Scope none;
    const std::string n = expr(*s.top, none).text;
    text = with + "UPDATE " + quoteName(t.name) + " SET " + sets + " WHERE rowid IN (SELECT rowid FROM " +
           quoteName(t.name) + (where.empty() ? "" : " WHERE " + where) + " LIMIT " + n + ")";
    if (!s.from.empty()) fail(msg::kNotSupported, "UPDATE TOP with FROM is not supported on a database file.", s.pos);
  }
  ctes_.resize(cteMark);
  auto out = std::make_unique<CompiledQuery>();
  out->sql = std::move(text);
  out->params = std::move(params_);
  out->running = running_;
  return out;
}

std::unique_ptr<CompiledQuery> Compiler::remove(const DeleteStmt& s) {
  if (!s.currentOf.empty() && (!s.from.empty() || s.top))
    fail(msg::kNotSupported, "WHERE CURRENT OF with FROM or TOP is not supported on a database file.", s.pos);
  const size_t cteMark = ctes_.size();
  const std::string with = withClause(s.with, nullptr);
  const TableRef* named = nullptr;
  for (const auto& f : s.from)
    if (!named) named = findTarget(*f, s.target.object());
  Source target = tableSource(named ? named->name : s.target, {}, s.pos);
  if (!target.table) fail(msg::kNotSupported, "DELETE from a common table expression is not supported.", s.pos);
  const TableInfo& t = *target.table;
  Scope scope;
  std::string text = with + "DELETE FROM " + quoteName(t.name);
  if (!s.from.empty()) {
    std::string from;
    for (size_t i = 0; i < s.from.size(); ++i) from += (i ? ", " : "") + fromItem(*s.from[i], scope, nullptr);
    std::string key;
    if (named) {
      key = quoteName(named->alias.empty() ? named->name.object() : named->alias) + ".rowid";
    } else {
      Source own = target;
      own.emitted = quoteName(t.name);
      scope.sources.insert(scope.sources.begin(), own);
      from = quoteName(t.name) + ", " + from;
      key = quoteName(t.name) + ".rowid";
    }
    text += " WHERE rowid IN (SELECT " + key + " FROM " + from;
    if (s.where) text += " WHERE " + predicate(*s.where, scope).text;
    text += ")";
  } else {
    target.emitted = quoteName(t.name);
    scope.sources.push_back(target);
    std::string where = s.where ? predicate(*s.where, scope).text : std::string();
    if (!s.currentOf.empty()) where = "rowid = " + param(kCursorRow);
    if (s.top) {
      Scope none;
      text += " WHERE rowid IN (SELECT rowid FROM " + quoteName(t.name) + (where.empty() ? "" : " WHERE " + where) +
              " LIMIT " + expr(*s.top, none).text + ")";
    } else if (!where.empty()) {
      text += " WHERE " + where;
    }
  }
  ctes_.resize(cteMark);
  auto out = std::make_unique<CompiledQuery>();
  out->sql = std::move(text);
  out->params = std::move(params_);
  return out;
}

}  // namespace tirvane::tsql
