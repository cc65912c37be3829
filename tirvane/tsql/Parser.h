// The T-SQL parser: recursive descent for statements, precedence climbing for
// expressions, over the tokenizer's tokens. It reads a whole script once
// (batches split at GO lines), or one procedure or function definition, and
// builds the tree of Ast.h. Syntax errors are TsqlError 102/156 ("Incorrect
// syntax near ...") with line and column; nesting deeper than a fixed bound
// is refused with 191 rather than exhausting the stack.
#pragma once

#include <string_view>
#include <vector>

#include "tsql/Ast.h"

namespace tirvane::tsql {

// Every batch of a script, in order; GO lines separate them.
std::vector<Batch> parseScript(std::string_view text);

// A text holding one CREATE PROCEDURE or CREATE FUNCTION (with or without a
// trailing GO). Raises 102 when the text is no such definition.
std::unique_ptr<CreateRoutineStmt> parseRoutine(std::string_view text);

// Deepest nesting of expressions and statements the parser accepts.
inline constexpr int kMaxNesting = 1000;

}  // namespace tirvane::tsql
