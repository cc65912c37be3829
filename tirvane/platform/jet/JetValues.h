// Values between SQLite and the variant type: the stored date text, the
// classic text form of numbers, binding variants as statement parameters and
// reading a column as the variant its declared type calls for.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "tirvane/Variant.h"

namespace tirvane::jet {

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD", the stored form, read quickly.
std::optional<Date> parseStoredDate(std::string_view text);
// A date from a stored value: stored text, any date text the variant reads, or a serial number.
std::optional<Date> dateOfValue(sqlite3_value* v);
// The classic text form of a value (numbers as the engine writes them).
std::string textOfValue(sqlite3_value* v);

// Binds a variant: dates as stored text, Booleans as -1/0, currency as a double.
int bindVariant(sqlite3_stmt* stmt, int index, const Variant& value);

// Reads column i of the current row as the variant type for a data-type code
// (0: by the stored value; text that looks like a stored date reads as a date).
Variant columnVariant(sqlite3_stmt* stmt, int i, int32_t code);

}  // namespace tirvane::jet
