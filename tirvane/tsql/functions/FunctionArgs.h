// Reading the arguments of the T-SQL engine's SQLite functions and writing
// their results: text views without copies, dates in any accepted form,
// integer arguments with T-SQL's conversion errors.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tsql/functions/DateTime.h"

namespace tirvane::tsql {

inline bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }
bool anyNull(int argc, sqlite3_value** argv);

// The bytes of a text value (numbers as SQLite writes them).
std::string_view textView(sqlite3_value* v);
// Character data of any value: text as it is, integers as digits, reals as
// formatReal writes them (into scratch).
std::string_view textArg(sqlite3_value* v, std::string& scratch);

void resultText(sqlite3_context* ctx, std::string_view s);
void resultDateTime(sqlite3_context* ctx, DateTime v);
// A real that is whole and within 2^53 as INTEGER, otherwise REAL.
void resultNumber(sqlite3_context* ctx, double x);

// A date/time argument: text in any accepted form, numbers as days since
// 1900-01-01. Reports error 241 and returns false when it is not one.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, DateTime& out);
// An int argument: reals truncated, text read as an int. Reports 245/8115 and returns false otherwise.
bool intArg(sqlite3_context* ctx, sqlite3_value* v, int64_t& out);
// A float argument; text must read as a number (8114 otherwise).
bool doubleArg(sqlite3_context* ctx, sqlite3_value* v, double& out);

namespace text {
inline constexpr std::string_view kDateConversion =
    "Conversion failed when converting date and/or time from character string.";
inline constexpr std::string_view kDateRange =
    "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";
inline constexpr std::string_view kDivideByZero = "Divide by zero error encountered.";
inline constexpr std::string_view kFloatConversion = "Error converting data type varchar to float.";
}  // namespace text

// 245: "Conversion failed when converting the varchar value '...' to data type int."
void conversionFailed(sqlite3_context* ctx, std::string_view sourceType, std::string_view value,
                      std::string_view target);
// 8115: "Arithmetic overflow error converting expression to data type int."
void overflowError(sqlite3_context* ctx, std::string_view from, std::string_view target);

}  // namespace tirvane::tsql
