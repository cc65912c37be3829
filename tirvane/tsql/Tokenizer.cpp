// Character-class driven tokenizer of T-SQL text, one token per call.
#include "tsql/Tokenizer.h"

#include <array>
#include <cctype>
#include <cstring>

#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

// Bit flags per byte class. A byte may carry several, as letters are both kWordStart and
// kWordPart, so tests use a mask rather than equality.
enum : uint8_t { kOther = 0, kSpace = 1, kWordStart = 2, kWordPart = 4, kDigit = 8 };

// Computes at compile time the class of each of the 256 byte values. Bytes no branch matches, such
// as punctuation, stay kOther.
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> c{};
  for (int i = 0; i < 256; ++i) {
    // Line-ending bytes are classed kSpace too, but skipBlanks tests LF and CR before the class so
    // that it can count lines. Bytes from 0x80 up count as letters, so a multi-byte UTF-8 name
    // reads as one word.
    if (i == ' ' || i == '\t' || i == '\r' || i == '\n' || i == '\v' || i == '\f') c[i] = kSpace;
    else if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_' || i >= 0x80) c[i] = kWordStart | kWordPart;
    else if (i >= '0' && i <= '9') c[i] = kDigit | kWordPart;
    else if (i == '$' || i == '#' || i == '@') c[i] = kWordPart;
  }
  return c;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

// The cast to unsigned char keeps bytes from 0x80 up inside the table's 0..255 index range where
// char is signed.
bool is(char ch, uint8_t cls) { return (kClass[static_cast<unsigned char>(ch)] & cls) != 0; }

// Words that never stand for a name where an expression or alias may follow.
constexpr std::string_view kReserved[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BREAK", "BY", "CASE", "CHECK",
    "CLOSE", "COLLATE", "COMMIT", "CONSTRAINT", "CONTINUE", "CREATE", "CROSS", "CURSOR", "DEALLOCATE",
    "DECLARE", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXEC",
    "EXECUTE", "EXISTS", "FETCH", "FOR", "FOREIGN", "FROM", "FULL", "GOTO", "GROUP", "HAVING", "IF", "IN",
    "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "LEFT", "LIKE", "NOT", "NULL", "OF", "ON",
    "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OVER", "PERCENT", "PRIMARY", "PRINT", "PROC", "PROCEDURE",
    "RAISERROR", "REFERENCES", "RETURN", "RIGHT", "ROLLBACK", "SAVE", "SELECT", "SET", "TABLE", "THEN", "TOP",
    "TRAN", "TRANSACTION", "TRUNCATE", "UNION", "UNIQUE", "UPDATE", "USE", "VALUES", "VIEW", "WAITFOR", "WHEN",
    "WHERE", "WHILE", "WITH"};

// Words that begin a statement: an optional expression or alias ends before them.
constexpr std::string_view kStatementStarts[] = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "DECLARE", "SET", "IF", "ELSE", "WHILE", "BEGIN", "END", "RETURN",
    "PRINT", "EXEC", "EXECUTE", "CREATE", "ALTER", "DROP", "TRUNCATE", "COMMIT", "ROLLBACK", "SAVE", "RAISERROR",
    "THROW", "WAITFOR", "OPEN", "CLOSE", "FETCH", "DEALLOCATE", "GOTO", "BREAK", "CONTINUE", "USE", "WITH",
    "MERGE", "GO"};

// Words that begin an expression of their own where a name may stand.
constexpr std::string_view kExpressionWords[] = {
    "NULL", "CASE", "DEFAULT", "CAST", "TRY_CAST", "CONVERT", "TRY_CONVERT", "CURRENT_TIMESTAMP", "CURRENT_USER",
    "SESSION_USER", "SYSTEM_USER", "USER"};

// Flags of a keyword slot. A word in more than one list holds the OR of them: SELECT is both
// reserved and a statement start, and NULL is both reserved and an expression word.
enum : uint8_t { kIsReserved = 1, kIsStatementStart = 2, kIsExpressionWord = 4 };
// No word longer than this is a keyword. classify returns 0 for such words before filling the
// fixed-width key, which keeps its indexes in range.
constexpr size_t kLongestKeyword = 17;  // CURRENT_TIMESTAMP

// Keywords by hash of their upper-cased letters, open addressing; every
// word is looked up once, when it is read. Keys are zero-padded to a fixed
// width so that comparing one is two loads.
class KeywordTable {
 public:
  // Fills the table from the three lists. add merges a word met again into its existing slot.
  KeywordTable() {
    for (std::string_view w : kReserved) add(w, kIsReserved);
    for (std::string_view w : kStatementStarts) add(w, kIsStatementStart);
    for (std::string_view w : kExpressionWords) add(w, kIsExpressionWord);
  }

  // Returns the OR of the word's flags, or 0 when it is no keyword.
  uint8_t classify(std::string_view word) const {
    if (word.size() > kLongestKeyword) return 0;
    Key key{};
    uint32_t h = kHashSeed;
    for (size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      // Only ASCII a-z are upper-cased, matching the upper-case lists. Other bytes, including
      // those from 0x80 up, are compared as they are.
      key[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      // The hash mixes in each upper-cased byte exactly as add mixes in the list words, so a word
      // in any letter case starts at the same slot as its entry.
      h = (h ^ static_cast<unsigned char>(key[i])) * kHashFactor;
    }
    // Linear probing from the hashed slot. The 512 slots outnumber the keywords, so a miss always
    // reaches an empty slot.
    for (size_t at = h & kMask;; at = (at + 1) & kMask) {
      // A slot with no flags was never filled, so the word is not in the table.
      if (slots_[at].flags == 0) return 0;
      // The whole zero-padded key is compared, so the padding tells IN from INNER.
      if (std::memcmp(slots_[at].key.data(), key.data(), key.size()) == 0) return slots_[at].flags;
    }
  }

 private:
  // Must stay a power of two, since kMask turns the hash into an index with one AND.
  static constexpr size_t kSize = 512;
  static constexpr size_t kMask = kSize - 1;
  static constexpr uint32_t kHashSeed = 2166136261u;
  static constexpr uint32_t kHashFactor = 16777619u;
  using Key = std::array<char, kLongestKeyword + 1>;
  struct Slot {
    Key key{};
    uint8_t flags = 0;
  };

  // Stores the word as written, so list entries must already be upper-case. A word already added
  // from an earlier list reuses its slot and gains the new flag.
  void add(std::string_view w, uint8_t flag) {
    Key key{};
    uint32_t h = kHashSeed;
    for (size_t i = 0; i < w.size(); ++i) {
      key[i] = w[i];
      h = (h ^ static_cast<unsigned char>(w[i])) * kHashFactor;
    }
    size_t at = h & kMask;
    while (slots_[at].flags != 0 && slots_[at].key != key) at = (at + 1) & kMask;
    slots_[at].key = key;
    slots_[at].flags |= flag;
  }

  // A zero flags value marks an empty slot.
  std::array<Slot, kSize> slots_{};
};

// Built once at static initialization and only read afterwards.
const KeywordTable kKeywords;

// Throws a TsqlError of severity 15 carrying the line and column where the bad construct began.
[[noreturn]] void fail(int32_t number, std::string message, Position p) {
  TsqlError e(number, std::move(message), 15);
  e.line = p.line;
  e.column = p.column;
  throw e;
}

// Text between quotes with each doubled closing quote read as one.
std::string undouble(std::string_view inner, char close) {
  // Copies each byte and skips the twin of a doubled closing quote. For example, inner it''s with
  // close ' gives it's.
  std::string v;
  v.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    v += inner[i];
    if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return v;
}

}  // namespace

// isWord has already checked that the lengths match, so upper[i] stays in range. upper must be
// upper-case, since only the token's a-z are folded.
bool Token::equalsUpper(std::string_view upper) const {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

// Words, variables, numbers and operators come back as written; a variable keeps its @.
std::string Token::value() const {
  if (kind != TokenKind::String && kind != TokenKind::NString && kind != TokenKind::QuotedName)
    return std::string(text);
  // An N'...' string opens with two characters and the others with one. The closing character is
  // the last byte, because skipQuoted only ends such a token on it.
  const size_t open = kind == TokenKind::NString ? 2 : 1;
  const char close = text.back();
  // Example: [a]]b] gives inner a]]b, which undoubles to a]b.
  const std::string_view inner = text.substr(open, text.size() - open - 1);
  // When the closing character never appears inside, there is nothing to undo and undouble is
  // skipped.
  if (inner.find(close) == std::string_view::npos) return std::string(inner);
  return undouble(inner, close);
}

void Tokenizer::next(Token& t) {
  // skipBlanks is called first so that it is never short-circuited. A flag still set from the
  // start of the text carries over to this token.
  lineStart_ = skipBlanks() || lineStart_;
  // Taken after the blanks, so the position is the token's first byte.
  t.pos = {line_, col()};
  t.offset = static_cast<uint32_t>(i_);
  t.lineStart = lineStart_;
  t.kind = TokenKind::End;
  t.reserved = t.startsStatement = t.expressionWord = false;
  // At the end i_ no longer moves, so every later call yields End again with empty text.
  if (i_ >= s_.size()) {
    t.text = {};
    return;
  }
  // The next token starts a line only if skipBlanks passes a line break before it.
  lineStart_ = false;
  read(t);
  // A view into the source text, valid only while that text lives.
  t.text = s_.substr(t.offset, i_ - t.offset);
  if (t.kind == TokenKind::Word) {
    const uint8_t flags = kKeywords.classify(t.text);
    t.reserved = (flags & kIsReserved) != 0;
    t.startsStatement = (flags & kIsStatementStart) != 0;
    t.expressionWord = (flags & kIsExpressionWord) != 0;
  }
}

// Skips blanks and comments; true when a line break was passed. A lone CR
// ends a line as LF and CR LF do.
bool Tokenizer::skipBlanks() {
  bool sawBreak = false;
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c == ' ' || c == '\t') {
      ++i_;
    } else if (c == '\n' || (c == '\r' && (i_ + 1 >= s_.size() || s_[i_ + 1] != '\n'))) {
      ++i_;
      ++line_;
      lineBegin_ = i_;
      sawBreak = true;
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
  // Breaks between tokens and the break that ends a -- comment set this, because the -- loop stops
  // before its line ending. Breaks inside a block comment advance line_ but are not reported.
  return sawBreak;
}

// Block comments nest in T-SQL.
void Tokenizer::skipBlockComment() {
  // Recorded first so that error 113 points at where the comment opened.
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
      // Keeps line and column right for tokens after a comment that spans lines.
      newlineAt(i_);
      ++i_;
    }
  }
  // Reached only when the text ends inside a comment.
  fail(113, "Missing end comment mark '*/'.", start);
}

// Moves past the closing quote; a doubled quote stands for one.
void Tokenizer::skipQuoted(char close) {
  const Position start{line_, col()};
  // from is the first byte after the opening quote, which is where the error message's text
  // begins.
  const size_t from = ++i_;
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c == close) {
      // A doubled closing character stays in the token; value undoes it later.
      if (i_ + 1 < s_.size() && s_[i_ + 1] == close) {
        i_ += 2;
        continue;
      }
      ++i_;
      return;
    }
    newlineAt(i_);
    ++i_;
  }
  // The message quotes everything from the opening quote to the end of the text, with doubled
  // quotes undone. A ] close reports a name; other closes report a character string.
  const std::string v = undouble(s_.substr(from), close);
  fail(105,
       close == ']' ? "Unclosed quotation mark after the name '" + v + "'."
                    : "Unclosed quotation mark after the character string '" + v + "'.",
       start);
}

void Tokenizer::read(Token& t) {
  const char c = s_[i_];
  // N or n directly before a quote starts a Unicode string. The N is stepped over here and
  // skipQuoted takes the quote.
  if ((c == 'N' || c == 'n') && i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
    ++i_;
    t.kind = TokenKind::NString;
    skipQuoted('\'');
    return;
  }
  // 0x with no hex digits after it still makes a two-byte Binary token.
  if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
    i_ += 2;
    while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    t.kind = TokenKind::Binary;
    return;
  }
  // # may start a word so that #temp and ##temp read as names. Later bytes may be letters, digits,
  // $, # or @.
  if (is(c, kWordStart) || c == '#') {
    while (i_ < s_.size() && is(s_[i_], kWordPart)) ++i_;
    t.kind = TokenKind::Word;
    return;
  }
  // The second @ of @@ROWCOUNT is a word part, so a system variable reads as one Variable.
  if (c == '@') {
    ++i_;
    while (i_ < s_.size() && is(s_[i_], kWordPart)) ++i_;
    t.kind = TokenKind::Variable;
    return;
  }
  // A point followed by a digit, as in .5, also starts a number.
  if (is(c, kDigit) || (c == '.' && i_ + 1 < s_.size() && is(s_[i_ + 1], kDigit))) {
    readNumber(t);
    return;
  }
  // A double quote closes itself and [ closes with ]. Both give QuotedName.
  if (c == '\'' || c == '[' || c == '"') {
    t.kind = c == '\'' ? TokenKind::String : TokenKind::QuotedName;
    skipQuoted(c == '[' ? ']' : c);
    return;
  }
  t.kind = TokenKind::Operator;
  // Two-character operators: <> != <= >= !< !> += -= *= /= %= &= |= ^= ::
  const char d = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
  // The c != '\0' test is needed because strchr also finds the string's terminating zero. For
  // example, <= and <> read as two characters, while < = gives two one-character operators.
  const bool two = (d == '=' && std::strchr("<>!+-*/%&|^", c) != nullptr && c != '\0') ||
                   (c == '<' && d == '>') || (c == '!' && (d == '<' || d == '>')) || (c == ':' && d == ':');
  // Any other byte (also an unexpected one) is a one-character operator the parser refuses.
  i_ += two ? 2 : 1;
}

void Tokenizer::readNumber(Token& t) {
  // Starts as Integer and is promoted when a point or a valid exponent follows. So 12 is Integer,
  // 12.5 and 12. are Decimal, and 1.5e3 is Float.
  t.kind = TokenKind::Integer;
  while (i_ < s_.size() && is(s_[i_], kDigit)) ++i_;
  if (i_ < s_.size() && s_[i_] == '.') {
    t.kind = TokenKind::Decimal;
    ++i_;
    while (i_ < s_.size() && is(s_[i_], kDigit)) ++i_;
  }
  // An e with no digit after it, as in 1e or 1e+, is left out of the number and read next as a
  // word.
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

}  // namespace tirvane::tsql
