// Character-class scanner of the desktop dialect.
#include "platform/jet/JetTokenizer.h"

#include <array>
#include <cstdint>
#include <string>

namespace tirvane::jet {

namespace {

enum : uint8_t { kSpace = 1, kWordStart = 2, kWordChar = 4, kDigit = 8 };

// Character classes by byte: letters, "_", "@", "~" and bytes of UTF-8
// sequences start words; digits and "$" continue them.
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' || c == '~' || c >= 0x80;
    const bool digit = c >= '0' && c <= '9';
    uint8_t v = 0;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') v |= kSpace;
    if (start) v |= kWordStart | kWordChar;
    if (digit) v |= kDigit | kWordChar;
    if (c == '$') v |= kWordChar;
    t[static_cast<size_t>(c)] = v;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

bool isWordStart(unsigned char c) { return kClasses[c] & kWordStart; }
bool isWordChar(unsigned char c) { return kClasses[c] & kWordChar; }
bool isDigit(unsigned char c) { return kClasses[c] & kDigit; }
bool isSpace(unsigned char c) { return kClasses[c] & kSpace; }

// Length of a quoted literal starting at i (quote q doubled inside), 0 when unterminated.
size_t quotedLength(std::string_view s, size_t i, char q) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != q) continue;
    if (j + 1 < s.size() && s[j + 1] == q) {
      ++j;
      continue;
    }
    return j - i + 1;
  }
  return 0;
}

}  // namespace

bool wordIs(std::string_view word, std::string_view upperKeyword) {
  if (word.size() != upperKeyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upperKeyword[i]) return false;
  }
  return true;
}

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
  if (s.size() > kMaxTextBytes) {
    r.error = "The statement is too long: " + std::to_string(s.size()) + " bytes, more than the " +
              std::to_string(kMaxTextBytes) + " a statement may have.";
    return;
  }
  r.tokens.reserve(s.size() / 4 + 4);
  int depth = 0;
  auto push = [&](TokKind k, size_t pos, size_t len) {
    r.tokens.push_back(Token{k, static_cast<uint32_t>(pos), static_cast<uint32_t>(len)});
  };
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (isSpace(c)) {
      ++i;
    } else if ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'') {
      // N'...' is a Unicode literal; every literal of the file is one.
      ++i;
    } else if (isWordStart(c)) {
      size_t j = i + 1;
      while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j]))) ++j;
      push(TokKind::Word, i, j - i);
      i = j;
    } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(static_cast<unsigned char>(s[i + 1])))) {
      size_t j = i;
      while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
      }
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && isDigit(static_cast<unsigned char>(s[k]))) {
          while (k < s.size() && isDigit(static_cast<unsigned char>(s[k]))) ++k;
          j = k;
        }
      }
      push(TokKind::Number, i, j - i);
      i = j;
    } else if (c == '\'' || c == '"') {
      const size_t len = quotedLength(s, i, static_cast<char>(c));
      if (len == 0) {
        r.error = "Syntax error in string in query expression '" + std::string(s.substr(i, 40)) + "'.";
        r.tokens.clear();
        return;
      }
      push(TokKind::String, i, len);
      i += len;
    } else if (c == '[') {
      const size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos || end == i + 1) {
        r.error = "Invalid bracketing of name '" + std::string(s.substr(i, 40)) + "'.";
        r.tokens.clear();
        return;
      }
      push(TokKind::Bracket, i, end - i + 1);
      i = end + 1;
    } else if (c == '?') {
      push(TokKind::Param, i, 1);
      ++i;
    } else if (c == '#') {
      const size_t end = s.find('#', i + 1);
      if (end == std::string_view::npos) {
        r.error = "Syntax error in date in query expression '" + std::string(s.substr(i, 40)) + "'.";
        r.tokens.clear();
        return;
      }
      push(TokKind::Date, i, end - i + 1);
      i = end + 1;
    } else {
      const char n = i + 1 < s.size() ? s[i + 1] : '\0';
      size_t len = 0;
      if ((c == '<' && (n == '>' || n == '=')) || (c == '>' && n == '=') || (c == '!' && n == '=')) {
        len = 2;
      } else {
        switch (c) {
          case '=': case '<': case '>': case '+': case '-': case '*': case '/': case '\\':
          case '&': case '^': case '%': case ',': case '(': case ')': case '.': case ';':
            len = 1;
            break;
          default: break;
        }
      }
      if (len == 0) {
        r.error = "Invalid character '" + std::string(1, static_cast<char>(c)) + "' in query expression.";
        r.tokens.clear();
        return;
      }
      if (c == '(' && ++depth > kMaxNesting) {
        r.error = "Some part of the statement is nested too deeply: more than " + std::to_string(kMaxNesting) +
                  " levels of parentheses.";
        r.tokens.clear();
        return;
      }
      if (c == ')' && depth > 0) --depth;
      push(TokKind::Op, i, len);
      i += len;
    }
  }
}

}  // namespace tirvane::jet
