// Column definitions and table constraints of CREATE TABLE and ALTER TABLE.
#include "platform/jet/JetDdl.h"

#include <cctype>
#include <charconv>

#include "platform/jet/JetTranslator.h"
#include "platform/jet/JetTypes.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Variant.h"

namespace tirvane::jet {

namespace {

// Letters go through unsigned char because std::toupper is undefined for negative char values.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The words that can follow a column's type. A type word that is one of them is refused, and a
// DEFAULT value runs up to the next of them at top level.
bool isConstraintWord(const Tok& t) {
  static const char* const kWords[] = {"NOT",   "NULL",    "DEFAULT", "PRIMARY",  "UNIQUE", "CONSTRAINT",
                                       "REFERENCES", "CHECK", "COLLATE", "IDENTITY"};
  for (const char* w : kWords)
    if (isKw(t, w)) return true;
  return false;
}

// SQLite's own collations stay; a SQL Server collation (Latin1_General_CI_AS,
// ..._CS_AS) becomes NOCASE: text here compares without case, as in the engine.
Tok collation(const std::string& name) {
  const std::string u = upper(name);
  // For example, BINARY stays BINARY and rtrim becomes RTRIM, while Latin1_General_CS_AS, or any
  // other name, becomes NOCASE.
  return word(u == "BINARY" || u == "RTRIM" ? u : "NOCASE");
}

// Every malformed column or constraint raises this same message; the parser gives no finer detail.
[[noreturn]] void badField() { refuse("Syntax error in field definition."); }

// One parsed column. code is the type code from typeFromDeclared. constraints holds the rewritten
// tokens that follow the type, in the order they were written. hasCollate stops columnSql from
// adding its own NOCASE.
struct ColumnDef {
  std::string name;
  std::string type;  // declared type as SQLite will store it
  int32_t code = 0;
  bool autoIncrement = false;
  int64_t seed = 1;  // the first value of an auto-increment column
  bool primaryKey = false;
  bool hasCollate = false;
  Toks constraints;
};

// Defaults and validation rules live in the file, where other programs run
// them too, so they keep to SQLite's own SQL: Now(), Date() and Time(), "+",
// "-" and "&" take SQLite's forms (text + text then adds as numbers), and
// any other function only the library provides is refused.
void ownSqlOnly(Toks& expr) {
  // Walks from the end. A call nested in another's arguments lies after the outer name, so it is
  // rewritten first and the outer call copies the rewritten tokens. Erasing and inserting at i
  // moves only tokens that have already been handled.
  for (size_t i = expr.size(); i-- > 0;) {
    const Tok& t = expr[i];
    // A call is a word starting with "jet_" directly followed by "("; any other token is left
    // alone.
    if (t.kind != TokKind::Word || t.text.rfind("jet_", 0) != 0 || i + 1 >= expr.size() || !isOp(expr[i + 1], "("))
      continue;
    const std::string fn = t.text;
    const size_t close = matchParen(expr, i + 1, expr.size());
    const auto args = splitTop(expr, i + 2, close);
    // none means empty parentheses, the only form the three clock functions accept.
    const bool none = close == i + 2;
    Toks repl;
    // Copies the tokens of argument k, without its separating comma, onto the end of the
    // replacement.
    auto arg = [&](size_t k) { repl.insert(repl.end(), expr.begin() + static_cast<long>(args[k].first),
                                           expr.begin() + static_cast<long>(args[k].second)); };
    if (fn == "jet_now" && none) {
      repl.push_back(word("datetime('now', 'localtime')"));
    } else if (fn == "jet_date" && none) {
      repl.push_back(word("(date('now', 'localtime') || ' 00:00:00')"));
    } else if (fn == "jet_time" && none) {
      repl.push_back(word("('1899-12-30 ' || time('now', 'localtime'))"));
    } else if ((fn == "jet_plus" || fn == "jet_minus") && args.size() == 2) {
      repl = {op("("), op("(")};
      arg(0);
      // jet_plus(a, b) becomes ((a)+(b)), so each operand keeps its own grouping.
      repl.insert(repl.end(), {op(")"), op(fn == "jet_plus" ? "+" : "-"), op("(")});
      arg(1);
      repl.insert(repl.end(), {op(")"), op(")")});
    } else if (fn == "jet_terms" && args.size() % 2 == 0) {
      // Its terms with their signs, "+ (a) + (b) - (c)"; the enclosing jet_sum adds the parentheses.
      for (size_t k = 0; k < args.size(); k += 2) {
        // The arguments alternate between sign and term. A sign whose text starts with '-' gives
        // "-" and any other sign gives "+". For example, jet_terms(+, a, -, b) becomes + (a) -
        // (b).
        repl.insert(repl.end(), {op(expr[args[k].first].text[0] == '-' ? "-" : "+"), op("(")});
        arg(k + 1);
        repl.push_back(op(")"));
      }
    } else if (fn == "jet_sum") {
      repl.push_back(op("("));
      // The arguments are joined with no separator: jet_sum(+ (a) - (b)) becomes (+ (a) - (b)).
      for (size_t k = 0; k < args.size(); ++k) arg(k);
      repl.push_back(op(")"));
    } else if (fn == "jet_concat") {
      repl.push_back(op("("));
      for (size_t k = 0; k < args.size(); ++k) {
        if (k) repl.push_back(op("||"));
        // Each part becomes coalesce(x, ''), because SQLite's || yields NULL when any part is
        // NULL. jet_concat(a, b) gives (coalesce(a,'')||coalesce(b,'')).
        repl.insert(repl.end(), {word("coalesce"), op("(")});
        arg(k);
        repl.insert(repl.end(), {op(","), word("''"), op(")")});
      }
      repl.push_back(op(")"));
    } else {
      // This also catches a known name called with the wrong number of arguments. The message
      // drops the four-letter prefix, so jet_foo is reported as FOO().
      refuse("A default value or validation rule in a database file may use only SQLite's own functions, not " +
             upper(fn.substr(4)) + "().");
    }
    // Replaces everything from the function name through its closing parenthesis with the
    // rewritten tokens.
    expr.erase(expr.begin() + static_cast<long>(i), expr.begin() + static_cast<long>(close) + 1);
    expr.insert(expr.begin() + static_cast<long>(i), repl.begin(), repl.end());
  }
}

// The value of DEFAULT: a literal as written, anything else in parentheses.
Toks defaultValue(const Toks& toks, size_t b, size_t e) {
  // The value is toks[b, e). An empty range, as in DEFAULT followed directly by NOT NULL, is a
  // syntax error.
  Toks value(toks.begin() + static_cast<long>(b), toks.begin() + static_cast<long>(e));
  if (value.empty()) badField();
  // Classified before rewriting, from the tokens as written.
  const bool literal = value.size() == 1 && (value[0].kind == TokKind::Number || value[0].kind == TokKind::String ||
                                             value[0].kind == TokKind::Date || isKw(value[0], "NULL"));
  const bool signedNumber = value.size() == 2 && (isOp(value[0], "-") || isOp(value[0], "+")) &&
                            value[1].kind == TokKind::Number;
  rewriteExpression(value, false);
  ownSqlOnly(value);
  // SQLite accepts a bare column default only as a literal or signed number. Anything else must be
  // parenthesised, so DEFAULT [A] + 1 is stored as a parenthesised expression while DEFAULT -1
  // stays as written.
  if (literal || signedNumber || (value.size() == 1 && value[0].kind == TokKind::Number)) return value;
  Toks wrapped{op("(")};
  wrapped.insert(wrapped.end(), value.begin(), value.end());
  wrapped.push_back(op(")"));
  return wrapped;
}

// A type as written, with SQL Server's brackets taken off its words ([int], [varchar](50)).
std::string compactType(const Toks& toks, size_t b, size_t e) {
  std::string out;
  for (size_t i = b; i < e; ++i) {
    // Two names in a row get a space between them, as in DOUBLE PRECISION; punctuation is joined
    // without spaces, so [varchar] ( 50 ) gives varchar(50).
    if (i > b && isName(toks[i]) && isName(toks[i - 1])) out += ' ';
    out += isName(toks[i]) ? nameOf(toks[i]) : toks[i].text;
  }
  return out;
}

// (seed, increment) of IDENTITY or COUNTER between toks[open] and toks[close].
// SQLite counts up by one, so no other increment is taken.
void readSeed(const Toks& toks, size_t open, size_t close, ColumnDef& c) {
  // Empty parentheses leave the seed at 1.
  if (close == open + 1) return;
  auto number = [&](size_t b, size_t e) {
    std::string text;
    // The tokens of one part are joined before parsing, so "-" followed by "5" reads as -5. Text
    // that does not parse as a whole integer is a syntax error.
    for (size_t k = b; k < e; ++k) text += toks[k].text;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) badField();
    return v;
  };
  const auto parts = splitTop(toks, open + 1, close);
  // Both parts are required: IDENTITY(5) alone is a syntax error.
  if (parts.size() != 2) badField();
  c.seed = number(parts[0].first, parts[0].second);
  if (number(parts[1].first, parts[1].second) != 1)
    refuse("An auto-increment column counts up by 1 in a database file; another increment is not supported.");
}

// Parses one column definition in toks[b, e): a name, a type of one or more words with optional
// parentheses, then constraints in any order. Anything unrecognised raises badField.
ColumnDef parseColumn(const Toks& toks, size_t b, size_t e) {
  ColumnDef c;
  size_t i = b;
  if (i >= e || !isName(toks[i])) badField();
  c.name = nameOf(toks[i++]);
  if (i >= e || !isName(toks[i]) || isConstraintWord(toks[i])) badField();
  const size_t typeBegin = i;
  const std::string typeName = upper(nameOf(toks[i]));
  ++i;
  while (i < e && (isKw(toks[i], "PRECISION") || isKw(toks[i], "VARYING"))) ++i;
  const size_t nameEnd = i;
  if (i < e && isOp(toks[i], "(")) i = matchParen(toks, i, e) + 1;
  const ColumnType type = typeFromDeclared(compactType(toks, typeBegin, i));
  c.code = type.code;
  c.autoIncrement = type.autoIncrement;
  // For COUNTER(10, 1) the parentheses lie at nameEnd and i - 1, giving a seed of 10.
  if (c.autoIncrement && nameEnd < i) readSeed(toks, nameEnd, i - 1, c);  // COUNTER(seed, increment)
  // SQL Server's VARCHAR(MAX) and NVARCHAR(MAX) are long texts.
  const bool maxLength = nameEnd + 3 == i && isKw(toks[nameEnd + 1], "MAX") &&
                         (typeName == "VARCHAR" || typeName == "NVARCHAR");
  if (maxLength) c.code = adLongVarWChar;
  if (typeName == "MEMO" || typeName == "NOTE" || maxLength) {
    c.type = "LONGTEXT";  // a declaration SQLite stores as text
  } else if (typeName == "STRING" || typeName == "ALPHANUMERIC") {
    // STRING(10) becomes VARCHAR(10), keeping the length.
    c.type = "VARCHAR" + compactType(toks, nameEnd, i);
  } else {
    c.type = compactType(toks, typeBegin, i);
  }
  while (i < e) {
    const Tok& t = toks[i];
    if (isKw(t, "IDENTITY")) {
      c.autoIncrement = true;
      ++i;
      if (i < e && isOp(toks[i], "(")) {
        const size_t close = matchParen(toks, i, e);
        readSeed(toks, i, close, c);
        i = close + 1;
      }
    } else if (isKw(t, "NOT")) {
      if (i + 1 >= e || !isKw(toks[i + 1], "NULL")) badField();
      c.constraints.insert(c.constraints.end(), {word("NOT"), word("NULL")});
      i += 2;
    } else if (isKw(t, "NULL")) {
      c.constraints.push_back(word("NULL"));
      ++i;
    } else if (isKw(t, "DEFAULT")) {
      const size_t vb = i + 1;
      // The value stops at the next constraint word at top level, so DEFAULT 0 NOT NULL keeps NOT
      // NULL for the next pass.
      const size_t ve = findTop(toks, vb, e, isConstraintWord);
      Toks value = defaultValue(toks, vb, ve);
      // A date column's default written as text is stored as the date it reads as.
      if (c.code == adDate && value.size() == 1 && value[0].kind == TokKind::String)
        if (const auto d = vartext::parseDate(unquoteString(toks[vb].text)))
          value[0].text = "'" + vartext::formatIsoDate(*d) + "'";
      c.constraints.push_back(word("DEFAULT"));
      c.constraints.insert(c.constraints.end(), value.begin(), value.end());
      i = ve;
    } else if (isKw(t, "PRIMARY")) {
      if (i + 1 >= e || !isKw(toks[i + 1], "KEY")) badField();
      // The key is recorded but not kept as a constraint; translateCreateTable decides where it
      // goes. ASC, DESC and the clustering words are dropped.
      c.primaryKey = true;
      i += 2;
      while (i < e && (isKw(toks[i], "ASC") || isKw(toks[i], "DESC") || isKw(toks[i], "CLUSTERED") ||
                       isKw(toks[i], "NONCLUSTERED")))
        ++i;
    } else if (isKw(t, "UNIQUE")) {
      c.constraints.push_back(word("UNIQUE"));
      ++i;
      while (i < e && (isKw(toks[i], "CLUSTERED") || isKw(toks[i], "NONCLUSTERED"))) ++i;
    } else if (isKw(t, "CONSTRAINT")) {
      // Only the name is consumed here; the constraint it names is read on the next pass.
      if (i + 1 >= e || !isName(toks[i + 1])) badField();
      // Kept, so that a failed CHECK is reported by its name; a key's name is
      // not (the key is written apart from the other constraints).
      if (i + 2 >= e || !isKw(toks[i + 2], "PRIMARY"))
        c.constraints.insert(c.constraints.end(), {word("CONSTRAINT"), bracketName(nameOf(toks[i + 1]))});
      i += 2;
    } else if (isKw(t, "REFERENCES")) {
      if (i + 1 >= e || !isName(toks[i + 1])) badField();
      c.constraints.insert(c.constraints.end(), {word("REFERENCES"), bracketName(nameOf(toks[i + 1]))});
      i += 2;
      // The optional column list is copied as written, parentheses included.
      if (i < e && isOp(toks[i], "(")) {
        const size_t close = matchParen(toks, i, e);
        c.constraints.insert(c.constraints.end(), toks.begin() + static_cast<long>(i),
                             toks.begin() + static_cast<long>(close) + 1);
        i = close + 1;
      }
    } else if (isKw(t, "CHECK")) {
      if (i + 1 >= e || !isOp(toks[i + 1], "(")) badField();
      const size_t close = matchParen(toks, i + 1, e);
      // expr includes both parentheses, so the rewritten condition stays parenthesised after
      // CHECK.
      Toks expr(toks.begin() + static_cast<long>(i) + 1, toks.begin() + static_cast<long>(close) + 1);
      rewriteExpression(expr, false);
      ownSqlOnly(expr);
      c.constraints.push_back(word("CHECK"));
      c.constraints.insert(c.constraints.end(), expr.begin(), expr.end());
      i = close + 1;
    } else if (isKw(t, "COLLATE")) {
      if (i + 1 >= e || !isName(toks[i + 1])) badField();
      c.constraints.insert(c.constraints.end(), {word("COLLATE"), collation(nameOf(toks[i + 1]))});
      c.hasCollate = true;
      i += 2;
    } else {
      badField();
    }
  }
  return c;
}

// An auto-increment column is always written as INTEGER PRIMARY KEY AUTOINCREMENT, whatever type
// was declared, since SQLite accepts AUTOINCREMENT only there. A column with a text code and no
// COLLATE of its own gets COLLATE NOCASE.
std::string columnSql(const ColumnDef& c, bool keyHere) {
  std::string out = bracketName(c.name).text + ' ';
  if (c.autoIncrement) {
    out += "INTEGER PRIMARY KEY AUTOINCREMENT";
  } else {
    out += c.type;
    if (keyHere) out += " PRIMARY KEY";
  }
  if (!c.constraints.empty()) out += ' ' + joinToks(c.constraints);
  if (isTextType(c.code) && !c.hasCollate) out += " COLLATE NOCASE";
  return out;
}

// One table-level constraint as rewritten tokens. keyColumns is filled only for a primary key, so
// the key can be compared against the auto-increment column.
struct TableConstraint {
  Toks toks;
  std::vector<std::string> keyColumns;  // for PRIMARY KEY
};

TableConstraint parseTableConstraint(const Toks& toks, size_t b, size_t e) {
  TableConstraint tc;
  size_t i = b;
  if (isKw(toks[i], "CONSTRAINT")) {
    if (i + 1 >= e || !isName(toks[i + 1])) badField();
    tc.toks.insert(tc.toks.end(), {word("CONSTRAINT"), bracketName(nameOf(toks[i + 1]))});
    i += 2;
  }
  if (i >= e) badField();
  // Whether this is a primary key is decided by the first token after the optional name.
  const bool primary = isKw(toks[i], "PRIMARY");
  for (; i < e; ++i) {
    // Clustering words are dropped and CHECK conditions are rewritten. Every other token is copied
    // as written.
    if (isKw(toks[i], "CLUSTERED") || isKw(toks[i], "NONCLUSTERED")) continue;
    if (isKw(toks[i], "CHECK") && i + 1 < e && isOp(toks[i + 1], "(")) {
      const size_t close = matchParen(toks, i + 1, e);
      Toks expr(toks.begin() + static_cast<long>(i) + 1, toks.begin() + static_cast<long>(close) + 1);
      rewriteExpression(expr, false);
      ownSqlOnly(expr);
      tc.toks.push_back(word("CHECK"));
      tc.toks.insert(tc.toks.end(), expr.begin(), expr.end());
      // i points at the closing parenthesis here, and the loop's ++i steps past it.
      i = close;
      continue;
    }
    tc.toks.push_back(toks[i]);
  }
  if (primary) {
    // The key's columns come from its first top-level parenthesised list, taking each part's
    // leading name. PRIMARY KEY ([A] DESC, B) gives A and B.
    const size_t open = findTop(tc.toks, 0, tc.toks.size(), [](const Tok& t) { return isOp(t, "("); });
    if (open == tc.toks.size()) badField();
    const size_t close = matchParen(tc.toks, open, tc.toks.size());
    for (const auto& [pb, pe] : splitTop(tc.toks, open + 1, close))
      if (pe > pb && isName(tc.toks[pb])) tc.keyColumns.push_back(nameOf(tc.toks[pb]));
  }
  return tc;
}

bool startsConstraint(const Tok& t) {
  return isKw(t, "CONSTRAINT") || isKw(t, "PRIMARY") || isKw(t, "UNIQUE") || isKw(t, "FOREIGN") || isKw(t, "CHECK");
}

bool sameName(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

}  // namespace

// The column of an ALTER TABLE ADD. Only a plain column can be added, so an auto-increment or
// primary-key column is refused before any SQL is made.
std::string translateColumnDefinition(const Toks& toks, size_t b, size_t e) {
  ColumnDef c = parseColumn(toks, b, e);
  if (c.autoIncrement) refuse("An auto-increment column cannot be added to an existing table.");
  if (c.primaryKey) refuse("A primary key column cannot be added to an existing table.");
  return columnSql(c, false);
}

TableDefinition translateCreateTable(const Toks& toks) {
  // Expected layout: CREATE, TABLE, the name, "(", at least one token, then the matching ")".
  if (toks.size() < 5 || !isName(toks[2]) || !isOp(toks[3], "(")) refuse("Syntax error in CREATE TABLE statement.");
  const size_t close = matchParen(toks, 3, toks.size());
  // Nothing may follow the closing parenthesis.
  if (close + 1 != toks.size()) refuse("Syntax error in CREATE TABLE statement.");
  TableDefinition def;
  def.table = nameOf(toks[2]);
  std::vector<ColumnDef> columns;
  std::vector<TableConstraint> constraints;
  for (const auto& [b, e] : splitTop(toks, 4, close)) {
    // An empty part, such as one left by a trailing comma, is a syntax error.
    if (b == e) badField();
    if (startsConstraint(toks[b])) {
      constraints.push_back(parseTableConstraint(toks, b, e));
    } else {
      columns.push_back(parseColumn(toks, b, e));
    }
  }
  // A table with only table constraints and no column is refused.
  if (columns.empty()) badField();
  const ColumnDef* counter = nullptr;
  for (const ColumnDef& c : columns) {
    if (!c.autoIncrement) continue;
    if (counter) refuse("A table can have only one auto-increment column.");
    counter = &c;
  }
  // The auto-increment column is SQLite's row key: a primary key of the same
  // column merges into it, a primary key on other columns becomes UNIQUE.
  std::string sql = "CREATE TABLE " + bracketName(def.table).text + " (";
  for (size_t k = 0; k < columns.size(); ++k) {
    if (k) sql += ", ";
    const ColumnDef& c = columns[k];
    // A column's own PRIMARY KEY is written in place only when there is no counter. With a
    // counter, the key becomes UNIQUE: in (ID COUNTER, B LONG PRIMARY KEY), B gets UNIQUE.
    std::string col = columnSql(c, c.primaryKey && !counter);
    if (counter && c.primaryKey && !c.autoIncrement) col += " UNIQUE";
    sql += col;
  }
  for (TableConstraint& tc : constraints) {
    if (counter && !tc.keyColumns.empty()) {
      // PRIMARY KEY (ID) on the counter alone is dropped, since that column is already the row
      // key.
      if (tc.keyColumns.size() == 1 && sameName(tc.keyColumns[0], counter->name)) continue;
      // A key on other columns keeps its column list, but PRIMARY KEY becomes UNIQUE.
      for (size_t j = 0; j + 1 < tc.toks.size(); ++j)
        if (isKw(tc.toks[j], "PRIMARY") && isKw(tc.toks[j + 1], "KEY")) {
          tc.toks[j] = word("UNIQUE");
          tc.toks.erase(tc.toks.begin() + static_cast<long>(j) + 1);
        }
    }
    sql += ", " + joinToks(tc.toks);
  }
  sql += ")";
  // The counter starts at its seed: SQLite gives the next row one more than the kept sequence.
  if (counter && counter->seed != 1) {
    // The table name is quoted as a string literal, with each apostrophe doubled: it's becomes
    // 'it''s'.
    std::string name = "'";
    for (char ch : def.table) name += ch == '\'' ? std::string("''") : std::string(1, ch);
    // With IDENTITY(100, 1) the kept sequence starts at 99, so the first row inserted gets 100.
    sql += "; INSERT INTO sqlite_sequence (name, seq) VALUES (" + name + "', " + std::to_string(counter->seed - 1) + ")";
  }
  def.sql = std::move(sql);
  return def;
}

}  // namespace tirvane::jet
