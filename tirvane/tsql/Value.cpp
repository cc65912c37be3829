// Values between SQLite statements, the runtime and the host's variants.
#include "tsql/Value.h"

#include <cmath>

#include "platform/jet/JetValues.h"

namespace tirvane::tsql {

// Maps the SQLite storage class of v to the matching Kind. Text and blob bytes are copied into s
// by their byte count, so embedded NUL bytes survive. Any other type, which is SQL NULL, gives the
// default Null value.
Value Value::fromSql(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return real(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return text(std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))));
    }
    case SQLITE_BLOB: {
      Value x;
      x.kind = Kind::Blob;
      const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
      // SQLite returns a null pointer for a zero-length blob, so the "" fallback keeps assign from
      // reading through null; the length is 0 in that case.
      x.s.assign(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      return x;
    }
    default: return Value{};
  }
}

// SQLITE_TRANSIENT makes SQLite copy text and blob bytes, so the result stays valid after this
// Value is destroyed.
void Value::result(sqlite3_context* ctx) const {
  switch (kind) {
    case Kind::Null: return sqlite3_result_null(ctx);
    case Kind::Integer: return sqlite3_result_int64(ctx, i);
    case Kind::Real: return sqlite3_result_double(ctx, r);
    case Kind::Text: return sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    case Kind::Blob: return sqlite3_result_blob(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
}

// Returns the SQLite result code of the bind call, so a caller can detect a bad index.
int Value::bind(sqlite3_stmt* stmt, int index) const {
  switch (kind) {
    case Kind::Null: return sqlite3_bind_null(stmt, index);
    case Kind::Integer: return sqlite3_bind_int64(stmt, index, i);
    case Kind::Real: return sqlite3_bind_double(stmt, index, r);
    // The value outlives the step: slots change only between statements.
    case Kind::Text: return sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    case Kind::Blob: return sqlite3_bind_blob(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  }
  // Reached only if kind holds none of the five enumerators.
  return SQLITE_MISUSE;
}

namespace {

// The numeric reading that bit, tinyint, smallint and money conversions use. Text goes through
// vartext::parseNumber, and text it rejects counts as 0, as does a blob.
double number(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Integer: return static_cast<double>(v.i);
    case Value::Kind::Real: return v.r;
    case Value::Kind::Text: return vartext::parseNumber(v.s).value_or(0);
    default: return 0;
  }
}

// The fallback by storage class alone. Integers inside the int32 range become 32-bit variants and
// larger ones 64-bit, e.g. 5 gives an int32 and 3000000000 an int64. Text and blob both become
// string variants.
Variant byStorage(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return Variant::null();
    case Value::Kind::Integer:
      if (v.i >= INT32_MIN && v.i <= INT32_MAX) return Variant(static_cast<int32_t>(v.i));
      return Variant(v.i);
    case Value::Kind::Real: return Variant(v.r);
    case Value::Kind::Text:
    case Value::Kind::Blob: return Variant(v.s);
  }
  return Variant::null();
}

}  // namespace

Variant toVariant(const Value& v, const SqlType& type) {
  // Null gives Null whatever the declared type, so no branch below sees a Null value.
  if (v.isNull()) return Variant::null();
  switch (type.kind) {
    // Any non-zero number becomes 1, e.g. 2.5 gives 1 and the text "0" gives 0.
    case TypeKind::Bit: return Variant(static_cast<int32_t>(number(v) != 0 ? 1 : 0));
    case TypeKind::TinyInt:
    // Non-integer storage is truncated toward zero, e.g. 7.9 gives 7 and -7.9 gives -7.
    case TypeKind::SmallInt: return Variant(static_cast<int16_t>(v.kind == Value::Kind::Integer ? v.i : std::trunc(number(v))));
    case TypeKind::Int:
      // A 32-bit variant only when the stored integer fits. Otherwise byStorage decides, so
      // 3000000000 gives an int64 and text stays a string.
      if (v.kind == Value::Kind::Integer && v.i >= INT32_MIN && v.i <= INT32_MAX) return Variant(static_cast<int32_t>(v.i));
      return byStorage(v);
    case TypeKind::BigInt: return v.kind == Value::Kind::Integer ? Variant(v.i) : byStorage(v);
    case TypeKind::Money:
    case TypeKind::SmallMoney:
      // Currency holds the value times 10000, rounded to nearest: 12.34567 gives 123456.7, which
      // rounds to 123457.
      return Variant(Currency{static_cast<int64_t>(std::llround(number(v) * 10000.0))});
    case TypeKind::Decimal:
    case TypeKind::Float:
    // Text stays a string variant here rather than being parsed; numeric storage becomes a double,
    // e.g. integer 3 gives 3.0.
    case TypeKind::Real: return v.kind == Value::Kind::Text ? byStorage(v) : Variant(number(v));
    case TypeKind::Date:
    case TypeKind::Time:
    case TypeKind::SmallDateTime:
    case TypeKind::DateTime:
    case TypeKind::DateTime2:
      if (v.kind == Value::Kind::Text) {
        // Only the first 19 characters go to parseStoredDate; any fraction of a second after them
        // is added by hand below.
        if (auto d = jet::parseStoredDate(std::string_view(v.s).substr(0, 19))) {
          Date out = *d;
          // Milliseconds after the seconds.
          if (v.s.size() > 20 && v.s[19] == '.') {
            double frac = 0, scale = 0.1;
            for (size_t k = 20; k < v.s.size() && v.s[k] >= '0' && v.s[k] <= '9'; ++k, scale /= 10) frac += (v.s[k] - '0') * scale;
            out.serial += frac / 86400.0;
          }
          return Variant(out);
        }
      }
      // Covers text that does not parse as a stored date and non-text storage under a date type.
      return byStorage(v);
    default: return byStorage(v);
  }
}

// Empty, Null and Missing all become SQL NULL, and Booleans become 1 or 0.
Value fromVariant(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return Value{};
    case VarType::Boolean: return Value::integer(v.toBool() ? 1 : 0);
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: return Value::integer(v.toLongLong());
    case VarType::Double: return Value::real(v.toDouble());
    // The scaled field is the amount times 10000, so 123457 becomes the real 12.3457.
    case VarType::Currency: return Value::real(static_cast<double>(v.toCurrency().scaled) / 10000.0);
    // Dates are stored as text from formatIsoDate, the form toVariant parses back.
    case VarType::Date: return Value::text(vartext::formatIsoDate(v.toDate()));
    case VarType::String: return Value::text(*v.stringPtr());
    // Arrays have no SQLite form and become NULL.
    case VarType::Array: return Value{};
  }
  return Value{};
}

}  // namespace tirvane::tsql
