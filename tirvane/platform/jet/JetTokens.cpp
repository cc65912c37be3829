// Helpers over owned dialect tokens.
#include "platform/jet/JetTokens.h"

#include "tirvane/Error.h"

namespace tirvane::jet {

void refuse(const std::string& message) { raiseError(errnum::kStatementRefused, message); }

std::string nameOf(const Tok& t) {
  if (t.kind == TokKind::Bracket && t.text.size() >= 2) return t.text.substr(1, t.text.size() - 2);
  return t.text;
}

Tok bracketName(const std::string& name) { return Tok{TokKind::Bracket, "[" + name + "]"}; }
Tok word(std::string text) { return Tok{TokKind::Word, std::move(text)}; }
Tok op(std::string text) { return Tok{TokKind::Op, std::move(text)}; }

size_t matchParen(const Toks& toks, size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    if (isOp(toks[i], "(")) {
      ++depth;
    } else if (isOp(toks[i], ")")) {
      if (--depth == 0) return i;
    }
  }
  refuse("Syntax error: missing ')' in query expression.");
}

std::vector<std::pair<size_t, size_t>> splitTop(const Toks& toks, size_t begin, size_t end) {
  std::vector<std::pair<size_t, size_t>> parts;
  int depth = 0;
  size_t start = begin;
  for (size_t i = begin; i < end; ++i) {
    if (isOp(toks[i], "(")) ++depth;
    else if (isOp(toks[i], ")")) --depth;
    else if (depth == 0 && isOp(toks[i], ",")) {
      parts.emplace_back(start, i);
      start = i + 1;
    }
  }
  parts.emplace_back(start, end);
  return parts;
}

std::string joinToks(const Toks& toks, size_t begin, size_t end) {
  std::string out;
  size_t total = 0;
  for (size_t i = begin; i < end; ++i) total += toks[i].text.size() + 1;
  out.reserve(total);
  for (size_t i = begin; i < end; ++i) {
    if (i > begin) out += ' ';
    out += toks[i].text;
  }
  return out;
}

Toks ownTokens(std::string_view text, const std::vector<Token>& tokens, size_t begin, size_t end) {
  Toks out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i)
    out.push_back(Tok{tokens[i].kind, std::string(text.substr(tokens[i].pos, tokens[i].len))});
  return out;
}

}  // namespace tirvane::jet
