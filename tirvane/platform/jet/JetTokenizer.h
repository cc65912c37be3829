// Splits a statement text of the desktop engine's dialect into tokens: words,
// [bracketed] names, 'text' and "text" literals, #date# literals, numbers and
// operators. Everything that rewrites the dialect works on these tokens, so
// nothing inside a literal is ever looked at as SQL. The scan hands each token
// to a callback as it is read, so that a caller can work in the same pass.
#pragma once

#include <array>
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
// Calls emit(const Token&) for each token in order. Returns false with the
// message in error when the text cannot be read; emit may have seen tokens
// before the fault.
template <class Emit>
bool scanTokens(std::string_view text, std::string& error, Emit&& emit);

// The value of a 'text' or "text" literal, quotes removed and doubled quotes undone.
std::string unquoteString(std::string_view literal);

// Word comparison ignoring ASCII letter case.
inline bool wordIs(std::string_view word, std::string_view upperKeyword) {
  if (word.size() != upperKeyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upperKeyword[i]) return false;
  }
  return true;
}

namespace scan {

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
inline constexpr std::array<uint8_t, 256> kClasses = makeClasses();

inline bool is(char c, uint8_t cls) { return kClasses[static_cast<unsigned char>(c)] & cls; }

// Length of a quoted literal starting at i (quote q doubled inside), 0 when unterminated.
inline size_t quotedLength(std::string_view s, size_t i, char q) {
  for (size_t j = s.find(q, i + 1); j != std::string_view::npos; j = s.find(q, j + 2)) {
    if (j + 1 < s.size() && s[j + 1] == q) continue;
    return j - i + 1;
  }
  return 0;
}
// End of a number starting at i: digits, a point and digits, an exponent.
inline size_t numberEnd(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && is(s[j], kDigit)) ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && is(s[j], kDigit)) ++j;
  }
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && is(s[k], kDigit)) {
      while (k < s.size() && is(s[k], kDigit)) ++k;
      j = k;
    }
  }
  return j;
}
// The messages of a text that cannot be read.
std::string tooLong(size_t bytes);
// message followed by up to 40 bytes of the text from at and a closing quote.
std::string quoting(const char* message, std::string_view s, size_t at);
std::string badCharacter(char c);
std::string tooDeep();

}  // namespace scan

template <class Emit>
bool scanTokens(std::string_view s, std::string& error, Emit&& emit) {
  using namespace scan;
  if (s.size() > kMaxTextBytes) {
    error = tooLong(s.size());
    return false;
  }
  int depth = 0;
  auto push = [&](TokKind k, size_t pos, size_t len) {
    emit(Token{k, static_cast<uint32_t>(pos), static_cast<uint32_t>(len)});
  };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (is(c, kSpace)) {
      ++i;
    } else if ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'') {
      // N'...' is a Unicode literal; every literal of the file is one.
      ++i;
    } else if (is(c, kWordStart)) {
      size_t j = i + 1;
      while (j < s.size() && is(s[j], kWordChar)) ++j;
      push(TokKind::Word, i, j - i);
      i = j;
    } else if (is(c, kDigit) || (c == '.' && i + 1 < s.size() && is(s[i + 1], kDigit))) {
      const size_t j = numberEnd(s, i);
      push(TokKind::Number, i, j - i);
      i = j;
    } else if (c == '\'' || c == '"') {
      const size_t len = quotedLength(s, i, c);
      if (len == 0) {
        error = quoting("Syntax error in string in query expression '", s, i);
        return false;
      }
      push(TokKind::String, i, len);
      i += len;
    } else if (c == '[') {
      const size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos || end == i + 1) {
        error = quoting("Invalid bracketing of name '", s, i);
        return false;
      }
      push(TokKind::Bracket, i, end - i + 1);
      i = end + 1;
    } else if (c == '?') {
      push(TokKind::Param, i, 1);
      ++i;
    } else if (c == '#') {
      const size_t end = s.find('#', i + 1);
      if (end == std::string_view::npos) {
        error = quoting("Syntax error in date in query expression '", s, i);
        return false;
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
        error = badCharacter(c);
        return false;
      }
      if (c == '(' && ++depth > kMaxNesting) {
        error = tooDeep();
        return false;
      }
      if (c == ')' && depth > 0) --depth;
      push(TokKind::Op, i, len);
      i += len;
    }
  }
  return true;
}

}  // namespace tirvane::jet
