// Queries: FROM sources and their names, select lists with SQL Server's
// column names, set operations, ORDER BY, TOP and OFFSET, common table expressions.
#include "tsql/Compiler.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

bool isTextSql(const SqlType& t) { return isText(t.kind); }

// The source of a FROM tree that reads a table or common table expression of this name, or null.
const TableRef* readerOf(const TableRef& t, const std::string& name) {
  switch (t.kind) {
    case TableRef::Kind::Named: return t.name.parts.size() == 1 && sameName(t.name.object(), name) ? &t : nullptr;
    case TableRef::Kind::Join:
      if (const TableRef* l = readerOf(*t.left, name)) return l;
      return readerOf(*t.right, name);
    default: return nullptr;
  }
}

// Whether the query reads the name in a FROM clause of its own (sub-queries aside).
bool reads(const QueryExpr& q, const std::string& name) {
  if (q.kind != QueryExpr::Kind::Core) return reads(*q.left, name) || reads(*q.right, name);
  for (const TableRefPtr& f : q.core->from)
    if (readerOf(*f, name)) return true;
  return false;
}

// Whether an expression calls an aggregate (a window function is not one).
bool hasAggregate(const Expr& e) {
  if (e.kind == ExprKind::Function && !e.over && isAggregate(e.op)) return true;
  for (const ExprPtr& a : e.args)
    if (a && hasAggregate(*a)) return true;
  return false;
}

// The cursor options of SQL Server, in either syntax.
bool isCursorOption(const std::string& o) {
  return o == "LOCAL" || o == "GLOBAL" || o == "FORWARD_ONLY" || o == "SCROLL" || o == "STATIC" || o == "KEYSET" ||
         o == "DYNAMIC" || o == "FAST_FORWARD" || o == "READ_ONLY" || o == "SCROLL_LOCKS" || o == "OPTIMISTIC" ||
         o == "TYPE_WARNING" || o == "INSENSITIVE";
}

// The server stops a recursive common table expression after this many levels.
constexpr int kMaxRecursion = 100;

}  // namespace

Compiler::Source Compiler::tableSource(const ObjectName& name, const std::string& alias, Position pos) {
  const std::string& object = name.object();
  if (name.parts.size() > 3 || (name.parts.size() == 3 && !name.parts[0].empty() && !sameName(name.parts[0], "tempdb") &&
                                name.parts.size() > 3))
    fail(msg::kNotSupported, "Linked servers are not supported on a database file: " + name.text(), pos);
  if (name.parts.size() >= 2 && sameName(name.parts[name.parts.size() - 2], "sys"))
    fail(msg::kNotSupported, "The catalog view sys." + object + " is not supported on a database file.", pos);
  if (name.parts.size() >= 2 && sameName(name.parts[name.parts.size() - 2], "INFORMATION_SCHEMA"))
    fail(msg::kNotSupported, "INFORMATION_SCHEMA." + object + " is not supported on a database file.", pos);
  Source src;
  src.name = alias.empty() ? object : alias;
  // Common table expressions hide tables of the same name.
  for (auto it = ctes_.rbegin(); it != ctes_.rend(); ++it) {
    if (name.parts.size() == 1 && sameName(it->first, object)) {
      src.columns = it->second;
      src.emitted = quoteName(alias.empty() ? object : alias);
      return src;
    }
  }
  std::string stored = object;
  if (!object.empty() && object[0] == '@') {
    const int32_t slot = layout_.find(object);
    if (slot < 0 || layout_.slots()[slot].table.empty())
      fail(1087, "Must declare the table variable \"" + object + "\".", pos);
    stored = layout_.slots()[slot].table;
  }
  const TableInfo* t = catalog_.table(stored);
  if (!t) fail(msg::kInvalidObject, "Invalid object name '" + name.text() + "'.", pos);
  src.table = t;
  src.emitted = quoteName(alias.empty() ? t->name : alias);
  return src;
}

std::string Compiler::fromItem(const TableRef& t, Scope& scope, const Scope* outer) {
  switch (t.kind) {
    case TableRef::Kind::Named: {
      Source src = tableSource(t.name, t.alias, t.pos);
      std::string text;
      if (src.table && &t == exposeRowid_)
        text = cat("(SELECT rowid AS \"_rid\", * FROM ", quoteName(src.table->name), ") AS ", src.emitted);
      else
        text = cat(quoteName(src.table ? src.table->name : t.name.object()), t.alias.empty() ? "" : " AS ",
                   t.alias.empty() ? std::string_view() : std::string_view(src.emitted));
      scope.sources.push_back(std::move(src));
      return text;
    }
    case TableRef::Kind::Derived: {
      if (t.alias.empty()) fail(msg::kSyntax, "Incorrect syntax near ')'.", t.pos);
      // A derived table sees the outer query's names only through correlation, which T-SQL does not allow here.
      QueryOut q = query(*t.query, nullptr);
      Source src;
      src.name = t.alias;
      src.emitted = quoteName(t.alias);
      src.columns = q.columns;
      if (!t.columnAliases.empty()) {
        if (t.columnAliases.size() != q.columns.size())
          fail(8158, "'" + t.alias + "' has more columns than were specified in the column list.", t.pos);
        std::string renamed = "SELECT ";
        for (size_t i = 0; i < q.columns.size(); ++i) {
          renamed += (i ? ", " : "") + quoteName(q.columns[i].name.empty() ? "_c" + std::to_string(i) : q.columns[i].name) +
                     " AS " + quoteName(t.columnAliases[i]);
          src.columns[i].name = t.columnAliases[i];
        }
        q.text = renamed + " FROM (" + q.text + ")";
      }
      for (size_t i = 0; i < src.columns.size(); ++i)
        if (src.columns[i].name.empty())
          fail(8155, "No column name was specified for column " + std::to_string(i + 1) + " of '" + t.alias + "'.", t.pos);
      scope.sources.push_back(std::move(src));
      return "(" + q.text + ") AS " + quoteName(t.alias);
    }
    case TableRef::Kind::Values: {
      if (t.alias.empty()) fail(msg::kSyntax, "Incorrect syntax near ')'.", t.pos);
      Scope none;
      std::string text = "SELECT ";
      Source src;
      src.name = t.alias;
      src.emitted = quoteName(t.alias);
      for (size_t r = 0; r < t.rows.size(); ++r) {
        if (r) text += " UNION ALL SELECT ";
        if (t.rows[r].size() != t.columnAliases.size())
          fail(8158, "'" + t.alias + "' has more columns than were specified in the column list.", t.pos);
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
          Sql v = expr(*t.rows[r][c], outer ? *outer : none);
          text += (c ? ", " : "") + v.text + " AS " + quoteName(t.columnAliases[c]);
          if (r == 0) src.columns.push_back(ResultColumn{t.columnAliases[c], v.type, {}, {}});
        }
      }
      scope.sources.push_back(std::move(src));
      return "(" + text + ") AS " + quoteName(t.alias);
    }
    case TableRef::Kind::Join: {
      // SQLite's table-valued functions read the columns on their left, as APPLY does; a query on the right runs as one.
      const bool apply = t.join == JoinKind::CrossApply || t.join == JoinKind::OuterApply;
      std::string left = fromItem(*t.left, scope, outer);
      std::string right = apply && !appliesFunction(*t.right) ? appliedQuery(*t.right, scope, outer)
                                                              : fromItem(*t.right, scope, outer);
      const char* kw = "";
      switch (t.join) {
        case JoinKind::Inner: kw = " JOIN "; break;
        case JoinKind::Left: kw = " LEFT JOIN "; break;
        case JoinKind::Right: kw = " RIGHT JOIN "; break;
        case JoinKind::Full: kw = " FULL JOIN "; break;
        case JoinKind::Cross: kw = " CROSS JOIN "; break;
        case JoinKind::CrossApply: kw = " JOIN "; break;
        case JoinKind::OuterApply: kw = " LEFT JOIN "; break;
        default: break;
      }
      std::string text = left + kw + right;
      if (t.join == JoinKind::OuterApply) text += " ON 1";
      if (t.on) {
        Scope onScope = scope;
        onScope.outer = outer;
        text += " ON " + predicate(*t.on, onScope).text;
      }
      return text;
    }
    case TableRef::Kind::Function: return tableFunction(t, scope, outer);
  }
  return {};
}

std::string Compiler::orderBy(const std::vector<OrderItem>& items, const Scope& scope) {
  std::string text = "ORDER BY ";
  for (size_t i = 0; i < items.size(); ++i) {
    const Expr& e = *items[i].expr;
    std::string term;
    if (e.kind == ExprKind::Literal && e.literal.kind == LiteralKind::Integer) {
      term = e.literal.text;  // a position in the select list
    } else {
      Sql s = expr(e, scope);
      term = s.text;
      if (isTextSql(s.type) || (s.type.kind == TypeKind::Unknown && scope.aliases)) term += " COLLATE TSQL_CI";
    }
    text += (i ? ", " : "") + term + (items[i].descending ? " DESC" : "");
  }
  return text;
}

std::string Compiler::limit(const QueryExpr& q, const QuerySpec* core, const Scope& scope) {
  Scope none;
  none.outer = scope.outer;
  if (q.offset) {
    std::string text = " LIMIT " + (q.fetch ? expr(*q.fetch, none).text : std::string("-1"));
    return text + " OFFSET " + expr(*q.offset, none).text;
  }
  if (core && core->top && !core->topPercent) return " LIMIT " + expr(*core->top, none).text;
  return {};
}

std::string Compiler::withClause(const std::vector<Cte>& ctes, const Scope* outer) {
  if (ctes.empty()) return {};
  std::string text = "WITH ";
  for (size_t i = 0; i < ctes.size(); ++i) {
    const Cte& c = ctes[i];
    // A recursive reference needs the columns before the whole query is known:
    // the anchor (the first branch) gives them.
    const QueryExpr* anchor = c.query.get();
    while (anchor->kind != QueryExpr::Kind::Core) anchor = anchor->left.get();
    std::vector<ResultColumn> cols;
    {
      const size_t mark = params_.size();
      QueryOut a = query(*anchor, outer);
      params_.resize(mark);
      cols = a.columns;
    }
    if (!c.columns.empty()) {
      if (c.columns.size() != cols.size())
        fail(8158, "'" + c.name + "' has more columns than were specified in the column list.", c.pos);
      for (size_t k = 0; k < cols.size(); ++k) cols[k].name = c.columns[k];
    }
    ctes_.emplace_back(c.name, cols);
    // A recursive one carries its level in a hidden column, so that it ends as the server's does.
    const bool recursive = c.query->kind == QueryExpr::Kind::UnionAll && reads(*c.query->right, c.name);
    std::string body;
    if (recursive) {
      const std::string anchorText = query(*c.query->left, outer).text;
      recursiveCte_ = c.name;
      const std::string member = query(*c.query->right, outer).text;
      recursiveCte_.clear();
      body = "SELECT *, 0 AS \"_depth\" FROM (" + anchorText + ") UNION ALL " + member;
    } else {
      body = query(*c.query, outer).text;
    }
    text += (i ? ", " : "") + quoteName(c.name) + "(";
    for (size_t k = 0; k < cols.size(); ++k) {
      if (cols[k].name.empty())
        fail(8155, "No column name was specified for column " + std::to_string(k + 1) + " of '" + c.name + "'.", c.pos);
      text += cat(k ? ", " : "", quoteName(cols[k].name));
    }
    text += std::string(recursive ? ", \"_depth\"" : "") + ") AS (" + body + ")";
  }
  return text + " ";
}

Compiler::QueryOut Compiler::query(const QueryExpr& q, const Scope* outer, bool topLevel) {
  const size_t cteMark = ctes_.size();
  std::string with = withClause(q.with, outer);
  QueryOut out;
  if (q.kind == QueryExpr::Kind::Core) {
    out = querySpec(*q.core, outer, q.orderBy.empty() ? nullptr : &q.orderBy, &q);
  } else {
    QueryOut l = query(*q.left, outer);
    QueryOut r = query(*q.right, outer);
    if (l.columns.size() != r.columns.size())
      fail(205, "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of "
                "expressions in their target lists.", q.pos);
    const char* op = q.kind == QueryExpr::Kind::Union ? " UNION " : q.kind == QueryExpr::Kind::UnionAll ? " UNION ALL "
                     : q.kind == QueryExpr::Kind::Except ? " EXCEPT " : " INTERSECT ";
    // A branch that is itself a compound or has ORDER BY/LIMIT is wrapped.
    auto branch = [](const QueryExpr& b, const std::string& t) {
      return b.kind == QueryExpr::Kind::Core && b.orderBy.empty() && !b.offset && !(b.core && b.core->top)
                 ? t : "SELECT * FROM (" + t + ")";
    };
    out.text = branch(*q.left, l.text) + op + branch(*q.right, r.text);
    out.columns = l.columns;
    for (size_t i = 0; i < out.columns.size(); ++i)
      out.columns[i].type = higherPrecedence(l.columns[i].type, r.columns[i].type);
    if (!q.orderBy.empty() || q.offset) {
      std::vector<std::pair<std::string, std::string>> aliases;
      for (size_t i = 0; i < out.columns.size(); ++i)
        aliases.emplace_back(out.columns[i].name, std::to_string(i + 1));
      Scope s;
      s.outer = outer;
      s.aliases = &aliases;
      if (!q.orderBy.empty()) out.text += " " + orderBy(q.orderBy, s);
      out.text += limit(q, nullptr, s);
    }
  }
  ctes_.resize(cteMark);
  out.text = with + out.text;
  (void)topLevel;
  return out;
}

Compiler::QueryOut Compiler::querySpec(const QuerySpec& s, const Scope* outer, const std::vector<OrderItem>* order,
                                       const QueryExpr* owner) {
  Scope scope;
  scope.outer = outer;
  // The recursive member of a common table expression: its own sub-queries are not.
  const std::string recursiveCte = std::move(recursiveCte_);
  recursiveCte_.clear();
  std::string from;
  for (size_t i = 0; i < s.from.size(); ++i) {
    if (i) from += ", ";
    from += fromItem(*s.from[i], scope, outer);
  }
  std::string level;
  for (const TableRefPtr& f : s.from)
    if (const TableRef* r = recursiveCte.empty() ? nullptr : readerOf(*f, recursiveCte); r && level.empty())
      level = quoteName(r->alias.empty() ? r->name.object() : r->alias) + ".\"_depth\"";
  QueryOut out;
  std::string list;
  std::vector<std::pair<std::string, std::string>> aliases;
  std::vector<std::string> itemTexts, emittedNames;  // kept for TOP ... WITH TIES, which rebuilds the list
  auto add = [&](std::string text, ResultColumn col) {
    std::string emitted = quoteName(col.name.empty() ? "_c" + std::to_string(out.columns.size()) : col.name);
    if (!list.empty()) list += ", ";
    list += text;
    list += " AS ";
    list += emitted;
    if (s.topWithTies) {
      itemTexts.push_back(std::move(text));
      emittedNames.push_back(emitted);
    }
    if (!col.name.empty()) aliases.emplace_back(col.name, std::move(emitted));
    out.columns.push_back(std::move(col));
  };
  for (const SelectItem& item : s.items) {
    const Expr& e = *item.expr;
    if (e.kind == ExprKind::Star) {
      if (scope.sources.empty()) fail(263, "Must specify table to select from.", e.pos);
      bool matched = false;
      for (const Source& src : scope.sources) {
        if (!e.parts.empty() && !sameName(src.name, e.parts.back())) continue;
        matched = true;
        if (src.table) {
          for (const ColumnInfo& c : src.table->columns) {
            std::string ref = cat(src.emitted, ".", c.quoted);
            add(c.type.kind == TypeKind::Bit ? cat("abs(", ref, ")") : std::move(ref),
                ResultColumn{c.name, c.type, src.table->name, c.name});
          }
        } else {
          for (const ResultColumn& c : src.columns) add(cat(src.emitted, ".", quoteName(c.name)), c);
        }
      }
      if (!matched) {
        std::string joined;
        for (size_t i = 0; i < e.parts.size(); ++i) joined += (i ? "." : "") + e.parts[i];
        fail(4104, "The multi-part identifier \"" + joined + "\" could not be bound.", e.pos);
      }
      continue;
    }
    Sql v = expr(e, scope);
    if (v.predicate) fail(msg::kSyntax, "Incorrect syntax near '" + (e.op.empty() ? std::string("=") : e.op) + "'.", e.pos);
    if (!item.variable.empty() && !running_.empty())
      v = runningAssignment(item.variable, item.assignOp, std::move(v), item.pos);
    ResultColumn col;
    col.type = v.type;
    if (!item.variable.empty()) {
      col.name = item.variable;
    } else if (!item.alias.empty()) {
      col.name = item.alias;
    } else if (e.kind == ExprKind::Column) {
      col.name = e.parts.back();
      // The file's own spelling of a column is what a server would report for it.
      for (const Source& src : scope.sources)
        if (src.table && (e.parts.size() == 1 || sameName(src.name, e.parts[e.parts.size() - 2])))
          if (const ColumnInfo* c = src.table->column(col.name)) {
            col.name = e.parts.back();
            col.baseTable = src.table->name;
            col.baseColumn = c->name;
            break;
          }
    }
    add(std::move(v.text), std::move(col));
  }
  if (!level.empty()) list += ", " + level + " + 1 AS \"_depth\"";
  if (cursorKey_ && s.from.size() == 1 && s.from[0].get() == cursorKey_)
    list += ", " + scope.sources[0].emitted + ".\"_rid\"";
  std::string body;  // FROM, WHERE, GROUP BY and HAVING
  if (!from.empty()) {
    body += " FROM ";
    body += from;
  }
  const std::string guard =
      level.empty() ? std::string() : "tsql_maxrecursion(" + level + ", " + std::to_string(kMaxRecursion) + ")";
  std::string where;
  if (s.where) {
    where = predicate(*s.where, scope).text;
    // Only rows the member's own condition keeps count toward the limit.
    body += " WHERE ";
    body += level.empty() ? where : cat("CASE WHEN ", where, " THEN ", guard, " ELSE 0 END");
  } else if (!level.empty()) {
    body += " WHERE " + guard;
  }
  if (!s.groupBy.empty()) {
    body += " GROUP BY ";
    for (size_t i = 0; i < s.groupBy.size(); ++i) {
      Sql g = expr(*s.groupBy[i], scope);
      body += (i ? ", " : "") + g.text + (isTextSql(g.type) ? " COLLATE TSQL_CI" : "");
    }
  }
  if (s.having) body += " HAVING " + predicate(*s.having, scope).text;
  const std::string distinct = s.distinct ? "DISTINCT " : "";
  std::string text = cat("SELECT ", distinct, list, body);
  Scope none;
  none.outer = outer;
  // The number of rows TOP n PERCENT keeps, rounded up, of the rows of a query.
  auto percentOf = [&](const std::string& rows) {
    return "(SELECT CAST((count(*) * (" + expr(*s.top, none).text + ") + 99.999999) / 100 AS INTEGER) FROM (" + rows +
           "))";
  };
  bool aggregate = !s.groupBy.empty() || s.having;
  for (const SelectItem& item : s.items) aggregate = aggregate || hasAggregate(*item.expr);
  if (!running_.empty() && order) {
    // Variables assigned row by row see the rows in ORDER BY order: SQLite computes a select list before it
    // sorts, so the rows are sorted first, in a sub-query it keeps as it is, named as the table was.
    if (s.from.size() != 1 || s.from[0]->kind != TableRef::Kind::Named || aggregate || s.topPercent || s.topWithTies)
      fail(msg::kNotSupported, "A SELECT that assigns variables row by row in ORDER BY order is supported on a database "
                               "file over one table only.", s.pos);
    for (const OrderItem& o : *order)
      if (o.expr->kind == ExprKind::Literal && o.expr->literal.kind == LiteralKind::Integer)
        fail(msg::kNotSupported, "A SELECT that assigns variables row by row cannot be ordered by position on a "
                                 "database file.", o.expr->pos);
    Scope orderScope = scope;
    orderScope.aliases = &aliases;
    std::string rows = "SELECT * FROM " + from + (where.empty() ? "" : " WHERE " + where) + " " +
                       orderBy(*order, orderScope);
    const std::string top = owner ? limit(*owner, &s, scope) : std::string();
    rows += (top.empty() ? " LIMIT -1" : top) + (top.find(" OFFSET ") == std::string::npos ? " OFFSET 0" : "");
    text = "SELECT " + distinct + list + " FROM (" + rows + ") AS " + scope.sources[0].emitted;
  } else if (s.topWithTies) {
    if (!order)
      fail(1062, "The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause.", s.pos);
    // Rows whose rank in the ORDER BY is within n: the first n and every row tied with the last of them.
    std::string keys, ranked, result, outerOrder;
    for (size_t i = 0; i < order->size(); ++i) {
      const Expr& e = *(*order)[i].expr;
      std::string key;
      bool textKey = false;
      if (e.kind == ExprKind::Literal && e.literal.kind == LiteralKind::Integer) {
        const long long n = e.literal.text.size() > 9 ? 0 : std::stoll(e.literal.text);
        if (n < 1 || n > static_cast<long long>(itemTexts.size()))
          fail(108, "The ORDER BY position number " + e.literal.text +
                        " is out of range of the number of items in the select list.", e.pos);
        key = itemTexts[n - 1];
        textKey = isTextSql(out.columns[n - 1].type);
      } else {
        for (size_t k = 0; k < out.columns.size() && key.empty(); ++k)
          if (e.kind == ExprKind::Column && e.parts.size() == 1 && sameName(out.columns[k].name, e.parts[0])) {
            key = itemTexts[k];
            textKey = isTextSql(out.columns[k].type);
          }
        if (key.empty()) {
          Sql k = expr(e, scope);
          key = k.text;
          textKey = isTextSql(k.type);
        }
      }
      const std::string name = "\"_k" + std::to_string(i) + "\"";
      keys += ", " + key + " AS " + name;
      const std::string term = name + (textKey ? " COLLATE TSQL_CI" : "") + ((*order)[i].descending ? " DESC" : "");
      ranked += (i ? ", " : "") + term;
      outerOrder += (i ? ", " : "") + term;
    }
    std::string base = "SELECT " + distinct;
    for (size_t k = 0; k < itemTexts.size(); ++k) {
      base += (k ? ", " : "") + itemTexts[k] + " AS \"_t" + std::to_string(k) + "\"";
      result += (k ? ", " : "") + std::string("\"_t") + std::to_string(k) + "\" AS " + emittedNames[k];
    }
    base += keys + body;
    const std::string n = s.topPercent ? percentOf(base) : expr(*s.top, none).text;
    text = "SELECT " + result + " FROM (SELECT *, rank() OVER (ORDER BY " + ranked + ") AS \"_tie\" FROM (" + base +
           ")) WHERE \"_tie\" <= " + n + " ORDER BY " + outerOrder;
  } else {
    if (order) {
      Scope orderScope = scope;
      orderScope.aliases = &aliases;
      text += " " + orderBy(*order, orderScope);
    }
    if (owner) text += limit(*owner, &s, scope);
    if (s.top && s.topPercent) text = "SELECT * FROM (" + text + ") LIMIT " + percentOf(text);
  }
  if (!s.into.empty() && !intoAllowed_)
    fail(msg::kSyntax, "Incorrect syntax near the keyword 'INTO'.", s.pos);
  out.text = std::move(text);
  return out;
}

std::unique_ptr<CompiledQuery> Compiler::cursor(const DeclareCursorStmt& d) {
  for (const std::string& o : d.options)
    if (!isCursorOption(o)) fail(msg::kSyntax, "Incorrect syntax near '" + o + "'.", d.pos);
  params_.clear();
  ctes_.clear();
  // Rows of one table, each from one row of it, can be found again by rowid.
  const QueryExpr& q = *d.query;
  const TableRef* key = nullptr;
  const TableInfo* table = nullptr;
  if (q.kind == QueryExpr::Kind::Core && q.with.empty()) {
    const QuerySpec& s = *q.core;
    bool aggregate = !s.groupBy.empty() || s.having || s.distinct || (s.top && (s.topPercent || s.topWithTies));
    for (const SelectItem& item : s.items) aggregate = aggregate || hasAggregate(*item.expr);
    if (!aggregate && s.from.size() == 1 && s.from[0]->kind == TableRef::Kind::Named &&
        s.from[0]->name.parts.size() <= 2) {
      table = catalog_.table(s.from[0]->name.object());
      if (table && !table->view) key = s.from[0].get();
    }
  }
  struct Reset {
    Compiler& c;
    ~Reset() { c.exposeRowid_ = c.cursorKey_ = nullptr; }
  } reset{*this};
  exposeRowid_ = cursorKey_ = key;
  QueryOut out = query(q, nullptr, true);
  auto compiled = std::make_unique<CompiledQuery>();
  compiled->sql = std::move(out.text);
  compiled->columns = std::move(out.columns);
  compiled->params = std::move(params_);
  if (key) compiled->keyTable = table->name;
  return compiled;
}

}  // namespace tirvane::tsql
