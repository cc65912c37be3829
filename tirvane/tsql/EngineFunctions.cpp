// Length checks of stored text and object ids.
#include "tsql/EngineFunctions.h"

#include <string>
#include <string_view>

#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

// Characters of UTF-8 text, trailing blanks left out: what a column of n characters must hold.
size_t storedLength(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  size_t n = 0;
  for (size_t i = 0; i < end; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

void checkLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view s(p, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    if (storedLength(s) > static_cast<size_t>(sqlite3_value_int64(argv[1])))
      return functionError(ctx, msg::kTruncation, "String or binary data would be truncated.");
    // Trailing blanks beyond the length are dropped, as the server does.
    const int64_t limit = sqlite3_value_int64(argv[1]);
    size_t chars = 0, cut = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars > static_cast<size_t>(limit)) {
        cut = i;
        break;
      }
    }
    return sqlite3_result_text(ctx, p, static_cast<int>(cut), SQLITE_TRANSIENT);
  }
  sqlite3_result_value(ctx, argv[0]);
}

// The rowid of a table or view in the file's schema (temp schema for #names), or NULL.
void objectId(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string name(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                   static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  // tempdb..#t, dbo.T, [T]: the last part names the object.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const bool temp = !name.empty() && name[0] == '#';
  sqlite3* db = sqlite3_context_db_handle(ctx);
  sqlite3_stmt* st = nullptr;
  const char* sql = temp ? "SELECT rowid FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN ('table','view')"
                         : "SELECT rowid FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN ('table','view')";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return sqlite3_result_null(ctx);
  sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  if (sqlite3_step(st) == SQLITE_ROW) sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0) + (temp ? 1000000 : 0));
  else sqlite3_result_null(ctx);
  sqlite3_finalize(st);
  (void)argc;
}

// Stops a recursive common table expression past its level limit, as the server does.
void maxRecursion(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int64_t limit = sqlite3_value_int64(argv[1]);
  if (sqlite3_value_int64(argv[0]) >= limit)
    return functionError(ctx, 530, "The statement terminated. The maximum recursion " + std::to_string(limit) +
                                       " has been exhausted before statement completion.");
  sqlite3_result_int(ctx, 1);
}

}  // namespace

int registerEngineFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function_v2(db, "tsql_checklen", 4, flags, nullptr, checkLength, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_object_id", 1, SQLITE_UTF8, nullptr, objectId, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_object_id", 2, SQLITE_UTF8, nullptr, objectId, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_maxrecursion", 2, SQLITE_UTF8, nullptr, maxRecursion, nullptr, nullptr,
                                    nullptr);
  return rc;
}

}  // namespace tirvane::tsql
