// The T-SQL tokenizer: words, [bracketed] and "quoted" names, @variables,
// #temp names, '...' and N'...' strings, numbers, 0x binaries and operators,
// with comments and white space dropped. It reads one token per call, so a
// text of any size is read in one pass with no list of its tokens; a token is
// a view of the text with its line and column, decoded only when asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  std::string_view text;   // the token as written, quotes included
  Position pos;
  uint32_t offset = 0;     // byte offset in the source
  TokenKind kind = TokenKind::End;
  bool lineStart = false;  // first token on its line (GO and labels need it)
  bool reserved = false;   // a Word that never stands for a name (SELECT, FROM, ...)
  bool startsStatement = false;  // a Word that begins a statement (SELECT, SET, GO, ...)
  bool expressionWord = false;   // a Word an expression reads apart from names (NULL, CASE, CAST, ...)

  // The name a Word, QuotedName or Variable stands for, the contents of a
  // String or NString (doubled quotes undone), the text of other kinds.
  std::string value() const;
  // A Word equal to upper, letter case ignored; most calls end at the length.
  bool isWord(std::string_view upper) const {
    return kind == TokenKind::Word && text.size() == upper.size() && equalsUpper(upper);
  }
  // An operator is one or two characters long.
  bool isOp(std::string_view op) const {
    return kind == TokenKind::Operator && text.size() == op.size() && text[0] == op[0] &&
           (op.size() == 1 || text[1] == op[1]);
  }

 private:
  bool equalsUpper(std::string_view upper) const;
};

// Reads the tokens of a text one by one. Raises TsqlError 105 (unclosed
// quotation mark) and 113 (missing end comment mark) with the position when
// it reaches them.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : s_(text) {}

  // The next token; End at the end of the text, and again on every later call.
  Token next() {
    Token t;
    next(t);
    return t;
  }
  // The same, written over t (the parser's ring of tokens).
  void next(Token& t);

 private:
  int32_t col() const { return static_cast<int32_t>(i_ - lineBegin_) + 1; }
  // Counts a line when s_[i] ends one: LF, or a CR that no LF follows.
  void newlineAt(size_t i) {
    if (s_[i] == '\n' || (s_[i] == '\r' && (i + 1 >= s_.size() || s_[i + 1] != '\n'))) {
      ++line_;
      lineBegin_ = i + 1;
    }
  }
  bool skipBlanks();
  void skipBlockComment();
  void skipQuoted(char close);
  void read(Token& t);
  void readNumber(Token& t);

  std::string_view s_;
  size_t i_ = 0;
  size_t lineBegin_ = 0;
  int32_t line_ = 1;
  bool lineStart_ = true;
};

}  // namespace tirvane::tsql
