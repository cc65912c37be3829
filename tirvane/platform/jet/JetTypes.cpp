// Mapping between declared type names and data-type codes.
#include "platform/jet/JetTypes.h"

#include <cctype>
#include <charconv>

#include "tirvane/DataTypes.h"

namespace tirvane::jet {

namespace {

// Uppercases the leading run of letters, digits and underscores and stops at the first other
// character. "TEXT(5)" gives "TEXT", "varchar (max)" gives "VARCHAR" and "DATETIME2" keeps its
// digit. A leading space gives an empty result.
std::string upperWord(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else
      break;
  }
  return out;
}

struct NameCode {
  const char* name;
  int32_t code;
};

// Names are exact uppercase words matched by a linear search. A name not listed leaves the code at
// 0.
const NameCode kTypes[] = {
    {"TEXT", adVarWChar},        {"VARCHAR", adVarWChar},   {"NVARCHAR", adVarWChar},
    {"CHAR", adWChar},           {"NCHAR", adWChar},        {"CHARACTER", adWChar},
    {"STRING", adVarWChar},      {"ALPHANUMERIC", adVarWChar},
    {"MEMO", adLongVarWChar},    {"LONGTEXT", adLongVarWChar}, {"NTEXT", adLongVarWChar},
    {"NOTE", adLongVarWChar},    {"LONGCHAR", adLongVarWChar}, {"CLOB", adLongVarWChar},
    {"INT", adInteger},          {"INTEGER", adInteger},    {"LONG", adInteger},
    {"INTEGER4", adInteger},     {"COUNTER", adInteger},    {"AUTOINCREMENT", adInteger},
    {"IDENTITY", adInteger},     {"SMALLINT", adSmallInt},  {"SHORT", adSmallInt},
    {"INTEGER2", adSmallInt},    {"TINYINT", adUnsignedTinyInt}, {"BYTE", adUnsignedTinyInt},
    {"INTEGER1", adUnsignedTinyInt}, {"BIGINT", adBigInt},
    {"BIT", adBoolean},          {"YESNO", adBoolean},      {"LOGICAL", adBoolean},
    {"LOGICAL1", adBoolean},     {"BOOLEAN", adBoolean},
    {"DATETIME", adDate},        {"DATE", adDate},          {"TIME", adDate},
    {"SMALLDATETIME", adDate},   {"TIMESTAMP", adDate},     {"DATETIME2", adDate},
    {"MONEY", adCurrency},       {"CURRENCY", adCurrency},  {"SMALLMONEY", adCurrency},
    {"REAL", adSingle},          {"SINGLE", adSingle},      {"FLOAT4", adSingle},
    {"IEEESINGLE", adSingle},    {"FLOAT", adDouble},       {"DOUBLE", adDouble},
    {"FLOAT8", adDouble},        {"IEEEDOUBLE", adDouble},  {"NUMBER", adDouble},
    {"DECIMAL", adNumeric},      {"NUMERIC", adNumeric},    {"DEC", adNumeric},
    {"UNIQUEIDENTIFIER", adGUID}, {"GUID", adGUID},
    {"BINARY", adBinary},        {"VARBINARY", adVarBinary}, {"IMAGE", adLongVarBinary},
    {"LONGBINARY", adLongVarBinary}, {"OLEOBJECT", adLongVarBinary}, {"GENERAL", adLongVarBinary},
    {"BLOB", adLongVarBinary},
};

}  // namespace

bool isTextType(int32_t code) {
  return code == adChar || code == adWChar || code == adVarChar || code == adVarWChar || code == adLongVarChar ||
         code == adLongVarWChar;
}

// Sizes reported when a declaration gives none. Long text and long binary report 1073741823 (2^30
// - 1), binary types 510, and any unlisted code 0.
int64_t defaultSize(int32_t code) {
  switch (code) {
    case adVarWChar: case adWChar: case adVarChar: case adChar: return 255;
    case adLongVarWChar: case adLongVarChar: case adLongVarBinary: return 1073741823;
    case adInteger: case adSingle: return 4;
    case adSmallInt: case adBoolean: return 2;
    case adUnsignedTinyInt: return 1;
    case adBigInt: case adDouble: case adCurrency: case adDate: return 8;
    case adNumeric: return 19;
    case adGUID: return 16;
    case adBinary: case adVarBinary: return 510;
    default: return 0;
  }
}

// Skips leading spaces, reads the type word and looks it up. An empty or unknown word returns code
// 0, size 0, not auto-increment. Worked results: "TEXT(5)" gives adVarWChar with size 5, "TEXT"
// gives long text with size 1073741823, "CHAR" gives adWChar with 255, and "BINARY" gives 510.
ColumnType typeFromDeclared(std::string_view declared) {
  ColumnType t;
  size_t start = 0;
  while (start < declared.size() && declared[start] == ' ') ++start;
  const std::string name = upperWord(declared.substr(start));
  if (name.empty()) return t;
  for (const NameCode& nc : kTypes) {
    if (name == nc.name) {
      t.code = nc.code;
      break;
    }
  }
  if (t.code == 0) return t;
  t.autoIncrement = name == "COUNTER" || name == "AUTOINCREMENT" || name == "IDENTITY";
  // TEXT without a size is long text, as in SQL Server and the engine's ANSI mode.
  const size_t open = declared.find('(');
  int64_t size = 0;
  if (open != std::string_view::npos) {
    size_t i = open + 1;
    while (i < declared.size() && declared[i] == ' ') ++i;
    const char* first = declared.data() + i;
    auto res = std::from_chars(first, declared.data() + declared.size(), size);
    // A size that does not parse as a number, such as "MAX", leaves size 0. "VARCHAR(MAX)"
    // therefore reports the default 255 here.
    if (res.ec != std::errc()) size = 0;
  }
  // Only TEXT with no parenthesis at all becomes long text. "TEXT (10)" stays sized text.
  if (name == "TEXT" && open == std::string_view::npos) t.code = adLongVarWChar;
  // Long text ignores any declared size and reports its default. Sized text with size 0 falls to
  // the last branch and reports 255.
  if (isTextType(t.code) && t.code != adLongVarWChar && size > 0) {
    t.size = size;
  } else if (t.code == adBinary || t.code == adVarBinary) {
    t.size = size > 0 ? size : defaultSize(t.code);
  } else {
    t.size = defaultSize(t.code);
  }
  return t;
}

// Sized forms write 255 when size is zero or negative, so (adVarWChar, 0) gives "TEXT(255)" and
// (adBinary, 16) gives "BINARY(16)". "TEXT(n)" read back by typeFromDeclared returns the same code
// and size.
std::string declaredFromType(int32_t code, int64_t size) {
  const std::string n = std::to_string(size > 0 ? size : 255);
  switch (code) {
    case adVarWChar: case adVarChar: return "TEXT(" + n + ")";
    case adWChar: case adChar: return "CHAR(" + n + ")";
    case adLongVarWChar: case adLongVarChar: return "LONGTEXT";
    case adInteger: return "LONG";
    case adSmallInt: return "SMALLINT";
    case adTinyInt: case adUnsignedTinyInt: return "BYTE";
    case adBigInt: return "BIGINT";
    case adBoolean: return "YESNO";
    case adDate: case adDBDate: case adDBTimeStamp: return "DATETIME";
    case adCurrency: return "CURRENCY";
    case adSingle: return "REAL";
    case adDouble: return "DOUBLE";
    case adNumeric: case adDecimal: return "DECIMAL";
    case adGUID: return "GUID";
    case adBinary: return "BINARY(" + n + ")";
    case adVarBinary: return "VARBINARY(" + n + ")";
    case adLongVarBinary: return "LONGBINARY";
    // Any code not listed is written as TEXT(255).
    default: return "TEXT(255)";
  }
}

}  // namespace tirvane::jet
