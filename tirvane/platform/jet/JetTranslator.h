// Translates statements of the desktop engine's dialect into SQLite: a
// statement's tokens go through small rewrite passes (constants and words,
// function names, CONVERT, "&", TOP, column names of expressions, literals)
// and statement-level rewrites (multi-table UPDATE and DELETE, SELECT ...
// INTO, table and view definitions).
//
// Literals of SELECT, INSERT, UPDATE and DELETE statements become bound
// parameters: the shape of a statement (its text with the literals taken
// out) is what the provider prepares once and keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/JetShaper.h"
#include "platform/jet/JetTokenizer.h"
#include "platform/jet/JetTokens.h"

namespace tirvane::jet {

enum class StatementKind {
  Query,        // SELECT
  Insert,
  Update,
  Delete,
  SelectInto,   // SELECT ... INTO table: sql is the SELECT, object the new table
  CreateTable,
  CreateView,
  CreateIndex,
  DropTable,
  DropView,
  DropIndex,
  AlterTable,
};

inline bool isDefinition(StatementKind k) {
  return k != StatementKind::Query && k != StatementKind::Insert && k != StatementKind::Update &&
         k != StatementKind::Delete;
}

struct TranslatedStatement {
  StatementKind kind = StatementKind::Query;
  std::string sql;
  std::string object;  // table or view created, dropped or altered; SELECT INTO target
};

// The data-type code of a table's column, 0 when the table (or view) has no
// such column: for UPDATE statements over several tables and for comparisons
// with yes/no columns.
using ColumnLookup = std::function<int32_t(const std::string& table, const std::string& column)>;

// Translates one statement. Refuses (0x80040E14) what the dialect does not allow.
TranslatedStatement translateStatement(std::string_view text, const std::vector<Token>& tokens,
                                       const StatementShape& shape, const ColumnLookup& lookup);

// The expression passes over tokens, for defaults and checks of table
// definitions (dml false: literals stay as written) and for statements.
void rewriteExpression(Toks& toks, bool dml);

// A #date# literal's stored text ("2003-03-12 00:00:00"); refuses a text that is no date.
std::string dateLiteralText(std::string_view literal);

}  // namespace tirvane::jet
