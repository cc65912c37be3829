// cProcessCommand: argument binding, the line-by-line interpreter with its
// IF/ELSE/BEGIN/END steering, the writing of parameters and variables into
// statements, and the temporary saved queries for derived tables.
//
// Every value written into a statement becomes a literal, and every later
// search, pattern test and replacement on that statement looks only outside
// literals, so that no argument can change what a statement does.
#include "spemulation/cProcessCommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <numeric>

#include "dataaccess/Utilities.h"
#include "dataaccess/cDB.h"
#include "dataaccess/cTempFile.h"
#include "spemulation/EvalExpressions.h"
#include "spemulation/LiteralText.h"
#include "spemulation/ProcedureHeader.h"
#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/clsDaoAccess.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/HostHooks.h"

namespace tirvane {

namespace {

using namespace literaltext;
namespace cs = Conversion_Source;
using SqlText::Like;
using SqlText::ReplaceAll;
using SqlText::ToUpperAscii;

// Nesting of IF statements and blocks beyond which a procedure is refused.
constexpr int kMaxNesting = 1000;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, p - start));
    start = p + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool StartsWithWord(const std::string& line, std::string_view word) {
  return StartsWith(line, word) && (line.size() == word.size() || !SqlText::IsNameChar(line[word.size()]));
}
bool IsIfLine(const std::string& line) { return StartsWithWord(line, "IF"); }
bool IsElseIfLine(const std::string& line) { return StartsWithWord(line, "ELSE IF"); }
bool IsElseLine(const std::string& line) { return line == "ELSE" || IsElseIfLine(line); }

// A number written into a statement: a leading blank keeps a negative value
// from forming a "--" comment with a minus before it.
std::string NumberLiteral(const std::string& text) { return !text.empty() && text[0] == '-' ? " " + text : text; }

// A table name without the one pair of brackets around it.
std::string BareName(const std::string& name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
  return name;
}

// Position of the first occurrence of piece outside literals and parentheses.
size_t FindTopLevel(const std::string& text, std::string_view piece, size_t from = 0) {
  if (text.find(piece, from) == std::string::npos) return std::string::npos;
  const std::string mask = text.find('\'') == std::string::npos ? text : MaskLiterals(text);
  int depth = 0;
  for (size_t k = 0; k < mask.size(); ++k) {
    if (k >= from && depth == 0 && mask.compare(k, piece.size(), piece) == 0) return k;
    if (mask[k] == '(') ++depth;
    if (mask[k] == ')' && depth > 0) --depth;
  }
  return std::string::npos;
}

// The minute of a date as the engine's DateDiff("n") counts minute boundaries.
int64_t MinuteIndex(double serial) { return static_cast<int64_t>(std::floor(serial * 1440.0 + 1e-7)); }

Date LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm parts{};
  localtime_r(&t, &parts);
  return vartext::makeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                           parts.tm_sec)
      .value_or(Date{});
}

bool IsPlainName(const std::string& text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    return text.find(']') == text.size() - 1;
  return !text.empty() && std::all_of(text.begin(), text.end(), SqlText::IsNameChar) && text[0] != '@';
}

// The select list's "alias = expression" items written as "expression As [alias]".
std::string RewriteColumnAliases(const std::string& line) {
  const size_t listEnd = std::min(FindTopLevel(line, " FROM "), line.size());
  std::string out = "SELECT";
  size_t itemStart = 6;
  bool changed = false;
  while (itemStart < listEnd) {
    size_t comma = FindTopLevel(line, ",", itemStart);
    if (comma == std::string::npos || comma > listEnd) comma = listEnd;
    const std::string item = line.substr(itemStart, comma - itemStart);
    const size_t eq = FindTopLevel(item, "=");
    bool rewritten = false;
    if (eq != std::string::npos) {
      const std::string before = Trim(item.substr(0, eq));
      // The alias is the last word before "=" ("TOP 5 TOTAL"), or a bracketed name with blanks.
      const size_t open = !before.empty() && before.back() == ']' ? before.rfind('[') : std::string::npos;
      const size_t lastBlank = open != std::string::npos ? (open == 0 ? std::string::npos : open - 1) : before.rfind(' ');
      const std::string prefix = lastBlank == std::string::npos ? "" : before.substr(0, lastBlank + 1);
      const std::string alias = lastBlank == std::string::npos ? before : before.substr(lastBlank + 1);
      const std::string expr = Trim(item.substr(eq + 1));
      if (IsPlainName(alias) && !expr.empty()) {
        out += " " + prefix + expr + " As [" + BareName(alias) + "]";
        rewritten = changed = true;
      }
    }
    if (!rewritten) out += item;
    if (comma < listEnd) out += ",";
    itemStart = comma + 1;
  }
  if (!changed) return line;
  return out + line.substr(listEnd);
}

// A field's value as a variable keeps it: text, with yes/no as the engine's -1 and 0.
Variant FieldText(const Variant& value) {
  if (value.isNull()) return Variant::null();
  if (value.type() == VarType::Boolean) return Variant(value.toBool() ? "-1" : "0");
  return Variant(value.text());
}

// True when the sub-query opening at p is the operand of IN or EXISTS.
bool IsSetOperand(const std::string& mask, size_t p) {
  size_t e = p;
  while (e > 0 && mask[e - 1] == ' ') --e;
  for (std::string_view word : {"IN", "EXISTS"}) {
    if (e < word.size() || mask.compare(e - word.size(), word.size(), word) != 0) continue;
    const size_t b = e - word.size();
    if (b == 0 || !SqlText::IsNameChar(mask[b - 1])) return true;
  }
  return false;
}

// True when the text is one parenthesised whole: "(A = 1)", not "(A = 1) AND (B = 2)".
bool WrappedInParentheses(const std::string& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  const std::string mask = MaskLiterals(text);
  int depth = 0;
  for (size_t k = 0; k + 1 < mask.size(); ++k) {
    if (mask[k] == '(') ++depth;
    if (mask[k] == ')' && --depth == 0) return false;
  }
  return true;
}

// True when a variable assignment "~NAME =" stands at position at: a variable
// elsewhere in a statement ("SELECT ~ID AS X FROM T WHERE A = 1") is none.
bool AssignsVariable(const std::string& line, size_t at) {
  if (at >= line.size() || line[at] != '~') return false;
  size_t k = at + 1;
  while (k < line.size() && SqlText::IsNameChar(line[k])) ++k;
  if (k == at + 1) return false;
  while (k < line.size() && line[k] == ' ') ++k;
  return k < line.size() && line[k] == '=';
}

bool SelectListHasAlias(const std::string& line) {
  if (!StartsWith(line, "SELECT")) return false;
  const size_t eq = FindTopLevel(line, "=");
  return eq != std::string::npos && eq < FindTopLevel(line, " FROM ");
}

}  // namespace

// Sub-selects left in an UPDATE ... FROM become saved queries through this class.
const bool kQueryCheckerRegistered = [] {
  cs::SetQueryChecker([](const std::string& sql, cDB& database) {
    cProcessCommand checker;
    checker.setDatabase(&database);
    std::string text = sql;
    return checker.CheckForQuery(text);
  });
  return true;
}();

void cProcessCommand::setStoredProcedureSQL(const std::string& text) {
  storedProcedureSQL_ = SqlText::NormalizeLineEnds(text);
  if (!storedProcedureSQL_.empty() && storedProcedureSQL_.back() == ';') storedProcedureSQL_.pop_back();
  // Types read from an earlier text must not leak into this one.
  asTypes_.clear();
  variableTypes_.clear();
  declaredTypesRead_ = false;
}

void cProcessCommand::Trace(const char* message) {
  if (!log_.sLogFile().empty()) log_.AddToLog(message);
}

void cProcessCommand::Trace(const std::string& message) {
  if (!log_.sLogFile().empty()) log_.AddToLog(message);
}

template <class Step>
auto cProcessCommand::WithRetry(Step&& step) -> decltype(step()) {
  return RetryUnspecified(retryCount_, std::forward<Step>(step));
}

RecordsetPtr cProcessCommand::OpenRecordset(const std::string& sql, int32_t cursorType, int32_t lockType,
                                            int32_t options) {
  return WithRetry([&] {
    RecordsetPtr rs = Recordset::create();
    rs->Open(sql, database_->RequireDb(), cursorType, lockType, options);
    return rs;
  });
}

void cProcessCommand::Execute(const std::string& sql) {
  WithRetry([&] { database_->RequireDb()->Execute(sql, nullptr, adExecuteNoRecords); });
}

// ---------------------------------------------------------------- invocation and binding

void cProcessCommand::ProcessCommand() {
  if (!BindArguments()) raiseError(errnum::kArgumentCountMismatch, "Argument count mismatch - " + storedProcName_);
  if (!database_) raiseError(errnum::kInvalidCall, "The procedure emulator has no database to run on");
  InterpretProcedure();
}

bool cProcessCommand::BindArguments() {
  const std::string_view head = SqlText::TrimSpace(storedProcedureSQL_);
  if (head.size() < 7 || ToUpperAscii(head.substr(0, 6)) != "CREATE" || SqlText::IsNameChar(head[6])) return true;
  header_ = ReadProcedureHeader(storedProcedureSQL_);
  const auto& params = header_.parameters;

  const VariantArray* array = arguments_.arrayPtr();
  const size_t given = arguments_.isMissing() ? 0 : array ? array->items.size() : 1;
  if (given > params.size()) return false;
  for (size_t k = given; k < params.size(); ++k)
    if (!params[k].hasDefault) return false;

  std::vector<std::string> names;
  std::vector<Variant> values;
  std::vector<Variant> passed = array ? array->items : std::vector<Variant>{};
  if (!array && given == 1) passed.push_back(arguments_);
  for (size_t k = 0; k < params.size(); ++k) {
    const ProcedureParameter& p = params[k];
    Variant value = k < given ? passed[k] : p.defaultValue;
    if (value.isMissing()) {
      if (!p.hasDefault) return false;
      value = p.defaultValue;
    }
    // The server cuts a text to the length its parameter declares.
    const size_t length = DeclaredTextLength(p.type);
    if (length > 0 && !value.isNull() && !value.isMissing()) {
      value = Variant(LeftChars(value.toString(), length));
      if (k < given) passed[k] = value;
    }
    names.push_back(p.name);
    values.push_back(value);
    parameterTypes_[ToUpperAscii(p.name)] = p.type;
  }
  if (array) {
    arguments_ = Variant::array(std::move(passed), array->lowerBound);
  } else if (given == 1) {
    arguments_ = passed[0];
  }
  dictionary_ = OrderParameters(names, values);
  return true;
}

tirvane::Dictionary<Variant> cProcessCommand::OrderParameters(const std::vector<std::string>& names,
                                                                const std::vector<Variant>& values) {
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return names[a].size() > names[b].size(); });
  tirvane::Dictionary<Variant> ordered;
  for (size_t k : order) ordered.Add(ToUpperAscii(names[k]), values[k]);
  return ordered;
}

// ---------------------------------------------------------------- the walk

void cProcessCommand::InterpretProcedure() {
  elseSkips_.clear();
  retryCount_ = 0;
  rowCountUsed_ = storedProcedureSQL_.find("@@ROWCOUNT") != std::string::npos;
  cs::ConverterConnection = database_;

  Trace("Converting SQL");
  Trace("---Begin SQL---");
  Trace(storedProcedureSQL_);
  Trace("---End SQL---");
  // The converter finds the body after an AS that ends its line; a header
  // written on one line with its body gets that line break.
  std::string source = storedProcedureSQL_;
  if (header_.isProcedure && header_.bodyStart != std::string::npos &&
      source.compare(header_.bodyStart, 2, "\r\n") != 0)
    source.insert(header_.bodyStart, "\r\n");
  const std::string converted = WithRetry([&] {
    cs::SharedVariables = std::make_shared<tirvane::Dictionary<Variant>>();
    return cs::ConvertSql(source);
  });
  // A declared variable holds Null until something is assigned to it.
  auto variables = cs::SharedVariables;
  for (const auto& entry : std::vector(variables->entries())) variables->Set(entry.first, Variant::null());
  Trace("SQL Converted");
  Trace("---Begin SQL---");
  Trace(converted);
  Trace("---End SQL---");

  lines_ = SplitLines(converted);
  for (i_ = 0; i_ < lines_.size(); ++i_) {
    host::pumpMessages();
    Trace("Processing SQL Line");
    Trace("---Begin SQL---");
    Trace(lines_[i_]);
    Trace("---End SQL---");
    if (!ProcessLine()) break;
    Trace("Processed SQL Line");
    SkipElseParts();
  }
  lines_.clear();
  cs::SharedVariables.reset();
}

bool cProcessCommand::ProcessLine() {
  std::string line = SqlText::DecodeLiteralBreaks(lines_[i_]);
  if (Trim(line) == "Not Supported")
    raiseError(errnum::kStatementRefused,
               "A statement of procedure '" + storedProcName_ + "' uses CASE, which a database file cannot run");
  // An assignment to a parameter changes the value written from then on.
  if (StartsWith(line, "SET @") && !StartsWith(line, "SET @@")) {
    const size_t eq = FindOutside(line, "=");
    if (eq != std::string::npos) {
      const std::string name = ToUpperAscii(Trim(line.substr(4, eq - 4)));
      if (dictionary_.Exists(name)) {
        StoreParameter(name, EvaluateAssignment(SubstituteVariables(PreprocessLine(line.substr(eq + 1)))));
        return true;
      }
    }
  }
  if (SelectAssignment(line)) return true;
  if (AssignsVariable(line, 7)) line.replace(0, 7, "SET ");
  line = Trim(PreprocessLine(std::move(line)));
  if (line.empty()) return true;  // what a GRANT leaves
  if (!StartsWith(line, "SET ")) RefuseUndeclaredNames(line);
  line = CheckForQuery(line);

  if (StartsWith(line, "SELECT")) {
    SelectLine(line);
  } else if (StartsWith(line, "SET ")) {
    SetLine(line);
  } else if (StartsWith(line, "RETURN")) {
    return false;
  } else {
    recordsAffected_ = -1;
    if (IsIfLine(line) || IsElseIfLine(line)) {
      ConditionLine(line);
    } else if (line == "BEGIN" || line == "END") {
      // Blocks are steered by the IF lines.
    } else if (line == "ELSE") {
      raiseError(errnum::kInvalidCall, "ELSE without a matching IF in procedure '" + storedProcName_ + "'");
    } else {
      CommandLine(line);
    }
  }
  return true;
}

void cProcessCommand::StoreParameter(const std::string& name, const Variant& value) {
  // Numbers keep being written as numbers unless the parameter is of a text type.
  const auto type = parameterTypes_.find(name);
  const bool text = type != parameterTypes_.end() && IsTextType(type->second);
  if (!text && !value.isNull() && value.readsAsNumber())
    dictionary_.Item(name) = Variant(value.toDouble());
  else
    dictionary_.Item(name) = value;
}

bool cProcessCommand::SelectAssignment(const std::string& line) {
  if (!StartsWith(line, "SELECT ")) return false;
  const auto variables = cs::SharedVariables;
  const size_t listEnd = std::min(FindTopLevel(line, " FROM "), line.size());
  size_t start = 7;
  std::string top;
  if (line.compare(start, 4, "TOP ") == 0) {
    size_t k = start + 4;
    while (k < listEnd && (std::isdigit(static_cast<unsigned char>(line[k])) || line[k] == ' ')) ++k;
    top = line.substr(start, k - start);
    start = k;
  }
  std::vector<std::string> targets, exprs;
  while (start < listEnd) {
    size_t comma = FindTopLevel(line, ",", start);
    if (comma == std::string::npos || comma > listEnd) comma = listEnd;
    const std::string item = line.substr(start, comma - start);
    const size_t eq = FindTopLevel(item, "=");
    if (eq == std::string::npos) return false;
    const std::string target = ToUpperAscii(Trim(item.substr(0, eq)));
    const bool variable = StartsWith(target, "~") && variables && variables->Exists(target);
    const bool parameter = StartsWith(target, "@") && dictionary_.Exists(target);
    if (!variable && !parameter) return false;
    targets.push_back(target);
    exprs.push_back(Trim(item.substr(eq + 1)));
    start = comma + 1;
  }
  if (targets.empty()) return false;

  std::string query = "SELECT " + top;
  for (size_t k = 0; k < exprs.size(); ++k) query += (k ? ", " : "") + exprs[k];
  query += line.substr(listEnd);
  query = Trim(SubstituteVariables(PreprocessLine(query)));
  RefuseUndeclaredNames(query);
  query = CheckForQuery(query);
  recordsAffected_ = -1;
  RecordsetPtr rs = OpenRecordset(query);
  const bool hasRow = !IsEmptyRecordset(rs);
  for (size_t k = 0; k < targets.size(); ++k) {
    Variant value = Variant::null();
    if (hasRow && static_cast<long>(k) < rs->Fields().Count()) value = FieldText(rs->Fields(static_cast<long>(k)).Value());
    if (targets[k][0] == '~')
      variables->Set(targets[k], value);
    else
      StoreParameter(targets[k], value);
  }
  if (rs->State() == adStateOpen) rs->Close();
  if (QueryCreated) {
    DeleteQuery(QName);
    QueryCreated = false;
  }
  return true;
}

void cProcessCommand::RefuseUndeclaredNames(const std::string& line) const {
  // The engine would take "@NAME" for a parameter of its own and read Null.
  if (line.find('@') == std::string::npos) return;
  const std::string mask = MaskLiterals(line);
  for (size_t k = mask.find('@'); k != std::string::npos; k = mask.find('@', k + 1)) {
    if (k > 0 && SqlText::IsNameChar(mask[k - 1])) continue;
    if (k + 1 >= mask.size() || mask[k + 1] == '@' || !SqlText::IsNameChar(mask[k + 1])) continue;
    size_t end = k + 1;
    while (end < mask.size() && SqlText::IsNameChar(mask[end])) ++end;
    raiseError(errnum::kStatementRefused, "Must declare the scalar variable \"" + line.substr(k, end - k) +
                                              "\" (procedure '" + storedProcName_ + "')");
  }
}

void cProcessCommand::SelectLine(const std::string& line) {
  recordsAffected_ = -1;
  const size_t tilde = FindOutside(line, "~");
  if (tilde == std::string::npos) {
    RecordsetPtr rs = OpenRecordset(line, defaultCursorType_, defaultLockType_);
    if (i_ + 1 < lines_.size() && rowCountUsed_) {
      CountRows(rs);
      rs = OpenRecordset(line, adOpenForwardOnly);
    }
    rsCollection_->Add(rs);
    if (QueryCreated) {
      DeleteQuery(QName);
      QueryCreated = false;
    }
    if (i_ + 1 >= lines_.size() || lines_[i_ + 1].find("@@IDENTITY") == std::string::npos) lastInsertTable_.clear();
    return;
  }
  const size_t eq = FindOutside(line, "=");
  if (eq != std::string::npos && AssignsVariable(line, tilde)) {
    // SELECT ... ~NAME = expression ...: an assignment, no result set.
    const std::string name = line.substr(tilde, eq - tilde);
    const std::string key = Trim(name);
    auto variables = cs::SharedVariables;
    if (!variables || !variables->Exists(key)) return;
    const std::string expr =
        Trim(SubstituteVariables(ReplaceOutside(ReplaceOutside(line, name + "=", ""), name, "")));
    variables->Set(key, Like(expr, "SELECT *") ? ValueQuery(expr) : Variant(expr));
    return;
  }
  rsCollection_->Add(OpenRecordset(SubstituteVariables(line)));
}

void cProcessCommand::SetLine(const std::string& line) {
  const size_t tilde = FindOutside(line, "~");
  if (tilde == std::string::npos) return;
  const size_t eq = FindOutside(line, "=");
  if (eq == std::string::npos || eq < tilde)
    raiseError(errnum::kInvalidCall, "Cannot read the assignment \"" + line + "\" in procedure '" + storedProcName_ +
                                         "': the variable must stand before \"=\"");
  const std::string key = Trim(line.substr(tilde, eq - tilde));
  auto variables = cs::SharedVariables;
  if (!variables || !variables->Exists(key)) return;
  variables->Set(key, EvaluateAssignment(SubstituteVariables(line.substr(eq + 1))));
}

Variant cProcessCommand::EvaluateAssignment(const std::string& expr) {
  const std::string t = Trim(expr);
  if (Like(t, "SELECT *")) return ValueQuery(t);
  if (LikeOutside(t, "* FROM *")) return ValueQuery("SELECT " + expr);
  if (EqualsNoCase(t, "NULL")) return Variant::null();
  if (IsSingleLiteral(t)) return Variant(UnquoteLiteral(t));
  if (vartext::parseNumber(t)) return Variant(t);
  // Any other expression is the engine's to compute, on one row without a table.
  return ValueQuery("SELECT " + expr);
}

Variant cProcessCommand::ValueQuery(const std::string& sql) {
  RecordsetPtr rs = OpenRecordset(sql);
  Variant value = Variant::null();
  if (!IsEmptyRecordset(rs) && rs->Fields().Count() > 0) {
    value = FieldText(rs->Fields(0).Value());
  }
  if (rs->State() == adStateOpen) rs->Close();
  return value;
}

void cProcessCommand::CommandLine(std::string line) {
  line = SubstituteVariables(line);
  if (ContainsOutside(line, "REPLACE(")) {
    WithRetry([&] { cs::ExecuteReplaceUpdate(line, *database_); });
  } else {
    int64_t affected = -1;
    WithRetry([&] { database_->RequireDb()->Execute(line, &affected, adExecuteNoRecords); });
    recordsAffected_ = affected;
  }
  if (Like(line, "CREATE TABLE *") && !cs::PendingIdentityColumn.empty())
    WithRetry([&] { cs::RebuildIdentityTable(database_->RequireDb()); });
  if (Like(line, "INSERT INTO*")) {
    const std::string rest = line.size() > 12 ? line.substr(12) : std::string();
    bool inBracket = false;
    size_t end = rest.size();
    for (size_t k = 0; k < rest.size(); ++k) {
      const char c = rest[k];
      if (c == '[') {
        inBracket = true;
      } else if (c == ']') {
        inBracket = false;
      } else if (!inBracket && (c == ' ' || c == '(')) {
        end = k;
        break;
      }
    }
    lastInsertTable_ = rest.substr(0, end);
  }
}

// ---------------------------------------------------------------- IF, ELSE, BEGIN, END

void cProcessCommand::ConditionLine(const std::string& line) {
  if (i_ + 1 >= lines_.size())
    raiseError(errnum::kSubscriptOutOfRange,
               "IF without a statement after it at the end of procedure '" + storedProcName_ + "'");
  const size_t partEnd = FindStatementEnd(i_ + 1);
  const std::string condition = IsElseIfLine(line) ? Trim(line.substr(4)) : line;
  const bool holds =
      LikeOutside(condition, "IF*EXISTS*SELECT*") ? ExistsCondition(condition) : ExpressionCondition(condition);
  if (holds) {
    elseSkips_.push_back(partEnd);
  } else if (partEnd + 1 < lines_.size() && Trim(lines_[partEnd + 1]) == "ELSE") {
    i_ = partEnd + 1;  // the ELSE part runs
  } else {
    i_ = partEnd;  // the walk goes on after the IF part (an ELSE IF there is evaluated)
  }
}

bool cProcessCommand::ExistsCondition(std::string line) {
  const bool negated = LikeOutside(line, "IF*NOT*EXISTS*SELECT*");
  if (ContainsOutside(line, "ABS ")) {
    // ABS written without its parenthesis: give it one around its operand.
    line = ReplaceOutside(line, " ABS ", " ABS(");
    const size_t abs = FindOutside(line, "ABS(");
    if (abs != std::string::npos) {
      const std::string head = Trim(line.substr(0, abs + 4));
      std::string rest = Trim(line.substr(std::min(head.size(), line.size())));
      const size_t blank = rest.find(' ');
      rest = blank == std::string::npos ? rest + ")" : rest.substr(0, blank + 1) + ")" + rest.substr(blank + 1);
      line = head + rest;
    }
  }
  line = line.substr(FindOutside(line, "SELECT"));
  const std::string mask = MaskLiterals(line);
  const auto opens = std::count(mask.begin(), mask.end(), '(');
  const auto closes = std::count(mask.begin(), mask.end(), ')');
  if (closes > opens) line.resize(line.size() - std::min<size_t>(static_cast<size_t>(closes - opens), line.size()));
  line = SubstituteVariables(line, true);
  const RecordsetPtr rs = OpenRecordset(line, adOpenStatic, adLockReadOnly, adCmdText);
  const bool empty = IsEmptyRecordset(rs);
  if (rs->State() == adStateOpen) rs->Close();
  return negated ? empty : !empty;
}

bool cProcessCommand::ExpressionCondition(const std::string& line) {
  const bool negated = LikeOutside(line, "IF*NOT");
  std::string condition = Trim(line.substr(2));
  // One pair of parentheses around the whole condition is dropped.
  if (WrappedInParentheses(condition)) condition = Trim(condition.substr(1, condition.size() - 2));
  // A variable tested for Null is looked up, not written into the text.
  std::string varName;
  const size_t blank = condition.find(' ');
  if (StartsWith(condition, "~") && blank != std::string::npos &&
      (condition.compare(blank, std::string::npos, " IS NULL") == 0 ||
       condition.compare(blank, std::string::npos, " IS NOT NULL") == 0) &&
      std::all_of(condition.begin() + 1, condition.begin() + static_cast<std::ptrdiff_t>(blank), SqlText::IsNameChar))
    varName = ToUpperAscii(condition.substr(0, blank));
  const bool result = EvaluateCondition(SubstituteVariables(condition, true), varName, *this);
  return negated ? !result : result;
}

size_t cProcessCommand::FindBlockEnd(size_t k) const {
  if (Trim(lines_[k]) != "BEGIN") return k;
  int depth = 0;
  for (size_t m = k; m < lines_.size(); ++m) {
    const std::string t = Trim(lines_[m]);
    if (t == "BEGIN") {
      if (++depth > kMaxNesting)
        raiseError(errnum::kInvalidCall, "Blocks nested too deeply in procedure '" + storedProcName_ + "'");
    } else if (t == "END" && --depth == 0) {
      return m;
    }
  }
  raiseError(errnum::kSubscriptOutOfRange, "BEGIN without END in procedure '" + storedProcName_ + "'");
}

size_t cProcessCommand::FindStatementEnd(size_t k, int depth) const {
  if (depth > kMaxNesting)
    raiseError(errnum::kInvalidCall, "IF statements nested too deeply in procedure '" + storedProcName_ + "'");
  if (k >= lines_.size())
    raiseError(errnum::kSubscriptOutOfRange,
               "Procedure '" + storedProcName_ + "' ends where the statement of an IF or ELSE is expected");
  const std::string line = Trim(lines_[k]);
  if (line == "BEGIN") return FindBlockEnd(k);
  if (line == "ELSE") return FindStatementEnd(k + 1, depth + 1);
  if (IsIfLine(line) || IsElseIfLine(line)) {
    const size_t end = FindStatementEnd(k + 1, depth + 1);
    if (end + 1 < lines_.size() && IsElseLine(Trim(lines_[end + 1]))) return FindStatementEnd(end + 1, depth + 1);
    return end;
  }
  return k;
}

void cProcessCommand::SkipElseParts() {
  while (!elseSkips_.empty() && elseSkips_.back() <= i_) {
    const size_t end = elseSkips_.back();
    elseSkips_.pop_back();
    if (end == i_ && i_ + 1 < lines_.size() && IsElseLine(Trim(lines_[i_ + 1]))) i_ = FindStatementEnd(i_ + 1);
  }
}

// ---------------------------------------------------------------- parameters and variables

std::string cProcessCommand::PreprocessLine(std::string line) {
  for (const auto& [name, value] : dictionary_.entries()) {
    if (line.find("@@IDENTITY") != std::string::npos &&
        (LikeOutside(line, "SET *=*@@IDENTITY*") ||
         (SelectListHasAlias(line) && LikeOutside(line, "SELECT *=*@@IDENTITY*")))) {
      line = RewriteIdentityAssignment(line, true);
      continue;
    }
    if (line.find("@@ROWCOUNT") != std::string::npos && SelectListHasAlias(line) &&
        LikeOutside(line, "SELECT *=*@@ROWCOUNT*")) {
      line = RewriteRowCount(line);
      continue;
    }
    if (SqlText::FindNoCase(line, name) != std::string::npos)
      line = ReplaceNameOutside(line, name, ParameterLiteral(name, value));
  }

  if (line.find('=') != std::string::npos && SelectListHasAlias(line)) {
    if (LikeOutside(line, "SELECT *=*@@IDENTITY*")) {
      line = RewriteIdentityAssignment(line, false);
    } else if (LikeOutside(line, "SELECT *=*@@ROWCOUNT*")) {
      line = RewriteRowCount(line);
    } else {
      line = RewriteColumnAliases(line);
    }
  }
  if (line.find("@@IDENTITY") != std::string::npos && ContainsOutside(line, "@@IDENTITY"))
    line = ReplaceOutside(line, "@@IDENTITY", IdentityValue());
  if (line.find("@@ROWCOUNT") != std::string::npos && ContainsOutside(line, "@@ROWCOUNT"))
    line = ReplaceOutside(line, "@@ROWCOUNT", NumberLiteral(std::to_string(recordsAffected_)));
  return ReplaceOutside(line, "++", "&");
}

std::string cProcessCommand::RewriteRowCount(std::string line) const {
  line = ReplaceOutside(line, "=", "");
  line = ReplaceOutside(line, "SELECT", "SELECT " + std::to_string(recordsAffected_) + " as ");
  return ReplaceOutside(line, "@@ROWCOUNT", "");
}

std::string cProcessCommand::IdentityColumn() {
  if (lastInsertTable_.empty()) return {};
  RecordsetPtr rs = OpenRecordset("SELECT * FROM [_" + BareName(lastInsertTable_) + "]");
  if (IsEmptyRecordset(rs)) return {};
  std::string column = rs->Fields("ColName").Value().text();
  rs->Close();
  return column;
}

std::string cProcessCommand::IdentityValue() {
  const std::string column = IdentityColumn();
  if (column.empty()) return "Null";
  RecordsetPtr rs =
      OpenRecordset("SELECT MAX([" + column + "]) as TheMax FROM [" + BareName(lastInsertTable_) + "]");
  std::string value = "Null";
  if (!IsEmptyRecordset(rs) && !rs->Fields("TheMax").Value().isNull())
    value = NumberLiteral(rs->Fields("TheMax").Value().text());
  if (rs->State() == adStateOpen) rs->Close();
  return value;
}

std::string cProcessCommand::RewriteIdentityAssignment(std::string line, bool allowText) {
  const std::string column = IdentityColumn();
  const size_t eq = FindOutside(line, "=");
  if (column.empty()) {
    // No identity known (no INSERT before, or no registered column): the value is Null.
    const size_t tilde = FindOutside(line, "~");
    if (tilde != std::string::npos && tilde < eq) return "SET " + Trim(line.substr(tilde, eq - tilde)) + " = NULL";
    if (StartsWith(line, "SELECT") && eq != std::string::npos)
      return "SELECT NULL As [" + BareName(Trim(line.substr(6, eq - 6))) + "]";
    return ReplaceOutside(line, "@@IDENTITY", "NULL");
  }
  line = ReplaceOutside(line, "=", "");
  line = ReplaceOutside(line, "@@IDENTITY", " FROM " + lastInsertTable_);
  bool wantText = false;
  if (allowText && ContainsOutside(line, "CSTR(")) {
    wantText = true;
    line = ReplaceOutside(ReplaceOutside(line, "CSTR(", ""), ")", "");
  }
  const size_t tilde = FindOutside(line, "~");
  if (tilde == std::string::npos) return "SELECT MAX([" + column + "]) as " + line.substr(std::min<size_t>(6, line.size()));
  const size_t blank = line.find(' ', tilde);
  const std::string name = line.substr(tilde, blank == std::string::npos ? std::string::npos : blank - tilde);
  auto variables = cs::SharedVariables;
  if (!variables || !variables->Exists(name)) return line;
  std::string rest = line.substr(line.find(name) + name.size());
  if (!rest.empty()) rest.erase(0, 1);
  return "SET " + name + (wantText ? " = SELECT CSTR(MAX([" : " = SELECT MAX([") + column +
         (wantText ? "]))" : "])") + rest;
}

const std::string& cProcessCommand::DeclaredParameterType(const std::string& name) {
  const auto known = asTypes_.find(name);
  if (known != asTypes_.end()) return known->second;
  std::string& type = asTypes_[name];
  const size_t first = SqlText::FindNoCase(storedProcedureSQL_, name);
  if (first == std::string::npos) return type;
  const size_t at = storedProcedureSQL_.find(name + " as ", first);
  if (at == std::string::npos) return type;
  const size_t start = at + name.size() + 4;
  const size_t lineEnd = storedProcedureSQL_.find("\r\n", start);
  const size_t comma = storedProcedureSQL_.find(',', start);
  const size_t end = comma != std::string::npos && (lineEnd == std::string::npos || comma < lineEnd) ? comma : lineEnd;
  type = ToUpperAscii(Trim(storedProcedureSQL_.substr(start, end == std::string::npos ? std::string::npos : end - start)));
  return type;
}

std::string cProcessCommand::ParameterLiteral(const std::string& name, const Variant& value) {
  // The declared type decides how a value is written, never what the value looks like.
  const auto declared = parameterTypes_.find(name);
  const bool textParameter = declared != parameterTypes_.end() && IsTextType(declared->second);
  if (const std::string* text = value.stringPtr()) {
    const bool dateForm = !textParameter && value.readsAsDate() &&
                          (text->find('-') == std::string::npos || Like(*text, "?\?-?\?\?-?\?\?\?") ||
                           Like(*text, "?\?-?\?-?\?\?\?"));
    return dateForm ? "#" + ReplaceAll(*text, "'", "''") + "#" : QuoteLiteral(*text);
  }
  if (value.isNull() || value.isEmpty()) return "Null";
  if (textParameter) return QuoteLiteral(value.toString());
  const std::string type = DeclaredParameterType(name);
  // The engine's yes/no values are -1 and 0: a number 1 becomes -1, and True stays True.
  if (type == "BIT")
    return NumberLiteral(value.type() == VarType::Boolean ? (value.toBool() ? "-1" : "0")
                                                          : vartext::formatDouble(value.toDouble() * -1));
  if (Like(type, "VARCHAR(*)")) return QuoteLiteral(value.toString());
  switch (value.type()) {
    case VarType::Date: return "#" + value.toString() + "#";
    case VarType::Boolean: return value.toString();
    default: return NumberLiteral(value.toString());
  }
}

bool cProcessCommand::VariableDeclaredAsText(const std::string& name) {
  if (!declaredTypesRead_) {
    for (const ProcedureParameter& v : ReadDeclarations(storedProcedureSQL_)) {
      std::string key(1, '~');
      key += ToUpperAscii(v.name.substr(1));
      variableTypes_.emplace(std::move(key), v.type);
    }
    declaredTypesRead_ = true;
  }
  const auto it = variableTypes_.find(name);
  return it != variableTypes_.end() && IsTextType(it->second);
}

std::string cProcessCommand::VariableLiteral(const std::string& name, const Variant& value, bool forCondition) {
  const bool asText = VariableDeclaredAsText(name);
  if (value.isNull() || value.isEmpty()) return forCondition ? "Null" : asText ? "''" : "0";
  const std::string text = value.toString();
  if (asText) return QuoteLiteral(text);
  if (value.readsAsNumber()) return NumberLiteral(text);
  if (value.readsAsDate()) return "#" + ReplaceAll(text, "'", "''") + "#";
  return QuoteLiteral(text);
}

std::string cProcessCommand::SubstituteVariables(const std::string& text, bool forCondition) {
  const auto variables = cs::SharedVariables;
  if (!variables || variables->empty() || text.find('~') == std::string::npos) return text;
  const std::string mask = MaskLiterals(text);
  std::string out;
  size_t copied = 0;
  for (size_t k = mask.find('~'); k != std::string::npos; k = mask.find('~', k + 1)) {
    size_t end = k + 1;
    while (end < mask.size() && SqlText::IsNameChar(mask[end])) ++end;
    const std::string name = ToUpperAscii(text.substr(k, end - k));
    const Variant* value = variables->Find(name);
    if (!value) continue;
    out.append(text, copied, k - copied);
    out += VariableLiteral(name, *value, forCondition);
    copied = end;
    k = end - 1;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

void cProcessCommand::CountRows(RecordsetPtr rs) {
  std::string folder;
  const std::string file = cTempFile::GetTempFile(folder);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  rs->Save(file);
  rs->Close();
  if (!std::filesystem::exists(file, ec)) return;
  RecordsetPtr copy = Recordset::create();
  copy->Open(file);
  std::filesystem::remove(file, ec);
  recordsAffected_ = copy->RecordCount();
  copy->Close();
}

// ---------------------------------------------------------------- temporary saved queries

std::optional<std::string> cProcessCommand::SubQueryValue(const std::string& sub) {
  const std::string inner = WithRetry([&] { return cs::ConvertSql(sub.substr(1, sub.size() - 2)); });
  RecordsetPtr rs;
  try {
    rs = OpenRecordset(inner);
  } catch (const Error& e) {
    if (e.number() == errnum::kStatementRefused) return std::nullopt;
    throw;
  }
  std::string value = "Null";
  if (!IsEmptyRecordset(rs) && rs->Fields().Count() > 0 && !rs->Fields(0).Value().isNull()) {
    const Field field = rs->Fields(0);
    switch (field.Type()) {
      case adVarWChar: case adVarChar: case adWChar: case adChar: case 8 /* BSTR */:
      case adLongVarChar: case adLongVarWChar:
        value = QuoteLiteral(field.Value().toString());
        break;
      case adDate: case adDBDate: case adDBTimeStamp:
        value = "#" + field.Value().toString() + "#";
        break;
      default:
        value = NumberLiteral(field.Value().toString());
    }
  }
  if (rs->State() == adStateOpen) rs->Close();
  return value;
}

std::string cProcessCommand::CheckForQuery(std::string& sSQL) {
  const size_t from = FindOutside(sSQL, " FROM ");
  if (from == std::string::npos) return sSQL;
  const std::string tail = sSQL.substr(from + 1);
  const std::string tailMask = MaskLiterals(tail);
  if (!Like(tailMask, "* ? *")) return sSQL;

  // A one-letter alias right after a parenthesis closes a derived table: ") X ".
  size_t alias = std::string::npos;
  for (size_t k = tailMask.size() >= 2 ? tailMask.size() - 2 : 0; k >= 1 && k < tailMask.size(); --k) {
    const char c = tailMask[k];
    if (c == ' ' || c == '*' || c == '=' || c == '(' || c == ')' || c == '\'' || c == kMaskChar) continue;
    const char before2 = k >= 2 ? tailMask[k - 2] : tailMask[k - 1];
    if (tailMask[k + 1] == ' ' && tailMask[k - 1] == ' ' && before2 == ')' &&
        ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      alias = k;
      break;
    }
  }

  if (alias == std::string::npos) {
    if (!ContainsOutside(sSQL, "(SELECT ") || !Like(sSQL, "UPDATE *")) return sSQL;
    // Value sub-queries of an UPDATE are run first, the last-written first, and
    // replaced by their value. IN and EXISTS sub-queries are no values, and one
    // the engine refuses on its own (a correlated one) is left for it to run in place.
    size_t searchEnd = std::string::npos;
    for (;;) {
      const std::string mask = MaskLiterals(sSQL);
      const size_t p = mask.rfind("(SELECT ", searchEnd);
      if (p == std::string::npos) break;
      searchEnd = p == 0 ? 0 : p - 1;
      size_t close = std::string::npos;
      int depth = 0;
      for (size_t k = p + 1; k < mask.size(); ++k) {
        if (mask[k] == '(') ++depth;
        if (mask[k] == ')' && depth-- == 0) {
          close = k;
          break;
        }
      }
      const bool last = p == 0;
      if (close != std::string::npos && !IsSetOperand(mask, p)) {
        const std::string sub = sSQL.substr(p, close - p + 1);
        if (const auto value = SubQueryValue(sub)) sSQL.replace(p, sub.size(), *value);
      }
      if (last) break;
    }
    return sSQL;
  }

  // The derived table: from the "(" that opens it to the ")" before the alias.
  size_t end = std::string::npos, start = std::string::npos;
  int level = 0;
  for (size_t k = alias + 1; k-- > 0;) {
    const char c = tailMask[k];
    if (c == ')') {
      if (level++ == 0) end = k + 1;
    } else if (c == '(' && level > 0) {
      if (level == 1) {
        start = k;
        break;
      }
      --level;
    }
  }
  if (start == std::string::npos || end == std::string::npos) return sSQL;
  const std::string inner = Trim(tail.substr(start + 1, end - start - 2));
  if (inner.empty()) return sSQL;

  std::string innerCopy = inner;
  std::string innerSQL = CheckForQuery(innerCopy);
  ConnectionPtr connection = database_->RequireDb();
  clsDaoAccess maker;
  QName = WithRetry([&] { return maker.CreateQuery(innerSQL, connection); });
  QueryCreated = true;

  const std::string a(1, tail[alias]);
  std::string rewritten = sSQL;
  rewritten.erase(from + 1 + start, end - start);
  rewritten = ReplaceOutside(rewritten, " " + a + " ", " " + QName + " ");
  rewritten = ReplaceOutside(rewritten, " " + a + ".", " " + QName + ".");
  rewritten = ReplaceOutside(rewritten, "(" + a + ".", "(" + QName + ".");
  if (rewritten == sSQL) return sSQL;  // nothing left to rewrite: stop here
  sSQL = rewritten;
  std::string further = CheckForQuery(sSQL);
  return further.empty() ? sSQL : further;
}

void cProcessCommand::DeleteQuery(const std::string& sQueryName) {
  clsDaoAccess maker;
  maker.setcDbPath(database_->RequireDb()->Properties("Data Source").text());
  std::string name = sQueryName;
  maker.DeleteQuery(name);
}

void cProcessCommand::DeleteQuerys() {
  ConnectionPtr connection = database_->RequireDb();
  RecordsetPtr views = WithRetry([&] { return connection->OpenSchema(adSchemaViews); });
  const int64_t thisMinute = MinuteIndex(LocalNow().serial);
  for (; !views->EndOfFile(); views->MoveNext()) {
    const std::string name = views->Fields("TABLE_NAME").Value().text();
    if (name.size() <= 5 || name.compare(0, 5, "QUERY") != 0 ||
        !std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const Variant created = views->Fields("DATE_CREATED").Value();
    if (!created.isNull() && MinuteIndex(created.toDate().serial) == thisMinute) continue;
    database_->BeginTrans();
    try {
      Execute("DROP VIEW " + name);
    } catch (...) {
      database_->RollbackTrans();
      throw;
    }
    database_->CommitTrans();
  }
  views->Close();
}

}  // namespace tirvane
