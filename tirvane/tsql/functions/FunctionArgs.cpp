// Argument and result helpers shared by the T-SQL function modules.
#include "tsql/functions/FunctionArgs.h"

#include <charconv>
#include <cmath>

#include "tsql/TsqlError.h"
#include "tsql/functions/NumberText.h"

namespace tirvane::tsql {

bool anyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return true;
  return false;
}

std::string_view textView(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

std::string_view textArg(sqlite3_value* v, std::string& scratch) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      char buf[24];
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, sqlite3_value_int64(v));
      scratch.assign(buf, end);
      return scratch;
    }
    case SQLITE_FLOAT: scratch = formatReal(sqlite3_value_double(v)); return scratch;
    default: return textView(v);
  }
}

void resultText(sqlite3_context* ctx, std::string_view s) {
  sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void resultDateTime(sqlite3_context* ctx, DateTime v) {
  char buf[24];
  resultText(ctx, std::string_view(buf, formatStored(v, buf)));
}

void resultNumber(sqlite3_context* ctx, double x) {
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) <= 9007199254740992.0)
    sqlite3_result_int64(ctx, static_cast<int64_t>(x));
  else
    sqlite3_result_double(ctx, x);
}

bool dateArg(sqlite3_context* ctx, sqlite3_value* v, DateTime& out) {
  std::optional<DateTime> d;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: d = dateTimeFromNumber(sqlite3_value_double(v)); break;
    default: d = parseDateTime(textView(v)); break;
  }
  if (!d) {
    functionError(ctx, msg::kDateConversion, text::kDateConversion);
    return false;
  }
  out = *d;
  return true;
}

bool intArg(sqlite3_context* ctx, sqlite3_value* v, int64_t& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: out = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: {
      const double d = std::trunc(sqlite3_value_double(v));
      if (!(d >= -2147483648.0 && d <= 2147483647.0)) {
        overflowError(ctx, "expression", "int");
        return false;
      }
      out = static_cast<int64_t>(d);
      return true;
    }
    default: {
      const std::string_view s = textView(v);
      const ParseResult r = parseInteger(s, out);
      if (r == ParseResult::Invalid) {
        conversionFailed(ctx, "varchar", s, "int");
        return false;
      }
      if (r == ParseResult::Overflow) out = INT64_MAX;
      break;
    }
  }
  if (out < INT32_MIN || out > INT32_MAX) {
    overflowError(ctx, "expression", "int");
    return false;
  }
  return true;
}

bool doubleArg(sqlite3_context* ctx, sqlite3_value* v, double& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
    default:
      if (parseFloat(textView(v), out)) return true;
      functionError(ctx, 8114, text::kFloatConversion);
      return false;
  }
}

void conversionFailed(sqlite3_context* ctx, std::string_view sourceType, std::string_view value,
                      std::string_view target) {
  std::string m = "Conversion failed when converting the ";
  m += sourceType;
  m += " value '";
  m += value;
  m += "' to data type ";
  m += target;
  m += '.';
  functionError(ctx, msg::kConversionFailed, m);
}

void overflowError(sqlite3_context* ctx, std::string_view from, std::string_view target) {
  std::string m = "Arithmetic overflow error converting ";
  m += from;
  m += " to data type ";
  m += target;
  m += '.';
  functionError(ctx, msg::kArithmeticOverflow, m);
}

}  // namespace tirvane::tsql
