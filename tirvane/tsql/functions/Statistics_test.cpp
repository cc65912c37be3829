// The statistical aggregates on SQLite alone: NULLs left out, the sample forms
// NULL below two values, and window frames that drop rows as they move.
#include "tsql/functions/Statistics.h"

#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

using StatisticsTest = FunctionTest;

TEST_F(StatisticsTest, GroupsAndFrames) {
  const std::string rows = " FROM (SELECT 1 AS i, 1 AS x UNION ALL SELECT 2, NULL UNION ALL SELECT 3, 3 "
                           "UNION ALL SELECT 4, 9)";
  check({
      {("(SELECT tsql_var(x)" + rows + " WHERE i <> 3)").c_str(), "r:32.0"},
      {("(SELECT tsql_varp(x)" + rows + " WHERE i < 4)").c_str(), "r:1.0"},
      {("(SELECT tsql_stdevp(x)" + rows + " WHERE i = 3)").c_str(), "r:0.0"},
      {("(SELECT tsql_stdev(x)" + rows + " WHERE i < 3)").c_str(), "NULL"},
      {("(SELECT tsql_var(x)" + rows + " WHERE i = 2)").c_str(), "NULL"},
      // Three rows at most in each frame: the first value leaves it at the fourth row, the NULL at none.
      {("(SELECT group_concat(ifnull(v, 'N'), ' ') FROM (SELECT tsql_var(x) OVER (ORDER BY i ROWS BETWEEN 2 "
        "PRECEDING AND CURRENT ROW) AS v" + rows + " ORDER BY i))").c_str(),
       "t:N N 2.0 18.0"},
  });
}

}  // namespace
}  // namespace tirvane::tsql
