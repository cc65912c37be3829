// The T-SQL converter's text stages and the pipeline that runs them.
#include "sqlconvert/Conversion_Source.h"

#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "dataaccess/Utilities.h"
#include "dataaccess/cDB.h"
#include "platform/jet/Catalog.h"
#include "sqlconvert/CreateJoin.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/Error.h"
#include "tirvane/Recordset.h"

namespace tirvane::Conversion_Source {

thread_local std::shared_ptr<Dictionary<Variant>> SharedVariables;
thread_local cDB* ConverterConnection = nullptr;
thread_local std::string PendingIdentityTable;
thread_local std::string PendingIdentityColumn;

using namespace SqlText;

namespace {

constexpr size_t npos = std::string::npos;

// A literal stands in the text as quote, kLiteralMark, its number, kLiteralMark,
// quote: no blank, letter, dot, comma or parenthesis for a stage to act on.
constexpr char kLiteralMark = '\x01';
// A sub-select lifted out of its statement line while the line is rebuilt.
constexpr char kSubSelectMark = '\x02';
// Sub-selects nested deeper than this stay part of the enclosing statement.
constexpr size_t kMaxSubSelectDepth = 64;

QueryChecker& queryChecker() {
  static QueryChecker checker;
  return checker;
}

std::string marker(char mark, size_t index) {
  std::string m(1, mark);
  m += std::to_string(index);
  m += mark;
  return m;
}

// Number and length of a marker (mark, digits, mark) at pos.
std::optional<std::pair<size_t, size_t>> markerAt(std::string_view text, size_t pos, char mark) {
  if (pos >= text.size() || text[pos] != mark) return std::nullopt;
  size_t i = pos + 1;
  size_t index = 0;
  while (i < text.size() && i - pos <= 10 && std::isdigit(static_cast<unsigned char>(text[i])))
    index = index * 10 + static_cast<size_t>(text[i++] - '0');
  if (i == pos + 1 || i >= text.size() || text[i] != mark) return std::nullopt;
  return std::make_pair(index, i + 1 - pos);
}

// A literal marker with its quotes at pos: (literal number, length).
std::optional<std::pair<size_t, size_t>> literalAt(std::string_view text, size_t pos) {
  if (pos + 1 >= text.size() || text[pos] != '\'') return std::nullopt;
  auto m = markerAt(text, pos + 1, kLiteralMark);
  if (!m) return std::nullopt;
  const size_t end = pos + 1 + m->second;
  if (end >= text.size() || text[end] != '\'') return std::nullopt;
  return std::make_pair(m->first, m->second + 2);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Replaces the name's "@" characters by "~": the key of a declared variable.
std::string variableKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c == '@') c = '~';
  return key;
}

}  // namespace

void SetQueryChecker(QueryChecker checker) { queryChecker() = std::move(checker); }

size_t CountOccurrences(std::string_view text, std::string_view piece) {
  if (piece.empty()) return 0;
  size_t count = 0;
  for (size_t hit = text.find(piece); hit != npos; hit = text.find(piece, hit + piece.size())) ++count;
  return count;
}

// ---------------------------------------------------------------- pipeline

namespace {

// Longest text the converter takes, as long as the desktop dialect's statements may be.
constexpr size_t kMaxTextBytes = 4 * 1024 * 1024;

std::string convert(const std::string& sText, bool lineBreaksToBlanks) {
  if (sText.size() > kMaxTextBytes)
    raiseError(errnum::kInvalidCall, "The T-SQL text is too long: " + std::to_string(sText.size()) +
                                         " bytes, more than the " + std::to_string(kMaxTextBytes) +
                                         " a text may have.");
  LiteralList literals;
  std::string text = ProtectLiterals(NormalizeLineEnds(sText), literals);
  text = NormalizeText(text, lineBreaksToBlanks);
  text = RewriteExpressions(text, literals);
  text = JoinStatementLines(text);
  text = CompleteDeleteFrom(text);
  text = RewriteConvert(text);
  text = RebuildLines(text, literals);
  text = FinishText(text, literals);
  return RestoreLiterals(text, literals);
}

}  // namespace

std::string ConvertSql(const std::string& sText) { return convert(sText, false); }

std::string ConvertSingleLine(const std::string& sText) { return convert(sText, true); }

std::string RewriteExpressions(const std::string& text, const LiteralList& literals) {
  std::string t = StripCreateHeader(text);
  t = RemoveBlockComments(t);
  t = RegisterDeclarations(t);
  t = BracketAliases(t);
  t = BracketQualifiedNames(t);
  t = RewriteFunctions(t);
  return RewriteSystemObjects(t, literals);
}

// ---------------------------------------------------------------- literals

std::string ProtectLiterals(const std::string& text, LiteralList& literals) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t open = text.find_first_of("'-/", i);
    if (open == npos) break;
    if (text[open] != '\'') {
      // A quote in a comment opens no literal; the comment goes later.
      const size_t end = CommentEnd(text, open);
      const size_t stop = end == open ? open + 1 : end;
      out.append(text, i, stop - i);
      i = stop;
      continue;
    }
    out.append(text, i, open - i);
    // A doubled quote inside a literal belongs to it.
    size_t close = npos;
    for (size_t j = open + 1; j < n;) {
      const size_t q = text.find('\'', j);
      if (q == npos) break;
      if (q + 1 < n && text[q + 1] == '\'') {
        j = q + 2;
        continue;
      }
      close = q;
      break;
    }
    if (close == npos) {  // a quote without partner stays as it is
      out.push_back('\'');
      i = open + 1;
      continue;
    }
    literals.push_back(text.substr(open + 1, close - open - 1));
    // N'...' is a Unicode literal; every literal of the engine is one.
    if (open > i && (text[open - 1] == 'N' || text[open - 1] == 'n') &&
        (open - 1 == 0 || !IsNameChar(text[open - 2])))
      out.pop_back();
    out.push_back('\'');
    out.append(marker(kLiteralMark, literals.size() - 1));
    out.push_back('\'');
    i = close + 1;
  }
  if (i < n) out.append(text, i, npos);
  return out;
}

std::string RestoreLiterals(const std::string& text, const LiteralList& literals) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\'') {
      if (auto lit = literalAt(text, i); lit && lit->first < literals.size()) {
        out.push_back('\'');
        out.append(EncodeLiteralBreaks(literals[lit->first]));
        out.push_back('\'');
        i += lit->second;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// ---------------------------------------------------------------- normalisation

std::string NormalizeText(const std::string& text, bool lineBreaksToBlanks) {
  std::string t(TrimBlanks(ToUpperAscii(text)));
  size_t lead = 0;
  while (t.compare(lead, 2, kCrLf) == 0) lead += 2;
  t.erase(0, lead);
  t = ReplaceAll(t, "GETDATE()", "now()");
  if (lineBreaksToBlanks) t = ReplaceAll(t, kCrLf, " ");
  if (Like(t, "*CASE * WHEN * THEN * ELSE * END*")) t = "Not Supported";
  return t;
}

namespace {

// End of the procedure header: just after the line break that follows the
// first "AS" standing at the end of a line (blanks and TABs after it allowed).
size_t procedureBodyStart(const std::string& text) {
  for (size_t p = text.find("AS"); p != npos; p = text.find("AS", p + 1)) {
    if (p == 0 || !(isBlank(text[p - 1]) || text[p - 1] == '\n')) continue;
    size_t e = p + 2;
    while (e < text.size() && isBlank(text[e])) ++e;
    if (e == text.size()) return e;
    if (text.compare(e, 2, kCrLf) == 0) return e + 2;
  }
  return npos;
}

}  // namespace

std::string StripCreateHeader(const std::string& text) {
  // Line breaks and TABs read as blanks for the test ("\tAS" ends a header too).
  if (!Like(ReplaceAll(ReplaceAll(text, kCrLf, " "), "\t", " "), "CREATE * AS *")) return text;
  size_t body = npos;
  if (Like(text, "CREATE PROCEDURE *") || Like(text, "CREATE PROC *")) body = procedureBodyStart(text);
  if (body == npos) {
    const size_t p = text.find(" AS ");
    if (p == npos) return text;
    body = p + 4;
  }
  return text.substr(body);
}

std::string RemoveBlockComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    size_t searchFrom = npos;
    if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
      searchFrom = i + 2;
    } else if (text[i] == '*' && !out.empty() && out.back() == '/') {
      // The removal of a comment joined a "/" and a "*" into a new opening.
      out.pop_back();
      searchFrom = i + 1;
    }
    if (searchFrom == npos && text[i] == '-' && i + 1 < n && text[i + 1] == '-') {
      // A line comment runs to the end of its line; joined lines would put
      // the rest of its statement inside it.
      i = text.find(kCrLf, i);
      if (i == npos) i = n;
      continue;
    }
    if (searchFrom == npos) {
      out.push_back(text[i++]);
      continue;
    }
    const size_t end = text.find("*/", searchFrom);
    if (end == npos) raiseError(errnum::kInvalidCall, "Comment opened with /* is never closed with */");
    i = end + 2;
  }
  return out;
}

// ---------------------------------------------------------------- declarations

namespace {

class DeclarationReader {
 public:
  DeclarationReader(const std::string& text, Dictionary<Variant>& variables) : t_(text), vars_(variables) {}

  // Reads the declaration whose list begins at p; appends to out a line for
  // each initial value and returns where the text goes on.
  size_t read(size_t p, std::string& out) {
    std::vector<std::string> lines;
    bool first = true;
    for (;;) {
      skipBlanks(p);
      if (lineEnd(p)) break;
      if (t_[p] != '@') {
        if (first) {  // a cursor or another non-variable: its name, and the line goes
          size_t e = p;
          while (e < t_.size() && !isBlank(t_[e]) && !lineEnd(e)) ++e;
          add(std::string_view(t_).substr(p, e - p));
        }
        toLineEnd(p);
        break;
      }
      first = false;
      const size_t nameStart = p++;
      while (p < t_.size() && IsNameChar(t_[p])) ++p;
      const std::string key = add(std::string_view(t_).substr(nameStart, p - nameStart));
      skipBlanks(p);
      if (t_.compare(p, 2, "AS") == 0 && p + 2 < t_.size() && isBlank(t_[p + 2])) {
        p += 2;
        skipBlanks(p);
      }
      while (p < t_.size() && IsNameChar(t_[p])) ++p;  // the type
      skipBlanks(p);
      if (p < t_.size() && t_[p] == '(') {
        skipParentheses(p);
        skipBlanks(p);
      }
      if (p < t_.size() && t_[p] == '=') {
        const size_t valueStart = ++p;
        readValue(p);
        lines.push_back("SET " + key + " = " + std::string(TrimSpace(std::string_view(t_).substr(valueStart, p - valueStart))));
        skipBlanks(p);
      }
      if (p < t_.size() && t_[p] == ',') {  // the next name, maybe on the next line
        ++p;
        skipBlanks(p);
        while (p < t_.size() && lineEnd(p)) {
          p += 2;
          skipBlanks(p);
        }
        continue;
      }
      if (p < t_.size() && t_[p] == ';') {
        ++p;
        break;
      }
      if (lineEnd(p) || StartsStatement(std::string_view(t_).substr(p))) break;
      toLineEnd(p);  // words that belong to no variable go with the declaration
      break;
    }
    for (const auto& line : lines) out.append(kCrLf).append(line);
    skipBlanks(p);
    if (!lineEnd(p)) out.append(kCrLf);  // what follows on the line starts a line of its own
    return p;
  }

 private:
  bool lineEnd(size_t p) const { return p >= t_.size() || t_.compare(p, 2, kCrLf) == 0; }
  void skipBlanks(size_t& p) const {
    while (p < t_.size() && isBlank(t_[p])) ++p;
  }
  void toLineEnd(size_t& p) const {
    while (!lineEnd(p)) ++p;
  }
  // From an opening parenthesis past its partner, never past the line's end.
  void skipParentheses(size_t& p) const {
    size_t depth = 0;
    for (; !lineEnd(p); ++p) {
      if (t_[p] == '(') ++depth;
      if (t_[p] == ')' && --depth == 0) {
        ++p;
        return;
      }
    }
  }
  // An initial value runs to a comma or ";" outside parentheses, to the line's
  // end, or to a statement keyword that follows a blank.
  void readValue(size_t& p) const {
    size_t depth = 0;
    for (; !lineEnd(p); ++p) {
      const char c = t_[p];
      if (c == '(') ++depth;
      if (c == ')' && depth) --depth;
      if (depth == 0 && (c == ',' || c == ';')) return;
      if (depth == 0 && c == ' ' && StartsStatement(std::string_view(t_).substr(p + 1))) return;
    }
  }
  std::string add(std::string_view name) {
    std::string key = variableKey(name);
    vars_.Add(key, Variant(static_cast<int16_t>(1)));
    return key;
  }

  const std::string& t_;
  Dictionary<Variant>& vars_;
};

// "DECLARE" followed by a blank or TAB, at the start of a word.
size_t findDeclare(const std::string& text, size_t from) {
  for (size_t p = text.find("DECLARE", from); p != npos; p = text.find("DECLARE", p + 1)) {
    if ((p == 0 || !IsNameChar(text[p - 1])) && p + 7 < text.size() && isBlank(text[p + 7])) return p;
  }
  return npos;
}

// Every "@name" that is a declared variable, as a whole name, becomes "~name".
std::string substituteDeclared(const std::string& text, const Dictionary<Variant>& variables) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (text[i] == '@' && (i == 0 || !IsNameChar(text[i - 1]))) {
      size_t j = i + 1;
      while (j < n && IsNameChar(text[j])) ++j;
      const std::string key = variableKey(std::string_view(text).substr(i, j - i));
      if (variables.Exists(key)) {
        out.append(key);
      } else {
        out.append(text, i, j - i);
      }
      i = j;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace

std::string RegisterDeclarations(const std::string& text) {
  Dictionary<Variant> own;
  Dictionary<Variant>& variables = SharedVariables ? *SharedVariables : own;
  std::string out;
  out.reserve(text.size());
  DeclarationReader reader(text, variables);
  size_t i = 0;
  for (size_t d = findDeclare(text, 0); d != npos; d = findDeclare(text, i)) {
    out.append(text, i, d - i);
    i = reader.read(d + 8, out);
  }
  out.append(text, i, npos);
  if (variables.empty()) return out;
  return substituteDeclared(out, variables);
}

// ---------------------------------------------------------------- names

std::string BracketAliases(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const size_t n = text.size();
  size_t copied = 0;      // text[0, copied) is in out
  size_t resumeAt = 0;    // first position where an " AS " may start
  bool inQuotes = false;  // an odd number of quotes lies before i
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\'') inQuotes = !inQuotes;
    if (i < resumeAt || text[i] != ' ' || text.compare(i, 4, " AS ") != 0 || inQuotes) continue;
    const size_t r = i + 4;  // the rest after " AS "
    if (r < n && text[r] == '[') continue;
    // The word after AS ends at a blank, a TAB or a line break.
    size_t b = text.find_first_of(" \t\r\n", r);
    if (b == npos) b = n;
    const std::string_view word = std::string_view(text).substr(r, b - r);
    size_t close = word.find(')');
    if (close == npos) close = word.find(',');
    if (close == npos) close = word.size();
    out.append(text, copied, r - copied).push_back('[');
    out.append(word.substr(0, close)).push_back(']');
    copied = resumeAt = r + close;
  }
  out.append(text, copied, npos);
  return out;
}

std::string BracketQualifiedNames(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const size_t n = text.size();
  bool inQuotes = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    out.push_back(c);
    if (c == '\'') inQuotes = !inQuotes;
    if (c != '.' || inQuotes || i + 1 >= n) continue;
    const char next = text[i + 1];
    if (std::isdigit(static_cast<unsigned char>(next)) || next == '*' || next == '[' || !IsNameChar(next)) continue;
    size_t e = i + 1;
    while (e < n && IsNameChar(text[e])) ++e;
    out.push_back('[');
    out.append(text, i + 1, e - i - 1);
    out.push_back(']');
    for (size_t k = i + 1; k < e; ++k)
      if (text[k] == '\'') inQuotes = !inQuotes;
    i = e - 1;
  }
  return out;
}

// ---------------------------------------------------------------- functions

namespace {

struct DatePart {
  std::string_view tsql;
  std::string_view jet;
};
constexpr std::array<DatePart, 18> kDateParts{{
    {"YY", "'YYYY'"}, {"YYYY", "'YYYY'"}, {"QQ", "'Q'"},  {"Q", "'Q'"},   {"MM", "'M'"},  {"M", "'M'"},
    {"DY", "'Y'"},    {"Y", "'YYYY'"},    {"D", "'D'"},   {"DD", "'D'"},  {"WK", "'W'"},  {"WW", "'WW'"},
    {"HH", "'H'"},    {"MI", "'MI'"},     {"N", "'N'"},   {"SS", "'S'"},  {"MS", "'MS'"}, {"S", "'S'"},
}};

// "DATEDIFF(part," with a T-SQL date part becomes the engine's interval string.
std::string rewriteDateParts(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  constexpr std::string_view call = "DATEDIFF(";
  size_t from = 0;
  for (size_t p = FindNoCase(text, call); p != npos; p = FindNoCase(text, call, from)) {
    const size_t partStart = p + call.size();
    size_t e = partStart;
    while (e < text.size() && e - partStart < 4 && std::isalpha(static_cast<unsigned char>(text[e]))) ++e;
    out.append(text, from, partStart - from);
    from = partStart;
    if (e >= text.size() || text[e] != ',') continue;
    const std::string part = ToUpperAscii(std::string_view(text).substr(partStart, e - partStart));
    for (const auto& dp : kDateParts) {
      if (dp.tsql == part) {
        out.append(dp.jet);
        from = e;
        break;
      }
    }
  }
  out.append(text, from, npos);
  return out;
}

}  // namespace

std::string RewriteFunctions(const std::string& text) {
  std::string t = ReplaceAllNoCase(text, "UPPER(", "UCASE(");
  t = ReplaceAllNoCase(t, "LOWER(", "LCASE(");
  if (FindNoCase(t, "CHARINDEX") != npos) t = RewriteCharIndex(t);
  t = rewriteDateParts(t);
  t = ReplaceAllNoCase(t, " DAY,", " [DAY],");
  t = ReplaceAllNoCase(t, " DAY)", " [DAY])");
  return ReplaceAllNoCase(t, " DAY ", " [DAY] ");
}

std::string RewriteCharIndex(const std::string& text) {
  // CHARINDEX(find, in [, start]) is INSTR([start,] in, find).
  return RewriteCalls(text, "CHARINDEX", [](std::string_view arguments) -> std::optional<std::string> {
    const auto args = SplitTopLevel(arguments, ',');
    if (args.size() < 2 || args.size() > 3) return std::nullopt;
    std::string call = "INSTR(";
    if (args.size() == 3) call.append(args[2]).push_back(',');
    call.append(args[1]).append(", ").append(args[0]).push_back(')');
    return call;
  });
}

std::string RewriteSystemObjects(const std::string& text, const LiteralList& literals) {
  if (text.find(" SYSOBJECTS ") == npos) return text;
  std::string t = ReplaceAll(text, " SYSOBJECTS ", " MSYSOBJECTS ");
  // N'...' literals arrive here without their N.
  t = ReplaceAll(t, " ID = OBJECT_ID('", "([NAME] = '");
  // " OBJECTPROPERTY(ID, 'IsUserTable') = 1", the literal in any letter case.
  constexpr std::string_view head = " OBJECTPROPERTY(ID, ";
  constexpr std::string_view tail = ") = 1";
  std::string out;
  out.reserve(t.size());
  size_t from = 0;
  for (size_t p = t.find(head); p != npos; p = t.find(head, p + 1)) {
    const auto lit = literalAt(t, p + head.size());
    if (!lit || lit->first >= literals.size() || ToUpperAscii(literals[lit->first]) != "ISUSERTABLE") continue;
    const size_t end = p + head.size() + lit->second;
    if (t.compare(end, tail.size(), tail) != 0) continue;
    out.append(t, from, p - from).append(" [TYPE] = 1");
    from = end + tail.size();
    p = from - 1;
  }
  out.append(t, from, npos);
  return out;
}

// ---------------------------------------------------------------- lines

bool StartsStatement(std::string_view line) {
  size_t e = 0;
  while (e < line.size() && line[e] >= 'A' && line[e] <= 'Z') ++e;
  static constexpr std::array<std::string_view, 13> kKeywords{
      "IF", "SET", "END", "DROP", "ELSE", "BEGIN", "GRANT", "SELECT", "UPDATE", "DELETE", "INSERT", "RETURN", "CREATE"};
  const std::string_view word = line.substr(0, e);
  for (auto k : kKeywords)
    if (word == k) return true;
  return false;
}

namespace {

// What JoinStatementLines knows of the statement it is building, so that a
// line opening with a statement keyword can still continue it.
class StatementShape {
 public:
  void start() { *this = StatementShape(); }
  void add(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == '(') ++depth_;
      if (c == ')' && depth_) --depth_;
      if (!IsNameChar(c)) {
        ++i;
        continue;
      }
      size_t e = i;
      while (e < line.size() && IsNameChar(line[e])) ++e;
      word(line.substr(i, e - i));
      i = e;
    }
  }
  // The statement is not complete without the line: inside parentheses, an
  // UPDATE still waiting for its SET, an INSERT for its SELECT, a UNION for
  // the next SELECT.
  bool continuedBy(std::string_view line) const {
    if (depth_ > 0) return true;
    const bool set = startsWith(line, "SET") && (line.size() == 3 || !IsNameChar(line[3]));
    const bool select = startsWith(line, "SELECT") && (line.size() == 6 || !IsNameChar(line[6]));
    if (set) return first_ == First::Update && !hasSet_;
    if (select) return endsWithUnion_ || (first_ == First::Insert && !hasRows_);
    return false;
  }

 private:
  enum class First { None, Update, Insert, Other };
  void word(std::string_view w) {
    if (first_ == First::None) first_ = w == "UPDATE" ? First::Update : w == "INSERT" ? First::Insert : First::Other;
    if (w == "SET") hasSet_ = true;
    if (w == "VALUES" || w == "SELECT") hasRows_ = true;
    // "UNION" or "UNION ALL" as the last words so far.
    endsWithUnion_ = w == "UNION" || (w == "ALL" && lastWasUnion_);
    lastWasUnion_ = w == "UNION";
  }
  size_t depth_ = 0;
  First first_ = First::None;
  bool hasSet_ = false;
  bool hasRows_ = false;
  bool endsWithUnion_ = false;
  bool lastWasUnion_ = false;
};

}  // namespace

std::string JoinStatementLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::string line;
  StatementShape shape;
  for (std::string_view raw : SplitCrLf(text)) {
    // Line breaks go, a TAB separates words like a blank, blanks fold into one.
    line.clear();
    for (char c : raw) {
      if (c == '\r' || c == '\n') continue;
      if (c == '\t') c = ' ';
      if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
      line.push_back(c);
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    if (StartsStatement(line) && !shape.continuedBy(line)) {
      shape.start();
    } else {
      if (out.size() >= 2 && out.compare(out.size() - 2, 2, kCrLf) == 0) out.resize(out.size() - 2);
      out.push_back(' ');
    }
    shape.add(line);
    out.append(line).append(kCrLf);
  }
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

std::string CompleteDeleteFrom(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitCrLf(text)) {
    std::string l(line);
    if (startsWith(line, "DELETE ") && CountOccurrences(line, " ") >= 2) {
      size_t w = 7;
      while (w < line.size() && line[w] == ' ') ++w;
      const std::string_view word = line.substr(w, line.find(' ', w) - w);
      if (word != "FROM") l.insert(6, " FROM");
    }
    lines.push_back(std::move(l));
  }
  return JoinCrLf(lines);
}

// ---------------------------------------------------------------- CONVERT and CAST

std::string RewriteConvert(const std::string& text) {
  // CONVERT(type, value, 101 or 102): CDATE for a date type, CSTR for a text type.
  return RewriteCalls(text, "CONVERT", [](std::string_view arguments) -> std::optional<std::string> {
    const auto args = SplitTopLevel(arguments, ',');
    if (args.size() != 3) return std::nullopt;
    const std::string_view style = TrimBlanks(args[2]);
    if (style != "101" && style != "102") return std::nullopt;
    if (args[0].find("DATETIME") != npos) return "CDATE(" + std::string(TrimBlanks(args[1])) + ")";
    if (args[0].find("VARCHAR") != npos)
      return "CSTR(" + std::string(args[1]) + std::string(args[2].substr(0, args[2].find_first_not_of(' '))) + ")";
    return std::nullopt;
  });
}

std::string RewriteCast(const std::string& text) {
  return RewriteCalls(text, "CAST", [](std::string_view arguments) -> std::optional<std::string> {
    const size_t as = FindLastTopLevel(arguments, " AS ");
    if (as == npos) return std::nullopt;
    std::string type;
    for (char c : arguments.substr(as + 4))
      if (c != '[' && c != ']') type.push_back(c);
    const std::string_view t = TrimBlanks(type);
    const char* function = "CSTR(";
    if (t == "INT") function = "CLNG(";
    else if (t == "DATETIME") function = "CDATE(";
    else if (t == "MONEY" || t == "REAL") function = "CDBL(";
    return std::string(function) + std::string(arguments.substr(0, as + 1)) + ")";
  });
}

// ---------------------------------------------------------------- statements

namespace {

// The sub-selects a line's rebuild lifted out, by number.
using SubSelects = std::vector<std::string>;

std::string putBackSubSelects(const std::string& text, const SubSelects& subSelects) {
  if (text.find(kSubSelectMark) == npos) return text;
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    if (auto m = markerAt(text, i, kSubSelectMark); m && m->first < subSelects.size()) {
      out.append(subSelects[m->first]);
      i += m->second;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string rebuildJoins(const std::string& line, bool extracted) {
  const size_t f = line.rfind(" FROM ");
  if (f == npos) return line;
  if (!extracted && line.compare(f, 7, " FROM (") == 0) return line;
  auto from = CreateJoin::RebuildFromClause(std::string_view(line).substr(f + 6));
  if (!from) return line;
  return line.substr(0, f + 6) + *from;
}

// Joins, sub-selects put back, comparison types: one statement whose own
// sub-selects stand as markers.
std::string rebuildOne(const std::string& statement, bool extracted, const SubSelects& subSelects) {
  const size_t w = statement.rfind(" WHERE ");
  std::string s = rebuildJoins(statement, extracted);
  s = putBackSubSelects(s, subSelects);
  return AlignLine(s, w);
}

// One line: every " (SELECT ...)" is rebuilt on its own, innermost first, and
// stands as a marker while its enclosing statement is rebuilt.
std::string rebuildLine(std::string_view line) {
  struct Frame {
    size_t outStart;  // where the sub-select's text begins in out
    size_t depth;     // parenthesis depth just inside it
    size_t children;  // sub-selects lifted out of it
  };
  SubSelects subSelects;
  std::vector<Frame> frames;
  std::string out;
  out.reserve(line.size());
  size_t depth = 0;
  size_t topChildren = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' && frames.size() < kMaxSubSelectDepth && line.compare(i + 1, 7, "(SELECT") == 0) {
      out.append(" (");
      frames.push_back({out.size(), ++depth, 0});
      ++i;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth) {
      if (!frames.empty() && frames.back().depth == depth) {
        const Frame frame = frames.back();
        frames.pop_back();
        --depth;
        std::string converted = rebuildOne(out.substr(frame.outStart), frame.children > 0, subSelects);
        out.resize(frame.outStart);
        out.append(marker(kSubSelectMark, subSelects.size())).push_back(')');
        subSelects.push_back(std::move(converted));
        ++(frames.empty() ? topChildren : frames.back().children);
        continue;
      }
      --depth;
    }
    out.push_back(c);
  }
  // A sub-select whose parenthesis never closes stays as written; what was
  // lifted out of it counts for the statement around it.
  for (const Frame& f : frames) topChildren += f.children;
  return rebuildOne(out, topChildren > 0, subSelects);
}

// "= 1" in an ISNUMERIC line becomes "= True", unless more digits follow.
std::string numericTestsToTrue(const std::string& line) {
  if (line.find("ISNUMERIC") == npos) return line;
  std::string out;
  size_t from = 0;
  for (size_t p = line.find("= 1"); p != npos; p = line.find("= 1", from)) {
    const size_t e = p + 3;
    const bool more = e < line.size() && (std::isdigit(static_cast<unsigned char>(line[e])) || line[e] == '.');
    out.append(line, from, p - from).append(more ? "= 1" : "= True");
    from = e;
  }
  out.append(line, from, npos);
  return out;
}

}  // namespace

std::string RebuildStatement(const std::string& text, LiteralList& literals) {
  std::string result;
  for (std::string_view line : SplitCrLf(text)) {
    if (!result.empty()) result.append(kCrLf);
    result.append(rebuildLine(line));
  }
  if (result.empty()) result = text;
  return RewriteUpdateFrom(result, literals);
}

std::string RebuildLines(const std::string& text, LiteralList& literals) {
  const auto lines = SplitCrLf(text);
  std::vector<std::string> results;
  if (lines.size() <= 1) {
    results.push_back(RebuildStatement(text, literals));
  } else {
    for (std::string_view line : lines)
      results.emplace_back(TrimBlanks(RebuildStatement(std::string(line) + " ", literals)));
  }
  for (auto& r : results) {
    r = numericTestsToTrue(r);
    if (Like(r, "GRANT * TO *")) r.clear();
  }
  return JoinCrLf(results);
}

// ---------------------------------------------------------------- finishing

namespace {

constexpr std::array<std::string_view, 4> kQuotedOwners{"[ZARNadmin].[", "[ZARNADMIN].[", "[ZARNuser].[", "[ZARNUSER].["};
constexpr std::array<std::string_view, 11> kOwnerPrefixes{
    "[ZARNADMIN].", "[ZARNadmin].", "ZARNADMIN.", "ZARNadmin.", "ON [PRIMARY]", "ZARN_CRM.DBO.",
    "[ZARNUSER].",  "ZARNUSER.",    "[ZARNuser].", "ZARNuser.", "DBO."};

// A literal naming an object with its owner ('[ZARNADMIN].[ORDERS]') keeps the name alone.
void removeOwnersFromLiteral(std::string& literal) {
  if (literal.find('.') == npos) return;  // every owner prefix ends with a dot
  for (auto owner : kQuotedOwners) {
    if (!startsWith(literal, owner)) continue;
    literal.erase(0, owner.size());
    if (!literal.empty() && literal.back() == ']') literal.pop_back();
  }
  for (auto prefix : kOwnerPrefixes)
    if (prefix != "ON [PRIMARY]") literal = ReplaceAll(literal, prefix, "");
}

}  // namespace

std::string FinishText(const std::string& text, LiteralList& literals) {
  for (auto& literal : literals) removeOwnersFromLiteral(literal);
  std::string t = text;
  for (auto prefix : kOwnerPrefixes) t = ReplaceAll(t, prefix, "");
  t = RewriteCast(t);
  t = RemoveIdentity(t);
  return VarcharToMemo(t);
}

namespace {

// A column or table name: a bracketed name without its brackets, or a word.
std::string nameAt(std::string_view text, size_t p) {
  if (p < text.size() && text[p] == '[') {
    const size_t close = text.find(']', p + 1);
    if (close == npos) return {};
    return std::string(text.substr(p + 1, close - p - 1));
  }
  size_t e = p;
  while (e < text.size() && !isBlank(text[e]) && text[e] != '(' && text[e] != ',' && text[e] != '\r') ++e;
  return std::string(text.substr(p, e - p));
}

// The column whose definition holds position s: its definition starts after
// the nearest "(" or "," before s that stands outside parentheses.
std::string identityColumnName(std::string_view text, size_t s) {
  size_t depth = 0;
  size_t p = s;
  while (p > 0) {
    const char c = text[p - 1];
    if (c == ')') ++depth;
    if (c == '(' || c == ',') {
      if (depth == 0) break;
      if (c == '(') --depth;
    }
    --p;
  }
  if (p == 0) return {};
  while (p < s && isBlank(text[p])) ++p;
  return nameAt(text.substr(0, s), p);
}

}  // namespace

std::string RemoveIdentity(const std::string& text) {
  constexpr std::string_view identity = " IDENTITY ";
  const size_t s = text.find(identity);
  if (s == npos) return text;
  const size_t create = text.find("CREATE TABLE ");
  if (create == npos) return text;
  std::string column = identityColumnName(text, s);
  std::string table = nameAt(text, create + 13);
  if (!column.empty() && !table.empty()) {
    PendingIdentityTable = std::move(table);
    PendingIdentityColumn = std::move(column);
  }
  // Each IDENTITY goes with the seed and increment written after it.
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t h = s; h != npos; h = text.find(identity, from)) {
    out.append(text, from, h - from);
    from = h + identity.size();
    if (from < text.size() && text[from] == '(') {
      const size_t close = text.find(')', from);
      if (close != npos) {
        from = close + 1;
        continue;
      }
    }
    out.push_back(' ');
  }
  out.append(text, from, npos);
  return out;
}

std::string VarcharToMemo(const std::string& text) {
  constexpr std::string_view varchar = " VARCHAR";
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t close = 0;      // first ")" at or after the current occurrence
  size_t lastOpen = 0;   // just after the last "(" before close
  bool closeKnown = false;
  for (size_t h = text.find(varchar); h != npos; h = text.find(varchar, h + 1)) {
    if (h < copied) continue;
    const size_t k = h + varchar.size();
    const bool typed = text.compare(k, 1, "(") == 0 || text.compare(k, 2, " (") == 0;
    if (!typed) continue;
    if (!closeKnown || close < h) {
      close = text.find(')', h);
      if (close == npos) break;  // no ")" remains: no later occurrence has a length
      lastOpen = text.rfind('(', close) + 1;
      closeKnown = true;
    }
    size_t p = std::max(lastOpen, h);
    while (p < close && text[p] == ' ') ++p;
    unsigned long long length = 0;
    for (; p < close && std::isdigit(static_cast<unsigned char>(text[p])); ++p)
      length = std::min<unsigned long long>(length * 10 + static_cast<unsigned>(text[p] - '0'), 1u << 30);
    if (length <= 255) continue;
    out.append(text, copied, h - copied).append(" MEMO");
    copied = close + 1;
  }
  out.append(text, copied, npos);
  return out;
}

// ---------------------------------------------------------------- identity rebuild

void RebuildIdentityTable(const ConnectionPtr& connection) {
  adox::CatalogPtr catalog = adox::Catalog::create();
  catalog->setActiveConnection(connection);
  RecordsetPtr rs = Recordset::create();
  rs->Open("SELECT * FROM [" + PendingIdentityTable + "]", connection);
  adox::TablePtr existing = catalog->Tables().Item(PendingIdentityTable);
  adox::TablePtr table = adox::Table::create();
  table->setParentCatalog(catalog);
  table->setName(PendingIdentityTable);
  // Each column is copied whole (type, size, nullability, default, key), in
  // the order the table returns them.
  for (long i = 0; i < rs->Fields().Count(); ++i)
    table->Columns().Append(existing->Columns().Item(rs->Fields(i).Name()));
  rs->Close();
  table->Columns().Item(PendingIdentityColumn)->Properties("AutoIncrement").setValue(Variant(true));
  catalog->Tables().Delete(PendingIdentityTable);
  catalog->Tables().Refresh();
  catalog->Tables().Append(table);
  PendingIdentityTable.clear();
  PendingIdentityColumn.clear();
}

// ---------------------------------------------------------------- comparison types

namespace {

// Times a step refused read access is tried again after granting permissions.
constexpr int kMaxGrantAttempts = 3;

// Runs a database step: on 0x80040E09 the permissions are granted and the step
// runs again; any other error is raised with 0x80040000 combined into its number.
template <class Step>
auto withPermissions(const ConnectionPtr& connection, Step&& step) -> decltype(step()) {
  for (int attempt = 1;; ++attempt) {
    try {
      return step();
    } catch (const Error& e) {
      if (e.number() == errnum::kPermissionDenied && attempt < kMaxGrantAttempts) {
        GrantDatabasePermissions(connection);
        continue;
      }
      throw Error(e.number() | errnum::kCombineMask, e.source(), e.description(), e.helpFile(), e.helpContext());
    }
  }
}

struct ColumnRef {
  std::string table;
  std::string column;
};

ColumnRef splitColumnRef(const std::string& name) {
  std::string n = ReplaceAll(ReplaceAll(name, "[ZARNADMIN].", ""), "ZARNADMIN.", "");
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t dot = n.find('.'); dot != npos; dot = n.find('.', from)) {
    parts.push_back(std::string_view(n).substr(from, dot - from));
    from = dot + 1;
  }
  parts.push_back(std::string_view(n).substr(from));
  if (parts.size() >= 3) parts.erase(parts.begin());  // the owner
  return {std::string(parts[0]), parts.size() > 1 ? std::string(parts[1]) : std::string()};
}

bool isTextType(int32_t type) {
  return type == 8 || type == adChar || type == adWChar || type == adVarChar || type == adVarWChar;
}

// The column's first row opened when its table is an object of the database;
// none for an alias, a variable or anything else.
RecordsetPtr openColumn(const ConnectionPtr& connection, const ColumnRef& ref) {
  std::string table;
  for (char c : TrimBlanks(ref.table))
    if (c != '[' && c != ']') table.push_back(c);
  const std::string lookup =
      "SELECT * FROM [MSysObjects] WHERE [Name]='" + ReplaceAll(TrimBlanks(table), "'", "''") + "'";
  RecordsetPtr objects = withPermissions(connection, [&] {
    RecordsetPtr rs = Recordset::create();
    rs->Open(lookup, connection);
    return rs;
  });
  RecordsetPtr column;
  if (!IsEmptyRecordset(objects)) {
    column = withPermissions(connection, [&] {
      RecordsetPtr rs = Recordset::create();
      rs->Open("SELECT TOP 1 " + ref.column + " FROM " + ref.table, connection);
      return rs;
    });
  }
  if (objects->State() == adStateOpen) objects->Close();
  return column;
}

}  // namespace

std::pair<std::string, std::string> AlignComparisonTypes(const std::string& leftName, const std::string& rightName) {
  std::pair<std::string, std::string> result{leftName, rightName};
  if (leftName.find('.') == npos || rightName.find('.') == npos || !ConverterConnection) return result;
  const ConnectionPtr connection = ConverterConnection->Db();
  if (!connection) return result;
  RecordsetPtr left = openColumn(connection, splitColumnRef(leftName));
  RecordsetPtr right = left ? openColumn(connection, splitColumnRef(rightName)) : nullptr;
  if (!left || !right) {
    if (left && left->State() == adStateOpen) left->Close();
    return result;
  }
  const bool leftText = withPermissions(connection, [&] { return isTextType(left->Fields(0).Type()); });
  const bool rightText = withPermissions(connection, [&] { return isTextType(right->Fields(0).Type()); });
  left->Close();
  right->Close();
  if (leftText && !rightText) result.first = "val(0 & " + leftName + ")";
  if (rightText && !leftText) result.second = "val(0 & " + rightName + ")";
  return result;
}

std::string ExtractOperand(std::string_view piece, OperandEnd which) {
  if (which == OperandEnd::Last) {
    bool inToken = false;
    for (size_t p = piece.size(); p > 0; --p) {
      const char c = piece[p - 1];
      if (c == '[' || c == ']') continue;
      const bool delimiter = c == ',' || c == '(' || c == ')' || c == ' ';
      if (!delimiter) {
        inToken = true;
      } else if (inToken) {
        std::string operand(TrimBlanks(piece.substr(p)));
        if (!operand.empty() && operand.back() == ')') operand.pop_back();
        return operand;
      }
    }
    return {};
  }
  bool inToken = false;
  bool inBracket = false;
  for (size_t p = 0; p < piece.size(); ++p) {
    const char c = piece[p];
    if (c == '[') inBracket = true;
    const bool delimiter = !inBracket && (c == ',' || c == '(' || c == ')' || c == ';' || c == ' ');
    if (c == ']') inBracket = false;
    if (!delimiter) {
      inToken = true;
    } else if (inToken) {
      return std::string(piece.substr(0, p));
    }
  }
  return std::string(piece);
}

std::string AlignLine(const std::string& line, size_t w) {
  if (!ConverterConnection) return line;
  const size_t f = line.find(" FROM ");
  const bool isUpdate = Like(line, "UPDATE *");
  if (!(Like(line, "UPDATE * JOIN *") || f != npos)) return line;
  const size_t e = f != npos ? line.find('=', f) : npos;
  const bool joinCondition = e != npos && (w == npos || e < w);
  if (!isUpdate && !joinCondition) return line;

  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t eq = line.find('='); eq != npos; eq = line.find('=', from)) {
    pieces.emplace_back(line, from, eq - from);
    from = eq + 1;
  }
  pieces.emplace_back(line, from, npos);
  if (pieces.size() < 2) return line;
  const size_t firstFrom = line.find("FROM");
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (pieces[i].find(" WHERE ") != npos) break;
    const std::string leftName = ExtractOperand(pieces[i], OperandEnd::Last);
    const std::string rightName = ExtractOperand(pieces[i + 1], OperandEnd::First);
    if (leftName.empty() || rightName.empty()) continue;
    const auto [newLeft, newRight] = AlignComparisonTypes(leftName, rightName);
    if (newLeft != leftName) {
      const size_t at = line.find(leftName);
      if (firstFrom == npos || (at != npos && at >= firstFrom)) pieces[i] = ReplaceAll(pieces[i], leftName, newLeft);
    }
    if (newRight != rightName) {
      const size_t at = pieces[i + 1].find(rightName);
      if (at != npos) pieces[i + 1].replace(at, rightName.size(), newRight);
    }
  }
  std::string out = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) out.append("=").append(pieces[i]);
  return out;
}

// ---------------------------------------------------------------- UPDATE ... FROM

namespace {

// Positions of the first and the last occurrence of piece outside parentheses.
struct TopLevelHits {
  size_t first = npos;
  size_t last = npos;
};

TopLevelHits findTopLevel(std::string_view text, std::string_view piece) {
  TopLevelHits hits;
  size_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')' && depth) --depth;
    else if (depth == 0 && c == piece[0] && text.compare(i, piece.size(), piece) == 0) {
      if (hits.first == npos) hits.first = i;
      hits.last = i;
    }
  }
  return hits;
}

// The name stands in the text as a whole name.
bool containsName(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  for (size_t p = text.find(name); p != npos; p = text.find(name, p + 1)) {
    const size_t e = p + name.size();
    const bool startOk = p == 0 || !(IsNameChar(text[p - 1]) || text[p - 1] == '.');
    const bool endOk = e == text.size() || !(IsNameChar(text[e]) || text[e] == '.');
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

std::string RewriteUpdateFrom(const std::string& text, LiteralList& literals) {
  if (!Like(text, "UPDATE *") || text.find(" FROM ") == npos) return text;
  std::string r = text;
  if ((CountOccurrences(r, " WHERE ") > 1 || CountOccurrences(r, " FROM ") > 1) && queryChecker() &&
      ConverterConnection) {
    // The sub-selects become saved queries: they are run with their literals.
    r = ProtectLiterals(queryChecker()(RestoreLiterals(r, literals), *ConverterConnection), literals);
  }
  const size_t f = findTopLevel(r, " FROM ").first;
  const size_t s = findTopLevel(r, " SET ").first;
  const size_t w = findTopLevel(r, " WHERE ").last;
  // Without a FROM clause of its own (a FROM inside a sub-select) the UPDATE stays.
  if (f == npos || s == npos || s > f || (w != npos && w < f)) return r;
  std::string fromList(TrimBlanks(std::string_view(r).substr(f + 6, (w == npos ? r.size() : w) - f - 6)));
  const std::string setPart = r.substr(s, f - s);
  const size_t targetEnd = r.find(' ', 7);
  const std::string target(TrimBlanks(std::string_view(r).substr(7, targetEnd - 7)));
  if (!containsName(fromList, target)) fromList.append(" , ").append(target);
  std::string out = "UPDATE " + fromList + setPart;
  if (w != npos) out.append(" ").append(r, w + 1, npos);
  return out;
}

// ---------------------------------------------------------------- UPDATE with REPLACE

namespace {

std::string_view tailFrom(std::string_view text, size_t n) { return n < text.size() ? text.substr(n) : std::string_view(); }

// Every "table." outside literals removed.
std::string removeTableQualifier(const std::string& text, const std::string& table) {
  const std::string qualifier = table + ".";
  const std::string mask = MaskLiterals(text);
  std::string out;
  size_t from = 0;
  for (size_t p = mask.find(qualifier); p != npos; p = mask.find(qualifier, from)) {
    out.append(text, from, p - from);
    from = p + qualifier.size();
  }
  out.append(text, from, npos);
  return out;
}

}  // namespace

std::string NextArgument(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == npos) return std::string(text);
  if (text[start] == '\'') {
    const std::string mask = MaskLiterals(text);
    const size_t close = mask.find('\'', start + 1);
    return std::string(text.substr(0, close == npos ? npos : close + 1));
  }
  if (text[start] == '[') {
    const size_t close = text.find(']', start);
    return std::string(text.substr(0, close == npos ? npos : close + 1));
  }
  const std::string mask = MaskLiterals(text);
  size_t depth = 0;
  for (size_t i = start; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '(') ++depth;
    else if (c == ')' && depth) --depth;
    else if (depth == 0 && (c == ',' || c == ')')) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

namespace {

// REPLACE calls nested deeper than this are refused rather than followed.
constexpr int kMaxReplaceDepth = 64;

std::string rewriteReplaceCall(const std::string& value, std::string& rest, int depth) {
  const std::string_view v = TrimBlanks(value);
  rest.clear();
  if (!startsWith(ToUpperAscii(v.substr(0, 8)), "REPLACE(")) return value;
  if (depth > kMaxReplaceDepth) raiseError(errnum::kInvalidCall, "REPLACE calls nested too deeply");
  const std::string_view remainder = v.substr(8);
  std::string data;
  std::string remaining;
  if (startsWith(ToUpperAscii(TrimBlanks(remainder).substr(0, 8)), "REPLACE(")) {
    std::string innerRest;
    data = rewriteReplaceCall(std::string(remainder), innerRest, depth + 1);
    remaining = std::string(tailFrom(innerRest, 1));
  } else {
    data = NextArgument(remainder);
    remaining = std::string(tailFrom(remainder, data.size() + 1));
  }
  const std::string search = NextArgument(remaining);
  remaining = std::string(tailFrom(remaining, search.size() + 1));
  const std::string replacement = NextArgument(remaining);
  rest = std::string(tailFrom(remaining, replacement.size() + 1));
  // The engine's Replace replaces every occurrence, as T-SQL does.
  return "Replace(" + data + "," + search + "," + replacement + ")";
}

}  // namespace

std::string RewriteReplaceCall(const std::string& value, std::string& rest) {
  return rewriteReplaceCall(value, rest, 1);
}

void ExecuteReplaceUpdate(const std::string& statement, cDB& dbManager) {
  const ConnectionPtr connection = dbManager.Db();
  if (!connection) raiseError(errnum::kObjectClosed, "The connection to the database is not open");
  if (!Like(statement, "UPDATE *")) {
    connection->Execute(statement, nullptr, adExecuteNoRecords);
    return;
  }
  const std::string mask = MaskLiterals(statement);
  const size_t tableEnd = mask.find(' ', 7);
  const size_t set = mask.find(" SET", tableEnd == npos ? statement.size() : tableEnd);
  if (tableEnd == npos || set == npos) {
    connection->Execute(statement, nullptr, adExecuteNoRecords);
    return;
  }
  const std::string table(TrimBlanks(std::string_view(statement).substr(7, tableEnd - 7)));
  const size_t where = findTopLevel(mask, " WHERE ").first;
  const size_t listEnd = where == npos ? statement.size() : where;
  const size_t listStart = std::min(set + 4, listEnd);
  const std::string setList = statement.substr(listStart, listEnd - listStart);

  std::string out = "UPDATE " + table + " SET";
  const std::string setMask = MaskLiterals(setList);
  size_t from = 0;
  bool firstAssignment = true;
  for (std::string_view assignmentMask : SplitTopLevel(setMask, ',')) {
    const std::string_view assignment = std::string_view(setList).substr(from, assignmentMask.size());
    from += assignmentMask.size() + 1;
    const size_t eq = assignmentMask.find('=');
    out.append(firstAssignment ? " " : ", ");
    firstAssignment = false;
    if (eq == npos) {
      out.append(TrimBlanks(assignment));
      continue;
    }
    const std::string column = removeTableQualifier(std::string(TrimBlanks(assignment.substr(0, eq))), table);
    std::string value = removeTableQualifier(std::string(TrimBlanks(assignment.substr(eq + 1))), table);
    std::string rest;
    value = RewriteReplaceCall(value, rest);
    out.append(column).append(" = ").append(value).append(rest);
  }
  if (where != npos) out.append(statement, where, npos);
  connection->Execute(out, nullptr, adExecuteNoRecords);
}

}  // namespace tirvane::Conversion_Source
