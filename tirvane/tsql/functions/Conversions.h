// CAST/CONVERT and TRY_CONVERT as SQLite functions:
// tsql_convert(target, value, style, source) and tsql_try_convert(...).
// target and source are type texts as typeName writes them ('decimal(10,2)',
// 'varchar(30)'); source '' means the value's storage class decides.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "tsql/SqlType.h"
#include "tsql/functions/DateTime.h"

namespace tirvane::tsql {

int registerConversions(sqlite3* db);

// A type text ("decimal(10,2)", "nvarchar(max)", "varchar") as a type; a
// text type without length takes CAST's 30. nullopt for an unknown name.
std::optional<SqlType> parseTypeText(std::string_view text);

// A date/time value as CONVERT writes it with a style (-1: none) for a value
// of the given kind; nullopt for a style that does not apply.
std::optional<std::string> formatDateStyle(DateTime v, int style, TypeKind kind, int scale);

}  // namespace tirvane::tsql
