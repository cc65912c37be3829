// Character-class driven tokenizer of T-SQL text.
#include "tsql/Tokenizer.h"

#include <array>
#include <cctype>

#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

enum : uint8_t { kOther = 0, kSpace = 1, kWordStart = 2, kWordPart = 4, kDigit = 8 };

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> c{};
  for (int i = 0; i < 256; ++i) {
    if (i == ' ' || i == '\t' || i == '\r' || i == '\n' || i == '\v' || i == '\f') c[i] = kSpace;
    else if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_' || i >= 0x80) c[i] = kWordStart | kWordPart;
    else if (i >= '0' && i <= '9') c[i] = kDigit | kWordPart;
    else if (i == '$' || i == '#' || i == '@') c[i] = kWordPart;
  }
  return c;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

bool is(char ch, uint8_t cls) { return (kClass[static_cast<unsigned char>(ch)] & cls) != 0; }

// Two-character operators, longest match first.
constexpr std::string_view kTwoCharOps[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=",
                                            "/=", "%=", "&=", "|=", "^=", "::"};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    out.reserve(s_.size() / 4 + 2);
    bool lineStart = true;
    while (true) {
      lineStart = skipBlanks() || lineStart;
      Token t;
      t.pos = {line_, col()};
      t.offset = static_cast<uint32_t>(i_);
      t.lineStart = lineStart;
      lineStart = false;
      if (i_ >= s_.size()) {
        out.push_back(std::move(t));
        return out;
      }
      read(t);
      t.text = s_.substr(t.offset, i_ - t.offset);
      out.push_back(std::move(t));
    }
  }

 private:
  int32_t col() const { return static_cast<int32_t>(i_ - lineBegin_) + 1; }

  void newline() {
    ++line_;
    lineBegin_ = i_ + 1;
  }

  [[noreturn]] void fail(int32_t number, std::string message, Position p) {
    TsqlError e(number, std::move(message), 15);
    e.line = p.line;
    e.column = p.column;
    throw e;
  }

  // Skips blanks and comments; true when a line break was passed.
  bool skipBlanks() {
    bool sawBreak = false;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n' || (c == '\r' && (i_ + 1 >= s_.size() || s_[i_ + 1] != '\n'))) {
        newline();
        sawBreak = true;
        ++i_;
      } else if (is(c, kSpace)) {
        ++i_;
      } else if (c == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == '-') {
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        skipBlockComment();
      } else {
        break;
      }
    }
    return sawBreak;
  }

  // Block comments nest in T-SQL.
  void skipBlockComment() {
    const Position start{line_, col()};
    int depth = 0;
    while (i_ < s_.size()) {
      if (s_[i_] == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        ++depth;
        i_ += 2;
      } else if (s_[i_] == '*' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        i_ += 2;
        if (--depth == 0) return;
      } else {
        if (s_[i_] == '\n' || (s_[i_] == '\r' && (i_ + 1 >= s_.size() || s_[i_ + 1] != '\n'))) newline();
        ++i_;
      }
    }
    fail(113, "Missing end comment mark '*/'.", start);
  }

  // Reads up to the closing quote; a doubled quote stands for one.
  std::string quoted(char close, int32_t number, const char* what) {
    const Position start{line_, col()};
    ++i_;
    std::string v;
    while (true) {
      if (i_ >= s_.size()) {
        std::string m = std::string("Unclosed quotation mark after the character string '") + v + "'.";
        if (close == ']') m = std::string("Unclosed quotation mark after the ") + what + " '" + v + "'.";
        fail(number, std::move(m), start);
      }
      const char c = s_[i_];
      if (c == close) {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == close) {
          v += close;
          i_ += 2;
          continue;
        }
        ++i_;
        return v;
      }
      if (c == '\n' || (c == '\r' && (i_ + 1 >= s_.size() || s_[i_ + 1] != '\n'))) newline();
      v += c;
      ++i_;
    }
  }

  void read(Token& t) {
    const char c = s_[i_];
    if ((c == 'N' || c == 'n') && i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
      ++i_;
      t.kind = TokenKind::NString;
      t.value = quoted('\'', 105, "");
      return;
    }
    if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
      i_ += 2;
      while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
      t.kind = TokenKind::Binary;
      return;
    }
    if (is(c, kWordStart) || c == '#') {
      while (i_ < s_.size() && is(s_[i_], kWordPart)) ++i_;
      t.kind = TokenKind::Word;
      return;
    }
    if (c == '@') {
      ++i_;
      while (i_ < s_.size() && is(s_[i_], kWordPart)) ++i_;
      t.kind = TokenKind::Variable;
      return;
    }
    if (is(c, kDigit) || (c == '.' && i_ + 1 < s_.size() && is(s_[i_ + 1], kDigit))) {
      readNumber(t);
      return;
    }
    if (c == '\'') {
      t.kind = TokenKind::String;
      t.value = quoted('\'', 105, "");
      return;
    }
    if (c == '[') {
      t.kind = TokenKind::QuotedName;
      t.value = quoted(']', 105, "name");
      if (t.value.empty()) t.value = std::string();
      return;
    }
    if (c == '"') {
      t.kind = TokenKind::QuotedName;
      t.value = quoted('"', 105, "");
      return;
    }
    t.kind = TokenKind::Operator;
    if (i_ + 1 < s_.size()) {
      const std::string_view two = s_.substr(i_, 2);
      for (std::string_view op : kTwoCharOps) {
        if (two == op) {
          i_ += 2;
          return;
        }
      }
    }
    // Any other byte (also an unexpected one) is a one-character operator the parser refuses.
    ++i_;
  }

  void readNumber(Token& t) {
    t.kind = TokenKind::Integer;
    while (i_ < s_.size() && is(s_[i_], kDigit)) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
      t.kind = TokenKind::Decimal;
      ++i_;
      while (i_ < s_.size() && is(s_[i_], kDigit)) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      size_t j = i_ + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && is(s_[j], kDigit)) {
        t.kind = TokenKind::Float;
        i_ = j;
        while (i_ < s_.size() && is(s_[i_], kDigit)) ++i_;
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  size_t lineBegin_ = 0;
  int32_t line_ = 1;
};

}  // namespace

bool Token::isWord(std::string_view upper) const {
  if (kind != TokenKind::Word || text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

std::vector<Token> tokenize(std::string_view text) { return Lexer(text).run(); }

}  // namespace tirvane::tsql
