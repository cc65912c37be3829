// Parameter buffers and their SQLBindParameter calls.
#include "platform/odbc/OdbcParameters.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <cstdlib>

#include "platform/odbc/OdbcText.h"
#include "tirvane/Error.h"

namespace tirvane::odbc {

namespace {

// Longer texts go as long text: drivers limit the plain wide varchar.
constexpr size_t kLongTextUnits = 4000;

// Serial dates of 1 Jan 100 and 31 Dec 9999, the range a date value may hold.
constexpr double kFirstSerial = -657434;
constexpr double kLastSerial = 2958465;

std::string currencyText(Currency c) {
  const bool negative = c.scaled < 0;
  // Unsigned arithmetic keeps the most negative value representable.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(c.scaled) : static_cast<uint64_t>(c.scaled);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

}  // namespace

void OdbcParameters::check(const std::vector<Variant>& args, const std::string& owner) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string which = "Argument " + std::to_string(i + 1) + " of " + owner;
    if (args[i].isArray())
      raiseError(errnum::kInvalidArgument, which + " is an array; only single values can be passed as parameters.");
    if (args[i].type() == VarType::Date) {
      const double serial = args[i].toDate().serial;
      if (!(serial >= kFirstSerial && serial < kLastSerial + 1))
        raiseError(errnum::kInvalidArgument, which + " is a date outside the years 100 to 9999.");
    }
  }
}

SQLRETURN OdbcParameters::bind(SQLHSTMT statement, const std::vector<Variant>& args, const std::string& owner) {
  check(args, owner);
  slots_.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    const Variant& arg = args[i];
    auto slot = std::make_unique<Slot>();
    Slot& s = *slot;
    SQLPOINTER buffer = &s.value;
    SQLLEN bufferLength = 0;
    switch (arg.type()) {
      case VarType::Empty:
      case VarType::Null:
      case VarType::Missing:
        s.cType = SQL_C_WCHAR;
        s.sqlType = SQL_WVARCHAR;
        s.columnSize = 1;
        s.indicator = SQL_NULL_DATA;
        buffer = nullptr;
        break;
      case VarType::Boolean:
        s.cType = SQL_C_BIT;
        s.sqlType = SQL_BIT;
        s.columnSize = 1;
        s.value.bit = arg.toBool() ? 1 : 0;
        break;
      case VarType::Integer:
        s.cType = SQL_C_SSHORT;
        s.sqlType = SQL_SMALLINT;
        s.columnSize = 5;
        s.value.int16 = static_cast<SQLSMALLINT>(arg.toLong());
        break;
      case VarType::Long:
        s.cType = SQL_C_SLONG;
        s.sqlType = SQL_INTEGER;
        s.columnSize = 10;
        s.value.int32 = arg.toLong();
        break;
      case VarType::LongLong:
        s.cType = SQL_C_SBIGINT;
        s.sqlType = SQL_BIGINT;
        s.columnSize = 19;
        s.value.int64 = arg.toLongLong();
        break;
      case VarType::Double:
        s.cType = SQL_C_DOUBLE;
        s.sqlType = SQL_DOUBLE;
        s.columnSize = 15;
        s.value.real = arg.toDouble();
        break;
      case VarType::Currency:
        s.chars = currencyText(arg.toCurrency());
        s.cType = SQL_C_CHAR;
        s.sqlType = SQL_DECIMAL;
        s.columnSize = 19;
        s.digits = 4;
        buffer = s.chars.data();
        bufferLength = static_cast<SQLLEN>(s.chars.size() + 1);
        s.indicator = static_cast<SQLLEN>(s.chars.size());
        break;
      case VarType::Date: {
        const Date d = arg.toDate();
        const vartext::DateParts p = vartext::splitDate(d);
        if (p.hour == 0 && p.minute == 0 && p.second == 0) {
          s.cType = SQL_C_TYPE_DATE;
          s.sqlType = SQL_TYPE_DATE;
          s.columnSize = 10;
          s.value.date = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(p.year), static_cast<SQLUSMALLINT>(p.month),
                                         static_cast<SQLUSMALLINT>(p.day)};
        } else {
          s.cType = SQL_C_TYPE_TIMESTAMP;
          s.sqlType = SQL_TYPE_TIMESTAMP;
          s.columnSize = 19;
          s.value.timestamp = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(p.year), static_cast<SQLUSMALLINT>(p.month),
                                                   static_cast<SQLUSMALLINT>(p.day), static_cast<SQLUSMALLINT>(p.hour),
                                                   static_cast<SQLUSMALLINT>(p.minute), static_cast<SQLUSMALLINT>(p.second),
                                                   0};
        }
        break;
      }
      case VarType::String:
        s.text = toUtf16(*arg.stringPtr());
        s.cType = SQL_C_WCHAR;
        s.sqlType = s.text.size() > kLongTextUnits ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        s.columnSize = s.text.empty() ? 1 : s.text.size();
        s.indicator = static_cast<SQLLEN>(s.text.size() * sizeof(char16_t));
        bufferLength = static_cast<SQLLEN>((s.text.size() + 1) * sizeof(char16_t));
        buffer = s.text.data();
        break;
      case VarType::Array:
        break;  // refused by check
    }
    const SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, s.cType,
                                          s.sqlType, s.columnSize, s.digits, buffer, bufferLength, &s.indicator);
    slots_.push_back(std::move(slot));
    if (!SQL_SUCCEEDED(rc)) return rc;
  }
  return SQL_SUCCESS;
}

}  // namespace tirvane::odbc
