// Recursive-descent parser of T-SQL into the tree of Ast.h.
#include "tsql/Parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "tsql/Tokenizer.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {

Expr::Expr(ExprKind k, Position p) : kind(k), pos(p) {}
Expr::~Expr() = default;

// Joins the parts with dots, so an empty part from a "db..table" name shows as two dots in a row:
// parts {"db", "", "t"} give "db..t".
std::string ObjectName::text() const {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += '.';
    s += parts[i];
  }
  return s;
}

namespace {

// Upper-cases ASCII letters only, using the 32 gap between the two cases; every other byte,
// including the bytes of multi-byte UTF-8 characters, is kept as it is.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// The upper-cased word in letters, or nothing when it is longer than any statement's first word.
constexpr size_t kLongestStatementWord = 12;
// Writes into the caller's buffer so that classifying a statement allocates nothing. The view
// returned points into letters and is valid only while that buffer lives. A word longer than the
// buffer gives a view of size 0, which equals none of the keywords statementBody compares against,
// so such a word ends in its syntax error.
std::string_view upperShort(std::string_view word, char (&letters)[kLongestStatementWord]) {
  if (word.size() > kLongestStatementWord) return {};
  for (size_t i = 0; i < word.size(); ++i)
    letters[i] = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 32) : word[i];
  return {letters, word.size()};
}

// The text of error 191, raised both by DepthGuard and by the operator chain in expr when the
// nesting count passes kMaxNesting.
const char* const kNestedTooDeeply =
    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.";

// One Parser reads one text from start to end. It owns the tokenizer and the token ring, so
// parseScript and parseRoutine each build a fresh one and share no state between calls or threads.
class Parser {
 public:
  // Reads the first token into slot 0 so that cur() is valid before any other call; read_ starts
  // at 1 to count that token.
  explicit Parser(std::string_view text) : text_(text), lexer_(text) { lexer_.next(ring_[0]); }

  // Splits the text into batches at GO lines. firstLine is the line of the batch's first token.
  // Statements are read until the end or a GO, and a batch that ends up with no statements, such
  // as the one between two GO lines in a row, is dropped.
  std::vector<Batch> script() {
    std::vector<Batch> batches;
    while (true) {
      Batch b;
      b.firstLine = cur().pos.line;
      while (!atEnd() && !atGo()) {
        if (StmtPtr s = statement()) b.statements.push_back(std::move(s));
      }
      if (!b.statements.empty()) batches.push_back(std::move(b));
      if (atEnd()) break;
      skipGo();
    }
    return batches;
  }

  // Accepts exactly one CREATE or ALTER of a procedure or function. Semicolons may come before and
  // after it, and at most one GO may follow. Any other statement, or any text left over, is a
  // syntax error reported at the offending token.
  std::unique_ptr<CreateRoutineStmt> routine() {
    while (accept(";")) {
    }
    const Token first = cur();
    // The error points at the first word, so "SELECT 1" is reported as a syntax error near SELECT
    // rather than being parsed.
    if (!first.isWord("CREATE") && !first.isWord("ALTER")) syntaxError(first);
    StmtPtr s = statement();
    if (s->kind != StmtKind::CreateRoutine) syntaxError(first);
    if (atGo()) skipGo();
    while (accept(";")) {
    }
    if (!atEnd()) syntaxError(cur());
    // The kind check above is what makes this downcast valid: release hands the object over to the
    // new unique_ptr without copying it.
    return std::unique_ptr<CreateRoutineStmt>(static_cast<CreateRoutineStmt*>(s.release()));
  }

 private:
  // ------------------------------------------------------------ token access
  // Tokens are read as the parser reaches them, into a ring of a few slots:
  // the current token and those peeked at after it. A token read earlier
  // than the previous one is gone, so callers keep copies, not references.
  static constexpr size_t kWindow = 16;
  // Peeking is capped at half the ring. The current token, up to 8 peeked tokens and the previous
  // token then need 10 of the 16 slots, so a peek can never overwrite the slot prev() reads.
  static constexpr size_t kMaxPeek = kWindow / 2;

  const Token& cur() const { return ring_[i_ % kWindow]; }
  // The token before the current one: peeking never reaches its slot. Before
  // the first token, an empty one at offset 0.
  const Token& prev() const { return ring_[(i_ + kWindow - 1) % kWindow]; }
  const Token& peek(size_t n = 1) const {
    n = std::min(n, kMaxPeek);
    // read_ counts the filled slots from the current token on. peek(2) with read_ == 1 fills slot
    // i+1 and then slot i+2, which leaves read_ at 3.
    while (read_ <= n) {
      const Token& last = ring_[(i_ + read_ - 1) % kWindow];
      // Once the tokenizer has produced End, no more tokens are read. Any deeper peek returns that
      // End token, so look-ahead near the end of the text needs no special case.
      if (last.kind == TokenKind::End) return last;
      lexer_.next(ring_[(i_ + read_) % kWindow]);
      ++read_;
    }
    return ring_[(i_ + n) % kWindow];
  }
  bool atEnd() const { return cur().kind == TokenKind::End; }
  // At End the position stays put, so loops that advance past the end cannot run off the ring.
  // Each move hands one token from the look-ahead count to the current slot.
  void advance() {
    if (atEnd()) return;
    peek();  // the ring holds the next token from here on
    ++i_;
    --read_;
  }
  // End of the last token passed, 0 before the first.
  uint32_t prevEnd() const { return prev().offset + static_cast<uint32_t>(prev().text.size()); }
  bool atGo() const {
    const Token& t = cur();
    // GO counts as a batch separator only as the first token of a line. The next token must then
    // be the end of the text, a token on a new line, or a count such as "GO 5" that is itself the
    // last token on its line.
    if (!t.lineStart || !t.isWord("GO")) return false;
    const Token& n = peek();
    return n.kind == TokenKind::End || n.lineStart || (n.kind == TokenKind::Integer && (peek(2).lineStart || peek(2).kind == TokenKind::End));
  }
  void skipGo() {
    advance();
    // Consumes the optional count only when it is on the same line as GO, so an integer that
    // begins the next line belongs to the next batch.
    if (cur().kind == TokenKind::Integer && !cur().lineStart) advance();
  }
  bool isWord(std::string_view w) const { return cur().isWord(w); }
  bool accept(std::string_view opOrWord) {
    const Token& t = cur();
    // The token's kind decides how it is compared: an operator token is matched as an operator and
    // anything else as a word. A word token can therefore never satisfy accept("(").
    if (t.kind == TokenKind::Operator ? t.isOp(opOrWord) : t.isWord(opOrWord)) {
      advance();
      return true;
    }
    return false;
  }
  void expect(std::string_view opOrWord) {
    if (!accept(opOrWord)) syntaxError(cur());
  }

  [[noreturn]] void syntaxError(const Token& at) {
    // At the end of the text the server names the last token read.
    const Token& t = at.kind == TokenKind::End && i_ > 0 ? prev() : at;
    // At End with at least one token read, the error names the last real token instead of nothing.
    // A reserved word gives error 156 with the word upper-cased; any other token gives the general
    // syntax error with the text as written, cut to 128 characters. Severity is always 15.
    std::string near;
    int32_t number = msg::kSyntax;
    if (t.kind == TokenKind::End) {
      near.clear();
    } else if (t.reserved) {
      number = 156;
      near = upper(t.text);
    } else {
      near = t.text;
    }
    if (near.size() > 128) near.resize(128);
    TsqlError e(number, number == 156 ? "Incorrect syntax near the keyword '" + near + "'."
                                      : "Incorrect syntax near '" + near + "'.",
                15);
    e.line = t.pos.line;
    e.column = t.pos.column;
    throw e;
  }

  // Raises a given error number and message at a given position, with the same severity as syntax
  // errors; it is used for the errors that are not about syntax.
  [[noreturn]] void fail(int32_t number, std::string message, Position p) {
    TsqlError e(number, std::move(message), 15);
    e.line = p.line;
    e.column = p.column;
    throw e;
  }

  struct DepthGuard {
    explicit DepthGuard(Parser& p) : p_(p) {
      // Each guarded call (statement, queryExpr, joinedTable, expr, primary) adds one level. Going
      // past kMaxNesting stops the parse with error 191 at the current token.
      if (++p_.depth_ > kMaxNesting) p_.fail(191, kNestedTooDeeply, p_.cur().pos);
    }
    // The destructor gives the level back on every way out of the guarded call, normal return or
    // exception.
    ~DepthGuard() { --p_.depth_; }
    Parser& p_;
  };

  // A name: a Word that is not reserved, or a bracketed/quoted name.
  bool atName() const {
    const Token& t = cur();
    return t.kind == TokenKind::QuotedName || (t.kind == TokenKind::Word && !t.reserved);
  }
  // Returns the token's value() rather than its raw text, then consumes it. A reserved word here
  // is a syntax error.
  std::string name() {
    if (!atName()) syntaxError(cur());
    std::string n = cur().value();
    advance();
    return n;
  }

  ObjectName objectName() {
    ObjectName o;
    o.pos = cur().pos;
    if (cur().kind == TokenKind::Variable) {  // a table variable
      // A table variable is kept as a single part, @ included, which is how sideEffects recognises
      // a function's own tables.
      o.parts.emplace_back(cur().text);
      advance();
      return o;
    }
    o.parts.push_back(name());
    while (cur().isOp(".")) {
      advance();
      // A second dot straight after the first records an empty part: "db..t" gives {"db", "",
      // "t"}.
      if (cur().isOp(".")) {  // db..table
        o.parts.emplace_back();
        continue;
      }
      o.parts.push_back(name());
    }
    return o;
  }

  void endStatement(Stmt& s) {
    // end is taken before the trailing semicolons are swallowed, so the statement's source range
    // never includes them. Any number of semicolons in a row is consumed.
    s.end = prevEnd();
    while (cur().isOp(";")) advance();
  }

  template <typename T>
  std::unique_ptr<T> make(const Token& first) {
    // Sets the position and start offset from the given token. It serves nodes built outside
    // statement(), such as the body of an inline function.
    auto s = std::make_unique<T>();
    s->pos = first.pos;
    s->begin = first.offset;
    return s;
  }

  // -------------------------------------------------------------- statements
  StmtPtr statement() {
    DepthGuard guard(*this);
    // A copy of the token, because statementBody advances and the ring slot will be refilled. pos
    // and begin are set here, after the body is parsed, so no statement-specific parser has to set
    // them.
    const Token t = cur();
    StmtPtr s = statementBody();
    s->pos = t.pos;
    s->begin = t.offset;
    endStatement(*s);
    return s;
  }

  StmtPtr statementBody() {
    const Token t = cur();
    // A lone semicolon becomes an UnsupportedStmt with an empty construct, which keeps script()
    // and blockUntilEnd moving forward.
    if (t.isOp(";")) {
      advance();
      return std::make_unique<UnsupportedStmt>();
    }
    if (t.isOp("(")) return selectStatement({});
    // A non-reserved word followed by a colon is a label, stored upper-cased; both the name and
    // the colon are consumed.
    if (t.kind == TokenKind::Word && peek().isOp(":") && !t.reserved) {
      auto l = std::make_unique<LabelStmt>(StmtKind::Label);
      l->label = upper(t.text);
      advance();
      advance();
      return l;
    }
    if (t.kind != TokenKind::Word) syntaxError(t);
    char letters[kLongestStatementWord];
    // w views letters, so it is valid only inside this call. Each branch below that keeps the word
    // copies it out first.
    const std::string_view w = upperShort(t.text, letters);
    if (w == "SELECT") return selectStatement({});
    if (w == "WITH") return withStatement();
    if (w == "INSERT") return insertStatement({});
    if (w == "UPDATE") return updateStatement({});
    if (w == "DELETE") return deleteStatement({});
    if (w == "DECLARE") return declareStatement();
    if (w == "SET") return setStatement();
    if (w == "IF") return ifStatement();
    if (w == "WHILE") return whileStatement();
    if (w == "BEGIN") return beginStatement();
    if (w == "RETURN") return returnStatement();
    if (w == "BREAK" || w == "CONTINUE") {
      advance();
      return std::make_unique<Stmt>(w == "BREAK" ? StmtKind::Break : StmtKind::Continue);
    }
    if (w == "GOTO") {
      advance();
      auto g = std::make_unique<LabelStmt>(StmtKind::Goto);
      g->label = upper(name());
      return g;
    }
    if (w == "PRINT") {
      advance();
      auto p = std::make_unique<PrintStmt>();
      p->value = expr();
      return p;
    }
    if (w == "EXEC" || w == "EXECUTE") return execStatement();
    if (w == "CREATE" || w == "ALTER") return createStatement();
    if (w == "DROP") return dropStatement();
    if (w == "TRUNCATE") {
      advance();
      expect("TABLE");
      auto d = std::make_unique<DdlStmt>(StmtKind::Truncate);
      d->what = "TABLE";
      d->name = objectName();
      return d;
    }
    if (w == "COMMIT" || w == "ROLLBACK" || w == "SAVE") return transactionStatement(std::string(w));
    if (w == "RAISERROR") return raiserrorStatement();
    if (w == "THROW") return throwStatement();
    if (w == "WAITFOR") {
      advance();
      // WAITFOR is stored in the RaisErrorStmt shape: its one option records DELAY or TIME, and
      // its one argument is a primary, such as a string literal or a variable.
      auto s = std::make_unique<RaisErrorStmt>(StmtKind::WaitFor);
      if (accept("DELAY")) s->options.push_back("DELAY");
      else if (accept("TIME")) s->options.push_back("TIME");
      else syntaxError(cur());
      s->args.push_back(primary());
      return s;
    }
    if (w == "OPEN" || w == "CLOSE" || w == "DEALLOCATE") {
      advance();
      auto c = std::make_unique<CursorOpStmt>();
      // action takes the word upper-cased. The cursor is either a variable or an optionally GLOBAL
      // name.
      c->action = w;
      c->cursor = cursorName(c->global);
      return c;
    }
    if (w == "FETCH") return fetchStatement();
    if (w == "USE") {
      advance();
      auto u = std::make_unique<LabelStmt>(StmtKind::Use);
      u->label = name();
      return u;
    }
    if (w == "MERGE" || w == "BULK" || w == "GRANT" || w == "REVOKE" || w == "DENY" || w == "DBCC" ||
        w == "CHECKPOINT" || w == "KILL" || w == "BACKUP" || w == "RESTORE" || w == "RECONFIGURE" ||
        w == "SHUTDOWN" || w == "ENABLE" || w == "DISABLE" || w == "READTEXT" || w == "WRITETEXT" ||
        w == "UPDATETEXT" || w == "SETUSER" || w == "REVERT" || w == "OPENXML")
      return unsupported(std::string(w));
    syntaxError(t);
  }

  // Skips a statement the engine cannot run, to its end, keeping the construct's name.
  StmtPtr unsupported(const std::string& construct) {
    auto u = std::make_unique<UnsupportedStmt>();
    u->construct = construct;
    advance();
    int depth = 0;
    while (!atEnd() && !atGo()) {
      const Token t = cur();
      // A statement with no parser is skipped up to a semicolon outside parentheses, or up to a
      // word that starts a statement at the beginning of a line. WITH and SET are not taken as
      // such words because they can continue the skipped statement. In "GRANT SELECT ON t TO u"
      // followed by "SELECT 1" on the next line, only the second SELECT ends the skip.
      if (depth == 0 && (t.isOp(";") || (t.lineStart && t.startsStatement && !t.isWord("WITH") && !t.isWord("SET"))))
        break;
      if (t.isOp("(")) ++depth;
      if (t.isOp(")") && depth > 0) --depth;
      advance();
    }
    return u;
  }

  // Reads one or more comma-separated CTEs, each with an optional column list and a required
  // parenthesised query. Only the WITH keyword is consumed before the loop; the caller attaches
  // the list to the query that follows.
  std::vector<Cte> withClause() {
    expect("WITH");
    std::vector<Cte> ctes;
    do {
      Cte c;
      c.pos = cur().pos;
      c.name = name();
      if (accept("(")) {
        do c.columns.push_back(name());
        while (accept(","));
        expect(")");
      }
      expect("AS");
      expect("(");
      c.query = queryExpr();
      expect(")");
      ctes.push_back(std::move(c));
    } while (accept(","));
    return ctes;
  }

  StmtPtr withStatement() {
    // WITH XMLNAMESPACES and the like are not common table expressions.
    std::vector<Cte> ctes = withClause();
    // The CTEs go to the statement that follows; a parenthesis counts as the start of a SELECT.
    if (isWord("SELECT") || cur().isOp("(")) return selectStatement(std::move(ctes));
    if (isWord("INSERT")) return insertStatement(std::move(ctes));
    if (isWord("UPDATE")) return updateStatement(std::move(ctes));
    if (isWord("DELETE")) return deleteStatement(std::move(ctes));
    if (isWord("MERGE")) return unsupported("MERGE");
    syntaxError(cur());
  }

  StmtPtr selectStatement(std::vector<Cte> ctes) {
    auto s = std::make_unique<SelectStmt>();
    s->query = queryExpr();
    // The CTEs are attached to the outermost query node, which after ORDER BY handling may be the
    // wrapper made by wrapForOrder.
    s->query->with = std::move(ctes);
    optionClause();
    return s;
  }

  // OPTION (RECOMPILE) and other query hints change nothing here.
  void optionClause() {
    if (isWord("OPTION") && peek().isOp("(")) {
      advance();
      skipParens();
    }
  }

  // Requires an opening parenthesis and skips to its matching close, counting depth. Reaching the
  // end of the text first is a syntax error at the end.
  void skipParens() {
    expect("(");
    int depth = 1;
    while (depth > 0) {
      if (atEnd()) syntaxError(cur());
      if (cur().isOp("(")) ++depth;
      if (cur().isOp(")")) --depth;
      advance();
    }
  }

  // Table hints WITH (NOLOCK, ...).
  std::vector<std::string> tableHints() {
    std::vector<std::string> hints;
    // Only the words inside the parentheses are kept, upper-cased; commas and numbers are dropped.
    // INSERT, UPDATE and DELETE discard the result, while tablePrimary stores it on the table
    // reference.
    if (isWord("WITH") && peek().isOp("(")) {
      advance();
      advance();
      while (!cur().isOp(")")) {
        if (atEnd()) syntaxError(cur());
        if (cur().kind == TokenKind::Word) hints.push_back(upper(cur().text));
        advance();
      }
      advance();
    }
    return hints;
  }

  // TOP (n) [PERCENT] of INSERT, UPDATE and DELETE.
  ExprPtr dataChangeTop() {
    if (!accept("TOP")) return nullptr;
    expect("(");
    ExprPtr top = expr();
    expect(")");
    accept("PERCENT");
    return top;
  }

  void noOutputClause() {
    if (isWord("OUTPUT")) fail(msg::kNotSupported, "The OUTPUT clause is not supported on a database file.", cur().pos);
  }

  // WHERE condition or WHERE CURRENT OF cursor.
  void whereClause(ExprPtr& where, std::string& currentOf, bool& global) {
    if (!accept("WHERE")) return;
    if (accept("CURRENT")) {
      expect("OF");
      currentOf = cursorName(global);
    } else {
      where = expr();
    }
  }

  // After the target and any hints come an optional column list and then one source: VALUES rows,
  // DEFAULT VALUES, an EXEC, or a query, possibly preceded by its own WITH.
  StmtPtr insertStatement(std::vector<Cte> ctes) {
    advance();
    auto s = std::make_unique<InsertStmt>();
    s->with = std::move(ctes);
    s->top = dataChangeTop();
    accept("INTO");
    s->target = objectName();
    tableHints();
    // "(" followed by SELECT or WITH is the start of a query source, not a column list, so "INSERT
    // t (SELECT ...)" reads as a query.
    if (cur().isOp("(") && !peek().isWord("SELECT") && !peek().isWord("WITH")) {
      advance();
      do s->columns.push_back(name());
      while (accept(","));
      expect(")");
    }
    noOutputClause();
    if (accept("VALUES")) {
      do {
        expect("(");
        ExprList row;
        do row.push_back(isWord("DEFAULT") ? defaultKeyword() : expr());
        while (accept(","));
        expect(")");
        s->rows.push_back(std::move(row));
      } while (accept(","));
    } else if (isWord("DEFAULT")) {
      advance();
      expect("VALUES");
      s->defaultValues = true;
    } else if (isWord("EXEC") || isWord("EXECUTE")) {
      StmtPtr e = execStatement();
      // execStatement always builds an ExecStmt, which is what makes this downcast valid.
      s->exec.reset(static_cast<ExecStmt*>(e.release()));
    } else if (isWord("SELECT") || isWord("WITH") || cur().isOp("(")) {
      std::vector<Cte> inner;
      if (isWord("WITH")) inner = withClause();
      s->query = queryExpr();
      s->query->with = std::move(inner);
    } else {
      syntaxError(cur());
    }
    optionClause();
    return s;
  }

  // Builds an ExprKind::Default node for the DEFAULT keyword in a VALUES row, a SET or an EXEC
  // argument.
  ExprPtr defaultKeyword() {
    auto d = std::make_unique<Expr>(ExprKind::Default, cur().pos);
    advance();
    return d;
  }

  StmtPtr updateStatement(std::vector<Cte> ctes) {
    advance();
    auto s = std::make_unique<UpdateStmt>();
    s->with = std::move(ctes);
    s->top = dataChangeTop();
    s->target = objectName();
    tableHints();
    expect("SET");
    do {
      Assignment a;
      a.pos = cur().pos;
      if (cur().kind == TokenKind::Variable) {
        a.variable = std::string(cur().text);
        advance();
        // Detects "SET @v = column = value". In "@v = t.c = 1" the '=' comes after @v, peek(1) is
        // the word t, peek(2) is '.', and peek(4) is the second '=', so t.c is read as the column.
        if (cur().isOp("=") && (peek().kind == TokenKind::Word || peek().kind == TokenKind::QuotedName) &&
            (peek(2).isOp("=") || (peek(2).isOp(".") && peek(4).isOp("=")))) {
          // SET @v = column = expression
          advance();
          a.column = columnParts();
        }
      } else {
        a.column = columnParts();
      }
      const Token op = cur();
      // Accepts "=" or a two-character compound such as "+=" or "|="; "<=" is rejected because '<'
      // is not in the set.
      if (op.kind != TokenKind::Operator || !(op.text == "=" || (op.text.size() == 2 && op.text[1] == '=' &&
                                                                  std::strchr("+-*/%&|^", op.text[0]))))
        syntaxError(op);
      a.op = std::string(op.text);
      advance();
      a.value = isWord("DEFAULT") ? defaultKeyword() : expr();
      s->sets.push_back(std::move(a));
    } while (accept(","));
    noOutputClause();
    if (accept("FROM")) s->from = fromList();
    whereClause(s->where, s->currentOf, s->currentOfGlobal);
    optionClause();
    return s;
  }

  std::vector<std::string> columnParts() {
    std::vector<std::string> parts{name()};
    while (accept(".")) parts.push_back(name());
    return parts;
  }

  // The first FROM before the target is optional; a second FROM brings in the join list used to
  // pick the rows.
  StmtPtr deleteStatement(std::vector<Cte> ctes) {
    advance();
    auto s = std::make_unique<DeleteStmt>();
    s->with = std::move(ctes);
    s->top = dataChangeTop();
    accept("FROM");
    s->target = objectName();
    tableHints();
    noOutputClause();
    if (accept("FROM")) s->from = fromList();
    whereClause(s->where, s->currentOf, s->currentOfGlobal);
    optionClause();
    return s;
  }

  // The name read last decides the type, so "sys.varchar(10)" is varchar with length 10. (MAX)
  // gives SqlType::kMax, and "double precision" and "varying" are consumed. lengthGiven reports
  // whether a first argument was written. An unknown name raises error 2715 at the position where
  // the type starts.
  SqlType dataType(bool* lengthGiven = nullptr) {
    const Token t = cur();
    std::string n = name();
    // sys.varchar, dbo.MyType: the last part names the type
    while (accept(".")) n = name();
    std::optional<int32_t> a1, a2;
    if (accept("(")) {
      if (accept("MAX")) {
        a1 = SqlType::kMax;
      } else {
        a1 = integerLiteral();
        if (accept(",")) a2 = integerLiteral();
      }
      expect(")");
    }
    if (upper(n) == "DOUBLE") accept("PRECISION");
    if (lengthGiven) *lengthGiven = a1.has_value();
    auto type = typeFromName(n, a1, a2);
    if (!type) fail(2715, "Column, parameter, or variable #1: Cannot find data type " + n + ".", t.pos);
    accept("VARYING");
    return *type;
  }

  // A whole number with its sign, as IDENTITY's seed and increment are written.
  int64_t signedInteger() {
    const bool negative = accept("-");
    if (!negative) accept("+");
    const Token t = cur();
    int64_t v = 0;
    // from_chars must consume the whole token. A value too large for int64 sets ec, which makes it
    // a syntax error. The sign is applied afterwards.
    const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    if (t.kind != TokenKind::Integer || ec != std::errc() || end != t.text.data() + t.text.size()) syntaxError(t);
    advance();
    return negative ? -v : v;
  }

  int32_t integerLiteral() {
    const Token t = cur();
    // At most nine digits, so the largest value accepted, 999999999, fits in int32 and stoi cannot
    // overflow.
    if (t.kind != TokenKind::Integer || t.text.size() > 9) syntaxError(t);
    advance();
    return std::stoi(std::string(t.text));
  }

  // The columns of a table; its PRIMARY KEY and UNIQUE constraints go to keys.
  std::vector<ColumnDef> columnDefinitions(std::vector<TableKey>& keys) {
    // Table constraints may come between the columns in any order. Each column is a name followed
    // by a type or an AS expression, then its options, and entries are separated by commas until
    // the closing parenthesis.
    std::vector<ColumnDef> cols;
    expect("(");
    while (true) {
      if (isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE") || isWord("FOREIGN") || isWord("CHECK") ||
          isWord("INDEX")) {
        if (auto key = tableConstraint()) keys.push_back(std::move(*key));
      } else {
        ColumnDef c;
        c.pos = cur().pos;
        c.name = name();
        const uint32_t typeBegin = cur().offset;
        // A computed column's expression is parsed for syntax and then discarded, so its type
        // stays unset.
        if (accept("AS")) {  // a computed column
          expr();
        } else {
          c.type = dataType();
          c.typeBegin = typeBegin;
          c.typeEnd = prevEnd();
          // typeText is the source exactly as written, from the type's first token to the end of
          // its last. For "nvarchar(50) NOT NULL" it is "nvarchar(50)".
          c.typeText = std::string(text_.substr(typeBegin, c.typeEnd - typeBegin));
        }
        columnOptions(c);
        cols.push_back(std::move(c));
      }
      if (accept(",")) continue;
      expect(")");
      return cols;
    }
  }

  // Keeps reading options in any order until a token matches none of them. Only NOT NULL, IDENTITY
  // with its seed and step, PRIMARY KEY, UNIQUE and DEFAULT are recorded; the rest are parsed and
  // dropped.
  void columnOptions(ColumnDef& c) {
    while (true) {
      if (accept("NOT")) {
        expect("NULL");
        c.notNull = true;
      } else if (accept("NULL")) {
      } else if (accept("IDENTITY")) {
        c.identity = true;
        if (accept("(")) {
          c.identitySeed = signedInteger();
          expect(",");
          c.identityIncrement = signedInteger();
          expect(")");
        }
      } else if (accept("PRIMARY")) {
        expect("KEY");
        c.primaryKey = true;
        // The || stops after the first match, so at most one of the two words is consumed and the
        // result is ignored.
        accept("CLUSTERED") || accept("NONCLUSTERED");
      } else if (accept("UNIQUE")) {
        c.unique = true;
        accept("CLUSTERED") || accept("NONCLUSTERED");
      } else if (accept("DEFAULT")) {
        c.defaultValue = primary();
      } else if (accept("CONSTRAINT")) {
        name();
      } else if (accept("CHECK")) {
        skipParens();
      } else if (accept("REFERENCES")) {
        objectName();
        if (cur().isOp("(")) skipParens();
        referentialActions();
      } else if (accept("FOREIGN")) {
        expect("KEY");
        accept("REFERENCES");
        objectName();
        if (cur().isOp("(")) skipParens();
        referentialActions();
      } else if (accept("COLLATE")) {
        name();
      } else if (accept("ROWGUIDCOL") || accept("SPARSE") || accept("FILESTREAM")) {
      } else {
        return;
      }
    }
  }

  // Reads any number of ON DELETE and ON UPDATE actions: NO ACTION, SET NULL, SET DEFAULT or
  // CASCADE.
  void referentialActions() {
    while (isWord("ON") && (peek().isWord("DELETE") || peek().isWord("UPDATE"))) {
      advance();
      advance();
      if (accept("NO")) expect("ACTION");
      else if (accept("SET")) {
        if (!accept("NULL")) expect("DEFAULT");
      } else expect("CASCADE");
    }
  }

  // A constraint after the columns: the key of a PRIMARY KEY or UNIQUE one.
  std::optional<TableKey> tableConstraint() {
    // Stays empty unless the constraint is a PRIMARY KEY or UNIQUE key, so FOREIGN KEY, CHECK,
    // INDEX and DEFAULT constraints are read and return nothing.
    std::optional<TableKey> key;
    if (accept("CONSTRAINT")) name();
    if (isWord("PRIMARY") || isWord("UNIQUE")) {
      key.emplace();
      // A false result means the word is UNIQUE, which the next step consumes.
      key->primary = accept("PRIMARY");
      if (key->primary) expect("KEY");
      else advance();
      accept("CLUSTERED") || accept("NONCLUSTERED");
      expect("(");
      do {
        key->columns.push_back(name());
        accept("ASC") || accept("DESC");
      } while (accept(","));
      expect(")");
    } else if (accept("FOREIGN")) {
      expect("KEY");
      skipParens();
      expect("REFERENCES");
      objectName();
      if (cur().isOp("(")) skipParens();
      referentialActions();
    } else if (accept("CHECK")) {
      skipParens();
    } else if (accept("INDEX")) {
      name();
      accept("CLUSTERED") || accept("NONCLUSTERED");
      skipParens();
    } else if (accept("DEFAULT")) {
      // The "DEFAULT value FOR column" form, which appears when ALTER TABLE ADD adds a constraint.
      primary();
      expect("FOR");
      name();
    } else {
      syntaxError(cur());
    }
    // Trailing WITH (...) options and an ON filegroup are consumed after any kind of constraint.
    if (isWord("WITH") && peek().isOp("(")) {
      advance();
      skipParens();
    }
    if (accept("ON")) name();
    return key;
  }

  StmtPtr declareStatement() {
    advance();
    // A cursor's name is a plain name, not a variable, so a name followed by CURSOR, INSENSITIVE
    // or SCROLL marks a cursor declaration.
    if (atName() && (peek().isWord("CURSOR") || peek().isWord("INSENSITIVE") || peek().isWord("SCROLL")))
      return declareCursor();
    auto s = std::make_unique<DeclareStmt>();
    do {
      VariableDecl v;
      v.pos = cur().pos;
      if (cur().kind != TokenKind::Variable) syntaxError(cur());
      v.name = std::string(cur().text);
      advance();
      accept("AS");
      // Three forms: a table variable with its own columns and keys, a cursor variable with no
      // type, or a scalar with an optional initial value. Only the scalar form may have "= value".
      if (isWord("TABLE")) {
        advance();
        v.type = SqlType{TypeKind::Table};
        v.tableColumns = columnDefinitions(v.tableKeys);
      } else if (accept("CURSOR")) {
        // A cursor variable: SET gives it a cursor.
      } else {
        v.type = dataType();
        if (accept("=")) v.init = expr();
      }
      s->vars.push_back(std::move(v));
    } while (accept(","));
    return s;
  }

  StmtPtr declareCursor() {
    auto d = std::make_unique<DeclareCursorStmt>();
    d->name = name();
    cursorDefinition(*d);
    return d;
  }

  // [GLOBAL] name, or a cursor variable.
  std::string cursorName(bool& global) {
    if (cur().kind == TokenKind::Variable) {
      std::string v(cur().text);
      advance();
      return v;
    }
    const Token& next = peek();
    // GLOBAL is the keyword only when a name follows it, so a cursor actually named GLOBAL is
    // still read as a name. A cursor variable leaves global unchanged.
    global = isWord("GLOBAL") &&
             (next.kind == TokenKind::QuotedName || (next.kind == TokenKind::Word && !next.reserved));
    if (global) advance();
    return name();
  }

  // What follows the name: options, FOR query, FOR READ ONLY / UPDATE [OF columns].
  void cursorDefinition(DeclareCursorStmt& d) {
    // Every word up to FOR is stored as an option, upper-cased, except CURSOR itself. A non-word
    // token here falls through to expect("FOR") and its syntax error.
    while (cur().kind == TokenKind::Word && !isWord("FOR")) {  // INSENSITIVE, SCROLL, CURSOR, LOCAL, ...
      if (!isWord("CURSOR")) d.options.push_back(upper(cur().text));
      advance();
    }
    expect("FOR");
    std::vector<Cte> ctes;
    if (isWord("WITH")) ctes = withClause();
    d.query = queryExpr();
    d.query->with = std::move(ctes);
    if (accept("FOR")) {
      if (accept("READ")) {
        expect("ONLY");
      } else {
        expect("UPDATE");
        d.forUpdate = true;
        if (accept("OF")) {
          do name();
          while (accept(","));
        }
      }
    }
  }

  // NEXT, PRIOR, FIRST and LAST take no value. ABSOLUTE and RELATIVE read theirs through prefix(),
  // so "-1" becomes a negative literal. FROM is optional, and INTO accepts variables only.
  StmtPtr fetchStatement() {
    advance();
    auto f = std::make_unique<FetchStmt>();
    if (isWord("NEXT") || isWord("PRIOR") || isWord("FIRST") || isWord("LAST")) {
      f->direction = upper(cur().text);
      advance();
    } else if (isWord("ABSOLUTE") || isWord("RELATIVE")) {
      f->direction = upper(cur().text);
      advance();
      f->offset = prefix();
    }
    accept("FROM");
    f->cursor = cursorName(f->global);
    if (accept("INTO")) {
      do {
        if (cur().kind != TokenKind::Variable) syntaxError(cur());
        f->into.emplace_back(cur().text);
        advance();
      } while (accept(","));
    }
    return f;
  }

  StmtPtr setStatement() {
    advance();
    if (cur().kind == TokenKind::Variable) {
      auto s = std::make_unique<SetStmt>();
      s->variable = std::string(cur().text);
      advance();
      const Token op = cur();
      // The same operators as UPDATE's SET, "=" or a compound such as "-=".
      if (op.kind != TokenKind::Operator || !(op.text == "=" || (op.text.size() == 2 && op.text[1] == '=' &&
                                                                  std::strchr("+-*/%&|^", op.text[0]))))
        syntaxError(op);
      s->op = std::string(op.text);
      advance();
      // "SET @c = CURSOR FOR ..." becomes a cursor declaration named after the variable, with
      // variable set, instead of an assignment.
      if (s->op == "=" && isWord("CURSOR")) {
        auto d = std::make_unique<DeclareCursorStmt>();
        d->name = s->variable;
        d->variable = true;
        cursorDefinition(*d);
        return d;
      }
      s->value = expr();
      return s;
    }
    auto o = std::make_unique<SetOptionStmt>();
    if (isWord("IDENTITY_INSERT")) {
      o->options.push_back("IDENTITY_INSERT");
      advance();
      o->table = objectName();
      if (!isWord("ON") && !isWord("OFF")) syntaxError(cur());
      o->value = upper(cur().text);
      advance();
      return o;
    }
    if (isWord("TRANSACTION")) {
      // SET TRANSACTION ISOLATION LEVEL ... is kept as a list of upper-cased words, TRANSACTION
      // included. It ends at a semicolon or at a statement word that starts a line.
      while (!atEnd() && !cur().isOp(";") && !(cur().lineStart && cur().startsStatement)) {
        o->options.push_back(upper(cur().text));
        advance();
      }
      return o;
    }
    do {
      if (cur().kind != TokenKind::Word) syntaxError(cur());
      o->options.push_back(upper(cur().text));
      advance();
    } while (accept(","));
    const Token v = cur();
    if (v.kind == TokenKind::Word || v.kind == TokenKind::Integer || v.kind == TokenKind::String ||
        v.kind == TokenKind::Variable) {
      // The generic form is one or more comma-separated option words followed by a single value,
      // upper-cased, so "set nocount on" gives options {"NOCOUNT"} and value "ON".
      o->value = upper(v.value());
      advance();
    } else if (v.isOp("-") && peek().kind == TokenKind::Integer) {
      // A minus before an integer is folded into the value text, so "-1" is stored as "-1".
      o->value = "-" + std::string(peek().text);
      advance();
      advance();
    } else {
      syntaxError(v);
    }
    return o;
  }

  StmtPtr ifStatement() {
    advance();
    auto s = std::make_unique<IfStmt>();
    s->condition = expr();
    s->then = requiredStatement();
    if (accept("ELSE")) s->otherwise = requiredStatement();
    return s;
  }

  // The body of IF, ELSE or WHILE must be a statement. END, ELSE, a GO or the end of the text in
  // its place is a syntax error, so "IF @a > 1 END" fails at END.
  StmtPtr requiredStatement() {
    if (atEnd() || atGo() || isWord("END") || isWord("ELSE")) syntaxError(cur());
    return statement();
  }

  StmtPtr whileStatement() {
    advance();
    auto s = std::make_unique<WhileStmt>();
    s->condition = expr();
    s->body = requiredStatement();
    return s;
  }

  // Reads statements until END and then consumes END. Reaching a GO or the end of the text first
  // is a syntax error.
  StmtList blockUntilEnd() {
    StmtList body;
    while (!isWord("END")) {
      if (atEnd() || atGo()) syntaxError(cur());
      body.push_back(statement());
    }
    advance();
    return body;
  }

  StmtPtr beginStatement() {
    advance();
    if (isWord("TRAN") || isWord("TRANSACTION") || isWord("DISTRIBUTED")) {
      accept("DISTRIBUTED");
      // Consumes the word after an optional DISTRIBUTED, which is TRAN or TRANSACTION in the
      // accepted forms.
      advance();
      auto t = std::make_unique<TransactionStmt>();
      t->action = "BEGIN";
      // A name is taken only if it does not itself start a statement. A variable name is skipped
      // without being kept.
      if (atName() && !cur().startsStatement) t->name = name();
      else if (cur().kind == TokenKind::Variable) advance();
      if (isWord("WITH") && peek().isWord("MARK")) {
        advance();
        advance();
        if (cur().kind == TokenKind::String) advance();
      }
      return t;
    }
    if (isWord("TRY")) {
      advance();
      auto t = std::make_unique<TryCatchStmt>();
      // END followed by TRY ends the try part, so a plain END inside is left to the nested BEGIN
      // block that owns it. Any semicolons between END TRY and BEGIN CATCH are skipped.
      while (!(isWord("END") && peek().isWord("TRY"))) {
        if (atEnd() || atGo()) syntaxError(cur());
        t->tryBody.push_back(statement());
      }
      advance();
      advance();
      while (accept(";")) {
      }
      expect("BEGIN");
      expect("CATCH");
      while (!(isWord("END") && peek().isWord("CATCH"))) {
        if (atEnd() || atGo()) syntaxError(cur());
        t->catchBody.push_back(statement());
      }
      advance();
      advance();
      return t;
    }
    auto b = std::make_unique<BlockStmt>();
    b->body = blockUntilEnd();
    return b;
  }

  StmtPtr returnStatement() {
    advance();
    auto r = std::make_unique<ReturnStmt>();
    const Token t = cur();
    // A value is read only when the next token can begin one. The end of the text, GO, ';', a
    // statement word, ELSE, END and a label do not, so in "RETURN" followed by "SELECT 1" the
    // SELECT is a new statement.
    if (!atEnd() && !atGo() && !t.isOp(";") && !t.startsStatement && !t.isWord("ELSE") && !t.isWord("END") &&
        !(t.kind == TokenKind::Word && peek().isOp(":")))
      r->value = expr();
    return r;
  }

  // EXEC with a parenthesised string runs text; the pieces are kept in dynamicSql. Otherwise comes
  // an optional "@r =" for the return value, then a procedure given by name or by variable, then
  // its arguments.
  StmtPtr execStatement() {
    const Token first = cur();
    advance();
    auto s = std::make_unique<ExecStmt>();
    s->pos = first.pos;
    if (cur().isOp("(")) {
      advance();
      do s->dynamicSql.push_back(expr());
      while (accept("+"));
      expect(")");
      if (isWord("AT")) fail(msg::kNotSupported, "EXEC ... AT a linked server is not supported on a database file.", cur().pos);
      return s;
    }
    if (cur().kind == TokenKind::Variable && peek().isOp("=")) {
      s->returnVariable = std::string(cur().text);
      advance();
      advance();
    }
    if (cur().kind == TokenKind::Variable) {  // EXEC @procName
      s->procedure.parts.emplace_back(cur().text);
      s->procedure.pos = cur().pos;
      advance();
    } else {
      s->procedure = objectName();
    }
    // More than three parts, as in server.db.schema.proc, names a linked server and is refused at
    // the name's position.
    if (s->procedure.parts.size() > 3)
      fail(msg::kNotSupported, "Linked servers are not supported on a database file: " + s->procedure.text(), s->procedure.pos);
    // A numbered procedure "name;1" has its ';' and number consumed here so that endStatement does
    // not treat the ';' as the statement's end.
    if (cur().isOp(";") && peek().kind == TokenKind::Integer) {  // numbered procedures: name;1
      advance();
      advance();
    }
    // No arguments when the next token ends the statement or starts another on a new line.
    if (atEnd() || atGo() || cur().isOp(";") || (cur().lineStart && cur().startsStatement) || isWord("END") ||
        isWord("ELSE") || isWord("WITH"))
      return s;
    do {
      ExecArg a;
      a.pos = cur().pos;
      if (cur().kind == TokenKind::Variable && peek().isOp("=")) {
        a.name = std::string(cur().text);
        advance();
        advance();
      }
      if (isWord("DEFAULT")) a.value = defaultKeyword();
      else a.value = execArgumentValue();
      if (accept("OUTPUT") || accept("OUT")) a.output = true;
      s->args.push_back(std::move(a));
    } while (accept(","));
    // WITH RECOMPILE or WITH RESULT: only WITH and the word after it are consumed.
    if (isWord("WITH") && (peek().isWord("RECOMPILE") || peek().isWord("RESULT"))) {
      advance();
      advance();
    }
    return s;
  }

  // EXEC arguments are constants, variables or bare words taken as text.
  ExprPtr execArgumentValue() {
    const Token t = cur();
    // A non-reserved word not followed by '(' or '.' becomes a string literal, so "EXEC p abc"
    // passes 'abc'.
    if (t.kind == TokenKind::Word && !t.reserved && !peek().isOp("(") && !peek().isOp(".")) {
      auto e = std::make_unique<Expr>(ExprKind::Literal, t.pos);
      e->literal.kind = LiteralKind::String;
      e->literal.text = std::string(t.text);
      advance();
      return e;
    }
    return expr();
  }

  // ALTER is remembered from the first word. CREATE OR ALTER sets orAlter; OR is accepted only
  // after CREATE.
  StmtPtr createStatement() {
    const bool alter = isWord("ALTER");
    advance();
    bool orAlter = false;
    if (!alter && accept("OR")) {
      expect("ALTER");
      orAlter = true;
    }
    if (isWord("PROC") || isWord("PROCEDURE") || isWord("FUNCTION")) return routineDefinition(alter, orAlter);
    if (isWord("TABLE")) {
      advance();
      if (alter) return alterTable();
      auto t = std::make_unique<CreateTableStmt>();
      t->name = objectName();
      t->columns = columnDefinitions(t->keys);
      // prev() is the ')' that columnDefinitions consumed, so definitionEnd is the offset just
      // past it.
      t->definitionEnd = prev().offset + 1;
      while (isWord("ON") || isWord("TEXTIMAGE_ON") || isWord("WITH")) {
        if (isWord("WITH")) {
          advance();
          skipParens();
        } else {
          advance();
          name();
        }
      }
      return t;
    }
    if (isWord("VIEW")) {
      advance();
      auto v = std::make_unique<CreateViewStmt>();
      // A view records ALTER and CREATE OR ALTER alike in orAlter.
      v->orAlter = orAlter || alter;
      v->name = objectName();
      if (accept("(")) {
        do v->columns.push_back(name());
        while (accept(","));
        expect(")");
      }
      if (isWord("WITH")) {
        advance();
        do name();
        while (accept(","));
      }
      expect("AS");
      std::vector<Cte> ctes;
      if (isWord("WITH")) ctes = withClause();
      v->query = queryExpr();
      v->query->with = std::move(ctes);
      if (accept("WITH")) {
        expect("CHECK");
        expect("OPTION");
      }
      return v;
    }
    if (isWord("UNIQUE") || isWord("CLUSTERED") || isWord("NONCLUSTERED") || isWord("INDEX")) {
      accept("UNIQUE");
      accept("CLUSTERED") || accept("NONCLUSTERED");
      expect("INDEX");
      auto d = std::make_unique<DdlStmt>(StmtKind::CreateIndex);
      d->name.parts.push_back(name());
      expect("ON");
      d->names.push_back(objectName());
      skipParens();
      if (accept("INCLUDE")) skipParens();
      if (accept("WHERE")) expr();
      if (isWord("WITH")) {
        advance();
        skipParens();
      }
      if (accept("ON")) name();
      return d;
    }
    if (isWord("TRIGGER")) return unsupported("CREATE TRIGGER");
    if (isWord("TYPE") || isWord("SCHEMA") || isWord("SYNONYM") || isWord("SEQUENCE") || isWord("LOGIN") ||
        isWord("USER") || isWord("ROLE") || isWord("DATABASE") || isWord("ASSEMBLY") || isWord("STATISTICS") ||
        isWord("XML") || isWord("FULLTEXT"))
      return unsupported(std::string(alter ? "ALTER " : "CREATE ") + upper(cur().text));
    syntaxError(cur());
  }

  StmtPtr alterTable() {
    auto d = std::make_unique<DdlStmt>(StmtKind::AlterTable);
    d->name = objectName();
    // The database file's own definition path runs the text; only its shape is checked here.
    if (accept("ADD")) {
      if (isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE") || isWord("FOREIGN") || isWord("CHECK") ||
          isWord("DEFAULT")) {
        tableConstraint();
        d->what = "ADD CONSTRAINT";
        return d;
      }
      d->what = "ADD";
      do {
        ColumnDef c;
        c.name = name();
        c.type = dataType();
        columnOptions(c);
      } while (accept(","));
      return d;
    }
    if (accept("DROP")) {
      if (accept("CONSTRAINT")) {
        d->what = "DROP CONSTRAINT";
        if (accept("IF")) expect("EXISTS");
        name();
        return d;
      }
      accept("COLUMN");
      d->what = "DROP COLUMN";
      if (accept("IF")) expect("EXISTS");
      do d->names.push_back(ObjectName{{name()}, cur().pos});
      while (accept(","));
      return d;
    }
    if (accept("ALTER")) {
      expect("COLUMN");
      d->what = "ALTER COLUMN";
      name();
      dataType();
      // The comma expression calls expect("NULL") for its error and yields true, which satisfies
      // the ||; the nullability that is read is not kept.
      accept("NULL") || (accept("NOT") && (expect("NULL"), true));
      return d;
    }
    return unsupported("ALTER TABLE");
  }

  // Reads the routine header and then its body. Parameters may be in parentheses or not, and a
  // ";n" number after the name is skipped. A function then takes a RETURNS clause. WITH options
  // and FOR REPLICATION come before AS.
  StmtPtr routineDefinition(bool alter, bool orAlter) {
    auto r = std::make_unique<CreateRoutineStmt>();
    r->function = isWord("FUNCTION");
    r->alter = alter;
    r->orAlter = orAlter;
    advance();
    r->name = objectName();
    if (cur().isOp(";") && peek().kind == TokenKind::Integer) {
      advance();
      advance();
    }
    const bool parens = accept("(");
    // An empty "()" skips the parameter loop, and the list also stops at the first token that is
    // not a variable.
    if (!(parens && cur().isOp(")"))) {
      while (cur().kind == TokenKind::Variable) {
        Parameter p;
        p.pos = cur().pos;
        p.name = std::string(cur().text);
        advance();
        accept("AS");
        p.type = dataType();
        // A default is NULL or what prefix() reads, so a signed number such as -1 becomes a
        // negative literal.
        if (accept("=")) p.defaultValue = isWord("NULL") ? primary() : unaryOrLiteral();
        while (true) {
          if (accept("OUTPUT") || accept("OUT")) p.output = true;
          else if (accept("READONLY")) p.readOnly = true;
          else break;
        }
        r->params.push_back(std::move(p));
        if (!accept(",")) break;
      }
    }
    if (parens) expect(")");
    if (r->function) {
      expect("RETURNS");
      if (cur().kind == TokenKind::Variable) {
        r->returnTable.pos = cur().pos;
        r->returnTable.name = std::string(cur().text);
        advance();
        expect("TABLE");
        r->returnTable.tableColumns = columnDefinitions(r->returnTable.tableKeys);
        r->returns = SqlType{TypeKind::Table};
        r->returnTable.type = r->returns;
      } else if (accept("TABLE")) {
        r->returns = SqlType{TypeKind::Table};
      } else {
        r->returns = dataType();
      }
    }
    if (accept("WITH")) {
      do {
        if (accept("EXECUTE") || accept("EXEC")) {
          expect("AS");
          // Consumes the principal after EXECUTE AS, whatever word or string it is.
          advance();
        } else {
          name();
        }
      } while (accept(","));
    }
    if (accept("FOR")) expect("REPLICATION");
    expect("AS");
    // bodyBegin is the offset of the first token after AS. A procedure or multi-statement function
    // body then runs to the next GO or the end of the text.
    r->bodyBegin = cur().offset;
    if (r->function && isWord("RETURN") && r->returns.kind == TypeKind::Table) {
      // inline table-valued function: RETURN (query) or RETURN query
      const Token first = cur();
      advance();
      auto s = make<SelectStmt>(first);
      // "RETURN (SELECT" or "RETURN (WITH": the parenthesis is consumed here so that a CTE list
      // inside it reaches withClause.
      const bool paren = cur().isOp("(") && (peek().isWord("SELECT") || peek().isWord("WITH"));
      if (paren) advance();
      std::vector<Cte> ctes;
      if (isWord("WITH")) ctes = withClause();
      s->query = queryExpr();
      s->query->with = std::move(ctes);
      if (paren) expect(")");
      endStatement(*s);
      r->body.push_back(std::move(s));
      return r;
    }
    // RETURNS TABLE without a table variable: the body is RETURN and its query, nothing else.
    if (r->inlineTable()) syntaxError(cur());
    while (!atEnd() && !atGo()) r->body.push_back(statement());
    // Only functions are checked, after the whole body has been read.
    if (r->function) functionBody(*r);
    return r;
  }

  // What a function may not do: change anything but its own table variables,
  // send rows or messages, or end without RETURN.
  void functionBody(const CreateRoutineStmt& r) {
    // Descends through bodies that are a single BEGIN block, so "BEGIN BEGIN ... RETURN END END"
    // passes. An empty body reports error 455 at the routine's position.
    const StmtList* last = &r.body;
    while (last->size() == 1 && last->front()->kind == StmtKind::Block)
      last = &static_cast<const BlockStmt&>(*last->front()).body;
    if (last->empty() || last->back()->kind != StmtKind::Return)
      fail(455, "The last statement included within a function must be a return statement.",
           last->empty() ? r.pos : last->back()->pos);
    sideEffects(r.body);
  }

  void sideEffects(const StmtList& list) {
    for (const StmtPtr& s : list) sideEffects(*s);
  }

  void sideEffects(const Stmt& s) {
    auto refuse = [&](const std::string& what) {
      fail(443, "Invalid use of a side-effecting operator '" + what + "' within a function.", s.pos);
    };
    // A target counts as the function's own when the name returned by object() starts with '@',
    // that is, a table variable.
    auto own = [](const ObjectName& n) { return !n.empty() && !n.object().empty() && n.object()[0] == '@'; };
    switch (s.kind) {
      case StmtKind::Select: {
        const auto& q = *static_cast<const SelectStmt&>(s).query;
        // A SELECT is allowed only when its first item assigns to a variable, such as "SELECT @x =
        // ..."; any other SELECT would send rows and raises error 444.
        const bool assigns = q.core && !q.core->items.empty() && !q.core->items.front().variable.empty();
        if (!assigns) fail(444, "Select statements included within a function cannot return data to a client.", s.pos);
        break;
      }
      case StmtKind::Insert:
        if (!own(static_cast<const InsertStmt&>(s).target)) refuse("INSERT");
        break;
      case StmtKind::Update:
        if (!own(static_cast<const UpdateStmt&>(s).target)) refuse("UPDATE");
        break;
      case StmtKind::Delete:
        if (!own(static_cast<const DeleteStmt&>(s).target)) refuse("DELETE");
        break;
      case StmtKind::Print: refuse("PRINT"); break;
      case StmtKind::Exec:
        // EXEC of a named procedure passes; only dynamic EXEC of text is refused.
        if (!static_cast<const ExecStmt&>(s).dynamicSql.empty()) refuse("EXECUTE STRING");
        break;
      case StmtKind::RaisError: refuse("RAISERROR"); break;
      case StmtKind::Throw: refuse("THROW"); break;
      case StmtKind::WaitFor: refuse("WAITFOR"); break;
      case StmtKind::TryCatch: refuse("BEGIN TRY"); break;
      case StmtKind::Transaction: refuse(static_cast<const TransactionStmt&>(s).action + " TRANSACTION"); break;
      case StmtKind::CreateTable: refuse("CREATE TABLE"); break;
      case StmtKind::Drop: refuse("DROP " + static_cast<const DdlStmt&>(s).what); break;
      case StmtKind::Block: sideEffects(static_cast<const BlockStmt&>(s).body); break;
      case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        sideEffects(*i.then);
        if (i.otherwise) sideEffects(*i.otherwise);
        break;
      }
      case StmtKind::While: sideEffects(*static_cast<const WhileStmt&>(s).body); break;
      // DECLARE, SET, RETURN and the other kinds not listed pass. BEGIN TRY is refused before its
      // bodies are visited.
      default: break;
    }
  }

  StmtPtr dropStatement() {
    advance();
    auto d = std::make_unique<DdlStmt>(StmtKind::Drop);
    if (cur().kind != TokenKind::Word) syntaxError(cur());
    d->what = upper(cur().text);
    // PROC is normalised to PROCEDURE before the check and in what is stored.
    if (d->what == "PROC") d->what = "PROCEDURE";
    if (d->what != "TABLE" && d->what != "VIEW" && d->what != "PROCEDURE" && d->what != "FUNCTION" &&
        d->what != "INDEX" && d->what != "TRIGGER")
      return unsupported("DROP " + d->what);
    advance();
    if (accept("IF")) {
      expect("EXISTS");
      d->ifExists = true;
    }
    do {
      d->names.push_back(objectName());
      // The "ON table" after an index name is parsed and dropped.
      if (d->what == "INDEX" && accept("ON")) objectName();
    } while (accept(","));
    return d;
  }

  StmtPtr transactionStatement(const std::string& w) {
    advance();
    auto t = std::make_unique<TransactionStmt>();
    t->action = w;
    // The TRAN, TRANSACTION or WORK word is optional except after SAVE. A name that starts a
    // statement, or ELSE or END, is left for what follows.
    const bool tranWord = accept("TRAN") || accept("TRANSACTION") || accept("WORK");
    if (w == "SAVE" && !tranWord) syntaxError(cur());
    if ((atName() && !cur().startsStatement && !isWord("ELSE") && !isWord("END")) ||
        cur().kind == TokenKind::Variable) {
      t->name = cur().value();
      advance();
    }
    return t;
  }

  // The arguments must be parenthesised; the WITH options are names stored upper-cased.
  StmtPtr raiserrorStatement() {
    advance();
    auto r = std::make_unique<RaisErrorStmt>(StmtKind::RaisError);
    expect("(");
    do r->args.push_back(expr());
    while (accept(","));
    expect(")");
    if (accept("WITH")) {
      do r->options.push_back(upper(name()));
      while (accept(","));
    }
    return r;
  }

  StmtPtr throwStatement() {
    advance();
    auto r = std::make_unique<RaisErrorStmt>(StmtKind::Throw);
    // A bare THROW, which rethrows, has no arguments. Otherwise exactly three are required.
    if (atEnd() || atGo() || cur().isOp(";") || cur().startsStatement || isWord("END")) return r;
    do r->args.push_back(expr());
    while (accept(","));
    if (r->args.size() != 3) syntaxError(cur());
    return r;
  }

  // ------------------------------------------------------------------ queries
  std::unique_ptr<QueryExpr> queryExpr() {
    DepthGuard guard(*this);
    auto left = queryTerm();
    while (true) {
      QueryExpr::Kind k;
      if (isWord("UNION")) {
        advance();
        k = accept("ALL") ? QueryExpr::Kind::UnionAll : QueryExpr::Kind::Union;
      } else if (isWord("EXCEPT")) {
        advance();
        k = QueryExpr::Kind::Except;
      } else {
        break;
      }
      auto node = std::make_unique<QueryExpr>();
      node->kind = k;
      node->pos = left->pos;
      node->left = std::move(left);
      node->right = queryTerm();
      left = std::move(node);
    }
    if (isWord("ORDER")) {
      advance();
      expect("BY");
      left = wrapForOrder(std::move(left));
      left->orderBy = orderList();
      if (accept("OFFSET")) {
        left->offset = expr();
        if (!accept("ROWS")) expect("ROW");
        if (accept("FETCH")) {
          if (!accept("NEXT")) expect("FIRST");
          left->fetch = expr();
          if (!accept("ROWS")) expect("ROW");
          expect("ONLY");
        }
      }
    }
    // Valid T-SQL whose XML or JSON result the file cannot give.
    if (isWord("FOR") && (peek().isWord("XML") || peek().isWord("JSON")))
      fail(msg::kNotSupported, "FOR " + upper(peek().text) + " is not supported on a database file.", cur().pos);
    return left;
  }

  // A parenthesised query that carries its own ORDER BY keeps it inside.
  std::unique_ptr<QueryExpr> wrapForOrder(std::unique_ptr<QueryExpr> q) {
    // Only a query that already has an ORDER BY is wrapped. For "(SELECT a FROM t ORDER BY a)
    // ORDER BY b", the inner query becomes the derived table _q of a new "SELECT *", and b orders
    // the outer one.
    if (q->orderBy.empty()) return q;
    auto core = std::make_unique<QuerySpec>();
    core->pos = q->pos;
    auto star = std::make_unique<Expr>(ExprKind::Star, q->pos);
    core->items.push_back(SelectItem{std::move(star), {}, {}, {}, q->pos});
    auto from = std::make_unique<TableRef>();
    from->kind = TableRef::Kind::Derived;
    from->alias = "_q";
    from->query = std::move(q);
    core->from.push_back(std::move(from));
    auto out = std::make_unique<QueryExpr>();
    out->pos = core->pos;
    out->core = std::move(core);
    return out;
  }

  std::unique_ptr<QueryExpr> queryTerm() {
    auto left = queryPrimary();
    // INTERSECT binds tighter than UNION and EXCEPT: each operand here is a single query primary.
    while (isWord("INTERSECT")) {
      advance();
      auto node = std::make_unique<QueryExpr>();
      node->kind = QueryExpr::Kind::Intersect;
      node->pos = left->pos;
      node->left = std::move(left);
      node->right = queryPrimary();
      left = std::move(node);
    }
    return left;
  }

  std::unique_ptr<QueryExpr> queryPrimary() {
    // A parenthesised query returns the inner node itself, with no node of its own, which is why
    // queryExpr may receive one that already carries an ORDER BY.
    if (cur().isOp("(")) {
      advance();
      auto q = queryExpr();
      expect(")");
      return q;
    }
    auto q = std::make_unique<QueryExpr>();
    q->pos = cur().pos;
    q->core = querySpec();
    return q;
  }

  std::vector<OrderItem> orderList() {
    std::vector<OrderItem> items;
    do {
      OrderItem o;
      o.expr = expr();
      if (accept("DESC")) o.descending = true;
      else accept("ASC");
      items.push_back(std::move(o));
    } while (accept(","));
    return items;
  }

  // TOP may be parenthesised or a bare primary such as "TOP 10", with optional PERCENT and WITH
  // TIES. GROUP BY ALL is refused. ORDER BY is read later by queryExpr.
  std::unique_ptr<QuerySpec> querySpec() {
    auto s = std::make_unique<QuerySpec>();
    s->pos = cur().pos;
    expect("SELECT");
    if (accept("DISTINCT")) s->distinct = true;
    else accept("ALL");
    if (accept("TOP")) {
      if (accept("(")) {
        s->top = expr();
        expect(")");
      } else {
        s->top = primary();
      }
      if (accept("PERCENT")) s->topPercent = true;
      if (accept("WITH")) {
        expect("TIES");
        s->topWithTies = true;
      }
    }
    do s->items.push_back(selectItem());
    while (accept(","));
    if (accept("INTO")) s->into = objectName();
    if (accept("FROM")) s->from = fromList();
    if (accept("WHERE")) s->where = expr();
    if (isWord("GROUP")) {
      advance();
      expect("BY");
      if (isWord("ALL")) syntaxError(cur());
      do s->groupBy.push_back(expr());
      while (accept(","));
    }
    if (accept("HAVING")) s->having = expr();
    return s;
  }

  SelectItem selectItem() {
    SelectItem item;
    item.pos = cur().pos;
    const Token t = cur();
    if (t.isOp("*")) {
      advance();
      item.expr = std::make_unique<Expr>(ExprKind::Star, t.pos);
      return item;
    }
    // alias.* and server.db.schema.table.*: at most four parts
    if (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName) {
      size_t n = 0;
      // Each name and dot pair adds 2 to n, and the loop stops at kMaxPeek, so at most four
      // qualifiers come before the star.
      while (n < kMaxPeek && (peek(n).kind == TokenKind::Word || peek(n).kind == TokenKind::QuotedName) &&
             peek(n + 1).isOp("."))
        n += 2;
      // For "t.*": peek(0) is t and peek(1) is '.', so n becomes 2 and peek(2) is '*'. parts is
      // {"t"}, and the n + 1 advances consume the star too.
      if (n > 0 && peek(n).isOp("*")) {
        auto star = std::make_unique<Expr>(ExprKind::Star, t.pos);
        for (size_t k = 0; k < n; k += 2) star->parts.emplace_back(peek(k).value());
        for (size_t k = 0; k <= n; ++k) advance();
        item.expr = std::move(star);
        return item;
      }
    }
    // @v = expr, @v += expr
    if (t.kind == TokenKind::Variable && peek().kind == TokenKind::Operator && peek().text.back() == '=' &&
        peek().text != "<=" && peek().text != ">=" && peek().text != "!=" && peek().text != "<>") {
      item.variable = std::string(t.text);
      item.assignOp = std::string(peek().text);
      advance();
      advance();
      item.expr = expr();
      return item;
    }
    // alias = expr and 'alias' = expr
    if ((t.kind == TokenKind::Word && !t.reserved) || t.kind == TokenKind::QuotedName ||
        t.kind == TokenKind::String) {
      // "alias = expr" and "'alias' = expr" name the column before its expression.
      if (peek().isOp("=")) {
        item.alias = t.value();
        advance();
        advance();
        item.expr = expr();
        return item;
      }
    }
    item.expr = expr();
    if (accept("AS")) {
      const Token a = cur();
      if (a.kind == TokenKind::String) {
        item.alias = a.value();
        advance();
      } else {
        item.alias = name();
      }
    } else if (cur().kind == TokenKind::String || cur().kind == TokenKind::QuotedName ||
               (cur().kind == TokenKind::Word && !cur().reserved && !cur().startsStatement)) {
      item.alias = cur().value();
      advance();
    }
    return item;
  }

  std::vector<TableRefPtr> fromList() {
    std::vector<TableRefPtr> list;
    do list.push_back(joinedTable());
    while (accept(","));
    return list;
  }

  // Joins nest from the left. The right side of a join that needs ON is itself a joinedTable, so
  // "a JOIN b JOIN c ON b.x = c.x ON a.y = b.y" pairs each ON with its own JOIN. CROSS JOIN and
  // the APPLY forms take a single table and have no ON.
  TableRefPtr joinedTable() {
    DepthGuard guard(*this);
    TableRefPtr left = tablePrimary();
    while (true) {
      JoinKind k = JoinKind::None;
      const Position p = cur().pos;
      if (accept("JOIN")) k = JoinKind::Inner;
      else if (isWord("INNER")) {
        advance();
        expect("JOIN");
        k = JoinKind::Inner;
      } else if (isWord("LEFT") || isWord("RIGHT") || isWord("FULL")) {
        k = isWord("LEFT") ? JoinKind::Left : isWord("RIGHT") ? JoinKind::Right : JoinKind::Full;
        advance();
        accept("OUTER");
        expect("JOIN");
      } else if (isWord("CROSS")) {
        advance();
        if (accept("APPLY")) k = JoinKind::CrossApply;
        else {
          expect("JOIN");
          k = JoinKind::Cross;
        }
      } else if (isWord("OUTER") && peek().isWord("APPLY")) {
        advance();
        advance();
        k = JoinKind::OuterApply;
      } else {
        return left;
      }
      auto j = std::make_unique<TableRef>();
      j->kind = TableRef::Kind::Join;
      j->pos = p;
      j->join = k;
      j->left = std::move(left);
      j->right = (k == JoinKind::Cross || k == JoinKind::CrossApply || k == JoinKind::OuterApply) ? tablePrimary()
                                                                                                   : joinedTable();
      if (k != JoinKind::Cross && k != JoinKind::CrossApply && k != JoinKind::OuterApply) {
        expect("ON");
        j->on = expr();
      }
      left = std::move(j);
    }
  }

  TableRefPtr tablePrimary() {
    auto t = std::make_unique<TableRef>();
    t->pos = cur().pos;
    if (cur().isOp("(")) {
      // A query, a second parenthesis or WITH after '(' makes a derived table, VALUES makes a row
      // constructor, and anything else is a parenthesised join.
      if (peek().isWord("SELECT") || peek().isWord("WITH") || peek().isOp("(")) {
        advance();
        t->kind = TableRef::Kind::Derived;
        std::vector<Cte> ctes;
        if (isWord("WITH")) ctes = withClause();
        t->query = queryExpr();
        t->query->with = std::move(ctes);
        expect(")");
      } else if (peek().isWord("VALUES")) {
        advance();
        advance();
        t->kind = TableRef::Kind::Values;
        do {
          expect("(");
          ExprList row;
          do row.push_back(expr());
          while (accept(","));
          expect(")");
          t->rows.push_back(std::move(row));
        } while (accept(","));
        expect(")");
      } else {
        advance();
        TableRefPtr inner = joinedTable();
        expect(")");
        // A parenthesised join is returned as it is, before the alias and hint handling below.
        return inner;
      }
    } else {
      if (isWord("OPENQUERY") || isWord("OPENROWSET") || isWord("OPENDATASOURCE") || isWord("OPENXML") ||
          isWord("OPENJSON") || isWord("CONTAINSTABLE") || isWord("FREETEXTTABLE"))
        fail(msg::kNotSupported, upper(cur().text) + " is not supported on a database file.", cur().pos);
      // A name followed by '(' is a table-valued function call, with an empty argument list
      // allowed.
      t->name = objectName();
      if (cur().isOp("(")) {
        t->kind = TableRef::Kind::Function;
        advance();
        if (!cur().isOp(")")) {
          do t->args.push_back(expr());
          while (accept(","));
        }
        expect(")");
      }
    }
    if (accept("AS")) t->alias = name();
    else if (atName() && !cur().startsStatement && !isJoinWord()) t->alias = name();
    if (cur().isOp("(") && t->kind == TableRef::Kind::Derived) {
      advance();
      do t->columnAliases.push_back(name());
      while (accept(","));
      expect(")");
    } else if (cur().isOp("(") && t->kind == TableRef::Kind::Values) {
      advance();
      do t->columnAliases.push_back(name());
      while (accept(","));
      expect(")");
    }
    t->hints = tableHints();
    return t;
  }

  // Words that may follow a table reference and so can never be its implicit alias.
  bool isJoinWord() const {
    return isWord("JOIN") || isWord("INNER") || isWord("LEFT") || isWord("RIGHT") || isWord("FULL") ||
           isWord("CROSS") || isWord("OUTER") || isWord("WHERE") || isWord("GROUP") || isWord("ORDER") ||
           isWord("HAVING") || isWord("UNION") || isWord("EXCEPT") || isWord("INTERSECT") || isWord("ON") ||
           isWord("OPTION") || isWord("FOR");
  }

  // -------------------------------------------------------------- expressions
  enum Bp : int { kOr = 10, kAnd = 20, kNot = 30, kCompare = 40, kAdd = 50, kMul = 60, kUnary = 70 };

  // An operator-precedence parser. minBp is the lowest binding power a following operator needs in
  // order to be taken here: OR at 10 up to the unary operators at 70. prefix reads the first
  // operand, and the loop folds in operators for as long as they bind tighter than minBp.
  ExprPtr expr(int minBp = 0) {
    DepthGuard guard(*this);
    ExprPtr left = prefix();
    // A chain of left-associative operators grows the tree as nesting does.
    struct Chain {
      Parser& p;
      int n = 0;
      void grow() {
        ++n;
        if (++p.depth_ > kMaxNesting) p.fail(191, kNestedTooDeeply, p.cur().pos);
      }
      ~Chain() { p.depth_ -= n; }
    } chain{*this};
    while (true) {
      const bool growing = cur().kind == TokenKind::Operator || cur().isWord("IS") || cur().isWord("NOT") ||
                           cur().isWord("IN") || cur().isWord("LIKE") || cur().isWord("BETWEEN");
      // Each operator folded in deepens the tree, so it counts as a level until this call returns,
      // and a very long "a + b + c + ..." reaches error 191. AND and OR are not counted because
      // logical() appends to the same node.
      if (growing && left->kind != ExprKind::And && left->kind != ExprKind::Or) chain.grow();
      const Token t = cur();
      const Position p = t.pos;
      // The right side is read at kOr + 1, so AND binds tighter and a further OR comes back to
      // this loop, which keeps OR left-associative.
      if (t.isWord("OR") && minBp < kOr) {
        advance();
        left = logical(ExprKind::Or, std::move(left), expr(kOr + 1), p);
      } else if (t.isWord("AND") && minBp < kAnd) {
        advance();
        left = logical(ExprKind::And, std::move(left), expr(kAnd + 1), p);
      } else if (t.kind == TokenKind::Operator && minBp < kCompare && isCompareOp(t)) {
        const std::string_view op = t.text;
        advance();
        const bool quantified = isWord("ALL") || isWord("ANY") || isWord("SOME");
        auto e = std::make_unique<Expr>(quantified ? ExprKind::Quantified : ExprKind::Compare, p);
        // The negated forms are normalised: "!=" becomes "<>", "!<" becomes ">=" and "!>" becomes
        // "<=".
        e->op = op == "!=" ? "<>" : op == "!<" ? ">=" : op == "!>" ? "<=" : op;
        e->args.reserve(2);
        e->args.push_back(std::move(left));
        if (quantified) {
          e->all = isWord("ALL");
          advance();
          expect("(");
          if (!isWord("SELECT") && !isWord("WITH") && !cur().isOp("(")) syntaxError(cur());
          std::vector<Cte> ctes;
          if (isWord("WITH")) ctes = withClause();
          e->query = queryExpr();
          e->query->with = std::move(ctes);
          expect(")");
        } else {
          // The right operand is read at kCompare + 1, so in "a = b + c" the addition is complete
          // before the comparison is built.
          e->args.push_back(expr(kCompare + 1));
        }
        left = std::move(e);
      } else if (minBp < kCompare && (t.isWord("IS"))) {
        advance();
        auto e = std::make_unique<Expr>(ExprKind::IsNull, p);
        e->negated = accept("NOT");
        expect("NULL");
        e->args.push_back(std::move(left));
        left = std::move(e);
      } else if (minBp < kCompare && (t.isWord("NOT") && (peek().isWord("IN") || peek().isWord("LIKE") ||
                                                            peek().isWord("BETWEEN")))) {
        advance();
        left = predicate(std::move(left), true, p);
      } else if (minBp < kCompare && (t.isWord("IN") || t.isWord("LIKE") || t.isWord("BETWEEN"))) {
        left = predicate(std::move(left), false, p);
      } else if (t.kind == TokenKind::Operator && minBp < kAdd &&
                 (t.isOp("+") || t.isOp("-") || t.isOp("&") || t.isOp("|") || t.isOp("^"))) {
        left = binary(std::move(left), kAdd);
      } else if (t.kind == TokenKind::Operator && minBp < kMul && (t.isOp("*") || t.isOp("/") || t.isOp("%"))) {
        left = binary(std::move(left), kMul);
      } else if (t.isWord("COLLATE")) {
        advance();
        name();
      } else {
        return left;
      }
    }
  }

  static bool isCompareOp(const Token& t) {
    return t.isOp("=") || t.isOp("<>") || t.isOp("!=") || t.isOp("<") || t.isOp(">") || t.isOp("<=") ||
           t.isOp(">=") || t.isOp("!<") || t.isOp("!>");
  }

  // The right side is read at the operator's own power, so an operator of the same level ends it.
  // In "a - b - c" the inner call stops at the second '-', giving (a - b) - c.
  ExprPtr binary(ExprPtr left, int bp) {
    auto e = std::make_unique<Expr>(ExprKind::Binary, cur().pos);
    e->op = std::string(cur().text);
    advance();
    e->args.reserve(2);
    e->args.push_back(std::move(left));
    e->args.push_back(expr(bp));  // left-associative: the right side binds tighter
    return e;
  }

  ExprPtr logical(ExprKind k, ExprPtr left, ExprPtr right, Position p) {
    // A chain of the same operator is flattened: "a AND b AND c" is one And node with three args.
    // Parentheses return the inner node, so "(a AND b) AND c" is flattened as well.
    if (left->kind == k) {
      left->args.push_back(std::move(right));
      return left;
    }
    auto e = std::make_unique<Expr>(k, p);
    e->args.reserve(2);
    e->args.push_back(std::move(left));
    e->args.push_back(std::move(right));
    return e;
  }

  ExprPtr predicate(ExprPtr left, bool negated, Position p) {
    if (accept("IN")) {
      expect("(");
      if (isWord("SELECT") || isWord("WITH")) {
        auto e = std::make_unique<Expr>(ExprKind::InQuery, p);
        e->negated = negated;
        e->args.push_back(std::move(left));
        std::vector<Cte> ctes;
        if (isWord("WITH")) ctes = withClause();
        e->query = queryExpr();
        e->query->with = std::move(ctes);
        expect(")");
        return e;
      }
      auto e = std::make_unique<Expr>(ExprKind::InList, p);
      e->negated = negated;
      e->args.push_back(std::move(left));
      do e->args.push_back(expr());
      while (accept(","));
      expect(")");
      return e;
    }
    if (accept("LIKE")) {
      auto e = std::make_unique<Expr>(ExprKind::Like, p);
      e->negated = negated;
      e->args.push_back(std::move(left));
      // LIKE and its ESCAPE operand are read at kCompare + 1, like the right side of a comparison.
      e->args.push_back(expr(kCompare + 1));
      if (accept("ESCAPE")) e->args.push_back(expr(kCompare + 1));
      return e;
    }
    expect("BETWEEN");
    auto e = std::make_unique<Expr>(ExprKind::Between, p);
    e->negated = negated;
    e->args.push_back(std::move(left));
    // Both bounds are read at kCompare + 1, so the AND between them is not taken as a logical AND.
    e->args.push_back(expr(kCompare + 1));
    expect("AND");
    e->args.push_back(expr(kCompare + 1));
    return e;
  }

  ExprPtr prefix() {
    const Token t = cur();
    if (t.isWord("NOT")) {
      advance();
      auto e = std::make_unique<Expr>(ExprKind::Not, t.pos);
      // NOT binds below comparison: "NOT a = b" is NOT (a = b), while "NOT a AND b" is (NOT a) AND
      // b.
      e->args.push_back(expr(kNot));
      return e;
    }
    if (t.isWord("EXISTS")) {
      advance();
      auto e = std::make_unique<Expr>(ExprKind::Exists, t.pos);
      expect("(");
      std::vector<Cte> ctes;
      if (isWord("WITH")) ctes = withClause();
      e->query = queryExpr();
      e->query->with = std::move(ctes);
      expect(")");
      return e;
    }
    if (t.kind == TokenKind::Operator && (t.text == "-" || t.text == "+" || t.text == "~")) {
      advance();
      // A minus before a number literal makes a negative literal.
      if (t.text == "-" && (cur().kind == TokenKind::Integer || cur().kind == TokenKind::Decimal ||
                            cur().kind == TokenKind::Float)) {
        // "-5" becomes the literal "-5" positioned at the minus. Any other operand gets a Unary
        // node read at kUnary, so "-a * b" is (-a) * b.
        ExprPtr lit = primary();
        lit->literal.text = "-" + lit->literal.text;
        lit->pos = t.pos;
        return lit;
      }
      auto e = std::make_unique<Expr>(ExprKind::Unary, t.pos);
      e->op = std::string(t.text);
      e->args.push_back(expr(kUnary));
      return e;
    }
    return primary();
  }

  // A literal or a signed number, as parameter defaults are written.
  ExprPtr unaryOrLiteral() { return prefix(); }

  // Builds a literal node of the given kind and consumes the current token.
  ExprPtr literal(LiteralKind k, std::string text, Position p) {
    auto e = std::make_unique<Expr>(ExprKind::Literal, p);
    e->literal.kind = k;
    e->literal.text = std::move(text);
    advance();
    return e;
  }

  // Dispatches on the token kind. Number and string literals become Literal nodes, and a binary
  // literal drops the first two characters of its token. A parenthesis gives a subquery, or the
  // inner expression itself with no node of its own. Words and quoted names go to nameExpression.
  ExprPtr primary() {
    DepthGuard guard(*this);
    const Token t = cur();
    switch (t.kind) {
      case TokenKind::Integer: return literal(LiteralKind::Integer, std::string(t.text), t.pos);
      case TokenKind::Decimal: return literal(LiteralKind::Decimal, std::string(t.text), t.pos);
      case TokenKind::Float: return literal(LiteralKind::Float, std::string(t.text), t.pos);
      case TokenKind::String: return literal(LiteralKind::String, t.value(), t.pos);
      case TokenKind::NString: return literal(LiteralKind::NString, t.value(), t.pos);
      case TokenKind::Binary: return literal(LiteralKind::Binary, std::string(t.text.substr(2)), t.pos);
      case TokenKind::Variable: {
        auto e = std::make_unique<Expr>(ExprKind::Variable, t.pos);
        e->parts.emplace_back(t.text);
        advance();
        return e;
      }
      case TokenKind::Operator:
        if (t.text == "(") {
          advance();
          if (isWord("SELECT") || isWord("WITH")) {
            auto e = std::make_unique<Expr>(ExprKind::Subquery, t.pos);
            std::vector<Cte> ctes;
            if (isWord("WITH")) ctes = withClause();
            e->query = queryExpr();
            e->query->with = std::move(ctes);
            expect(")");
            return e;
          }
          ExprPtr inner = expr();
          expect(")");
          return inner;
        }
        if (t.text == "$" && peek().kind != TokenKind::End) syntaxError(t);
        syntaxError(t);
      case TokenKind::Word:
      case TokenKind::QuotedName:
        return nameExpression();
      case TokenKind::End:
        syntaxError(t);
    }
    syntaxError(t);
  }

  ExprPtr nameExpression() {
    const Token t = cur();
    if (t.kind == TokenKind::Word && t.expressionWord) {
      if (t.isWord("NULL")) return literal(LiteralKind::Null, {}, t.pos);
      if (t.isWord("CASE")) return caseExpression();
      if (t.isWord("DEFAULT")) return defaultKeyword();
      if ((t.isWord("CAST") || t.isWord("TRY_CAST")) && peek().isOp("(")) return castExpression();
      if ((t.isWord("CONVERT") || t.isWord("TRY_CONVERT")) && peek().isOp("(")) return convertExpression();
      if (t.isWord("CURRENT_TIMESTAMP") || t.isWord("CURRENT_USER") || t.isWord("SESSION_USER") ||
          t.isWord("SYSTEM_USER") || t.isWord("USER")) {
        auto f = std::make_unique<Expr>(ExprKind::Function, t.pos);
        f->op = upper(t.text);
        advance();
        return f;
      }
    }
    // Reserved words cannot name columns, except LEFT and RIGHT directly followed by '(', which
    // are function calls here.
    if (t.reserved && !(peek().isOp("(") && (t.isWord("LEFT") || t.isWord("RIGHT")))) syntaxError(t);
    NameList parts;
    parts.push_back(t.value());
    advance();
    // Dotted parts follow the objectName rule: "a..b" gives an empty middle part. A following '('
    // makes the whole name a function call.
    while (cur().isOp(".")) {
      advance();
      if (cur().isOp(".")) {
        parts.emplace_back();
        continue;
      }
      if (cur().kind != TokenKind::Word && cur().kind != TokenKind::QuotedName) syntaxError(cur());
      parts.emplace_back(cur().value());
      advance();
    }
    if (cur().isOp("(")) return functionCall(std::move(parts), t.pos);
    auto e = std::make_unique<Expr>(ExprKind::Column, t.pos);
    e->parts = std::move(parts);
    return e;
  }

  // args holds the optional operand first, then each WHEN with its THEN, then the ELSE. "CASE WHEN
  // @a % 2 = 0 THEN 'even' ELSE 'odd' END" gives three args, with hasOperand false and hasElse
  // true.
  ExprPtr caseExpression() {
    auto e = std::make_unique<Expr>(ExprKind::Case, cur().pos);
    advance();
    if (!isWord("WHEN")) {
      e->hasOperand = true;
      e->args.push_back(expr());
    }
    if (!isWord("WHEN")) syntaxError(cur());
    while (accept("WHEN")) {
      e->args.push_back(expr());
      expect("THEN");
      e->args.push_back(expr());
    }
    if (accept("ELSE")) {
      e->hasElse = true;
      e->args.push_back(expr());
    }
    expect("END");
    return e;
  }

  ExprPtr castExpression() {
    auto e = std::make_unique<Expr>(ExprKind::Cast, cur().pos);
    e->tryForm = isWord("TRY_CAST");
    advance();
    expect("(");
    e->args.push_back(expr());
    expect("AS");
    // typeLengthGiven records whether the target type was written with a length, as in varchar(10)
    // compared with varchar.
    e->type = dataType(&e->typeLengthGiven);
    expect(")");
    return e;
  }

  ExprPtr convertExpression() {
    auto e = std::make_unique<Expr>(ExprKind::Cast, cur().pos);
    e->tryForm = isWord("TRY_CONVERT");
    e->convertForm = true;
    advance();
    expect("(");
    // CONVERT puts the type first, then the value, then an optional style as a second arg.
    e->type = dataType(&e->typeLengthGiven);
    expect(",");
    e->args.push_back(expr());
    if (accept(",")) e->args.push_back(expr());
    expect(")");
    return e;
  }

  // The functions whose first argument is a date part such as day or month, which is a bare word
  // and not a column.
  static bool takesDatePart(std::string_view fn) {
    return fn == "DATEADD" || fn == "DATEDIFF" || fn == "DATEDIFF_BIG" || fn == "DATEPART" || fn == "DATENAME" ||
           fn == "DATETRUNC" || fn == "DATE_BUCKET";
  }

  ExprPtr functionCall(NameList parts, Position p) {
    auto f = std::make_unique<Expr>(ExprKind::Function, p);
    // op is the last name part upper-cased, so "dbo.fn" and "FN" both give "FN"; the full parts
    // are kept alongside.
    f->op = upper(parts.back());
    f->parts = std::move(parts);
    expect("(");
    if (cur().isOp(")")) {
      advance();
    } else {
      if (cur().isOp("*")) {
        f->args.push_back(std::make_unique<Expr>(ExprKind::Star, cur().pos));
        advance();
      } else {
        if (accept("DISTINCT")) f->distinct = true;
        else accept("ALL");
        // The date-part word is kept as written, not upper-cased, in a DatePart node.
        if (takesDatePart(f->op) && cur().kind == TokenKind::Word) {
          auto d = std::make_unique<Expr>(ExprKind::DatePart, cur().pos);
          d->op = std::string(cur().text);
          advance();
          f->args.push_back(std::move(d));
        } else {
          f->args.push_back(expr());
        }
        while (accept(",")) f->args.push_back(expr());
      }
      expect(")");
    }
    if (isWord("WITHIN")) fail(msg::kNotSupported, "WITHIN GROUP is not supported on a database file.", cur().pos);
    if (accept("OVER")) {
      expect("(");
      f->over = std::make_unique<WindowSpec>();
      if (accept("PARTITION")) {
        expect("BY");
        do f->over->partitionBy.push_back(expr());
        while (accept(","));
      }
      if (accept("ORDER")) {
        expect("BY");
        f->over->orderBy = orderList();
      }
      if (isWord("ROWS") || isWord("RANGE")) {
        while (!cur().isOp(")")) {
          if (atEnd()) syntaxError(cur());
          if (!f->over->frame.empty()) f->over->frame += ' ';
          // The frame is kept as space-joined upper-cased words: "rows between unbounded preceding
          // and current row" gives "ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW".
          f->over->frame += upper(cur().text);
          advance();
        }
      }
      expect(")");
    }
    return f;
  }

  // A view of the caller's text, so the text must outlive the parser. Column type text is copied
  // out of it into its own string.
  std::string_view text_;
  // Mutable because the const peek() reads more tokens on demand.
  mutable Tokenizer lexer_;
  mutable std::array<Token, kWindow> ring_;
  size_t i_ = 0;              // number of the current token
  mutable size_t read_ = 1;   // tokens in the ring from the current one on
  // The current nesting depth, raised by DepthGuard and by the operator chains in expr, and
  // checked against kMaxNesting.
  int depth_ = 0;
};

}  // namespace

// A fresh Parser for each call, so no state is shared across calls or threads.
std::vector<Batch> parseScript(std::string_view text) {
  Parser p(text);
  return p.script();
}

// Parses text that must hold a single routine definition and returns its tree, which the caller
// owns.
std::unique_ptr<CreateRoutineStmt> parseRoutine(std::string_view text) {
  Parser p(text);
  return p.routine();
}

}  // namespace tirvane::tsql
