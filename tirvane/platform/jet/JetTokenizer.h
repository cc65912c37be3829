// Splits a statement text of the desktop engine's dialect into tokens: words,
// [bracketed] names, 'text' and "text" literals, #date# literals, numbers and
// operators. Everything that rewrites the dialect works on these tokens, so
// nothing inside a literal is ever looked at as SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane::jet {

enum class TokKind : uint8_t {
  Word,     // name or keyword, also @@IDENTITY and other @words
  Bracket,  // [name], text kept with its brackets
  String,   // 'text' or "text", text kept with its quotes
  Date,     // #date#, text kept with its # marks
  Number,   // 12, 1.5, 1E3, .5
  Op,       // operator or punctuation: = <> <= >= < > + - * / \ & ^ % , ( ) . ;
  Param,    // a ? marker of a value the caller binds, or a literal moved out of the text into a bound value
};

struct Token {
  TokKind kind;
  uint32_t pos;  // offset in the source text
  uint32_t len;
};

struct TokenizeResult {
  std::vector<Token> tokens;
  // Empty when the text was read completely; otherwise what went wrong.
  std::string error;
};

// Limits of a text: its length in bytes and how deep its parentheses nest.
inline constexpr size_t kMaxTextBytes = 4 * 1024 * 1024;
inline constexpr int kMaxNesting = 64;

// Reads the whole text. Unterminated literals, characters the dialect does
// not know and texts past the limits give an error message instead of tokens.
TokenizeResult tokenize(std::string_view text);
// The same into out, reusing its storage (for callers that tokenize often).
void tokenize(std::string_view text, TokenizeResult& out);

// The value of a 'text' or "text" literal, quotes removed and doubled quotes undone.
std::string unquoteString(std::string_view literal);

// Word comparison ignoring ASCII letter case.
bool wordIs(std::string_view word, std::string_view upperKeyword);

}  // namespace tirvane::jet
