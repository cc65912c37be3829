// Writing a database file as SQL Server T-SQL, or creating it on a server:
// the file's catalog (SQLite's own table_info, index_list and
// foreign_key_list of the user's tables) and declared types read once, then
// rendered for SQL Server or for PostgreSQL.
#include "tirvane/ServerExport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSession.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/Error.h"
#include "tirvane/StoredProcedures.h"

namespace tirvane {

namespace {

enum class Kind { Int, SmallInt, TinyInt, BigInt, Bit, Money, SmallMoney, Decimal, Float, Real, DateTime, Date, Time,
                  FixedText, Text, Binary, Guid };

struct ColumnType {
  Kind kind = Kind::Text;
  int length = 0;  // 0: max (text and binary)
  int precision = 18;
  int scale = 0;
};

struct Column {
  std::string name;
  ColumnType type;
  bool notNull = false;
  bool identity = false;
};

struct Index {
  std::string name;
  bool unique = false;
  bool constraint = false;  // a UNIQUE of the table's definition
  std::vector<std::string> columns;
};

struct ForeignKey {
  std::string table;
  std::vector<std::string> from, to;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  std::vector<Index> indexes;
  std::vector<ForeignKey> foreignKeys;
};

enum class Dialect { SqlServer, PostgreSql };

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) jet::raiseSqlite(db, sqlite3_errcode(db));
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) jet::raiseSqlite(db_, rc);
    return rc == SQLITE_ROW;
  }
  std::string text(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string();
  }
  int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }
  sqlite3_stmt* handle() const { return st_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

std::string upper(std::string s) { return SqlText::ToUpperAscii(s); }

std::string sqliteName(const std::string& name) { return "\"" + SqlText::ReplaceAll(name, "\"", "\"\"") + "\""; }

// The declared type of a column as the file keeps it ("NVARCHAR(40)", "MONEY", "TEXT(255)").
ColumnType typeOf(const std::string& declared) {
  const std::string d = upper(declared);
  const size_t open = d.find('(');
  std::string base = std::string(SqlText::TrimSpace(d.substr(0, open)));
  std::vector<int> args;
  if (open != std::string::npos) {
    std::istringstream in(d.substr(open + 1));
    std::string part;
    while (std::getline(in, part, ',')) {
      const std::string p = std::string(SqlText::TrimSpace(part.substr(0, part.find(')'))));
      args.push_back(p == "MAX" ? 0 : std::atoi(p.c_str()));
    }
  }
  const auto arg = [&](size_t i, int fallback) { return i < args.size() ? args[i] : fallback; };
  static const std::map<std::string, Kind> kinds = {
      {"INT", Kind::Int}, {"INTEGER", Kind::Int}, {"LONG", Kind::Int}, {"COUNTER", Kind::Int},
      {"AUTOINCREMENT", Kind::Int}, {"SMALLINT", Kind::SmallInt}, {"SHORT", Kind::SmallInt},
      {"TINYINT", Kind::TinyInt}, {"BYTE", Kind::TinyInt}, {"BIGINT", Kind::BigInt}, {"BIT", Kind::Bit},
      {"YESNO", Kind::Bit}, {"BOOLEAN", Kind::Bit}, {"LOGICAL", Kind::Bit}, {"MONEY", Kind::Money},
      {"CURRENCY", Kind::Money}, {"SMALLMONEY", Kind::SmallMoney}, {"DECIMAL", Kind::Decimal},
      {"NUMERIC", Kind::Decimal}, {"FLOAT", Kind::Float}, {"DOUBLE", Kind::Float}, {"REAL", Kind::Real},
      {"SINGLE", Kind::Real}, {"DATETIME", Kind::DateTime}, {"SMALLDATETIME", Kind::DateTime},
      {"DATETIME2", Kind::DateTime}, {"DATE", Kind::Date}, {"TIME", Kind::Time}, {"CHAR", Kind::FixedText},
      {"NCHAR", Kind::FixedText}, {"BINARY", Kind::Binary}, {"VARBINARY", Kind::Binary},
      {"IMAGE", Kind::Binary}, {"BLOB", Kind::Binary}, {"LONGBINARY", Kind::Binary},
      {"GUID", Kind::Guid}, {"UNIQUEIDENTIFIER", Kind::Guid}};
  ColumnType t;
  const auto it = kinds.find(base);
  t.kind = it == kinds.end() ? Kind::Text : it->second;
  if (t.kind == Kind::Decimal) {
    t.precision = arg(0, 18);
    t.scale = arg(1, 0);
  }
  if (t.kind == Kind::Text || t.kind == Kind::FixedText || t.kind == Kind::Binary) {
    t.length = arg(0, t.kind == Kind::FixedText ? 1 : 0);
    if (t.length > 4000) t.length = 0;
  }
  return t;
}

std::vector<Table> readTables(sqlite3* db) {
  std::vector<Table> tables;
  std::map<std::string, std::string> sqlOf;
  {
    Statement st(db,
                 "SELECT name, sql FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
                 "'\\' AND name NOT LIKE '\\_tirvane\\_%' ESCAPE '\\' AND name <> '_zarn_StoredProcs' COLLATE NOCASE "
                 "AND name <> 'MSysObjects' COLLATE NOCASE ORDER BY name COLLATE NOCASE");
    while (st.step()) {
      tables.push_back(Table{st.text(0), {}, {}, {}, {}});
      sqlOf[st.text(0)] = upper(st.text(1));
    }
  }
  for (Table& t : tables) {
    std::vector<std::pair<int, std::string>> key;
    Statement cols(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
    sqlite3_bind_text(cols.handle(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    while (cols.step()) {
      Column c{cols.text(0), typeOf(cols.text(1)), cols.integer(2) != 0, false};
      if (cols.integer(3) > 0) key.emplace_back(static_cast<int>(cols.integer(3)), c.name);
      c.identity = cols.integer(3) > 0 && upper(cols.text(1)) == "INTEGER" &&
                   sqlOf[t.name].find("AUTOINCREMENT") != std::string::npos;
      t.columns.push_back(std::move(c));
    }
    std::sort(key.begin(), key.end());
    for (auto& [n, name] : key) t.primaryKey.push_back(name);
    if (t.primaryKey.size() == 1)
      for (Column& c : t.columns) c.notNull = c.notNull || c.name == t.primaryKey[0];

    Statement list(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY name");
    sqlite3_bind_text(list.handle(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    while (list.step()) {
      if (list.text(2) == "pk") continue;
      Index ix{list.text(0), list.integer(1) != 0, list.text(2) == "u", {}};
      Statement info(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
      sqlite3_bind_text(info.handle(), 1, ix.name.c_str(), -1, SQLITE_TRANSIENT);
      while (info.step()) ix.columns.push_back(info.text(0));
      if (ix.constraint) ix.name = "UQ_" + t.name + "_" + ix.columns.front();
      t.indexes.push_back(std::move(ix));
    }

    Statement fks(db, "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq");
    sqlite3_bind_text(fks.handle(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    int64_t last = -1;
    while (fks.step()) {
      if (fks.integer(0) != last) t.foreignKeys.push_back(ForeignKey{fks.text(1), {}, {}});
      last = fks.integer(0);
      t.foreignKeys.back().from.push_back(fks.text(2));
      t.foreignKeys.back().to.push_back(fks.text(3));
    }
  }
  // Tables a foreign key refers to come first (a cycle keeps name order).
  std::vector<Table> ordered;
  std::set<std::string> placed;
  while (!tables.empty()) {
    auto ready = std::find_if(tables.begin(), tables.end(), [&](const Table& t) {
      return std::all_of(t.foreignKeys.begin(), t.foreignKeys.end(), [&](const ForeignKey& f) {
        return placed.count(upper(f.table)) || upper(f.table) == upper(t.name);
      });
    });
    if (ready == tables.end()) ready = tables.begin();
    placed.insert(upper(ready->name));
    ordered.push_back(std::move(*ready));
    tables.erase(ready);
  }
  return ordered;
}

std::string quoteName(const std::string& name, Dialect d) {
  if (d == Dialect::SqlServer) return "[" + SqlText::ReplaceAll(name, "]", "]]") + "]";
  // Lower case, so that the application's unquoted names find them.
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return "\"" + SqlText::ReplaceAll(lower, "\"", "\"\"") + "\"";
}

std::string typeName(const ColumnType& t, Dialect d) {
  const bool pg = d == Dialect::PostgreSql;
  const std::string len = t.length > 0 ? "(" + std::to_string(t.length) + ")" : "";
  switch (t.kind) {
    case Kind::Int: return pg ? "integer" : "int";
    case Kind::SmallInt: return "smallint";
    case Kind::TinyInt: return pg ? "smallint" : "tinyint";
    case Kind::BigInt: return "bigint";
    case Kind::Bit: return pg ? "boolean" : "bit";
    case Kind::Money: return pg ? "numeric(19,4)" : "money";
    case Kind::SmallMoney: return pg ? "numeric(10,4)" : "smallmoney";
    case Kind::Decimal:
      return std::string(pg ? "numeric(" : "decimal(") + std::to_string(t.precision) + "," +
             std::to_string(t.scale) + ")";
    case Kind::Float: return pg ? "double precision" : "float";
    case Kind::Real: return "real";
    case Kind::DateTime: return pg ? "timestamp" : "datetime";
    case Kind::Date: return "date";
    case Kind::Time: return "time";
    case Kind::FixedText: return (pg ? "char" : "nchar") + len;
    case Kind::Text: return pg ? (t.length ? "varchar" + len : "text") : "nvarchar" + (t.length ? len : "(max)");
    case Kind::Binary: return pg ? "bytea" : "varbinary" + (t.length ? len : "(max)");
    case Kind::Guid: return pg ? "uuid" : "uniqueidentifier";
  }
  return "text";
}

std::string nameList(const std::vector<std::string>& names, Dialect d) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + quoteName(n, d);
  return out;
}

std::string createTable(const Table& t, Dialect d) {
  std::string sql = "CREATE TABLE " + quoteName(t.name, d) + " (";
  const char* sep = "\n  ";
  for (const Column& c : t.columns) {
    sql += sep + quoteName(c.name, d) + " " + typeName(c.type, d);
    if (c.identity) sql += d == Dialect::SqlServer ? " IDENTITY(1,1)" : " GENERATED BY DEFAULT AS IDENTITY";
    sql += c.notNull ? " NOT NULL" : " NULL";
    sep = ",\n  ";
  }
  if (!t.primaryKey.empty())
    sql += sep + std::string("CONSTRAINT ") + quoteName("PK_" + t.name, d) + " PRIMARY KEY (" +
           nameList(t.primaryKey, d) + ")";
  for (const Index& ix : t.indexes)
    if (ix.constraint)
      sql += sep + std::string("CONSTRAINT ") + quoteName(ix.name, d) + " UNIQUE (" + nameList(ix.columns, d) + ")";
  for (const ForeignKey& f : t.foreignKeys)
    sql += sep + std::string("FOREIGN KEY (") + nameList(f.from, d) + ") REFERENCES " + quoteName(f.table, d) + " (" +
           nameList(f.to, d) + ")";
  return sql + "\n)";
}

std::vector<std::string> createIndexes(const Table& t, Dialect d) {
  std::vector<std::string> out;
  for (const Index& ix : t.indexes)
    if (!ix.constraint)
      out.push_back(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " + quoteName(ix.name, d) + " ON " +
                    quoteName(t.name, d) + " (" + nameList(ix.columns, d) + ")");
  return out;
}

std::string fixed(double v, int scale) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", scale, v);
  return buf;
}

// One stored value as a literal of the dialect.
std::string literal(sqlite3_stmt* st, int i, const ColumnType& t, Dialect d) {
  const bool pg = d == Dialect::PostgreSql;
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_BLOB: {
      static const char* const hex = "0123456789ABCDEF";
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
      std::string out = pg ? "'\\x" : "0x";
      for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) out += {hex[bytes[k] >> 4], hex[bytes[k] & 15]};
      return pg ? out + "'" : out;
    }
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      const bool whole = sqlite3_column_type(st, i) == SQLITE_INTEGER;
      const double v = sqlite3_column_double(st, i);
      switch (t.kind) {
        case Kind::Bit: return v != 0 ? (pg ? "TRUE" : "1") : (pg ? "FALSE" : "0");
        case Kind::Money:
        case Kind::SmallMoney: return whole ? std::to_string(sqlite3_column_int64(st, i)) : fixed(v, 4);
        case Kind::Decimal: return whole ? std::to_string(sqlite3_column_int64(st, i)) : fixed(v, t.scale);
        default: break;
      }
      if (whole) return std::to_string(sqlite3_column_int64(st, i));
      if (!std::isfinite(v)) return "NULL";
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      return buf;
    }
    default: break;
  }
  std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                   static_cast<size_t>(sqlite3_column_bytes(st, i)));
  // Dates are stored 'YYYY-MM-DD HH:MM:SS'; the T form reads the same whatever the server's date format.
  if ((t.kind == Kind::DateTime || t.kind == Kind::Date || t.kind == Kind::Time) && text.size() >= 19 &&
      text[4] == '-' && text[10] == ' ') {
    text[10] = 'T';
    if (t.kind == Kind::Date) text = text.substr(0, 10);
    if (t.kind == Kind::Time) text = text.substr(11, 8);
    return "'" + text + "'";
  }
  if (t.kind == Kind::Bit && (upper(text) == "TRUE" || upper(text) == "FALSE"))
    return upper(text) == "TRUE" ? (pg ? "TRUE" : "1") : (pg ? "FALSE" : "0");
  return (pg ? "'" : "N'") + SqlText::ReplaceAll(text, "'", "''") + "'";
}

// Calls back with each INSERT of a table's rows, rowsPerInsert rows to one statement.
template <class Sink>
int64_t insertStatements(sqlite3* db, const Table& t, Dialect d, Sink&& sink) {
  std::string select;
  for (const Column& c : t.columns) select += (select.empty() ? "" : ", ") + sqliteName(c.name);
  Statement st(db, "SELECT " + select + " FROM " + sqliteName(t.name) + " ORDER BY rowid");
  std::vector<std::string> names;
  for (const Column& c : t.columns) names.push_back(c.name);
  const std::string head = "INSERT INTO " + quoteName(t.name, d) + " (" + nameList(names, d) + ") VALUES";
  std::string sql;
  int64_t rows = 0;
  int inBatch = 0;
  while (st.step()) {
    std::string row = "(";
    for (size_t i = 0; i < t.columns.size(); ++i)
      row += (i ? ", " : "") + literal(st.handle(), static_cast<int>(i), t.columns[i].type, d);
    sql += (inBatch ? ",\n" : head + "\n") + row + ")";
    ++rows;
    if (++inBatch == kExportRowsPerInsert) {
      sink(sql);
      sql.clear();
      inBatch = 0;
    }
  }
  if (inBatch) sink(sql);
  return rows;
}

bool hasIdentity(const Table& t) {
  return std::any_of(t.columns.begin(), t.columns.end(), [](const Column& c) { return c.identity; });
}

// PostgreSQL: the identity's counter goes on after the highest value copied.
std::string restartIdentity(const Table& t, const Column& c) {
  const std::string table = quoteName(t.name, Dialect::PostgreSql);
  const std::string column = quoteName(c.name, Dialect::PostgreSql);
  // The table's name is read as SQL (quoted); the column's is taken as written.
  const auto text = [](const std::string& s) { return "'" + SqlText::ReplaceAll(s, "'", "''") + "'"; };
  return "SELECT setval(pg_get_serial_sequence(" + text(table) + ", " + text(column.substr(1, column.size() - 2)) +
         "), coalesce(max(" + column + "), 0) + 1, false) FROM " + table;
}

Dialect dialectOf(const ConnectionPtr& server) {
  const std::string name = upper(server->Properties("DBMS Name").text());
  return name.find("POSTGRES") != std::string::npos ? Dialect::PostgreSql : Dialect::SqlServer;
}

}  // namespace

void writeSchemaScript(const ConnectionPtr& file, std::ostream& out) {
  for (const Table& t : readTables(jet::jetSessionOf(file).handle())) {
    out << createTable(t, Dialect::SqlServer) << "\nGO\n";
    for (const std::string& ix : createIndexes(t, Dialect::SqlServer)) out << ix << "\nGO\n";
  }
}

void writeDataScript(const ConnectionPtr& file, std::ostream& out) {
  sqlite3* db = jet::jetSessionOf(file).handle();
  for (const Table& t : readTables(db)) {
    const bool identity = hasIdentity(t);
    const std::string name = quoteName(t.name, Dialect::SqlServer);
    if (identity) out << "SET IDENTITY_INSERT " << name << " ON\nGO\n";
    insertStatements(db, t, Dialect::SqlServer, [&](const std::string& sql) { out << sql << "\nGO\n"; });
    if (identity) out << "SET IDENTITY_INSERT " << name << " OFF\nGO\n";
  }
}

void writeProcedureScript(const ConnectionPtr& file, std::ostream& out) {
  for (const std::string& name : listProcedures(file)) {
    const std::string text = procedureText(file, name).value_or(std::string());
    out << text << (text.empty() || text.back() != '\n' ? "\n" : "") << "GO\n";
  }
}

ServerCopy copyToServer(const ConnectionPtr& file, const ConnectionPtr& server) {
  sqlite3* db = jet::jetSessionOf(file).handle();
  const Dialect d = dialectOf(server);
  const std::vector<Table> tables = readTables(db);
  const auto run = [&](const std::string& sql) { server->Execute(sql, nullptr, adExecuteNoRecords); };
  ServerCopy copied;
  int64_t& rows = copied.rows;
  server->BeginTrans();
  try {
    for (const Table& t : tables) {
      run(createTable(t, d));
      for (const std::string& ix : createIndexes(t, d)) run(ix);
    }
    for (const Table& t : tables) {
      const bool identity = hasIdentity(t) && d == Dialect::SqlServer;
      if (identity) run("SET IDENTITY_INSERT " + quoteName(t.name, d) + " ON");
      rows += insertStatements(db, t, d, run);
      if (identity) run("SET IDENTITY_INSERT " + quoteName(t.name, d) + " OFF");
      if (d == Dialect::PostgreSql)
        for (const Column& c : t.columns)
          if (c.identity) run(restartIdentity(t, c));
    }
    // Each CREATE PROCEDURE or FUNCTION is a batch of its own, as a server wants it.
    if (d == Dialect::SqlServer)
      for (const std::string& name : listProcedures(file)) {
        run(procedureText(file, name).value_or(std::string()));
        ++copied.procedures;
      }
    server->CommitTrans();
  } catch (...) {
    server->RollbackTrans();
    throw;
  }
  return copied;
}

}  // namespace tirvane
