// IF conditions: the cheap cases (two numbers, two quoted texts, a variable
// tested for Null) decided here, the rest by the engine on a one-row query,
// so that no answer ever depends on the rows of some table.
#include "spemulation/EvalExpressions.h"

#include <array>
#include <string_view>
#include <vector>

#include "dataaccess/Utilities.h"
#include "spemulation/LiteralText.h"
#include "spemulation/cProcessCommand.h"
#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"

namespace tirvane {

namespace {

using namespace literaltext;

// The comparison operators in order of preference.
constexpr std::array<std::string_view, 6> kOperators = {">=", "<=", "<>", ">", "<", "="};

std::string_view FirstOperator(const std::string& expr) {
  for (std::string_view op : kOperators)
    if (ContainsOutside(expr, op)) return op;
  return {};
}

// The text before the first occurrence of op outside literals, and the text
// between it and the next one (or the end).
std::pair<std::string, std::string> FirstTwoPieces(const std::string& expr, std::string_view op) {
  const size_t first = FindOutside(expr, op);
  const size_t second = FindOutside(expr, op, first + op.size());
  const size_t end = second == std::string::npos ? expr.size() : second;
  return {expr.substr(0, first), expr.substr(first + op.size(), end - first - op.size())};
}

bool Compare(double a, double b, std::string_view op) {
  if (op == ">=") return a >= b;
  if (op == "<=") return a <= b;
  if (op == "<>") return a != b;
  if (op == ">") return a > b;
  if (op == "<") return a < b;
  return a == b;
}

// The classic engine's LEN written without parentheses ("LEN X  > 3") made a call again.
std::string RepairLen(const std::string& expr) {
  const size_t gt = FindOutside(expr, ">");
  std::string head = expr.substr(0, gt);
  if (SqlText::Like(head, "LEN *")) {
    head = SqlText::ReplaceAll(head, "LEN ", "LEN(");
    head = SqlText::ReplaceAll(head, "  ", ")");
  }
  return head + expr.substr(gt);
}

}  // namespace

bool AskEngine(const std::string& condition, cProcessCommand& owner) {
  return !IsEmptyRecordset(owner.OpenRecordset("SELECT 1 WHERE " + condition));
}

bool EvaluateCondition(const std::string& expr, const std::string& varName, cProcessCommand& owner) {
  const std::string e = Trim(expr);
  const bool testsNotNull = LikeOutside(e, "* IS NOT NULL*");
  if (testsNotNull || LikeOutside(e, "* IS NULL*")) {
    const auto& variables = Conversion_Source::SharedVariables;
    const Variant* value = variables ? variables->Find(Trim(varName)) : nullptr;
    if (!value) return AskEngine(e, owner);
    const bool isNull = value->isNull() || value->isEmpty();
    return testsNotNull ? !isNull : isNull;
  }

  const bool andOr = ContainsOutside(e, " AND ") || ContainsOutside(e, " OR ");
  const bool quoted = e.find('\'') != std::string::npos;
  const std::string_view op = FirstOperator(e);
  if (andOr || op.empty()) return AskEngine(e, owner);

  const auto [left, right] = FirstTwoPieces(e, op);
  if (!quoted) {
    const auto a = vartext::parseNumber(left);
    const auto b = vartext::parseNumber(right);
    if (a && b) return Compare(*a, *b, op);
    return AskEngine(e, owner);
  }
  if ((op == "=" || op == "<>") && IsSingleLiteral(left) && IsSingleLiteral(right)) {
    // The engine compares texts without regard to letter case; so does this shortcut.
    const bool equal = EqualsNoCase(UnquoteLiteral(left), UnquoteLiteral(right));
    return op == "=" ? equal : !equal;
  }
  if (op == ">") return AskEngine(RepairLen(e), owner);
  return AskEngine(e, owner);
}

}  // namespace tirvane
