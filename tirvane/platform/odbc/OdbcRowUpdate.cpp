// The UPDATE statement for one edited row. Old values are compared only for
// columns whose values come back exactly as stored (integers, yes/no, short
// texts); Null compares with IS NULL.
#include "platform/odbc/OdbcRowUpdate.h"

#include "tirvane/DataTypes.h"
#include "tirvane/Error.h"

namespace tirvane::odbc {

namespace {

// Every refusal in this file raises the read-only recordset number, so callers see one error kind
// whatever the reason.
[[noreturn]] void refuse(const std::string& why) {
  raiseError(errnum::kReadOnlyRecordset, "The recordset cannot be updated: " + why);
}

// Wraps name in quote and doubles each occurrence of a one-character quote inside it, e.g. a"b
// with " gives "a""b"; an empty quote leaves the name bare.
std::string quoted(const std::string& name, const std::string& quote) {
  if (quote.empty()) return name;
  std::string out = quote;
  for (char c : name) {
    out += c;
    if (quote.size() == 1 && c == quote[0]) out += c;
  }
  return out + quote;
}

// These are the columns whose old value may stand in the WHERE clause; every other type, such as
// doubles, numerics, dates and long texts, is written without being compared.
bool comparesExactly(int32_t type) {
  switch (type) {
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adUnsignedTinyInt:
    case adBoolean:
    case adChar:
    case adVarChar:
    case adWChar:
    case adVarWChar: return true;
    default: return false;
  }
}

}  // namespace

std::string updateTableOf(const ResultData& data, const std::vector<std::pair<size_t, Variant>>& changes) {
  std::string table;
  // The first changed field fixes the table, and each later one must name the same base table.
  for (const auto& [index, value] : changes) {
    const FieldInfo& field = data.fields.at(index);
    if (field.baseTable.empty() || field.baseColumn.empty()) refuse("field '" + field.name + "' is not a table column.");
    if (!table.empty() && table != field.baseTable) refuse("the changed fields come from more than one table.");
    table = field.baseTable;
  }
  return table;
}

RowUpdate buildRowUpdate(const ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes,
                         const std::string& table, const std::vector<std::string>& keyColumns,
                         const std::string& quote) {
  const std::vector<Variant>& values = data.rows.at(row);
  auto fieldOf = [&](const std::string& column) -> const FieldInfo* {
    for (const FieldInfo& f : data.fields)
      if (f.baseTable == table && f.baseColumn == column) return &f;
    return nullptr;
  };
  if (keyColumns.empty()) refuse("table '" + table + "' has no primary key to find the row by.");

  RowUpdate out;
  out.sql = "UPDATE " + quoted(table, quote) + " SET ";
  // Values for the SET markers are pushed first and those for the WHERE markers after them,
  // matching the order of the ? markers in the finished text.
  for (size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) out.sql += ", ";
    out.sql += quoted(data.fields[changes[i].first].baseColumn, quote) + " = ?";
    out.parameters.push_back(changes[i].second);
  }

  std::string where;
  auto compare = [&](const FieldInfo& field, const Variant& old) {
    where += where.empty() ? " WHERE " : " AND ";
    where += quoted(field.baseColumn, quote);
    if (old.isNull()) {
      where += " IS NULL";
    } else {
      where += " = ?";
      out.parameters.push_back(old);
    }
  };
  // Key columns are compared first, in the order given. Each must be among the fields, where the
  // first field with this base table and column supplies the old value.
  for (const std::string& key : keyColumns) {
    const FieldInfo* field = fieldOf(key);
    if (!field) refuse("its key column '" + key + "' of table '" + table + "' is not among the fields.");
    compare(*field, values[static_cast<size_t>(field - data.fields.data())]);
  }
  // Example: changing qty (old Null) and note on a table keyed by id gives UPDATE "t" SET "qty" =
  // ?, "note" = ? WHERE "id" = ? AND "qty" IS NULL, with parameters new qty, new note and old id.
  // note, a long text, is not compared, and neither is a changed key column, which the key loop
  // already compared.
  for (const auto& [index, value] : changes) {
    const FieldInfo& field = data.fields[index];
    bool isKey = false;
    for (const std::string& key : keyColumns) isKey = isKey || key == field.baseColumn;
    if (!isKey && comparesExactly(field.type)) compare(field, values[index]);
  }
  out.sql += where;
  return out;
}

}  // namespace tirvane::odbc
