// Declared column types of the database file and the classic data-type codes
// fields report: "TEXT(50)" is text of 50 characters (202), "MEMO" long text
// (203), "LONG" an integer (3), and so on, for the desktop engine's and SQL
// Server's type names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tirvane::jet {

struct ColumnType {
  int32_t code = 0;  // 0: the declared type says nothing (an expression)
  int64_t size = 0;  // characters for text, bytes otherwise
  bool autoIncrement = false;  // COUNTER, AUTOINCREMENT, IDENTITY
};

// The type a declared type text stands for; code 0 for an empty or unknown text.
ColumnType typeFromDeclared(std::string_view declared);

// True for the text codes (129, 130, 200 to 203).
bool isTextType(int32_t code);

// The declared type written for a column appended with a data-type code.
std::string declaredFromType(int32_t code, int64_t size);

// Size fields report for a code when the declaration gives none.
int64_t defaultSize(int32_t code);

}  // namespace tirvane::jet
