// Character-class scanner of the desktop dialect.
#include "platform/jet/JetTokenizer.h"

#include <algorithm>
#include <string>

namespace tirvane::jet {

namespace scan {

std::string tooLong(size_t bytes) {
  return "The statement is too long: " + std::to_string(bytes) + " bytes, more than the " +
         std::to_string(kMaxTextBytes) + " a statement may have.";
}

std::string quoting(const char* message, std::string_view s, size_t at) {
  return message + std::string(s.substr(at, 40)) + "'.";
}

std::string badCharacter(char c) { return "Invalid character '" + std::string(1, c) + "' in query expression."; }

std::string tooDeep() {
  return "Some part of the statement is nested too deeply: more than " + std::to_string(kMaxNesting) +
         " levels of parentheses.";
}

}  // namespace scan

std::string unquoteString(std::string_view literal) {
  std::string out;
  if (literal.size() < 2) return out;
  const char q = literal.front();
  out.reserve(literal.size() - 2);
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    out += literal[i];
    if (literal[i] == q && i + 2 < literal.size() && literal[i + 1] == q) ++i;
  }
  return out;
}

TokenizeResult tokenize(std::string_view s) {
  TokenizeResult r;
  tokenize(s, r);
  return r;
}

void tokenize(std::string_view s, TokenizeResult& r) {
  r.tokens.clear();
  r.error.clear();
  r.tokens.reserve(std::min(s.size(), kMaxTextBytes) / 4 + 4);
  if (!scanTokens(s, r.error, [&r](const Token& t) { r.tokens.push_back(t); })) r.tokens.clear();
}

}  // namespace tirvane::jet
