// Writing an edited row of a recordset back to its table: one UPDATE that
// finds the row by its primary key, and by the old values of the changed
// columns, so that a row another user changed meanwhile is not overwritten.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tirvane/Recordset.h"

namespace tirvane::odbc {

struct RowUpdate {
  std::string sql;
  std::vector<Variant> parameters;
};

// The one table the changed fields were read from; raises 3251 when a changed
// field is no table column or the fields come from several tables.
std::string updateTableOf(const ResultData& data, const std::vector<std::pair<size_t, Variant>>& changes);

// "UPDATE t SET a = ? WHERE k = ? AND a = ?" with names quoted by quote (none
// when empty); raises 3251 when a key column is missing from the fields.
RowUpdate buildRowUpdate(const ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes,
                         const std::string& table, const std::vector<std::string>& keyColumns,
                         const std::string& quote);

}  // namespace tirvane::odbc
