// A value of a T-SQL variable or parameter as the runtime holds it: the five
// storage classes of SQLite, bound to and read from statements directly, and
// turned into the library's variants by SQL Server type at the host boundary.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "tirvane/Variant.h"
#include "tsql/SqlType.h"

namespace tirvane::tsql {

struct Value {
  enum class Kind : uint8_t { Null, Integer, Real, Text, Blob } kind = Kind::Null;
  int64_t i = 0;
  double r = 0;
  std::string s;

  static Value integer(int64_t v) { Value x; x.kind = Kind::Integer; x.i = v; return x; }
  static Value real(double v) { Value x; x.kind = Kind::Real; x.r = v; return x; }
  static Value text(std::string v) { Value x; x.kind = Kind::Text; x.s = std::move(v); return x; }
  bool isNull() const { return kind == Kind::Null; }

  // Column i of the current row of a statement.
  static Value fromColumn(sqlite3_stmt* stmt, int i) { return fromSql(sqlite3_column_value(stmt, i)); }
  // An argument of a function, or any other SQLite value.
  static Value fromSql(sqlite3_value* v);
  // The result of a function.
  void result(sqlite3_context* ctx) const;
  // Binds to parameter index (1-based).
  int bind(sqlite3_stmt* stmt, int index) const;
};

// The host's variant for a value of a SQL Server type (dates as dates, money
// as currency, bit as 0 or 1, ...); Unknown types go by the storage class.
Variant toVariant(const Value& v, const SqlType& type);
// A host's argument as a value: dates in the stored text form, Booleans 1/0.
Value fromVariant(const Variant& v);

}  // namespace tirvane::tsql
