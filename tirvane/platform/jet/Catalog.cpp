// The catalog over a database file: reading table definitions from SQLite's
// schema and creating tables from column objects.
#include "platform/jet/Catalog.h"

#include <algorithm>
#include <cctype>

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSchema.h"
#include "platform/jet/JetSession.h"
#include "platform/jet/JetTokenizer.h"
#include "platform/jet/JetTranslator.h"
#include "platform/jet/JetTypes.h"
#include "tirvane/Error.h"

namespace tirvane::adox {

namespace {

// Error number raised when a column is appended under a name the table already has, letter case
// ignored.
constexpr int32_t kDuplicateName = 3367;

// Characters go through unsigned char before toupper, because passing a negative char value to it
// is undefined.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void itemNotFound(const std::string& name) {
  raiseError(errnum::kItemNotFound,
             "Item cannot be found in the collection corresponding to the requested name or ordinal. (" + name + ")");
}

std::string quoteName(const std::string& name) { return "[" + name + "]"; }

// A default given as a value, as SQL text.
std::string defaultText(const Variant& v) {
  // Booleans become -1 or 0, dates a quoted ISO text, and strings a quoted literal with each quote
  // doubled (O'Neil gives 'O''Neil'); numbers use their text form and any other type becomes NULL.
  switch (v.type()) {
    case VarType::Boolean: return v.toBool() ? "-1" : "0";
    case VarType::Date: return "'" + vartext::formatIsoDate(v.toDate()) + "'";
    case VarType::String: {
      std::string out = "'";
      for (char c : *v.stringPtr()) {
        out += c;
        if (c == '\'') out += '\'';
      }
      return out + "'";
    }
    default: return v.isNumeric() ? v.toString() : "NULL";
  }
}

// A default's SQL text as a value: the literal's value, or the text of an expression.
Variant defaultValue(const std::string& sql) {
  // Only a lone token is read as a literal: 'none' gives the string none, 0 gives a number and
  // NULL gives Null; an expression spanning several tokens comes back as its SQL text.
  const jet::TokenizeResult tk = jet::tokenize(sql);
  if (tk.error.empty() && tk.tokens.size() == 1) {
    const std::string_view t = std::string_view(sql).substr(tk.tokens[0].pos, tk.tokens[0].len);
    if (tk.tokens[0].kind == jet::TokKind::String) return Variant(jet::unquoteString(t));
    if (tk.tokens[0].kind == jet::TokKind::Number)
      if (auto n = vartext::parseNumber(t)) return Variant(*n);
    if (jet::wordIs(t, "NULL")) return Variant::null();
  }
  return Variant(sql);
}

// Raises object closed when there is no catalog or no connection; otherwise the session lookup
// decides whether the connection is a usable database file.
jet::JetSession& sessionOf(Catalog* catalog) {
  if (!catalog || !catalog->ActiveConnection())
    raiseError(errnum::kObjectClosed, "The catalog has no active connection.");
  return jet::jetSessionOf(catalog->ActiveConnection());
}

}  // namespace

// ---------------------------------------------------------------- Property

Variant Property::Value() const {
  // The Property holds a raw pointer to its column, so the column must outlive it; every name
  // other than the three flags here is the default, since Column::Properties admits no other.
  const std::string n = upper(name_);
  if (n == "AUTOINCREMENT") return Variant(column_->autoIncrement_);
  if (n == "NULLABLE") return Variant(column_->nullable_);
  if (n == "PRIMARYKEY") return Variant(column_->primaryKeyOrdinal_ > 0);
  if (column_->defaultSql_) return defaultValue(*column_->defaultSql_);
  return Variant();
}

void Property::setValue(const Variant& value) {
  const std::string n = upper(name_);
  if (n == "AUTOINCREMENT") {
    // Turning AutoIncrement on forces an integer column with that type's usual size and drops the
    // declaration read from the file, so the type code rather than the old declaration governs.
    column_->autoIncrement_ = value.toBool();
    if (column_->autoIncrement_) {
      column_->type_ = adInteger;
      column_->definedSize_ = jet::defaultSize(adInteger);
      column_->declaredType_.clear();
    }
  } else if (n == "NULLABLE") {
    column_->nullable_ = value.toBool();
  } else if (n == "PRIMARYKEY") {
    // True keeps an existing key position and otherwise makes the column first in the key; false
    // takes it out of the key.
    column_->primaryKeyOrdinal_ = value.toBool() ? std::max(column_->primaryKeyOrdinal_, 1) : 0;
  } else if (value.isEmpty()) {
    column_->defaultSql_.reset();
  } else {
    column_->defaultSql_ = defaultText(value);
  }
}

// ---------------------------------------------------------------- Column

void Column::setType(int32_t v) {
  type_ = v;
  // Clearing the file's declaration makes Tables::Append derive the declaration from type and size
  // instead.
  declaredType_.clear();
}

void Column::setDefinedSize(int64_t v) {
  definedSize_ = v;
  declaredType_.clear();
}

Property Column::Properties(const std::string& name) {
  const std::string n = upper(name);
  // The name is checked without regard to case but kept as given; the Property compares it again
  // in upper case on every read and write.
  if (n != "AUTOINCREMENT" && n != "NULLABLE" && n != "DEFAULT" && n != "PRIMARYKEY") itemNotFound(name);
  return Property(this, name);
}

// ---------------------------------------------------------------- Columns

ColumnPtr Columns::Item(long index) const {
  // Positions count from 0 here, unlike Collection.
  if (index < 0 || index >= Count()) itemNotFound(std::to_string(index));
  return items_[static_cast<size_t>(index)];
}

ColumnPtr Columns::Item(const std::string& name) const {
  const std::string u = upper(name);
  // Linear search returning the first column whose name matches ignoring case.
  for (const ColumnPtr& c : items_)
    if (upper(c->name_) == u) return c;
  itemNotFound(name);
}

void Columns::Append(const std::string& name, int32_t type, int64_t definedSize) {
  ColumnPtr c = Column::create();
  c->name_ = name;
  c->type_ = type;
  // A size of zero or less takes the type's usual size.
  c->definedSize_ = definedSize > 0 ? definedSize : jet::defaultSize(type);
  Append(c);
}

void Columns::Append(const ColumnPtr& column) {
  if (!column || column->name_.empty()) raiseError(errnum::kInvalidArgument, "A column needs a name.");
  const std::string u = upper(column->name_);
  for (const ColumnPtr& c : items_)
    if (upper(c->name_) == u) raiseError(kDuplicateName, "The column '" + column->name_ + "' already exists.");
  // The table stores its own copy, so later changes to the source column do not reach it; Item
  // then returns that stored copy, through which this table's column can be changed.
  items_.push_back(ColumnPtr(new Column(*column)));
}

// ---------------------------------------------------------------- Tables

void Tables::load() {
  // The name list stays cached until Refresh, Delete, Append or a new connection clears loaded_.
  if (loaded_) return;
  const ResultData rows = sessionOf(catalog_).openSchema(adSchemaTables);
  names_.clear();
  // Takes the third column of each schema row, the table name.
  for (const auto& row : rows.rows) names_.push_back(row[2].text());
  // Each position starts without a Table; definitions are read only on first access.
  cache_.assign(names_.size(), nullptr);
  loaded_ = true;
}

void Tables::Refresh() {
  loaded_ = false;
  load();
}

long Tables::Count() {
  load();
  return static_cast<long>(names_.size());
}

TablePtr Tables::Item(long index) {
  load();
  if (index < 0 || index >= static_cast<long>(names_.size())) itemNotFound(std::to_string(index));
  auto& slot = cache_[static_cast<size_t>(index)];
  // Later calls return the same Table object until a reload; Table objects handed out earlier stay
  // alive but are no longer returned.
  if (!slot) slot = read(names_[static_cast<size_t>(index)]);
  return slot;
}

TablePtr Tables::Item(const std::string& name) {
  load();
  const std::string u = upper(name);
  for (size_t i = 0; i < names_.size(); ++i)
    if (upper(names_[i]) == u) return Item(static_cast<long>(i));
  itemNotFound(name);
}

// A table's definition as the file holds it.
TablePtr Tables::read(const std::string& name) {
  sqlite3* db = sessionOf(catalog_).handle();
  bool autoIncrement = false;
  {
    jet::PreparedStatement st(db, "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?");
    st.bindText(1, name);
    if (st.step()) {
      const std::string sql = st.text(0);
      const jet::TokenizeResult tk = jet::tokenize(sql);
      // Any AUTOINCREMENT word in the table's CREATE text marks the table; the flag is given below
      // only to an INTEGER key column.
      for (const jet::Token& t : tk.tokens)
        if (t.kind == jet::TokKind::Word && jet::wordIs(std::string_view(sql).substr(t.pos, t.len), "AUTOINCREMENT"))
          autoIncrement = true;
    }
  }
  TablePtr table = Table::create();
  table->name_ = name;
  table->parent_ = catalog_->weak_from_this();
  jet::PreparedStatement st(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
  st.bindText(1, name);
  while (st.step()) {
    ColumnPtr c = Column::create();
    c->name_ = st.text(0);
    c->declaredType_ = st.text(1);
    const jet::ColumnType type = jet::typeFromDeclared(c->declaredType_);
    // A declaration with no known type code (code 0) reads as variable text of that type's usual
    // size.
    c->type_ = type.code ? type.code : adVarWChar;
    c->definedSize_ = type.code ? type.size : jet::defaultSize(adVarWChar);
    // The notnull column is 0 for a column that accepts null.
    c->nullable_ = sqlite3_column_int(st.get(), 2) == 0;
    // The default stays as the raw SQL text of the declaration; a NULL in this column means none
    // was declared.
    if (sqlite3_column_type(st.get(), 3) != SQLITE_NULL) c->defaultSql_ = st.text(3);
    // pk is the column's 1-based place in the primary key, 0 outside it.
    c->primaryKeyOrdinal_ = sqlite3_column_int(st.get(), 4);
    c->autoIncrement_ = autoIncrement && c->primaryKeyOrdinal_ > 0 && jet::wordIs(c->declaredType_, "INTEGER");
    // The counter is the row key and cannot hold null, whatever notnull reports.
    if (c->autoIncrement_) c->nullable_ = false;
    table->columns_.items_.push_back(std::move(c));
  }
  return table;
}

void Tables::Delete(const std::string& name) {
  // Lookup ignores case and raises when the table is absent; the DROP uses the name as the file
  // spells it.
  TablePtr table = Item(name);
  jet::TranslatedStatement drop;
  drop.kind = jet::StatementKind::DropTable;
  drop.object = table->Name();
  drop.sql = "DROP TABLE " + quoteName(table->Name());
  sessionOf(catalog_).runDefinition(drop);
  // Forces the name list to be read again on next access.
  loaded_ = false;
}

void Tables::Append(const TablePtr& table) {
  if (!table || table->name_.empty()) raiseError(errnum::kInvalidArgument, "A table needs a name.");
  const auto& cols = table->columns_.items_;
  if (cols.empty()) raiseError(errnum::kInvalidArgument, "The table '" + table->name_ + "' has no columns.");
  const Column* counter = nullptr;
  std::vector<const Column*> key;
  // At most one auto-increment column is allowed; key columns are collected for the key clause.
  for (const ColumnPtr& c : cols) {
    if (c->autoIncrement_) {
      if (counter) raiseError(errnum::kInvalidArgument, "A table can have only one auto-increment column.");
      counter = c.get();
    }
    if (c->primaryKeyOrdinal_ > 0) key.push_back(c.get());
  }
  // Stable sort, so columns sharing a key position keep their column order.
  std::stable_sort(key.begin(), key.end(),
                   [](const Column* a, const Column* b) { return a->primaryKeyOrdinal_ < b->primaryKeyOrdinal_; });
  std::string sql = "CREATE TABLE " + quoteName(table->name_) + " (";
  for (size_t i = 0; i < cols.size(); ++i) {
    const Column& c = *cols[i];
    if (i) sql += ", ";
    sql += quoteName(c.name_) + " ";
    if (c.autoIncrement_) {
      // In SQLite this makes the column the row key, numbering new rows from 1; it is never null,
      // so no NOT NULL is written.
      sql += "INTEGER PRIMARY KEY AUTOINCREMENT";
    } else {
      sql += c.declaredType_.empty() ? jet::declaredFromType(c.type_, c.definedSize_) : c.declaredType_;
      if (!c.nullable_) sql += " NOT NULL";
    }
    // Parentheses let the default be an expression as well as a literal.
    if (c.defaultSql_) sql += " DEFAULT (" + *c.defaultSql_ + ")";
    // Text columns compare without regard to letter case.
    if (jet::isTextType(c.type_)) sql += " COLLATE NOCASE";
  }
  // The auto-increment column is the row key; a key on other columns stays unique.
  const bool keyIsCounter = key.size() == 1 && key[0] == counter;
  // SQLite allows one primary key, so with a counter the other key becomes UNIQUE: a counter ID
  // with key (A, B) gives UNIQUE ([A], [B]), while a key of ID alone adds nothing.
  if (!key.empty() && !keyIsCounter) {
    sql += counter ? ", UNIQUE (" : ", PRIMARY KEY (";
    for (size_t i = 0; i < key.size(); ++i) sql += (i ? ", " : "") + quoteName(key[i]->name_);
    sql += ")";
  }
  sql += ")";
  jet::TranslatedStatement create;
  create.kind = jet::StatementKind::CreateTable;
  create.object = table->name_;
  create.sql = sql;
  sessionOf(catalog_).runDefinition(create);
  // A table built in memory without a parent gets this catalog.
  if (!table->parent_.lock()) table->parent_ = catalog_->weak_from_this();
  loaded_ = false;
}

// ---------------------------------------------------------------- Catalog

void Catalog::setActiveConnection(ConnectionPtr connection) {
  // The connection is stored only after the check passes, so a refused one leaves the previous
  // connection in place.
  jet::jetSessionOf(connection);  // raises unless it is an open database file
  connection_ = std::move(connection);
  // The table list is read again through the new connection on next access.
  tables_.loaded_ = false;
}

}  // namespace tirvane::adox
