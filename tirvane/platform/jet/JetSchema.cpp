// Bookkeeping, system view, schema rowsets and storing triggers.
#include "platform/jet/JetSchema.h"

#include <chrono>
#include <ctime>

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetTypes.h"
#include "platform/jet/JetValues.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Error.h"

namespace tirvane::jet {

namespace {

const char* const kObjectsTable = "_tirvane_objects";

std::string quoteName(const std::string& name) { return "[" + name + "]"; }

std::string nowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Filter of the user's tables and views in sqlite_master (alias m).
const char* const kUserObjects =
    "m.type IN ('table','view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND m.name NOT LIKE '\\_tirvane\\_%' ESCAPE '\\'";

// Files written by earlier versions call these from their triggers until
// upgradeNormalizers rewrites them.
void storeDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int t = sqlite3_value_type(argv[0]);
  if (t == SQLITE_TEXT) {
    const std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                             static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    if (s.size() == 19 && parseStoredDate(s)) return sqlite3_result_value(ctx, argv[0]);
    if (auto d = dateOfValue(argv[0])) {
      const std::string iso = vartext::formatIsoDate(*d);
      return sqlite3_result_text(ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
    }
  } else if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
    const std::string iso = vartext::formatIsoDate(Date{sqlite3_value_double(argv[0])});
    return sqlite3_result_text(ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
  }
  sqlite3_result_value(ctx, argv[0]);
}

void storeBool(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int t = sqlite3_value_type(argv[0]);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0 ? -1 : 0);
  if (t == SQLITE_TEXT) {
    const std::string s = textOfValue(argv[0]);
    if (auto n = vartext::parseNumber(s)) return sqlite3_result_int(ctx, *n != 0 ? -1 : 0);
    if (s.size() == 4 && (s[0] == 'T' || s[0] == 't')) return sqlite3_result_int(ctx, -1);
    if (s.size() == 5 && (s[0] == 'F' || s[0] == 'f')) return sqlite3_result_int(ctx, 0);
  }
  sqlite3_result_value(ctx, argv[0]);
}

std::string substitute(std::string text, const std::string& mark, const std::string& value) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

// A time "h:mm[:ss]" with a two-digit hour, as SQLite's date functions read it.
const char* const kTime = "CASE WHEN {t} GLOB '[0-9]:*' THEN '0' || {t} ELSE {t} END";

// The stored form of a date value, in SQLite's own SQL so that any program
// writing the file gets it: serial day numbers (whole days since 1899-12-30,
// the fraction the time of day), "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" (or with T),
// "M/D/YYYY[ H:MM[:SS]]", "D Mon YYYY" (English month abbreviations) and
// "H:MM[:SS]" become "YYYY-MM-DD HH:MM:SS"; any other value stays as written.
std::string dateNormalizer(const std::string& x) {
  const std::string afterFirst = "substr({x}, instr({x}, '/') + 1)";
  const std::string year = substitute("substr({a}, instr({a}, '/') + 1)", "{a}", afterFirst);
  const std::string day = substitute("printf('%04d-%02d-%02d', CAST({y} AS INTEGER), CAST({x} AS INTEGER), "
                                     "CAST({a} AS INTEGER))",
                                     "{y}", year);
  const std::string clock = substitute(kTime, "{t}", "trim(substr({y}, 5))");
  const std::string us =
      "CASE WHEN ({x} GLOB '[0-9]/*' OR {x} GLOB '[0-9][0-9]/*') AND ({a} GLOB '[0-9]/*' OR {a} GLOB "
      "'[0-9][0-9]/*') AND {y} GLOB '[0-9][0-9][0-9][0-9]*' AND (length({y}) = 4 OR substr({y}, 5, 1) = ' ') "
      "AND date({d}, '+0 days') = {d} THEN datetime({d} || CASE WHEN length({y}) > 4 THEN ' ' || " +
      clock + " ELSE '' END) END";
  // "3 Feb 2003": the month's place in the list of abbreviations gives its number.
  const std::string month = "instr('JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC', upper(substr({x}, instr({x}, ' ') + 1, 3)))";
  const std::string named = substitute(
      "CASE WHEN {m} > 0 AND ({m} - 1) % 3 = 0 AND length({x}) = instr({x}, ' ') + 8 AND date({n}, '+0 days') = {n} "
      "THEN datetime({n}) END",
      "{n}", "printf('%04d-%02d-%02d', CAST(substr({x}, instr({x}, ' ') + 5, 4) AS INTEGER), ({m} + 2) / 3, "
             "CAST({x} AS INTEGER))");
  std::string sql =
      "CASE WHEN typeof({x}) IN ('integer', 'real') THEN coalesce(datetime(2415018.5 + CAST({x} AS INTEGER) + "
      "round(abs({x} - CAST({x} AS INTEGER)) * 86400) / 86400.0), {x}) "
      "WHEN typeof({x}) <> 'text' THEN {x} "
      "WHEN {x} GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND date({x}, '+0 days') = substr({x}, 1, 10) "
      "THEN coalesce(datetime({x}), {x}) "
      "WHEN {x} GLOB '*/*/*' THEN coalesce(" + us + ", {x}) "
      "WHEN {x} GLOB '[0-9] [A-Za-z][A-Za-z][A-Za-z] [0-9][0-9][0-9][0-9]' OR "
      "{x} GLOB '[0-9][0-9] [A-Za-z][A-Za-z][A-Za-z] [0-9][0-9][0-9][0-9]' THEN coalesce(" + named + ", {x}) "
      "WHEN {x} GLOB '[0-9]:[0-9][0-9]*' OR {x} GLOB '[0-9][0-9]:[0-9][0-9]*' THEN coalesce('1899-12-30 ' || "
      "time(" + substitute(kTime, "{t}", "{x}") + "), {x}) "
      "ELSE {x} END";
  sql = substitute(sql, "{m}", month);
  sql = substitute(sql, "{d}", day);
  sql = substitute(sql, "{y}", year);
  sql = substitute(sql, "{a}", afterFirst);
  return substitute(sql, "{x}", x);
}

// The stored form of a yes/no value: -1 for any number but 0 (text digits
// reach the trigger as numbers through the column's numeric affinity) and for
// "true", 0 for 0 and "false"; any other value stays as written.
std::string boolNormalizer(const std::string& x) {
  return substitute(
      "CASE WHEN typeof({x}) IN ('integer', 'real') THEN -({x} <> 0) "
      "WHEN typeof({x}) = 'text' AND lower(trim({x})) = 'true' THEN -1 "
      "WHEN typeof({x}) = 'text' AND lower(trim({x})) = 'false' THEN 0 ELSE {x} END",
      "{x}", x);
}

}  // namespace

int registerStoreFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function_v2(db, "jet_storedate", 1, flags, nullptr, storeDate, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "jet_storebool", 1, flags, nullptr, storeBool, nullptr, nullptr, nullptr);
  return rc;
}

bool hasBookkeeping(sqlite3* db) {
  PreparedStatement st(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
  st.bindText(1, kObjectsTable);
  return st.step();
}

bool ensureBookkeeping(sqlite3* db) {
  if (hasBookkeeping(db)) return true;
  if (sqlite3_db_readonly(db, "main") == 1) return false;
  execSql(db, std::string("CREATE TABLE IF NOT EXISTS main.") + kObjectsTable +
                  " (name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, created DATETIME, modified DATETIME)"
                  " WITHOUT ROWID");
  return true;
}

void installSystemViews(sqlite3* db) {
  const bool dates = hasBookkeeping(db);
  std::string sql =
      "DROP VIEW IF EXISTS temp.MSysObjects; "
      "CREATE TEMP VIEW MSysObjects AS SELECT m.name COLLATE NOCASE AS Name, "
      "CASE m.type WHEN 'view' THEN 5 ELSE 1 END AS Type, ";
  sql += dates ? "o.created AS DateCreate, o.modified AS DateUpdate, "
               : "CAST(NULL AS DATETIME) AS DateCreate, CAST(NULL AS DATETIME) AS DateUpdate, ";
  sql += "0 AS Flags, m.rowid AS Id, 0 AS ParentId FROM main.sqlite_master m ";
  if (dates) sql += std::string("LEFT JOIN main.") + kObjectsTable + " o ON o.name = m.name ";
  sql += std::string("WHERE ") + kUserObjects;
  execSql(db, sql);
}

void recordCreated(sqlite3* db, const std::string& name) {
  if (!ensureBookkeeping(db)) return;
  PreparedStatement st(db, std::string("INSERT OR REPLACE INTO main.") + kObjectsTable +
                               " (name, created, modified) VALUES (?, ?, ?)");
  const std::string now = nowText();
  st.bindText(1, name);
  st.bindText(2, now);
  st.bindText(3, now);
  st.step();
}

void recordChanged(sqlite3* db, const std::string& name) {
  if (!hasBookkeeping(db)) return;
  PreparedStatement st(db, std::string("UPDATE main.") + kObjectsTable + " SET modified = ? WHERE name = ?");
  st.bindText(1, nowText());
  st.bindText(2, name);
  st.step();
}

void recordDropped(sqlite3* db, const std::string& name) {
  if (!hasBookkeeping(db)) return;
  PreparedStatement st(db, std::string("DELETE FROM main.") + kObjectsTable + " WHERE name = ?");
  st.bindText(1, name);
  st.step();
}

ResultData schemaRowset(sqlite3* db, int32_t schema) {
  if (schema != adSchemaTables && schema != adSchemaViews)
    raiseError(errnum::kInvalidArgument, "Object or provider is not capable of performing requested operation.");
  const bool views = schema == adSchemaViews;
  const bool dates = hasBookkeeping(db);
  std::string sql = "SELECT m.name, ";
  sql += dates ? "o.created, o.modified " : "NULL, NULL ";
  sql += "FROM main.sqlite_master m ";
  if (dates) sql += std::string("LEFT JOIN main.") + kObjectsTable + " o ON o.name = m.name ";
  sql += std::string("WHERE ") + kUserObjects + (views ? " AND m.type = 'view'" : " AND m.type = 'table'");
  sql += " ORDER BY m.name COLLATE NOCASE, m.name";
  ResultData r;
  auto field = [&](const char* name, int32_t type) { r.fields.push_back(FieldInfo{name, type, 0, {}, {}}); };
  field("TABLE_CATALOG", adVarWChar);
  field("TABLE_SCHEMA", adVarWChar);
  field("TABLE_NAME", adVarWChar);
  field("TABLE_TYPE", adVarWChar);
  if (views) field("VIEW_DEFINITION", adLongVarWChar);
  field("DESCRIPTION", adVarWChar);
  field("DATE_CREATED", adDate);
  field("DATE_MODIFIED", adDate);
  PreparedStatement st(db, sql);
  while (st.step()) {
    std::vector<Variant> row;
    row.push_back(Variant::null());
    row.push_back(Variant::null());
    row.push_back(Variant(st.text(0)));
    row.push_back(Variant(views ? "VIEW" : "TABLE"));
    if (views) row.push_back(Variant::null());
    row.push_back(Variant::null());
    row.push_back(columnVariant(st.get(), 1, adDate));
    row.push_back(columnVariant(st.get(), 2, adDate));
    r.rows.push_back(std::move(row));
  }
  return r;
}

void installNormalizers(sqlite3* db, const std::string& table) {
  using Normalizer = std::string (*)(const std::string&);
  std::vector<std::pair<std::string, Normalizer>> columns;
  {
    PreparedStatement st(db, "SELECT name, type FROM pragma_table_info(?)");
    st.bindText(1, table);
    while (st.step()) {
      const int32_t code = typeFromDeclared(st.text(1)).code;
      if (code == adDate) columns.emplace_back(st.text(0), dateNormalizer);
      else if (code == adBoolean) columns.emplace_back(st.text(0), boolNormalizer);
    }
  }
  const std::string ins = quoteName(std::string(kOwnPrefix) + "ins_" + table);
  const std::string upd = quoteName(std::string(kOwnPrefix) + "upd_" + table);
  std::string sql = "DROP TRIGGER IF EXISTS " + ins + "; DROP TRIGGER IF EXISTS " + upd + ";";
  if (!columns.empty()) {
    std::string when, set, list;
    for (const auto& [col, normalized] : columns) {
      const std::string c = quoteName(col);
      if (!when.empty()) when += " OR ", set += ", ", list += ", ";
      when += "new." + c + " IS NOT (" + normalized("new." + c) + ")";
      set += c + " = (" + normalized(c) + ")";
      list += c;
    }
    const std::string body = " FOR EACH ROW WHEN " + when + " BEGIN UPDATE " + quoteName(table) + " SET " + set +
                             " WHERE rowid = new.rowid; END;";
    sql += " CREATE TRIGGER " + ins + " AFTER INSERT ON " + quoteName(table) + body;
    sql += " CREATE TRIGGER " + upd + " AFTER UPDATE OF " + list + " ON " + quoteName(table) + body;
  }
  execSql(db, sql);
}

void upgradeNormalizers(sqlite3* db) {
  std::vector<std::string> tables;
  {
    PreparedStatement st(db,
                         "SELECT DISTINCT tbl_name FROM main.sqlite_master WHERE type = 'trigger' AND "
                         "name LIKE '\\_tirvane\\_%' ESCAPE '\\' AND sql LIKE '%jet\\_store%' ESCAPE '\\'");
    while (st.step()) tables.push_back(st.text(0));
  }
  if (tables.empty() || sqlite3_db_readonly(db, "main") == 1) return;
  // Another process's write leaves the old triggers for a later opening.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  try {
    for (const std::string& table : tables) installNormalizers(db, table);
    execSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace tirvane::jet
