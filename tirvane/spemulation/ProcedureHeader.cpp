// A small tokenizer over the head of a procedure text and the parameter-list
// reader built on it. Only the tokens up to the end of the parameter list are
// read; the body is never looked at.
#include "spemulation/ProcedureHeader.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "spemulation/LiteralText.h"
#include "sqlconvert/SqlText.h"

namespace tirvane {

namespace {

using literaltext::EqualsNoCase;

struct Token {
  enum Kind { End, Word, Name, String, Number, Punct } kind = End;
  std::string text;  // a word or number as written; a name or string without its delimiters
  size_t pos = 0;    // offset of the token's first character
};

class HeaderTokenizer {
 public:
  explicit HeaderTokenizer(std::string_view text) : s_(text) { advance(); }

  const Token& peek() const { return current_; }
  Token take() {
    Token t = std::move(current_);
    advance();
    return t;
  }
  bool isWord(std::string_view word) const { return current_.kind == Token::Word && EqualsNoCase(current_.text, word); }
  bool isPunct(char c) const { return current_.kind == Token::Punct && current_.text.size() == 1 && current_.text[0] == c; }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

  void skipBlanksAndComments() {
    for (;;) {
      while (p_ < s_.size() && isBlank(s_[p_])) ++p_;
      if (s_.substr(p_, 2) == "--") {
        while (p_ < s_.size() && s_[p_] != '\n') ++p_;
      } else if (s_.substr(p_, 2) == "/*") {
        int depth = 0;
        while (p_ < s_.size()) {
          if (s_.substr(p_, 2) == "/*") {
            ++depth;
            p_ += 2;
          } else if (s_.substr(p_, 2) == "*/") {
            p_ += 2;
            if (--depth == 0) break;
          } else {
            ++p_;
          }
        }
      } else {
        return;
      }
    }
  }

  // Text up to the closing delimiter, a doubled delimiter standing for itself.
  std::string delimited(char close) {
    std::string out;
    while (p_ < s_.size()) {
      const char c = s_[p_++];
      if (c == close) {
        if (p_ < s_.size() && s_[p_] == close) {
          out += close;
          ++p_;
          continue;
        }
        break;
      }
      out += c;
    }
    return out;
  }

  void advance() {
    skipBlanksAndComments();
    current_ = Token{};
    current_.pos = p_;
    if (p_ >= s_.size()) return;
    const size_t start = p_;
    read();
    current_.pos = start;
  }

  void read() {
    const char c = s_[p_];
    if ((c == 'N' || c == 'n') && p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
      p_ += 2;
      current_ = {Token::String, delimited('\'')};
    } else if (c == '\'') {
      ++p_;
      current_ = {Token::String, delimited('\'')};
    } else if (c == '[') {
      ++p_;
      current_ = {Token::Name, delimited(']')};
    } else if (c == '"') {
      ++p_;
      current_ = {Token::Name, delimited('"')};
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && p_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_ + 1])))) {
      const size_t b = p_;
      while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) ++p_;
      current_ = {Token::Number, std::string(s_.substr(b, p_ - b))};
    } else if (SqlText::IsNameChar(c)) {
      const size_t b = p_;
      while (p_ < s_.size() && SqlText::IsNameChar(s_[p_])) ++p_;
      current_ = {Token::Word, std::string(s_.substr(b, p_ - b))};
    } else {
      current_ = {Token::Punct, std::string(1, c)};
      ++p_;
    }
  }

  std::string_view s_;
  size_t p_ = 0;
  Token current_;
};

bool isParameterName(const Token& t) { return t.kind == Token::Word && t.text.size() > 1 && t.text[0] == '@'; }

Variant numberValue(const std::string& text, bool negative) {
  int64_t whole = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (ec == std::errc() && end == text.data() + text.size() && whole <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(negative ? -whole : whole));
  if (auto d = vartext::parseNumber(text)) return Variant(negative ? -*d : *d);
  return Variant((negative ? "-" : "") + text);
}

// The type after a parameter name: a (possibly qualified) name with an
// optional "(n)", "(p, s)" or "(MAX)", and VARYING.
std::string readType(HeaderTokenizer& tz) {
  std::string type;
  while (tz.peek().kind == Token::Word || tz.peek().kind == Token::Name) {
    const Token& t = tz.peek();
    if (t.kind == Token::Word && (t.text[0] == '@' || EqualsNoCase(t.text, "OUT") || EqualsNoCase(t.text, "OUTPUT") ||
                                  EqualsNoCase(t.text, "READONLY") || EqualsNoCase(t.text, "AS") ||
                                  EqualsNoCase(t.text, "WITH") || EqualsNoCase(t.text, "FOR")))
      break;
    if (!type.empty() && !EqualsNoCase(t.text, "VARYING") && type.back() != '.') break;
    if (!type.empty() && type.back() != '.') type += ' ';
    type += tz.take().text;
    if (tz.isPunct('.')) {
      tz.take();
      type += '.';
      continue;
    }
    if (tz.isPunct('(')) {
      tz.take();
      type += '(';
      while (tz.peek().kind != Token::End && !tz.isPunct(')')) {
        const Token inner = tz.take();
        type += inner.text;
      }
      if (tz.isPunct(')')) tz.take();
      type += ')';
    }
  }
  return type;
}

enum class RoutineKind { None, Procedure, Function };

// Reads CREATE [OR ALTER] PROC[EDURE] or FUNCTION; None (having read some of it) when the text goes on otherwise.
RoutineKind readCreateRoutine(HeaderTokenizer& tz) {
  if (!tz.isWord("CREATE")) return RoutineKind::None;
  tz.take();
  if (tz.isWord("OR")) {
    tz.take();
    if (!tz.isWord("ALTER")) return RoutineKind::None;
    tz.take();
  }
  const RoutineKind kind = tz.isWord("PROC") || tz.isWord("PROCEDURE") ? RoutineKind::Procedure
                           : tz.isWord("FUNCTION")                    ? RoutineKind::Function
                                                                      : RoutineKind::None;
  if (kind != RoutineKind::None) tz.take();
  return kind;
}

}  // namespace

size_t FindProcedureStart(std::string_view text) {
  HeaderTokenizer tz(text);
  while (tz.peek().kind != Token::End) {
    if (!tz.isWord("CREATE")) {
      tz.take();
      continue;
    }
    const size_t start = tz.peek().pos;
    if (readCreateRoutine(tz) != RoutineKind::None) return start;
  }
  return std::string_view::npos;
}

ProcedureHeader ReadProcedureHeader(std::string_view text) {
  ProcedureHeader header;
  HeaderTokenizer tz(text);
  const RoutineKind kind = readCreateRoutine(tz);
  if (kind == RoutineKind::None) return header;
  header.isProcedure = kind == RoutineKind::Procedure;
  header.isFunction = kind == RoutineKind::Function;

  while (tz.peek().kind == Token::Word || tz.peek().kind == Token::Name) {
    if (isParameterName(tz.peek())) break;
    header.name = tz.take().text;
    if (!tz.isPunct('.')) break;
    tz.take();
  }
  if (header.isFunction) return header;  // the engine reads a function's parameters
  if (tz.isPunct(';')) {
    tz.take();
    if (tz.peek().kind == Token::Number) tz.take();
  }

  const bool parenthesised = tz.isPunct('(');
  if (parenthesised) tz.take();
  while (isParameterName(tz.peek())) {
    ProcedureParameter p;
    p.name = tz.take().text;
    if (tz.isWord("AS")) tz.take();
    p.type = readType(tz);
    if (tz.isWord("NULL")) tz.take();
    if (tz.isWord("NOT")) {
      tz.take();
      if (tz.isWord("NULL")) tz.take();
    }
    if (tz.isPunct('=')) {
      tz.take();
      bool negative = false;
      while (tz.isPunct('-') || tz.isPunct('+')) negative ^= tz.take().text[0] == '-';
      const Token value = tz.take();
      p.hasDefault = true;
      switch (value.kind) {
        case Token::String: p.defaultValue = Variant(value.text); break;
        case Token::Number: p.defaultValue = numberValue(value.text, negative); break;
        case Token::Word:
          p.defaultValue = EqualsNoCase(value.text, "NULL") ? Variant::null() : Variant(value.text);
          break;
        default: p.defaultValue = Variant::null(); break;
      }
    }
    while (tz.isWord("OUT") || tz.isWord("OUTPUT") || tz.isWord("READONLY")) {
      if (!tz.isWord("READONLY")) p.output = true;
      tz.take();
    }
    header.parameters.push_back(std::move(p));
    if (!tz.isPunct(',')) break;
    tz.take();
  }
  if (parenthesised && tz.isPunct(')')) tz.take();
  // Options (WITH RECOMPILE, FOR REPLICATION) may stand before the AS that ends the header.
  while (tz.peek().kind != Token::End && !tz.isWord("AS")) {
    if (tz.isWord("EXECUTE") || tz.isWord("EXEC")) {
      tz.take();
      if (tz.isWord("AS")) tz.take();  // WITH EXECUTE AS <principal>
    }
    tz.take();
  }
  if (tz.isWord("AS")) header.bodyStart = tz.peek().pos + 2;
  return header;
}

std::vector<ProcedureParameter> ReadDeclarations(std::string_view text) {
  std::vector<ProcedureParameter> declared;
  HeaderTokenizer tz(text);
  while (tz.peek().kind != Token::End) {
    if (!tz.isWord("DECLARE")) {
      tz.take();
      continue;
    }
    tz.take();
    while (isParameterName(tz.peek())) {
      ProcedureParameter v;
      v.name = tz.take().text;
      if (tz.isWord("AS")) tz.take();
      v.type = readType(tz);
      declared.push_back(std::move(v));
      while (tz.peek().kind != Token::End && !tz.isPunct(',') && !tz.isWord("DECLARE") && !isParameterName(tz.peek()))
        tz.take();
      if (!tz.isPunct(',')) break;
      tz.take();
    }
  }
  return declared;
}

bool IsTextType(std::string_view type) {
  const std::string t = SqlText::ToUpperAscii(type);
  for (std::string_view name : {"VARCHAR", "NVARCHAR", "CHAR", "NCHAR", "TEXT", "NTEXT"}) {
    if (!literaltext::StartsWith(t, name)) continue;
    const std::string_view rest = std::string_view(t).substr(name.size());
    if (rest.empty() || rest[0] == '(' || rest[0] == ' ') return true;
  }
  return false;
}

size_t DeclaredTextLength(std::string_view type) {
  std::string t;
  for (char c : type)
    if (c != ' ' && c != '\t') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t p;
  if (literaltext::StartsWith(t, "VARCHAR(")) {
    p = 8;
  } else if (literaltext::StartsWith(t, "NVARCHAR(")) {
    p = 9;
  } else {
    return 0;
  }
  size_t n = 0;
  const auto [end, ec] = std::from_chars(t.data() + p, t.data() + t.size(), n);
  if (ec != std::errc() || end == t.data() + t.size() || *end != ')') return 0;
  return n;
}

}  // namespace tirvane
