// Join rebuilding: reads a FROM clause as a first table followed by joins and
// writes the joins nested left-deep, in the order written.
#include "sqlconvert/CreateJoin.h"

#include "sqlconvert/SqlText.h"

namespace tirvane::CreateJoin {

// The state BuildJoins reads: RebuildFromClause fills it through ResetJoins and then AddJoin.
// Being thread_local, each thread builds its own clause.
thread_local std::vector<JoinRecord> JoinList;
thread_local std::string FirstTable;

// Must come before the AddJoin calls of a new clause, or the joins of the previous clause stay in
// JoinList.
void ResetJoins(std::string_view firstTable) {
  JoinList.clear();
  FirstTable = std::string(firstTable);
}

void AddJoin(std::string_view joinType, std::string_view table, std::string_view condition) {
  JoinList.push_back({std::string(joinType), std::string(table), std::string(condition)});
}

// Always closes one of the parentheses BuildJoins opened. A record with an empty Condition writes
// no ON at all.
void AppendJoin(std::string& clause, const JoinRecord& record) {
  clause.append(" ").append(record.JoinType).append(" ").append(record.RightTable);
  if (!record.Condition.empty()) clause.append(" ON ").append(record.Condition);
  clause.push_back(')');
}

// Example: with FirstTable A and the joins (INNER JOIN, B, c1) and (LEFT JOIN, C, c2), the clause
// starts as "((A". It then gets " INNER JOIN B ON c1)" and " LEFT JOIN C ON c2)", giving "((A
// INNER JOIN B ON c1) LEFT JOIN C ON c2)".
std::string BuildJoins() {
  // All opening parentheses first, then each join closes one: left-deep nesting
  // built in one pass.
  std::string clause(JoinList.size(), '(');
  clause.append(FirstTable);
  for (const auto& record : JoinList) AppendJoin(clause, record);
  return clause;
}

namespace {

// Tail marks the words that begin the clauses after the joins. Everything not listed is Other.
enum class Kind { Other, Join, Inner, Left, Right, Full, Cross, Outer, On, Tail };

// [begin, end) offsets of one word in the text given to splitWords, so spans can be cut back out
// of it as written.
struct Word {
  size_t begin;
  size_t end;
  Kind kind;
};

// The match is exact and case-sensitive: "join" or "[JOIN]" is Other.
Kind classify(std::string_view w) {
  if (w == "JOIN") return Kind::Join;
  if (w == "INNER") return Kind::Inner;
  if (w == "LEFT") return Kind::Left;
  if (w == "RIGHT") return Kind::Right;
  if (w == "FULL") return Kind::Full;
  if (w == "CROSS") return Kind::Cross;
  if (w == "OUTER") return Kind::Outer;
  if (w == "ON") return Kind::On;
  if (w == "WHERE" || w == "GROUP" || w == "HAVING" || w == "ORDER" || w == "UNION") return Kind::Tail;
  return Kind::Other;
}

// Words at blanks outside parentheses and square brackets.
std::vector<Word> splitWords(std::string_view text) {
  std::vector<Word> words;
  size_t i = 0;
  // A word runs to the next blank or tab at depth zero outside brackets. "(SELECT X FROM Y) X" is
  // therefore two words: the parenthesised part and X.
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    const size_t begin = i;
    size_t depth = 0;
    bool inBracket = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (inBracket) {
        // Text in brackets is skipped whole, so "[FULL NAME]" and "[A(]" do not split or change
        // depth. A '[' with no ']' runs the word to the end.
        if (c == ']') inBracket = false;
      } else if (c == '[') {
        inBracket = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        // An unmatched ')' is ignored rather than taking depth below zero.
        if (depth) --depth;
      } else if (depth == 0 && (c == ' ' || c == '\t')) {
        break;
      }
    }
    words.push_back({begin, i, classify(text.substr(begin, i - begin))});
  }
  return words;
}

// OUTER is not written, so "LEFT OUTER JOIN" becomes "LEFT JOIN". A bare JOIN and INNER JOIN both
// become "INNER JOIN".
const char* joinTypeName(Kind k) {
  switch (k) {
    case Kind::Left: return "LEFT JOIN";
    case Kind::Right: return "RIGHT JOIN";
    case Kind::Full: return "FULL JOIN";
    case Kind::Cross: return "CROSS JOIN";
    default: return "INNER JOIN";
  }
}

}  // namespace

// The text is read as a first table, then a sequence of join keywords, table and optional ON
// condition, and then an optional tail clause. Any other shape gives nothing, and so does a single
// join.
std::optional<std::string> RebuildFromClause(std::string_view fromText) {
  const std::vector<Word> words = splitWords(fromText);
  const size_t n = words.size();
  // Number of words of the join keywords starting at k ("LEFT OUTER JOIN" is 3), 0 if none.
  auto joinStart = [&](size_t k) -> size_t {
    const Kind kind = words[k].kind;
    if (kind == Kind::Join) return 1;
    if (kind != Kind::Inner && kind != Kind::Left && kind != Kind::Right && kind != Kind::Full &&
        kind != Kind::Cross)
      return 0;
    size_t m = k + 1;
    // OUTER is taken only after LEFT, RIGHT or FULL, so "INNER OUTER JOIN" counts as no join
    // start.
    if (kind != Kind::Inner && kind != Kind::Cross && m < n && words[m].kind == Kind::Outer) ++m;
    // Example: LEFT at k, OUTER at k+1 and JOIN at k+2 leave m at k+2, so 3 words are returned.
    // LEFT not followed by JOIN gives 0.
    return (m < n && words[m].kind == Kind::Join) ? m - k + 1 : 0;
  };
  auto span = [&](size_t from, size_t to) {  // words [from, to) as written
    // The span is cut from the original text, so blanks between its words stay as written.
    return fromText.substr(words[from].begin, words[to - 1].end - words[from].begin);
  };
  auto endsPart = [&](size_t k) { return joinStart(k) || words[k].kind == Kind::On || words[k].kind == Kind::Tail; };

  size_t k = 0;
  while (k < n && !endsPart(k)) ++k;
  // A join keyword, ON or tail as the first word leaves no first table.
  if (k == 0) return std::nullopt;
  std::string_view first = span(0, k);
  std::string_view outside;  // "A, " before the first joined table of "A, B JOIN C ..."
  // Only the last top-level comma splits: "A, B JOIN C ..." keeps "A," outside, and B becomes the
  // table the joins start from.
  if (const size_t comma = SqlText::FindLastTopLevel(first, ","); comma != std::string_view::npos) {
    outside = first.substr(0, comma + 1);
    first = SqlText::TrimBlanks(first.substr(comma + 1));
    if (first.empty()) return std::nullopt;
  }
  ResetJoins(first);

  while (k < n) {
    const size_t len = joinStart(k);
    if (!len) break;
    const Kind type = words[k].kind;
    k += len;
    const size_t tableStart = k;
    while (k < n && !endsPart(k)) ++k;
    // A join keyword directly followed by another join keyword, ON, a tail or the end has no
    // table.
    if (k == tableStart) return std::nullopt;
    const std::string_view table = span(tableStart, k);
    std::string_view condition;
    // ON is optional, as for a CROSS JOIN, and the record then gets an empty condition.
    if (k < n && words[k].kind == Kind::On) {
      const size_t condStart = ++k;
      while (k < n && !endsPart(k)) ++k;
      if (k == condStart) return std::nullopt;
      condition = span(condStart, k);
    }
    AddJoin(joinTypeName(type), table, condition);
  }
  // Whatever stopped the loop must be a tail. A second ON after a condition, for example, makes
  // the clause unreadable.
  if (k < n && words[k].kind != Kind::Tail) return std::nullopt;
  // A single join is left to the caller as written, matching "A JOIN B" staying flat.
  if (JoinList.size() < 2) return std::nullopt;

  std::string out(outside);
  if (!outside.empty()) out.push_back(' ');
  out.append(BuildJoins());
  // The tail is copied from its first word to the end of the text unchanged.
  if (k < n) out.append(" ").append(fromText.substr(words[k].begin));
  return out;
}

}  // namespace tirvane::CreateJoin
