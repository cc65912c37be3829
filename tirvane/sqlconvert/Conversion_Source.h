// The T-SQL converter: turns a stored procedure, a statement or a view written
// for SQL Server into the desktop engine's dialect, one statement per line,
// by a fixed chain of text stages (ConvertSql lists them in order). Quoted
// literals are lifted out before the first stage and put back after the last,
// so no stage ever sees or changes their text. Also the database steps that
// belong to the conversion: the identity-column rebuild, the execution of
// UPDATE statements with REPLACE, and the comparison-type alignment.
//
// Module state is per thread; one conversion at a time on a thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tirvane/Connection.h"
#include "tirvane/Dictionary.h"
#include "tirvane/Variant.h"

namespace tirvane {

class cDB;

namespace Conversion_Source {

// ---------------------------------------------------------------- module state

// Declared procedure variables ("~NAME" to value). The interpreter creates it
// before converting a procedure and drops it afterwards; DECLARE adds to it.
// Without one, a conversion registers its declarations in a dictionary of its
// own that lives for that conversion only.
extern thread_local std::shared_ptr<Dictionary<Variant>> SharedVariables;
// The connection manager the type look-ups query; none means no look-ups.
extern thread_local cDB* ConverterConnection;
// Table and column of the first IDENTITY column met; RebuildIdentityTable clears them.
extern thread_local std::string PendingIdentityTable;
extern thread_local std::string PendingIdentityColumn;

// Replaces the sub-selects of an UPDATE ... FROM by temporary saved queries
// (the procedure emulator's CheckForQuery on an object whose Database is the
// given manager). Registered by the emulator; without one they stay in place.
using QueryChecker = std::function<std::string(const std::string& sql, cDB& database)>;
void SetQueryChecker(QueryChecker checker);

// The quoted literals of a text, in order; the text holds numbered markers.
using LiteralList = std::vector<std::string>;

// ---------------------------------------------------------------- entry points

// The converted text: one statement per line (CR LF), upper case outside
// literals; a line break inside a literal comes back as VT FF. Errors of the
// stages (5 for an unterminated comment, 457 for a variable declared twice,
// the database's through the look-ups) reach the caller unchanged.
std::string ConvertSql(const std::string& sText);
// The same chain with every line break outside literals turned into a blank
// first: a view definition becomes one line.
std::string ConvertSingleLine(const std::string& sText);

// ---------------------------------------------------------------- text stages, in order

std::string ProtectLiterals(const std::string& text, LiteralList& literals);
std::string NormalizeText(const std::string& text, bool lineBreaksToBlanks);
std::string RewriteExpressions(const std::string& text, const LiteralList& literals);
std::string StripCreateHeader(const std::string& text);
// Block comments and "--" line comments; 5 for a "/*" without "*/".
std::string RemoveBlockComments(const std::string& text);
std::string RegisterDeclarations(const std::string& text);
std::string BracketAliases(const std::string& text);
std::string BracketQualifiedNames(const std::string& text);
std::string RewriteFunctions(const std::string& text);
std::string RewriteCharIndex(const std::string& text);
std::string RewriteSystemObjects(const std::string& text, const LiteralList& literals);
std::string JoinStatementLines(const std::string& text);
std::string CompleteDeleteFrom(const std::string& text);
std::string RewriteConvert(const std::string& text);
// RebuildStatement on each line, then the ISNUMERIC and GRANT rules.
std::string RebuildLines(const std::string& text, LiteralList& literals);
std::string RebuildStatement(const std::string& text, LiteralList& literals);
// Owner prefixes (also inside the literals of the list), CAST, IDENTITY, VARCHAR.
std::string FinishText(const std::string& text, LiteralList& literals);
std::string RewriteCast(const std::string& text);
std::string RemoveIdentity(const std::string& text);
std::string VarcharToMemo(const std::string& text);
std::string RestoreLiterals(const std::string& text, const LiteralList& literals);

bool StartsStatement(std::string_view line);
size_t CountOccurrences(std::string_view text, std::string_view piece);

// ---------------------------------------------------------------- database steps

// Recreates PendingIdentityTable with PendingIdentityColumn auto-incrementing
// (through the data-definition catalog of connection), then clears both names.
void RebuildIdentityTable(const ConnectionPtr& connection);

// Executes one converted line that holds "REPLACE(" on dbManager's connection:
// an UPDATE with its assignments rewritten, anything else as it is.
void ExecuteReplaceUpdate(const std::string& statement, cDB& dbManager);
// A value that begins with a REPLACE call: the call written for the engine's
// Replace, nested calls inside out (5 beyond 64 levels); rest receives what
// follows the call. Any other value comes back as it is.
std::string RewriteReplaceCall(const std::string& value, std::string& rest);
// The argument that begins the text: a literal whole, a bracketed name, or
// the text up to the next comma or closing parenthesis outside parentheses.
std::string NextArgument(std::string_view text);

enum class OperandEnd { First, Last };
std::string ExtractOperand(std::string_view piece, OperandEnd which);
// (newLeft, newRight): the text side wrapped in "val(0 & ...)" when exactly one
// of the two qualified columns is of a text type.
std::pair<std::string, std::string> AlignComparisonTypes(const std::string& leftName, const std::string& rightName);
// The alignment of the comparisons of one line; w is the position of the
// line's last " WHERE " before its joins were rebuilt (npos for none).
std::string AlignLine(const std::string& line, size_t w);
// UPDATE ... SET ... FROM ... becomes UPDATE <from list> SET ... .
std::string RewriteUpdateFrom(const std::string& text, LiteralList& literals);

}  // namespace Conversion_Source
}  // namespace tirvane
