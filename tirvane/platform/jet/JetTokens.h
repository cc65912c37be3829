// Owned tokens the rewrite passes work on, and small helpers over them
// (keyword tests, matching parentheses, top-level splitting, output text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/JetTokenizer.h"

namespace tirvane::jet {

struct Tok {
  TokKind kind;
  std::string text;
};

using Toks = std::vector<Tok>;

// Raises 0x80040E14 (statement refused) with the message.
[[noreturn]] void refuse(const std::string& message);

inline bool isKw(const Tok& t, std::string_view upperKeyword) {
  return t.kind == TokKind::Word && wordIs(t.text, upperKeyword);
}
inline bool isOp(const Tok& t, std::string_view op) { return t.kind == TokKind::Op && t.text == op; }
inline bool isName(const Tok& t) { return t.kind == TokKind::Word || t.kind == TokKind::Bracket; }

// The name a word or [bracketed] name stands for (brackets removed).
std::string nameOf(const Tok& t);
// A name written for SQLite: always bracketed.
Tok bracketName(const std::string& name);
Tok word(std::string text);
Tok op(std::string text);

// Index of the ")" closing the "(" at open; refuses unbalanced text.
size_t matchParen(const Toks& toks, size_t open, size_t end);
// Index of the first token at depth 0 in [begin, end) for which pred is true, or end.
template <class Pred>
size_t findTop(const Toks& toks, size_t begin, size_t end, Pred pred) {
  int depth = 0;
  for (size_t i = begin; i < end; ++i) {
    if (depth == 0 && pred(toks[i])) return i;
    if (isOp(toks[i], "(")) ++depth;
    else if (isOp(toks[i], ")")) --depth;
  }
  return end;
}
// Ranges of [begin, end) split at top-level commas.
std::vector<std::pair<size_t, size_t>> splitTop(const Toks& toks, size_t begin, size_t end);

// The SQL text of tokens, one blank between tokens (so that no two tokens
// can run together into a comment or another operator).
std::string joinToks(const Toks& toks, size_t begin, size_t end);
inline std::string joinToks(const Toks& toks) { return joinToks(toks, 0, toks.size()); }

// Owned tokens of a text range.
Toks ownTokens(std::string_view text, const std::vector<Token>& tokens, size_t begin, size_t end);

}  // namespace tirvane::jet
