// Join rebuilding: the desktop engine wants two or more joins nested in
// parentheses, "((A INNER JOIN B ON c1) LEFT JOIN C ON c2)", where T-SQL
// writes them one after the other. The joins are nested left-deep in the
// order written, each table with its alias and each condition whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane::CreateJoin {

struct JoinRecord {
  std::string JoinType;    // "INNER JOIN", "LEFT JOIN", "RIGHT JOIN", ...
  std::string RightTable;  // the joined table as written, alias included
  std::string Condition;   // the whole ON condition; empty for a join without ON
};

// The joins of the FROM clause being rebuilt, and the table they start from.
extern thread_local std::vector<JoinRecord> JoinList;
extern thread_local std::string FirstTable;

void ResetJoins(std::string_view firstTable);
void AddJoin(std::string_view joinType, std::string_view table, std::string_view condition);
// The nested clause for FirstTable and the records of JoinList.
std::string BuildJoins();
// Appends one join to an open clause: " TYPE TABLE ON condition)".
void AppendJoin(std::string& clause, const JoinRecord& record);

// The text after " FROM " rebuilt with nested joins, the clauses after the
// joins (WHERE, GROUP BY, HAVING, ORDER BY, UNION ...) kept; nothing when it
// holds fewer than two joins outside parentheses or cannot be read as joins.
std::optional<std::string> RebuildFromClause(std::string_view fromText);

}  // namespace tirvane::CreateJoin
