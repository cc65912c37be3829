// The T-SQL tokenizer: words, [bracketed] and "quoted" names, @variables,
// #temp names, '...' and N'...' strings, numbers, 0x binaries and operators,
// with comments and white space dropped. Every token keeps its line and
// column; nothing after this stage looks at raw characters again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tsql/Ast.h"

namespace tirvane::tsql {

enum class TokenKind : uint8_t {
  Word,        // a plain name or keyword
  QuotedName,  // [x] or "x": a name, never a keyword
  Variable,    // @x or @@x
  String,      // '...'
  NString,     // N'...'
  Integer,
  Decimal,     // digits with a point
  Float,       // with an exponent
  Binary,      // 0x...
  Operator,    // punctuation and operators, text holds it
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;  // the token as written
  std::string value;      // decoded name or string contents; empty when text serves
  Position pos;
  uint32_t offset = 0;    // byte offset in the source
  bool lineStart = false; // first token on its line (GO and labels need it)

  // The name a Word, QuotedName or Variable stands for.
  std::string_view name() const { return value.empty() && kind != TokenKind::String && kind != TokenKind::NString ? text : std::string_view(value); }
  bool isWord(std::string_view upper) const;  // a Word equal to upper, letter case ignored
  bool isOp(std::string_view op) const { return kind == TokenKind::Operator && text == op; }
};

// Tokens of a whole text, ending with an End token. Raises TsqlError 102/105
// (unclosed quotation mark), 113 (missing end comment mark) with the position.
std::vector<Token> tokenize(std::string_view text);

}  // namespace tirvane::tsql
