// Conversions between SQLite values and variants.
#include "platform/jet/JetValues.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "tirvane/DataTypes.h"

namespace tirvane::jet {

namespace {

// Reads exactly n characters as a decimal number and returns false at the first non-digit, leaving
// out unchanged. Callers must have checked that pos + n is within s.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Copies by byte count so embedded NUL bytes survive. A null pointer, as for an SQL NULL, gives an
// empty string.
std::string textOf(sqlite3_stmt* stmt, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
}

// Picks the narrowest type that fits. adSmallInt within the int16 range gives int16. Any other
// code except adBigInt within the int32 range gives int32, so 40000 with adSmallInt gives int32.
// Everything else gives int64, so 5 with adBigInt gives int64.
Variant integerVariant(sqlite3_int64 v, int32_t code) {
  if (code == adSmallInt && v >= INT16_MIN && v <= INT16_MAX) return Variant(static_cast<int16_t>(v));
  if (code != adBigInt && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<int64_t>(v));
}

}  // namespace

// Only lengths 10 and 19 are considered, with separators at fixed positions. "2003-03-12" reads as
// midnight of that day, and "2003-3-12" fails.
std::optional<Date> parseStoredDate(std::string_view s) {
  if (s.size() != 10 && s.size() != 19) return std::nullopt;
  int y, m, d, hh = 0, mm = 0, ss = 0;
  if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' || !digits(s, 8, 2, d))
    return std::nullopt;
  if (s.size() == 19) {
    if (s[10] != ' ' || !digits(s, 11, 2, hh) || s[13] != ':' || !digits(s, 14, 2, mm) || s[16] != ':' ||
        !digits(s, 17, 2, ss))
      return std::nullopt;
  }
  return vartext::makeDate(y, m, d, hh, mm, ss);
}

// Numbers are taken directly as a serial date. Text tries the stored form first and then the
// general date parser. NULL and blobs give no date.
std::optional<Date> dateOfValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return Date{sqlite3_value_double(v)};
    case SQLITE_TEXT: {
      const std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                               static_cast<size_t>(sqlite3_value_bytes(v)));
      if (auto d = parseStoredDate(s)) return d;
      return vartext::parseDate(s);
    }
    default: return std::nullopt;
  }
}

// Integers use to_string, floats the variant's double format, and NULL an empty string. Text and
// blobs are returned byte for byte.
std::string textOfValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return vartext::formatDouble(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return p ? std::string(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string();
    }
  }
}

// Returns SQLite's result code. SQLITE_TRANSIENT makes SQLite copy the bytes, which the date and
// array cases need because their text is local and destroyed on return.
int bindVariant(sqlite3_stmt* stmt, int index, const Variant& value) {
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
    case VarType::Missing: return sqlite3_bind_null(stmt, index);
    case VarType::Boolean: return sqlite3_bind_int(stmt, index, value.toBool() ? -1 : 0);
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case VarType::Double: return sqlite3_bind_double(stmt, index, value.toDouble());
    // Currency holds ten-thousandths, so scaled 123450 binds as 12.345.
    case VarType::Currency: return sqlite3_bind_double(stmt, index, static_cast<double>(value.toCurrency().scaled) / 10000.0);
    case VarType::Date: {
      const std::string text = vartext::formatIsoDate(value.toDate());
      return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    case VarType::String: {
      const std::string& s = *value.stringPtr();
      return sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    case VarType::Array: {
      const std::string text = value.text();
      return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  // A variant type the switch does not list binds as NULL.
  return sqlite3_bind_null(stmt, index);
}

// A stored NULL is always a Null variant. Otherwise the code picks a reading, and when the stored
// type does not suit that code, the value falls through to the second switch, which reads it by
// its stored type.
Variant columnVariant(sqlite3_stmt* stmt, int i, int32_t code) {
  const int stored = sqlite3_column_type(stmt, i);
  if (stored == SQLITE_NULL) return Variant::null();
  switch (code) {
    case adBoolean:
      // Any nonzero number reads as true, so stored -1 and 1 are both true.
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) return Variant(sqlite3_column_double(stmt, i) != 0);
      break;
    case adDate:
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) return Variant(Date{sqlite3_column_double(stmt, i)});
      if (stored == SQLITE_TEXT) {
        const std::string text = textOf(stmt, i);
        if (auto d = parseStoredDate(text)) return Variant(*d);
        if (auto d = vartext::parseDate(text)) return Variant(*d);
        // Text that no parser reads as a date comes back as the text itself, not as Null.
        return Variant(text);
      }
      break;
    case adCurrency:
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
        // Scales to ten-thousandths and rounds, so 12.345 becomes 123450. A magnitude of 9.2e18 or
        // more would not fit in 64 bits and falls through to the stored-type reading.
        const double v = sqlite3_column_double(stmt, i) * 10000.0;
        if (std::fabs(v) < 9.2e18) return Variant(Currency{std::llround(v)});
      }
      break;
    case adDouble:
    case adSingle:
    case adNumeric:
      if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) return Variant(sqlite3_column_double(stmt, i));
      break;
    case adVarWChar:
    case adWChar:
    case adVarChar:
    case adChar:
    case adLongVarWChar:
    case adLongVarChar:
    case adGUID:
      // Any stored value except a blob reads as text, so an integer 42 in a text column comes back
      // as "42" through SQLite's text conversion.
      if (stored != SQLITE_BLOB) return Variant(textOf(stmt, i));
      break;
    default: break;
  }
  switch (stored) {
    case SQLITE_INTEGER: return integerVariant(sqlite3_column_int64(stmt, i), code);
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      std::string text = textOf(stmt, i);
      // With no declared type, only the full 19-character stored form reads as a date.
      // "2003-03-12" stays text.
      if (code == 0)
        if (auto d = parseStoredDate(text); d && text.size() == 19) return Variant(*d);
      return Variant(std::move(text));
    }
    default: {
      // An empty blob can return a null pointer, which is read as an empty string.
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      return Variant(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
  }
}

}  // namespace tirvane::jet
