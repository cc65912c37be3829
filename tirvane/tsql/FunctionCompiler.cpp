// Calls of user-defined functions in queries. A scalar function becomes a
// call of the SQLite function that runs its body; an inline table-valued
// function is compiled into the query as a derived table, its parameters
// replaced by the arguments; a multi-statement one becomes a table-valued
// function of SQLite whose rows the runtime makes.
#include "tsql/Compiler.h"
#include "tsql/Runtime.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

constexpr int kMaxInlineDepth = 32;

std::string written(const NameList& parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ".") + p;
  return s;
}

}  // namespace

std::vector<Sql> Compiler::functionArguments(const Routine& r, const std::string& name,
                                             const ExprList& args, const Scope& scope, Position pos) {
  const std::vector<Parameter>& params = r.definition->params;
  if (args.size() > params.size())
    fail(msg::kTooManyArguments, "Procedure or function " + name + " has too many arguments specified.", pos);
  if (args.size() < params.size())
    fail(313, "An insufficient number of arguments were supplied for the procedure or function " + name + ".", pos);
  std::vector<Sql> out;
  for (size_t i = 0; i < args.size(); ++i) {
    // DEFAULT takes the parameter's default, which is a constant.
    if (args[i]->kind == ExprKind::Default) {
      if (!params[i].defaultValue)
        fail(msg::kParameterNotSupplied, "Procedure or function '" + name + "' expects parameter '" + params[i].name +
                                             "', which was not supplied.", pos);
      Scope none;
      out.push_back(convert(expr(*params[i].defaultValue, none), params[i].type, false, pos));
    } else {
      out.push_back(convert(expr(*args[i], scope), params[i].type, false, args[i]->pos));
    }
  }
  return out;
}

Sql Compiler::userFunction(const Expr& e, const Scope& scope) {
  if (!functions_)
    fail(msg::kNotSupported, "A call of the user-defined function " + written(e.parts) + " is not supported here.", e.pos);
  std::shared_ptr<Routine> r = functions_->function(e.parts.back());
  if (!r || r->definition->returns.kind == TypeKind::Table)
    fail(msg::kUnknownFunction, "Cannot find either column \"" + e.parts.front() + "\" or the user-defined function or aggregate \"" +
                   written(e.parts) + "\", or the name is ambiguous.", e.pos);
  std::string text = functions_->callable(r) + "(";
  const std::vector<Sql> args = functionArguments(*r, written(e.parts), e.args, scope, e.pos);
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].text;
  Sql s;
  s.text = text + ")";
  s.type = r->definition->returns;
  return s;
}

Compiler::QueryOut Compiler::inlineQuery(const Routine& r, std::vector<Sql> args, Position pos) {
  if (inlineDepth_ >= kMaxInlineDepth)
    fail(msg::kNestingLimit, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).",
         pos);
  // The body sees its parameters only, not the caller's variables and common table expressions.
  std::vector<std::pair<std::string, Sql>> bound;
  for (size_t i = 0; i < args.size(); ++i) bound.emplace_back(r.definition->params[i].name, std::move(args[i]));
  struct Restore {
    Compiler& c;
    decltype(ctes_) ctes;
    std::vector<std::pair<std::string, Sql>>* args;
    ~Restore() {
      c.ctes_ = std::move(ctes);
      c.inlineArgs_ = args;
      --c.inlineDepth_;
    }
  } restore{*this, std::move(ctes_), inlineArgs_};
  ctes_.clear();
  inlineArgs_ = &bound;
  ++inlineDepth_;
  return query(*static_cast<const SelectStmt&>(*r.definition->body.front()).query, nullptr);
}

Sql Compiler::capture(Sql column, std::vector<Sql>& captures) {
  size_t k = 0;
  while (k < captures.size() && captures[k].text != column.text) ++k;
  if (k == captures.size()) captures.push_back(column);
  return Sql{param(-static_cast<int32_t>(k) - 1), column.type};
}

std::string Compiler::appliedQuery(const TableRef& t, Scope& scope, const Scope* outer) {
  if (!functions_)
    fail(msg::kNotSupported, "CROSS APPLY and OUTER APPLY are not supported here.", t.pos);
  std::vector<Sql> captures;
  Scope left = scope;
  left.outer = outer;
  left.captures = &captures;
  // The query gets parameters of its own: the caller's variables, and the captured columns.
  std::vector<int32_t> callerParams = std::move(params_);
  params_.clear();
  QueryOut q;
  std::string alias = t.alias;
  if (t.kind == TableRef::Kind::Function) {
    std::shared_ptr<Routine> r = functions_->function(t.name.object());
    if (!r || !r->definition->inlineTable())
      fail(msg::kInvalidObject, "Invalid object name '" + t.name.text() + "'.", t.pos);
    q = inlineQuery(*r, functionArguments(*r, t.name.text(), t.args, left, t.pos), t.pos);
    if (alias.empty()) alias = t.name.object();
  } else if (t.kind == TableRef::Kind::Derived) {
    if (alias.empty()) fail(msg::kSyntax, "Incorrect syntax near ')'.", t.pos);
    q = query(*t.query, &left);
    if (!t.columnAliases.empty()) {
      if (t.columnAliases.size() != q.columns.size())
        fail(8158, "'" + alias + "' has more columns than were specified in the column list.", t.pos);
      for (size_t i = 0; i < q.columns.size(); ++i) q.columns[i].name = t.columnAliases[i];
    }
  } else {
    fail(msg::kNotSupported, "CROSS APPLY and OUTER APPLY of a table are not supported on a database file.", t.pos);
  }
  for (size_t i = 0; i < q.columns.size(); ++i)
    if (q.columns[i].name.empty())
      fail(8155, "No column name was specified for column " + std::to_string(i + 1) + " of '" + alias + "'.", t.pos);
  auto compiled = std::make_unique<CompiledQuery>();
  compiled->sql = std::move(q.text);
  compiled->params = std::move(params_);
  compiled->columns = q.columns;
  params_ = std::move(callerParams);
  std::string text = functions_->applied(std::move(compiled)) + "(";
  for (size_t i = 0; i < captures.size(); ++i) text += (i ? ", " : "") + captures[i].text;
  Source src;
  src.name = alias;
  src.emitted = quoteName(alias);
  src.columns = std::move(q.columns);
  scope.sources.push_back(std::move(src));
  return text + ") AS " + quoteName(alias);
}

bool Compiler::appliesFunction(const TableRef& t) {
  if (t.kind != TableRef::Kind::Function || !functions_) return false;
  std::shared_ptr<Routine> r = functions_->function(t.name.object());
  return r && r->definition->returns.kind == TypeKind::Table && !r->definition->inlineTable();
}

std::string Compiler::tableFunction(const TableRef& t, Scope& scope, const Scope* outer) {
  const std::string alias = t.alias.empty() ? t.name.object() : t.alias;
  std::shared_ptr<Routine> r = functions_ ? functions_->function(t.name.object()) : nullptr;
  if (!functions_)
    fail(msg::kNotSupported, "A call of the user-defined function " + t.name.text() + " is not supported here.", t.pos);
  if (!r || r->definition->returns.kind != TypeKind::Table)
    fail(msg::kInvalidObject, "Invalid object name '" + t.name.text() + "'.", t.pos);
  // The arguments see the outer query's names (and, under APPLY, the sources on the left).
  Scope argScope = scope;
  argScope.outer = outer;
  std::vector<Sql> args = functionArguments(*r, t.name.text(), t.args, argScope, t.pos);
  Source src;
  src.name = alias;
  src.emitted = quoteName(alias);
  std::string text;
  if (r->definition->inlineTable()) {
    QueryOut q = inlineQuery(*r, std::move(args), t.pos);
    src.columns = q.columns;
    text = "(" + q.text + ") AS " + src.emitted;
  } else {
    text = functions_->callable(r) + "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].text;
    text += ") AS " + src.emitted;
    for (const ColumnDef& c : r->definition->returnTable.tableColumns)
      src.columns.push_back(ResultColumn{c.name, c.type, {}, {}});
  }
  scope.sources.push_back(std::move(src));
  return text;
}

}  // namespace tirvane::tsql
