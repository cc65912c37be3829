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

// One literal taken out of a statement, bound in its place.
struct BoundLiteral {
  TokKind kind;  // String, Number, Date, or Param for a ? marker
  std::string_view text;
  bool dateText = false;  // a String that reads as a date: compared as a date with stored dates
  // For a ? marker: which value of the caller's it stands for, and how that
  // value compares ('s' text, 't' text that reads as a date, 'n' anything else).
  uint32_t param = 0;
  char valueKind = 'n';
};

// Whether a quoted text literal reads as a date ('2004-01-31', '3/12/2003 10:00').
bool isDateText(std::string_view quoted);

// A statement of a text: its token range, its cache key and its literals.
struct StatementShape {
  size_t begin = 0, end = 0;
  bool parameterized = false;
  std::string key;
  std::vector<BoundLiteral> literals;
  std::vector<uint32_t> literalTokens;  // token indexes of the literals, in order
};

// Splits a tokenized text at top-level ";" into statement shapes (empty
// statements are dropped), reusing the storage of the shapes already in out.
// The ? markers are numbered from 0 across the whole text.
void shapeStatements(std::string_view text, const std::vector<Token>& tokens, std::vector<StatementShape>& out);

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
