// The rewrite passes from the desktop dialect to SQLite.
#include "platform/jet/JetTranslator.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <unordered_map>

#include "platform/jet/JetDdl.h"
#include "platform/jet/JetFunctions.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Variant.h"

namespace tirvane::jet {

namespace {

// Upper-cases each byte with std::toupper; the cast to unsigned char keeps bytes above 127 from
// being passed as negative values, which toupper does not accept. Returns a new string and leaves
// the input as it was.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Case-insensitive comparison made by upper-casing copies of both sides; used to match table names
// and aliases, so "orders" and "ORDERS" name the same source.
bool equalsNoCase(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// ---------------------------------------------------------------- word pass

struct FunctionName {
  const char* jet;
  const char* sqlite;
};

// Keys are upper case because passWords looks them up with the upper-cased word. Several engine
// names share one target: CDBL and CSNG both become jet_cdbl, MID and SUBSTRING become jet_mid,
// NOW and GETDATE become jet_now, and CDATE and CVDATE become jet_cdate.
const FunctionName kFunctions[] = {
    {"UCASE", "upper"},         {"LCASE", "lower"},         {"UPPER", "upper"},
    {"LOWER", "lower"},         {"LEN", "jet_len"},         {"LEFT", "jet_left"},
    {"RIGHT", "jet_right"},     {"MID", "jet_mid"},         {"INSTR", "jet_instr"},
    {"TRIM", "jet_trim"},       {"LTRIM", "jet_ltrim"},     {"RTRIM", "jet_rtrim"},
    {"CSTR", "jet_cstr"},       {"CLNG", "jet_clng"},       {"CINT", "jet_cint"},
    {"CDBL", "jet_cdbl"},       {"CSNG", "jet_cdbl"},       {"CCUR", "jet_ccur"},
    {"CDATE", "jet_cdate"},     {"CVDATE", "jet_cdate"},    {"CBOOL", "jet_cbool"},
    {"VAL", "jet_val"},         {"NOW", "jet_now"},         {"DATE", "jet_date"},
    {"TIME", "jet_time"},       {"GETDATE", "jet_now"},     {"DATEDIFF", "jet_datediff"},
    {"DATEADD", "jet_dateadd"}, {"DATEPART", "jet_datepart"}, {"YEAR", "jet_year"},
    {"MONTH", "jet_month"},     {"DAY", "jet_day"},         {"HOUR", "jet_hour"},
    {"MINUTE", "jet_minute"},   {"SECOND", "jet_second"},   {"WEEKDAY", "jet_weekday"},
    {"ISNUMERIC", "jet_isnumeric"}, {"ISDATE", "jet_isdate"}, {"ISNULL", "jet_isnull"},
    {"NZ", "jet_nz"},           {"ABS", "abs"},             {"INT", "jet_int"},
    {"FIX", "jet_fix"},         {"ROUND", "jet_round"},     {"SUBSTRING", "jet_mid"},
    {"IIF", "iif"},             {"SPACE", "jet_space"},     {"CHR", "jet_chr"},
    {"ASC", "jet_asc"},         {"SGN", "jet_sgn"},         {"SQR", "jet_sqr"},
    {"STR", "jet_str"},         {"REPLACE", "jet_replace"},
};

const std::unordered_map<std::string, std::string>& functionMap() {
  // Built once from kFunctions, on the first call; the function-local static makes that
  // initialization run a single time even with concurrent callers. If a name appeared twice,
  // emplace would keep its first entry.
  static const std::unordered_map<std::string, std::string> map = [] {
    std::unordered_map<std::string, std::string> m;
    for (const FunctionName& f : kFunctions) m.emplace(f.jet, f.sqlite);
    return m;
  }();
  return map;
}

// Rewrites single words in place. Only a word directly followed by "(" is looked up as a function,
// so a column named Len stays as it is while Len(x) becomes jet_len(x). A word after "." is a
// qualified column and is never touched. The other rewrites below apply only to words not followed
// by "(".
void passWords(Toks& toks) {
  for (size_t i = 0; i < toks.size(); ++i) {
    Tok& t = toks[i];
    if (t.kind != TokKind::Word) continue;
    const bool call = i + 1 < toks.size() && isOp(toks[i + 1], "(");
    const bool qualified = i > 0 && isOp(toks[i - 1], ".");
    if (qualified) continue;
    const std::string u = upper(t.text);
    if (call) {
      auto it = functionMap().find(u);
      if (it != functionMap().end()) t.text = it->second;
      continue;
    }
    if (u == "TRUE") {
      // The engine's true is -1, so TRUE becomes the number -1 and FALSE becomes 0; later passes
      // see them as number tokens.
      t = Tok{TokKind::Number, "-1"};
    } else if (u == "FALSE") {
      t = Tok{TokKind::Number, "0"};
    } else if (u == "DISTINCTROW") {
      t.text = "DISTINCT";
    } else if (u == "MOD") {
      // As the operator "%", MOD stays inside an operand during the "&" and "+"/"-" passes that
      // run next, since "%" is not a stop operator.
      t = op("%");
    } else if (u == "@@IDENTITY") {
      t.text = "last_insert_rowid";
      // @@IDENTITY becomes the call last_insert_rowid(). Advancing i by 2 skips the two inserted
      // parenthesis tokens, so the loop resumes after ")".
      toks.insert(toks.begin() + static_cast<long>(i) + 1, {op("("), op(")")});
      i += 2;
    } else if (u[0] == '@' || u[0] == '~') {
      refuse("No value given for one or more required parameters. (" + t.text + ")");
    }
  }
}

void append(Toks& out, const Toks& in) { out.insert(out.end(), in.begin(), in.end()); }
// Appends the half-open range [b, e) of in; b == e appends nothing.
void append(Toks& out, const Toks& in, size_t b, size_t e) {
  out.insert(out.end(), in.begin() + static_cast<long>(b), in.begin() + static_cast<long>(e));
}

// ---------------------------------------------------------------- CONVERT

const char* convertFunction(const std::string& type) {
  // The type name is matched exactly against these upper-case names, so the caller upper-cases it
  // first. A type not listed gives nullptr, and passConvert then keeps only the value in
  // parentheses, with no conversion call.
  static const std::pair<const char*, const char*> kMap[] = {
      {"INT", "jet_clng"},       {"INTEGER", "jet_clng"},   {"BIGINT", "jet_clng"},
      {"SMALLINT", "jet_cint"},  {"TINYINT", "jet_cint"},   {"DATETIME", "jet_cdate"},
      {"SMALLDATETIME", "jet_cdate"}, {"DATE", "jet_cdate"}, {"VARCHAR", "jet_cstr"},
      {"NVARCHAR", "jet_cstr"},  {"CHAR", "jet_cstr"},      {"NCHAR", "jet_cstr"},
      {"TEXT", "jet_cstr"},      {"NTEXT", "jet_cstr"},     {"MONEY", "jet_ccur"},
      {"SMALLMONEY", "jet_ccur"}, {"FLOAT", "jet_cdbl"},    {"REAL", "jet_cdbl"},
      {"DECIMAL", "jet_cdbl"},   {"NUMERIC", "jet_cdbl"},   {"BIT", "jet_cbool"},
  };
  for (const auto& [name, fn] : kMap)
    if (type == name) return fn;
  return nullptr;
}

// CONVERT(type, value[, style]) of SQL Server: the value converted to the type.
void passConvert(Toks& toks) {
  for (size_t i = 0; i + 1 < toks.size(); ++i) {
    if (!isKw(toks[i], "CONVERT") || !isOp(toks[i + 1], "(")) continue;
    const size_t close = matchParen(toks, i + 1, toks.size());
    const auto args = splitTop(toks, i + 2, close);
    // Both the type and the value must be non-empty; the optional third argument is the style.
    if (args.size() < 2 || args[0].first == args[0].second || args[1].first == args[1].second)
      refuse("Wrong number of arguments used with function in query expression 'CONVERT'.");
    // Only the first token of the type argument names the type, so VARCHAR(10) yields VARCHAR.
    const std::string type = upper(nameOf(toks[args[0].first]));
    const char* fn = convertFunction(type);
    Toks repl;
    if (fn) repl.push_back(word(fn));
    repl.push_back(op("("));
    append(repl, toks, args[1].first, args[1].second);
    // Text targets become jet_converttext(value, length, style, fixed). Example: CONVERT(NCHAR(5),
    // x, 1) becomes jet_converttext(x, 5, 1, 1), and CONVERT(VARCHAR(MAX), x) becomes
    // jet_converttext(x, NULL, NULL, 0).
    if (fn && std::string_view(fn) == "jet_cstr") {
      // Text: the declared length and the style go along.
      repl.front() = word("jet_converttext");
      const size_t t = args[0].first;
      // A length is taken only for the exact four-token shape name ( n ); any other shape,
      // including MAX, gives NULL.
      const bool sized = t + 3 < args[0].second && isOp(toks[t + 1], "(") && isOp(toks[t + 3], ")") &&
                         !isKw(toks[t + 2], "MAX");
      repl.push_back(op(","));
      if (sized) repl.push_back(toks[t + 2]);
      else repl.push_back(word("NULL"));
      repl.push_back(op(","));
      if (args.size() > 2 && args[2].second > args[2].first) append(repl, toks, args[2].first, args[2].second);
      else repl.push_back(word("NULL"));
      repl.push_back(op(","));
      repl.push_back(Tok{TokKind::Number, type == "CHAR" || type == "NCHAR" ? "1" : "0"});
    }
    repl.push_back(op(")"));
    // The erase runs from CONVERT through its closing ")", and the replacement goes in at the same
    // index, so i still points at the start of the rewritten call.
    toks.erase(toks.begin() + static_cast<long>(i), toks.begin() + static_cast<long>(close) + 1);
    toks.insert(toks.begin() + static_cast<long>(i), repl.begin(), repl.end());
  }
}

// ---------------------------------------------------------------- "&"

bool isStopWord(const Tok& t) {
  // These words end an operand when the "&" and "+"/"-" passes scan outward from an operator; they
  // are compared upper-cased. LEFT and RIGHT are here as join words. The functions of those names
  // are already renamed to jet_left and jet_right by passWords, which runs first, so they do not
  // stop a scan.
  static const char* const kStop[] = {
      "SELECT", "FROM",  "WHERE", "AND",   "OR",     "NOT",   "ON",       "SET",    "WHEN",  "THEN",
      "ELSE",   "END",   "CASE",  "AS",    "LIKE",   "IS",    "IN",       "BETWEEN", "HAVING", "GROUP",
      "ORDER",  "BY",    "UNION", "VALUES", "INTO",  "DISTINCT", "ALL",   "TOP",    "ASC",   "DESC",
      "JOIN",   "INNER", "LEFT",  "RIGHT", "OUTER",  "LIMIT", "EXISTS",   "XOR",    "EQV",   "IMP",
      "ESCAPE"};
  if (t.kind != TokKind::Word) return false;
  const std::string u = upper(t.text);
  for (const char* s : kStop)
    if (u == s) return true;
  return false;
}

bool isStopOp(const Tok& t) {
  if (t.kind != TokKind::Op) return false;
  // "&" is a stop operator, so a scan from one "&" ends at the next one, and passConcat can step
  // through a chain one operand at a time.
  static const char* const kStop[] = {",", "=", "<", ">", "<=", ">=", "<>", "!=", ";", "&"};
  for (const char* s : kStop)
    if (t.text == s) return true;
  return false;
}

// Walks left from the operator at amp and returns the index of the first token of its left
// operand, or amp itself when there is none. A parenthesized group counts as one unit: on ")" the
// scan jumps to its matching "(" and goes on, so a function name before the group belongs to the
// operand. Example: in SELECT x * f(a, b) & y, the scan from "&" passes f(a, b), f, "*" and x,
// stops at SELECT, and returns the index of x.
size_t operandStart(const Toks& toks, size_t amp) {
  size_t j = amp;
  while (j > 0) {
    const Tok& t = toks[j - 1];
    if (isOp(t, ")")) {
      int depth = 0;
      size_t k = j - 1;
      for (;; --k) {
        if (isOp(toks[k], ")")) ++depth;
        else if (isOp(toks[k], "(") && --depth == 0) break;
        // Reaching the first token without finding the matching "(" means the parentheses do not
        // balance.
        if (k == 0) refuse("Syntax error: missing '(' in query expression.");
      }
      j = k;
      continue;
    }
    if (isOp(t, "(") || isStopOp(t) || isStopWord(t)) break;
    --j;
  }
  return j;
}

// Walks right from "from" and returns one past the last token of the operand. A "(" jumps past its
// matching ")", and the scan stops at an unmatched ")", a stop operator or a stop word. It returns
// "from" when no operand follows.
size_t operandEnd(const Toks& toks, size_t from) {
  size_t j = from;
  while (j < toks.size()) {
    const Tok& t = toks[j];
    if (isOp(t, "(")) {
      j = matchParen(toks, j, toks.size()) + 1;
      continue;
    }
    if (isOp(t, ")") || isStopOp(t) || isStopWord(t)) break;
    ++j;
  }
  return j;
}

// Tokens to put before positions of a token list, and operators to become
// ",", applied in one pass: rewriting in place would move the whole rest of
// the list at every change.
class TokEdits {
 public:
  // comma_ has one flag per token of the list given here; apply must receive that same list,
  // unchanged in between, or the positions no longer fit.
  explicit TokEdits(size_t size) : comma_(size, false) {}
  // Openings sort after closings at the same position. seq keeps tokens added at one position in
  // the order they were added, so open(p, f) then open(p, "(") yields "f (". Because seq is
  // unique, the sort key is total and std::sort's instability does not matter.
  void open(size_t pos, Tok t) { inserts_.push_back({pos, 1, inserts_.size(), std::move(t)}); }
  void close(size_t pos) { inserts_.push_back({pos, 0, inserts_.size(), op(")")}); }
  // The token at pos becomes "," when applied. Passes also read this flag through isComma to skip
  // operators already taken into a chain.
  void comma(size_t pos) { comma_[pos] = true; }
  bool isComma(size_t pos) const { return comma_[pos]; }

  // Merges everything in one copy. Before each position p, from 0 through toks.size(), come the
  // inserts sorted at p, then the token at p, or "," if it is marked. Inserts at toks.size()
  // therefore land after the last token. Tokens are moved out of both toks and the inserts.
  void apply(Toks& toks) {
    if (inserts_.empty()) return;
    // At one position a chain's closing parenthesis comes before the next one's opening.
    std::sort(inserts_.begin(), inserts_.end(), [](const Insert& a, const Insert& b) {
      return std::tie(a.pos, a.opening, a.seq) < std::tie(b.pos, b.opening, b.seq);
    });
    Toks out;
    out.reserve(toks.size() + inserts_.size());
    size_t next = 0;
    for (size_t p = 0; p <= toks.size(); ++p) {
      for (; next < inserts_.size() && inserts_[next].pos == p; ++next) out.push_back(std::move(inserts_[next].tok));
      if (p < toks.size()) out.push_back(comma_[p] ? op(",") : std::move(toks[p]));
    }
    toks = std::move(out);
  }

 private:
  struct Insert {
    size_t pos;
    int opening;
    size_t seq;
    Tok tok;
  };
  std::vector<Insert> inserts_;
  std::vector<bool> comma_;
};

// Terms per jet_concat call, within SQLite's limit of 127 arguments; longer
// chains join calls of this many terms in one outer call.
constexpr size_t kConcatTerms = 100;

// a & b & c becomes jet_concat(a, b, c): text concatenation where Null is empty text.
void passConcat(Toks& toks) {
  // Chains are found left to right, starting from their first "&". The later "&"s of a chain are
  // marked as commas and skipped below, so each chain is wrapped once. An operand may hold other
  // operators, since only stop operators and stop words end it: in a & b + c the second operand is
  // b + c, which passAdditive then rewrites inside the call.
  TokEdits edits(toks.size());
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!isOp(toks[i], "&") || edits.isComma(i)) continue;
    const size_t start = operandStart(toks, i);
    if (start == i) refuse("Syntax error (missing operator) in query expression '&'.");
    std::vector<size_t> amps;
    size_t amp = i;
    // Each step takes the operand after one "&" and moves to the token just past it; the chain
    // goes on while that token is another "&".
    while (amp < toks.size() && isOp(toks[amp], "&")) {
      const size_t end = operandEnd(toks, amp + 1);
      if (end == amp + 1) refuse("Syntax error (missing operator) in query expression '&'.");
      amps.push_back(amp);
      amp = end;
    }
    // Up to 100 terms fit in one call. Beyond that, calls of 100 terms are wrapped in an outer
    // jet_concat, which holds at most 100 calls, so 10000 terms is the longest chain accepted.
    const bool packed = amps.size() + 1 > kConcatTerms;
    if (amps.size() + 1 > kConcatTerms * kConcatTerms)
      refuse("Query is too complex: more than " + std::to_string(kConcatTerms * kConcatTerms) + " terms joined by &.");
    edits.open(start, word("jet_concat"));
    edits.open(start, op("("));
    if (packed) {
      edits.open(start, word("jet_concat"));
      edits.open(start, op("("));
    }
    for (size_t k = 0; k < amps.size(); ++k) {
      edits.comma(amps[k]);
      // After every 100th term, the current inner call closes before the "&" that follows and a
      // new one opens after it; that "&" becomes the comma between inner calls. Example: 250 terms
      // give jet_concat(jet_concat(t1..t100), jet_concat(t101..t200), jet_concat(t201..t250)).
      // With 200 terms no empty call opens, because the 200th term has no "&" after it.
      if (packed && (k + 1) % kConcatTerms == 0) {
        edits.close(amps[k]);
        edits.open(amps[k] + 1, word("jet_concat"));
        edits.open(amps[k] + 1, op("("));
      }
    }
    // amp is now one past the last operand, where both closings go.
    if (packed) edits.close(amp);
    edits.close(amp);
  }
  edits.apply(toks);
}

// ---------------------------------------------------------------- "+" and "-"

// Whether t can end an operand, which makes a "+" or "-" after it binary.
bool endsOperand(const Tok& t) {
  // Among operators only ")" ends an operand. Any non-word token (number, string, bracketed name,
  // parameter) ends one, and a word does unless it is a stop word. So x - 1 is binary, while x =
  // -1 and SELECT -1 keep a unary sign.
  if (t.kind == TokKind::Op) return t.text == ")";
  return t.kind != TokKind::Word || !isStopWord(t);
}

bool isBinaryAdditive(const Toks& toks, size_t i) {
  return i > 0 && (isOp(toks[i], "+") || isOp(toks[i], "-")) && endsOperand(toks[i - 1]);
}

// Chains of at most this many terms nest one call per operator; SQLite's parser
// runs out of stack at a few dozen nested calls.
constexpr size_t kNestedTerms = 16;
// Terms per jet_terms call and calls per jet_sum: pairs of arguments within
// SQLite's limit of 127 arguments per call.
constexpr size_t kPackTerms = 60;
// At most 60 * 120 = 7200 terms can be packed into one jet_sum.
constexpr size_t kPacks = 120;

// Opens one call per operator at the chain's start, last operator first, so the first operator's
// call is innermost. Each operator becomes ",", and the call it belongs to closes just before the
// next operator, or at end after the last term. Example: a + b - c gives jet_minus(jet_plus(a, b),
// c).
void nestAdditive(TokEdits& edits, const Toks& toks, size_t start, size_t end, const std::vector<size_t>& ops) {
  for (size_t k = ops.size(); k-- > 0;) {
    edits.open(start, word(toks[ops[k]].text == "+" ? "jet_plus" : "jet_minus"));
    edits.open(start, op("("));
  }
  for (size_t k = 0; k < ops.size(); ++k) {
    edits.comma(ops[k]);
    edits.close(k + 1 < ops.size() ? ops[k + 1] : end);
  }
}

// jet_sum(jet_terms(1, a, 1, b, -1, c, ...), jet_terms(...)): the same left
// fold as the nested calls, in two levels of calls however long the chain.
void packAdditive(TokEdits& edits, const Toks& toks, size_t start, size_t end, const std::vector<size_t>& ops) {
  if (ops.size() + 1 > kPackTerms * kPacks)
    refuse("Query is too complex: more than " + std::to_string(kPackTerms * kPacks) + " terms joined by + or -.");
  edits.open(start, word("jet_sum"));
  edits.open(start, op("("));
  edits.open(start, word("jet_terms"));
  edits.open(start, op("("));
  edits.open(start, Tok{TokKind::Number, "1"});
  edits.open(start, op(","));
  for (size_t k = 0; k < ops.size(); ++k) {
    edits.comma(ops[k]);
    if ((k + 1) % kPackTerms == 0) {
      edits.close(ops[k]);
      edits.open(ops[k] + 1, word("jet_terms"));
      edits.open(ops[k] + 1, op("("));
    }
    edits.open(ops[k] + 1, Tok{TokKind::Number, toks[ops[k]].text == "+" ? "1" : "-1"});
    edits.open(ops[k] + 1, op(","));
  }
  edits.close(end);
  edits.close(end);
}

// a + b - c becomes jet_minus(jet_plus(a, b), c): "+" joins texts and both
// move stored dates by days, as in the engine, which SQLite's operators do not.
void passAdditive(Toks& toks) {
  // As in passConcat, a chain is wrapped once, from its first binary operator, and the others
  // become commas. "+" and "-" are not stop operators, so operandStart and operandEnd both reach
  // across the whole chain. Terms such as b * c stay whole, with their inner operators inside the
  // term.
  TokEdits edits(toks.size());
  for (size_t i = 0; i < toks.size(); ++i) {
    if (edits.isComma(i) || !isBinaryAdditive(toks, i)) continue;
    const size_t start = operandStart(toks, i);
    const size_t end = operandEnd(toks, i + 1);
    if (start == i || end == i + 1) refuse("Syntax error (missing operand) in query expression '" + toks[i].text + "'.");
    // The chain's binary operators at its own level, left to right.
    std::vector<size_t> ops;
    int depth = 0;
    // Operators inside parentheses sit at a deeper level and belong to their own chain, handled on
    // its own iteration. j > start keeps the chain's first token, whose left neighbour lies
    // outside the chain, from being taken as an operator.
    for (size_t j = start; j < end; ++j) {
      if (isOp(toks[j], "(")) ++depth;
      else if (isOp(toks[j], ")")) --depth;
      else if (depth == 0 && j > start && isBinaryAdditive(toks, j)) ops.push_back(j);
    }
    for (size_t k = 0; k < ops.size(); ++k) {
      const size_t termEnd = k + 1 < ops.size() ? ops[k + 1] : end;
      if (termEnd == ops[k] + 1) refuse("Syntax error (missing operand) in query expression '" + toks[ops[k]].text + "'.");
    }
    // Fewer than 16 operators, so at most 16 terms, nest directly; longer chains are packed.
    if (ops.size() < kNestedTerms) nestAdditive(edits, toks, start, end, ops);
    else packAdditive(edits, toks, start, end, ops);
  }
  edits.apply(toks);
}

// ---------------------------------------------------------------- TOP

// End of the SELECT starting at i: the ")" closing its parentheses, the end,
// or a UNION at its level (then *compound is set).
size_t selectScopeEnd(const Toks& toks, size_t i, bool* compound) {
  // Scans forward at the SELECT's own level. A ")" at depth 0 is the one enclosing the SELECT, and
  // a UNION, EXCEPT or INTERSECT at depth 0 ends this member of a compound query.
  int depth = 0;
  *compound = false;
  for (size_t j = i + 1; j < toks.size(); ++j) {
    if (isOp(toks[j], "(")) {
      ++depth;
    } else if (isOp(toks[j], ")")) {
      if (depth == 0) return j;
      --depth;
    } else if (depth == 0 && (isKw(toks[j], "UNION") || isKw(toks[j], "EXCEPT") || isKw(toks[j], "INTERSECT"))) {
      *compound = true;
      return j;
    }
  }
  return toks.size();
}

// SELECT TOP n ... becomes SELECT ... LIMIT n.
void passTop(Toks& toks) {
  // Goes from the last SELECT to the first. Sub-queries later in the list are rewritten before the
  // SELECT holding them, and tokens inserted after i never shift a SELECT not yet visited.
  for (size_t i = toks.size(); i-- > 0;) {
    if (!isKw(toks[i], "SELECT")) continue;
    size_t j = i + 1;
    while (j < toks.size() && (isKw(toks[j], "DISTINCT") || isKw(toks[j], "ALL"))) ++j;
    if (j >= toks.size() || !isKw(toks[j], "TOP")) continue;
    // The count must be a number or a bound parameter; TOP followed by nothing or by an expression
    // is refused.
    if (j + 1 >= toks.size() || (toks[j + 1].kind != TokKind::Number && toks[j + 1].kind != TokKind::Param))
      refuse("The SELECT statement includes a reserved word or an argument name that is misspelled or missing, "
             "or the punctuation is incorrect. (TOP)");
    if (j + 2 < toks.size() && isKw(toks[j + 2], "PERCENT")) refuse("TOP n PERCENT is not supported.");
    const Tok count = toks[j + 1];
    // TOP and its count are removed before the scope is searched, so end is an index into the
    // shortened list.
    toks.erase(toks.begin() + static_cast<long>(j), toks.begin() + static_cast<long>(j) + 2);
    bool compound = false;
    const size_t end = selectScopeEnd(toks, i, &compound);
    // LIMIT goes just before the ")" or compound keyword that ends the scope, or at the end of the
    // list.
    toks.insert(toks.begin() + static_cast<long>(end), {word("LIMIT"), count});
    if (compound) {
      // A member of a UNION cannot carry its own LIMIT: it becomes a sub-query.
      toks.insert(toks.begin() + static_cast<long>(end) + 2, op(")"));
      toks.insert(toks.begin() + static_cast<long>(i), {word("SELECT"), op("*"), word("FROM"), op("(")});
    }
  }
}

// ---------------------------------------------------------------- literals

std::string quoteSql(const std::string& value) {
  // Wraps the value in single quotes and doubles each single quote inside it: O'Hara becomes
  // 'O''Hara'.
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// Dates become ISO text, "text" becomes 'text'; in statements text literals
// compare without regard to letter case, as the engine's do.
void passLiterals(Toks& toks, bool dml) {
  // Built anew rather than inserted into: one pass however many literals there are.
  Toks out;
  // Reserves a quarter more room for the COLLATE word pairs added after text literals.
  out.reserve(toks.size() + toks.size() / 4);
  for (Tok& t : toks) {
    bool textual = false;
    bool dateText = false;
    if (t.kind == TokKind::Date) {
      // A date literal becomes quoted ISO text. textual stays false for it, so it gets no COLLATE.
      t = Tok{TokKind::String, quoteSql(dateLiteralText(t.text))};
    } else if (t.kind == TokKind::String) {
      dateText = isDateText(t.text);
      // Single-quoted strings are kept as written; double-quoted ones are unquoted and requoted
      // with single quotes.
      if (t.text.front() == '"') t.text = quoteSql(unquoteString(t.text));
      textual = true;
    } else if (t.kind == TokKind::Param) {
      // Parameters carry a trailing type letter from withParams, removed here so SQLite sees ?1,
      // ?2 and so on. n marks a number, t marks date-like text, and any other letter marks text.
      const char type = t.text.back();
      t.text.pop_back();
      textual = type != 'n';
      dateText = type == 't';
    }
    out.push_back(std::move(t));
    if (textual && dml) {
      out.push_back(word("COLLATE"));
      out.push_back(word(dateText ? kDateTextCollation : "NOCASE"));
    }
  }
  toks = std::move(out);
}

// ---------------------------------------------------------------- column names

bool isPlainColumn(const Toks& toks, size_t b, size_t e) {
  // A single token must be a name or "*". Longer items must alternate name, ".", name, with an odd
  // token count, and "*" is allowed only as the last token. Example: T.[A] and T.* are plain; T.
  // and a + b are not.
  if (e - b == 1) return isName(toks[b]) || isOp(toks[b], "*");
  for (size_t k = b; k < e; ++k) {
    const bool wantName = (k - b) % 2 == 0;
    if (wantName ? !(isName(toks[k]) || (k + 1 == e && isOp(toks[k], "*"))) : !isOp(toks[k], ".")) return false;
  }
  return (e - b) % 2 == 1;
}

// Expressions without a name are called Expr1000, Expr1001, ... by position,
// as the engine names them.
void passColumnNames(Toks& toks) {
  // Only a statement that starts with SELECT is named; one that starts with "(" is left as it is.
  // The select list runs from after DISTINCT or ALL to the first top-level clause word, ")" or
  // ";".
  if (toks.empty() || !isKw(toks[0], "SELECT")) return;
  size_t b = 1;
  while (b < toks.size() && (isKw(toks[b], "DISTINCT") || isKw(toks[b], "ALL"))) ++b;
  const size_t e = findTop(toks, b, toks.size(), [](const Tok& t) {
    return isKw(t, "FROM") || isKw(t, "INTO") || isKw(t, "WHERE") || isKw(t, "GROUP") || isKw(t, "ORDER") ||
           isKw(t, "HAVING") || isKw(t, "UNION") || isKw(t, "LIMIT") || isOp(t, ")") || isOp(t, ";");
  });
  const auto items = splitTop(toks, b, e);
  Toks out;
  out.reserve(toks.size() + 2 * items.size());
  size_t copied = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const auto [ib, ie] = items[k];
    // Items that are empty, already end in AS name, or are plain columns keep their own names. The
    // number comes from the item's position: an unnamed third item is Expr1002 even when the first
    // two are named.
    if (ib == ie || (ie - ib >= 2 && isKw(toks[ie - 2], "AS")) || isPlainColumn(toks, ib, ie)) continue;
    // Tokens from the last copied point through the end of this item are copied, followed by AS
    // and the name; copied marks where the next copy starts.
    append(out, toks, copied, ie);
    copied = ie;
    out.push_back(word("AS"));
    out.push_back(bracketName("Expr" + std::to_string(1000 + k)));
  }
  // copied stays 0 only when no item was named, and the list is then left untouched.
  if (copied == 0) return;
  append(out, toks, copied, toks.size());
  toks = std::move(out);
}

// ---------------------------------------------------------------- FROM lists

struct Source {
  std::string table;
  std::string alias;  // empty when none
  Toks toks;          // the source as written (name and alias)
};

// sources lists the tables in the order they appear, whether joined by "," or JOIN. conditions
// holds the ON text of each join in order, and outer is set once any LEFT, RIGHT or FULL join is
// seen.
struct JoinList {
  std::vector<Source> sources;
  std::vector<Toks> conditions;
  bool outer = false;
};

// Join keywords stop a source's alias scan, so in T LEFT JOIN U the word LEFT is not taken as T's
// alias. Every one of them except ON also ends an ON condition.
bool isJoinWord(const Tok& t) {
  return isKw(t, "JOIN") || isKw(t, "INNER") || isKw(t, "LEFT") || isKw(t, "RIGHT") || isKw(t, "FULL") ||
         isKw(t, "CROSS") || isKw(t, "OUTER") || isKw(t, "ON");
}

class JoinParser {
 public:
  // Parses the tokens [b, e) of toks, which must outlive the parser, and appends what it finds to
  // out.
  JoinParser(const Toks& toks, size_t b, size_t e, JoinList& out) : t_(toks), i_(b), e_(e), out_(out) {}

  // The whole range must be consumed; a token left over after the join expression, such as a stray
  // ")", is refused.
  void parse() {
    joinExpr();
    if (i_ != e_) refuse("Syntax error in JOIN operation.");
  }

 private:
  void source() {
    // A parenthesized group is a nested join expression, as in FROM (A INNER JOIN B ON ...) INNER
    // JOIN C ON .... Its sources and conditions go into the same lists as the outer ones.
    if (i_ < e_ && isOp(t_[i_], "(")) {
      ++i_;
      joinExpr();
      if (i_ >= e_ || !isOp(t_[i_], ")")) refuse("Syntax error in JOIN operation.");
      ++i_;
      return;
    }
    if (i_ >= e_ || !isName(t_[i_])) refuse("Syntax error in JOIN operation.");
    Source s;
    const size_t start = i_;
    s.table = nameOf(t_[i_++]);
    if (i_ < e_ && isKw(t_[i_], "AS")) ++i_;
    // The alias is a name directly after the table, with or without AS; toks keeps the source as
    // written, AS included.
    if (i_ < e_ && isName(t_[i_]) && !isJoinWord(t_[i_])) s.alias = nameOf(t_[i_++]);
    s.toks.assign(t_.begin() + static_cast<long>(start), t_.begin() + static_cast<long>(i_));
    out_.sources.push_back(std::move(s));
  }

  // Reads a source, then repeats: "," adds another source, and INNER or LEFT, RIGHT or FULL (with
  // optional OUTER) must be followed by JOIN, a source, and ON with a condition. Any other token
  // ends the expression and returns to the caller; this is how a nested group returns at its ")".
  void joinExpr() {
    source();
    while (i_ < e_) {
      if (isOp(t_[i_], ",")) {
        ++i_;
        source();
        continue;
      }
      if (isKw(t_[i_], "LEFT") || isKw(t_[i_], "RIGHT") || isKw(t_[i_], "FULL")) {
        out_.outer = true;
        ++i_;
        if (i_ < e_ && isKw(t_[i_], "OUTER")) ++i_;
      } else if (isKw(t_[i_], "INNER")) {
        ++i_;
      } else if (!isKw(t_[i_], "JOIN")) {
        return;
      }
      if (i_ >= e_ || !isKw(t_[i_], "JOIN")) refuse("Syntax error in JOIN operation.");
      ++i_;
      source();
      if (i_ >= e_ || !isKw(t_[i_], "ON")) refuse("JOIN expression not supported.");
      ++i_;
      const size_t start = i_;
      int depth = 0;
      // The condition runs to a top-level ")", ",", or join word other than ON, so AND and OR stay
      // in it. Example: in A INNER JOIN B ON A.id = B.id AND A.k = 1 LEFT JOIN C ON ..., the first
      // condition ends before LEFT.
      for (; i_ < e_; ++i_) {
        if (isOp(t_[i_], "(")) ++depth;
        else if (isOp(t_[i_], ")")) {
          if (depth == 0) break;
          --depth;
        } else if (depth == 0 && (isOp(t_[i_], ",") || (isJoinWord(t_[i_]) && !isKw(t_[i_], "ON")))) break;
      }
      if (start == i_) refuse("JOIN expression not supported.");
      out_.conditions.emplace_back(t_.begin() + static_cast<long>(start), t_.begin() + static_cast<long>(i_));
    }
  }

  const Toks& t_;
  size_t i_;
  size_t e_;
  JoinList& out_;
};

// The first pass matches a source that has an alias only by its alias, and one without an alias by
// its table name. The second pass matches any source by table name, so T.x still finds T when T
// was given an alias. Returns nullptr when neither pass matches.
const Source* findSource(const JoinList& list, const std::string& qualifier) {
  for (const Source& s : list.sources)
    if (!s.alias.empty() ? equalsNoCase(s.alias, qualifier) : equalsNoCase(s.table, qualifier)) return &s;
  for (const Source& s : list.sources)
    if (equalsNoCase(s.table, qualifier)) return &s;
  return nullptr;
}


// Joins the ON conditions and the WHERE clause into one condition.
Toks joinConditions(const JoinList& list, const Toks& toks, size_t whereBegin, size_t whereEnd) {
  // Each part goes in parentheses and the parts are joined by AND, so an OR in one part cannot
  // spread. Example: ON a = b with WHERE x = 1 OR y = 2 gives (a = b) AND (x = 1 OR y = 2). The
  // result is empty when there are no ON conditions and no WHERE.
  Toks cond;
  auto add = [&](const Toks& part, size_t b, size_t e) {
    if (!cond.empty()) cond.push_back(word("AND"));
    cond.push_back(op("("));
    append(cond, part, b, e);
    cond.push_back(op(")"));
  };
  for (const Toks& c : list.conditions) add(c, 0, c.size());
  if (whereBegin < whereEnd) add(toks, whereBegin, whereEnd);
  return cond;
}

// ---------------------------------------------------------------- UPDATE

// UPDATE over several tables (INNER JOIN or comma list) becomes SQLite's
// UPDATE ... FROM on the table owning the assigned columns; qualified target
// columns (SET T.[A] = ...) lose their qualifier.
Toks rewriteUpdate(const Toks& toks, const ColumnLookup& lookup) {
  // SET and WHERE are found at the top level; set == 1 means no table came before SET. Without
  // WHERE, where equals toks.size(), and the assignments run to the end.
  const size_t set = findTop(toks, 1, toks.size(), [](const Tok& t) { return isKw(t, "SET"); });
  if (set == toks.size() || set == 1) refuse("Syntax error in UPDATE statement.");
  const size_t where = findTop(toks, set + 1, toks.size(), [](const Tok& t) { return isKw(t, "WHERE"); });
  JoinList list;
  JoinParser(toks, 1, set, list).parse();

  struct Assignment {
    std::string qualifier;
    Tok column;
    size_t valueBegin, valueEnd;
  };
  std::vector<Assignment> assigns;
  // Each assignment must be name = value or qualifier.name = value, with a non-empty value; any
  // other left side is refused.
  for (const auto& [b, e] : splitTop(toks, set + 1, where)) {
    const size_t eq = findTop(toks, b, e, [](const Tok& t) { return isOp(t, "="); });
    if (eq == e) refuse("Syntax error in UPDATE statement.");
    Assignment a;
    if (eq - b == 1 && isName(toks[b])) {
      a.column = toks[b];
    } else if (eq - b == 3 && isName(toks[b]) && isOp(toks[b + 1], ".") && isName(toks[b + 2])) {
      a.qualifier = nameOf(toks[b]);
      a.column = toks[b + 2];
    } else {
      refuse("Syntax error in UPDATE statement.");
    }
    a.valueBegin = eq + 1;
    a.valueEnd = e;
    if (a.valueBegin == a.valueEnd) refuse("Syntax error in UPDATE statement.");
    assigns.push_back(std::move(a));
  }

  // Finds the owner of each assigned column: the source its qualifier names, the only source, or
  // else the first source for which lookup returns non-zero. All assignments must share one owner,
  // which becomes the UPDATE target.
  const Source* target = nullptr;
  for (const Assignment& a : assigns) {
    const Source* owner = nullptr;
    if (!a.qualifier.empty()) {
      owner = findSource(list, a.qualifier);
      if (!owner) refuse("No such table or alias for the column to update: " + a.qualifier + ".");
    } else if (list.sources.size() == 1) {
      owner = &list.sources[0];
    } else {
      for (const Source& s : list.sources)
        if (lookup && lookup(s.table, nameOf(a.column))) {
          owner = &s;
          break;
        }
      if (!owner) refuse("Unknown column to update: " + nameOf(a.column) + ".");
    }
    if (target && target != owner) refuse("Updating columns of more than one table in one statement is not supported.");
    target = owner;
  }
  if (list.sources.size() > 1 && list.outer) refuse("UPDATE over an outer join is not supported.");

  // Builds UPDATE target SET col = value, ... [FROM other sources] [WHERE conditions]. Example:
  // UPDATE A INNER JOIN B ON A.id = B.id SET A.x = B.y WHERE B.z = 1 becomes UPDATE A SET x = B.y
  // FROM B WHERE (A.id = B.id) AND (B.z = 1).
  Toks out{word("UPDATE")};
  append(out, target->toks);
  out.push_back(word("SET"));
  for (size_t k = 0; k < assigns.size(); ++k) {
    if (k) out.push_back(op(","));
    // The column token alone, without its qualifier.
    out.push_back(assigns[k].column);
    out.push_back(op("="));
    append(out, toks, assigns[k].valueBegin, assigns[k].valueEnd);
  }
  if (list.sources.size() > 1) {
    out.push_back(word("FROM"));
    bool first = true;
    for (const Source& s : list.sources) {
      if (&s == target) continue;
      if (!first) out.push_back(op(","));
      first = false;
      append(out, s.toks);
    }
  }
  const size_t whereBegin = where < toks.size() ? where + 1 : toks.size();
  Toks cond = joinConditions(list, toks, whereBegin, toks.size());
  if (!cond.empty()) {
    out.push_back(word("WHERE"));
    append(out, cond);
  }
  return out;
}

// ---------------------------------------------------------------- DELETE

// DELETE * FROM T and DELETE T.* FROM T lose the column list; DELETE over a
// join deletes the rows of the named table that the join selects.
Toks rewriteDelete(const Toks& toks) {
  // FROM and WHERE are found at the top level. When the token after DELETE is a name, as in DELETE
  // T.* or DELETE T, it names the table to delete from.
  const size_t from = findTop(toks, 1, toks.size(), [](const Tok& t) { return isKw(t, "FROM"); });
  if (from == toks.size()) refuse("Syntax error in DELETE statement: FROM expected.");
  std::string qualifier;
  if (from > 1 && isName(toks[1])) qualifier = nameOf(toks[1]);
  const size_t where = findTop(toks, from + 1, toks.size(), [](const Tok& t) { return isKw(t, "WHERE"); });
  // Only a top-level "," or JOIN between FROM and WHERE makes the delete multi-table.
  const bool multi =
      findTop(toks, from + 1, where, [](const Tok& t) { return isOp(t, ",") || isKw(t, "JOIN"); }) != where;
  Toks out{word("DELETE"), word("FROM")};
  if (!multi) {
    // For a single table, everything from FROM on is kept and whatever stood between DELETE and
    // FROM is dropped: DELETE * FROM T WHERE x = 1 becomes DELETE FROM T WHERE x = 1.
    append(out, toks, from + 1, toks.size());
    return out;
  }
  JoinList list;
  JoinParser(toks, from + 1, where, list).parse();
  // Without a named table, the first source is the target.
  const Source* target = qualifier.empty() ? &list.sources[0] : findSource(list, qualifier);
  if (!target) refuse("Could not delete from specified tables.");
  // Deletes the target rows whose rowid the join selects. Example: DELETE A.* FROM A INNER JOIN B
  // ON A.id = B.id WHERE B.z = 1 becomes DELETE FROM [A] WHERE rowid IN (SELECT [A].rowid FROM A
  // INNER JOIN B ON A.id = B.id WHERE B.z = 1). The rowid is qualified by the alias when the
  // target has one.
  out.push_back(bracketName(target->table));
  out.insert(out.end(), {word("WHERE"), word("rowid"), word("IN"), op("("), word("SELECT")});
  out.push_back(bracketName(target->alias.empty() ? target->table : target->alias));
  out.insert(out.end(), {op("."), word("rowid"), word("FROM")});
  append(out, toks, from + 1, where);
  if (where < toks.size()) append(out, toks, where, toks.size());
  out.push_back(op(")"));
  return out;
}

// ---------------------------------------------------------------- yes/no

bool isNumberValue(const Tok& t) {
  // A number literal, or a parameter whose trailing letter from withParams marks a number.
  // passYesNo runs before passLiterals strips those letters.
  return t.kind == TokKind::Number || (t.kind == TokKind::Param && t.text.back() == 'n');
}

// MOD appears in word form because passYesNo runs before passWords turns it into "%".
bool isArithmetic(const Tok& t) {
  static const char* const kOps[] = {"+", "-", "*", "/", "\\", "%", "^", "&"};
  if (t.kind == TokKind::Op)
    for (const char* o : kOps)
      if (t.text == o) return true;
  return isKw(t, "MOD");
}

// A yes/no column holds -1 for true, so "Active = 1" (T-SQL's true bit) would
// find nothing: a number compared with such a column goes through jet_yesno,
// which makes every number but 0 the engine's true. A column name counts as
// yes/no when the statement's tables have it only as a yes/no column.
void passYesNo(Toks& toks, const ColumnLookup& lookup) {
  // A comparison counts only when it stands alone. With an arithmetic operator on either side, as
  // in x = 1 + y or a * x = 1, the number is part of an expression and the comparison is skipped.
  auto isEquality = [](const Tok& t) { return isOp(t, "=") || isOp(t, "<>") || isOp(t, "!="); };
  const size_t n = toks.size();
  // The value's index and the column's, for "col = 1" and "1 = col" (col may be qualified).
  std::vector<std::pair<size_t, size_t>> comparisons;
  // Starting at 1 and stopping one short of the end ensures both neighbours of an equality exist.
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!isEquality(toks[i])) continue;
    if (isNumberValue(toks[i + 1]) && isName(toks[i - 1])) {
      size_t start = i - 1;
      // For T.col = 1, the check for a preceding operator looks before T.
      if (start >= 2 && isOp(toks[start - 1], ".") && isName(toks[start - 2])) start -= 2;
      if ((i + 2 >= n || !isArithmetic(toks[i + 2])) && (start == 0 || !isArithmetic(toks[start - 1])))
        comparisons.emplace_back(i + 1, i - 1);
    } else if (isNumberValue(toks[i - 1]) && isName(toks[i + 1])) {
      size_t column = i + 1;
      // For 1 = T.col, the column is the name after the dot. A following "(" or "." means a call
      // or a longer name, and the comparison is skipped.
      if (i + 3 < n && isOp(toks[i + 2], ".") && isName(toks[i + 3])) column = i + 3;
      const size_t after = column + 1;
      const bool ends = after >= n || (!isOp(toks[after], "(") && !isOp(toks[after], ".") && !isArithmetic(toks[after]));
      if (ends && (i < 2 || !isArithmetic(toks[i - 2]))) comparisons.emplace_back(i - 1, column);
    }
  }
  if (comparisons.empty() || !lookup) return;
  std::vector<std::string> tables;
  // Candidate tables are the names after FROM, JOIN, UPDATE, INTO, "," or "(". This also collects
  // names that are not tables; a lookup code of 0 for those does not rule a column out.
  for (size_t i = 1; i < n; ++i) {
    const Tok& before = toks[i - 1];
    if (isName(toks[i]) && (isKw(before, "FROM") || isKw(before, "JOIN") || isKw(before, "UPDATE") ||
                            isKw(before, "INTO") || isOp(before, ",") || isOp(before, "(")))
      tables.push_back(nameOf(toks[i]));
  }
  // A column counts as yes/no when at least one listed table reports adBoolean for it and none
  // reports another non-zero code. Example: if T.Active is yes/no and U.Active is an integer,
  // Active = 1 is left as it is. The column is looked up by its bare name, without its qualifier.
  auto yesNo = [&](const std::string& column) {
    bool boolean = false;
    for (const std::string& t : tables) {
      const int32_t code = lookup(t, column);
      if (code == adBoolean) boolean = true;
      else if (code != 0) return false;
    }
    return boolean;
  };
  // From the last, so that earlier indexes stay right.
  for (size_t k = comparisons.size(); k-- > 0;) {
    const auto [value, column] = comparisons[k];
    if (isKw(toks[column], "NULL") || !yesNo(nameOf(toks[column]))) continue;
    const Tok v = toks[value];
    toks.erase(toks.begin() + static_cast<long>(value));
    // The number v is replaced by jet_yesno(v), three tokens longer.
    toks.insert(toks.begin() + static_cast<long>(value), {word("jet_yesno"), op("("), v, op(")")});
  }
}

// ---------------------------------------------------------------- statements

bool isOwnerName(const Tok& t) {
  // Matches the word DBO, or a five-character bracketed name whose three inner characters are DBO,
  // as in [dbo]; wordIs does the comparison.
  if (t.kind == TokKind::Word) return wordIs(t.text, "DBO");
  return t.kind == TokKind::Bracket && t.text.size() == 5 && wordIs(std::string_view(t.text).substr(1, 3), "DBO");
}

// SQL Server's owner prefix: dbo.T and [dbo].[T] name the table T here. A
// statement that uses dbo as a name of its own (an alias) is left as it is.
void dropOwnerPrefix(Toks& toks) {
  // A prefix is dbo followed by "." and a name, and not itself preceded by "."; so in T.dbo.x the
  // dbo is not a prefix.
  auto isPrefix = [&](size_t i) {
    return i + 2 < toks.size() && isOp(toks[i + 1], ".") && isName(toks[i + 2]) && (i == 0 || !isOp(toks[i - 1], "."));
  };
  bool found = false;
  // All or nothing: a single dbo outside prefix position leaves the whole statement unchanged. The
  // second loop runs only when every dbo is a prefix.
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!isOwnerName(toks[i])) continue;
    if (!isPrefix(i)) return;
    found = true;
  }
  if (!found) return;
  Toks out;
  out.reserve(toks.size());
  for (size_t i = 0; i < toks.size(); ++i) {
    if (isOwnerName(toks[i]) && isPrefix(i)) {
      ++i;  // the dot as well
      continue;
    }
    out.push_back(std::move(toks[i]));
  }
  toks = std::move(out);
}

// Column names are given after the expression passes, so items are judged as rewritten; a select
// item that is now a jet_concat call, for instance, is never a plain column.
void rewriteQuery(Toks& toks, bool dml) {
  rewriteExpression(toks, dml);
  passColumnNames(toks);
}

// Each literal of shape becomes a positional parameter ?1, ?2, ..., numbered by its place in
// shape.literals. literalTokens holds indexes into the whole token list, so shape.begin is
// subtracted to index this statement's copy.
Toks withParams(std::string_view text, const std::vector<Token>& tokens, const StatementShape& shape) {
  Toks toks = ownTokens(text, tokens, shape.begin, shape.end);
  for (size_t k = 0; k < shape.literalTokens.size(); ++k) {
    Tok& t = toks[shape.literalTokens[k] - shape.begin];
    const BoundLiteral& lit = shape.literals[k];
    // The trailing letter tells the literal pass whether the value is text (t: text that reads as a date).
    const char type = lit.kind == TokKind::Param ? lit.valueKind : lit.dateText ? 't' : t.kind == TokKind::String ? 's' : 'n';
    t = Tok{TokKind::Param, "?" + std::to_string(k + 1) + type};
  }
  return toks;
}

// INTO must be found at the top level and followed by a name, the new table. A SELECT without INTO
// gets into == toks.size() and is refused. The INTO clause is removed and the rest rewritten as a
// query; its text goes in sql and the table in object.
TranslatedStatement translateSelectInto(Toks toks) {
  const size_t into = findTop(toks, 1, toks.size(), [](const Tok& t) { return isKw(t, "INTO"); });
  if (into + 1 >= toks.size() || !isName(toks[into + 1])) refuse("Syntax error in SELECT INTO statement.");
  TranslatedStatement r;
  r.kind = StatementKind::SelectInto;
  r.object = nameOf(toks[into + 1]);
  size_t after = into + 2;
  // An IN after the table name would send the rows to another database, which is refused.
  if (after < toks.size() && isKw(toks[after], "IN")) refuse("SELECT INTO another database is not supported.");
  toks.erase(toks.begin() + static_cast<long>(into), toks.begin() + static_cast<long>(after));
  rewriteQuery(toks, true);
  r.sql = joinToks(toks);
  return r;
}

// TABLE goes to translateCreateTable. VIEW and PROCEDURE both become CREATE VIEW. INDEX, with or
// without UNIQUE, is passed on with its options removed. Anything else is refused.
TranslatedStatement translateCreate(Toks toks) {
  TranslatedStatement r;
  if (toks.size() < 3) refuse("Syntax error in CREATE statement.");
  if (isKw(toks[1], "TABLE")) {
    TableDefinition def = translateCreateTable(toks);
    r.kind = StatementKind::CreateTable;
    r.object = def.table;
    r.sql = def.sql;
    return r;
  }
  if (isKw(toks[1], "VIEW") || isKw(toks[1], "PROCEDURE")) {
    if (!isName(toks[2])) refuse("Syntax error in CREATE VIEW statement.");
    const size_t as = findTop(toks, 3, toks.size(), [](const Tok& t) { return isKw(t, "AS"); });
    // The statement must have the shape CREATE VIEW name AS query, with AS as the fourth token and
    // a body after it.
    if (as != 3 || as + 1 >= toks.size()) refuse("Syntax error in CREATE VIEW statement.");
    Toks body(toks.begin() + static_cast<long>(as) + 1, toks.end());
    if (!isKw(body[0], "SELECT") && !isOp(body[0], "(")) refuse("Only SELECT queries can be saved as views.");
    if (findTop(body, 0, body.size(), [](const Tok& t) { return isKw(t, "INTO"); }) != body.size())
      refuse("A saved query cannot create a table.");
    rewriteQuery(body, true);
    r.kind = StatementKind::CreateView;
    r.object = nameOf(toks[2]);
    r.sql = "CREATE VIEW " + bracketName(r.object).text + " AS " + joinToks(body);
    return r;
  }
  size_t idx = 1;
  if (isKw(toks[idx], "UNIQUE")) ++idx;
  if (idx < toks.size() && isKw(toks[idx], "INDEX")) {
    // The engine's index options (WITH PRIMARY, DISALLOW NULL, IGNORE NULL) have no equivalent.
    const size_t with = findTop(toks, idx, toks.size(), [](const Tok& t) { return isKw(t, "WITH"); });
    // Everything from a top-level WITH on is dropped. Without WITH, with equals toks.size() and
    // nothing is erased.
    toks.erase(toks.begin() + static_cast<long>(with), toks.end());
    for (size_t i = 0; i + 1 < toks.size(); ++i)
      if (isKw(toks[i], "CLUSTERED") || isKw(toks[i], "NONCLUSTERED")) toks.erase(toks.begin() + static_cast<long>(i--));
    r.kind = StatementKind::CreateIndex;
    r.sql = joinToks(toks);
    return r;
  }
  refuse("Syntax error in CREATE statement.");
}

TranslatedStatement translateDrop(const Toks& toks) {
  TranslatedStatement r;
  // Every DROP form has the object name as its third token.
  if (toks.size() < 3 || !isName(toks[2])) refuse("Syntax error in DROP statement.");
  r.object = nameOf(toks[2]);
  if (isKw(toks[1], "TABLE")) {
    if (toks.size() != 3) refuse("Syntax error in DROP TABLE statement.");
    r.kind = StatementKind::DropTable;
    r.sql = "DROP TABLE " + bracketName(r.object).text;
  } else if (isKw(toks[1], "VIEW") || isKw(toks[1], "PROCEDURE")) {
    if (toks.size() != 3) refuse("Syntax error in DROP VIEW statement.");
    r.kind = StatementKind::DropView;
    r.sql = "DROP VIEW " + bracketName(r.object).text;
  } else if (isKw(toks[1], "INDEX")) {
    // DROP INDEX name ON table: index names are unique in the whole file here.
    if (toks.size() != 3 && !(toks.size() == 5 && isKw(toks[3], "ON"))) refuse("Syntax error in DROP INDEX statement.");
    r.kind = StatementKind::DropIndex;
    // The table after ON is not used.
    r.sql = "DROP INDEX " + bracketName(r.object).text;
  } else {
    refuse("Syntax error in DROP statement.");
  }
  return r;
}

// Needs at least five tokens: ALTER TABLE name, then ADD or DROP, then something after it. ADD
// [COLUMN] takes one column definition, translated by translateColumnDefinition from i to the end.
// DROP [COLUMN] takes exactly one name.
TranslatedStatement translateAlter(const Toks& toks) {
  if (toks.size() < 5 || !isKw(toks[1], "TABLE") || !isName(toks[2])) refuse("Syntax error in ALTER TABLE statement.");
  TranslatedStatement r;
  r.kind = StatementKind::AlterTable;
  r.object = nameOf(toks[2]);
  const std::string head = "ALTER TABLE " + bracketName(r.object).text;
  size_t i = 4;
  if (isKw(toks[3], "ADD")) {
    if (isKw(toks[i], "COLUMN")) ++i;
    if (isKw(toks[i], "CONSTRAINT") || isKw(toks[i], "PRIMARY") || isKw(toks[i], "UNIQUE") || isKw(toks[i], "FOREIGN"))
      refuse("Adding a constraint to an existing table is not supported.");
    r.sql = head + " ADD COLUMN " + translateColumnDefinition(toks, i, toks.size());
  } else if (isKw(toks[3], "DROP")) {
    if (isKw(toks[i], "COLUMN")) ++i;
    if (i + 1 != toks.size() || !isName(toks[i])) refuse("Syntax error in ALTER TABLE statement.");
    r.sql = head + " DROP COLUMN " + bracketName(nameOf(toks[i])).text;
  } else {
    refuse("This form of ALTER TABLE is not supported.");
  }
  return r;
}

}  // namespace

// Surrounding # signs are removed only when both are present, and the inner text is parsed with
// vartext::parseDate. Text that does not parse is refused, with the literal in the message.
std::string dateLiteralText(std::string_view literal) {
  std::string_view inner = literal;
  if (inner.size() >= 2 && inner.front() == '#' && inner.back() == '#') inner = inner.substr(1, inner.size() - 2);
  auto d = vartext::parseDate(inner);
  if (!d) refuse("Syntax error in date in query expression '" + std::string(literal) + "'.");
  return vartext::formatIsoDate(*d);
}

// Order matters. passWords runs first, so function names are renamed and TRUE, FALSE and MOD are
// number and operator tokens before the "&" and "+"/"-" scans meet them. passLiterals runs last:
// after passTop has moved a parameter count, so that count also loses its type letter, and after
// the operand scans, so COLLATE words come in only then.
void rewriteExpression(Toks& toks, bool dml) {
  passWords(toks);
  passConvert(toks);
  passConcat(toks);
  passAdditive(toks);
  passTop(toks);
  passLiterals(toks, dml);
}

// Literals are bound as parameters and dbo prefixes dropped before anything else. A ";" token
// anywhere means a second statement and is refused. A shape that is not parameterized may hold no
// ? marker. For such a shape a SELECT is taken as SELECT INTO, while CREATE, DROP and ALTER always
// return their own results.
TranslatedStatement translateStatement(std::string_view text, const std::vector<Token>& tokens,
                                       const StatementShape& shape, const ColumnLookup& lookup) {
  Toks toks = withParams(text, tokens, shape);
  dropOwnerPrefix(toks);
  for (const Tok& t : toks)
    if (isOp(t, ";")) refuse("Characters found after end of SQL statement.");
  if (!shape.parameterized)
    for (const BoundLiteral& lit : shape.literals)
      if (lit.kind == TokKind::Param)
        refuse("A parameter marker (?) can stand only for a value in a SELECT, INSERT, UPDATE or DELETE statement.");
  // passYesNo runs on the bound tokens before any rewriting, while parameters still carry their
  // type letters and MOD is still a word.
  if (shape.parameterized) passYesNo(toks, lookup);
  const Tok& first = toks[0];
  TranslatedStatement r;
  if (isKw(first, "SELECT") || isOp(first, "(")) {
    if (!shape.parameterized) return translateSelectInto(std::move(toks));
    rewriteQuery(toks, true);
    r.kind = StatementKind::Query;
  } else if (isKw(first, "INSERT")) {
    // INSERT gets only the expression passes; a SELECT inside it gets no Expr names, because
    // passColumnNames looks only at a leading SELECT.
    rewriteExpression(toks, true);
    r.kind = StatementKind::Insert;
  } else if (isKw(first, "UPDATE")) {
    // UPDATE and DELETE are restructured first. The expression passes then run on the new
    // statement, including its FROM list and combined WHERE.
    toks = rewriteUpdate(toks, lookup);
    rewriteExpression(toks, true);
    r.kind = StatementKind::Update;
  } else if (isKw(first, "DELETE")) {
    toks = rewriteDelete(toks);
    rewriteExpression(toks, true);
    r.kind = StatementKind::Delete;
  } else if (isKw(first, "CREATE")) {
    return translateCreate(std::move(toks));
  } else if (isKw(first, "DROP")) {
    return translateDrop(toks);
  } else if (isKw(first, "ALTER")) {
    return translateAlter(toks);
  } else {
    refuse("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
  }
  r.sql = joinToks(toks);
  return r;
}

}  // namespace tirvane::jet
