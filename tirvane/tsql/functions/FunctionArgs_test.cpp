// How every function reads its arguments: int arguments from reals and text
// with T-SQL's conversion errors, dates from text and day numbers, character
// data from numbers.
#include "tsql/functions/FunctionArgs.h"

#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

using FunctionArgsTest = FunctionTest;

TEST_F(FunctionArgsTest, IntArgumentsConvertLikeSqlServer) {
  check({
      {"tsql_left('abcdef', 2.9)", "t:ab"},
      {"tsql_left('abcdef', '3')", "t:abc"},
      {"tsql_left('abcdef', ' 3 ')", "t:abc"},
      {"tsql_left('abcdef', 'x')", "error 245: Conversion failed when converting the varchar value 'x' to data type int."},
      {"tsql_left('abcdef', 3000000000)",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"tsql_left('abcdef', 3000000000.5)",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"tsql_left('abcdef', '99999999999999999999')",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
  });
}

TEST_F(FunctionArgsTest, DateArgumentsFromTextAndDayNumbers) {
  check({
      {"tsql_day('2024-03-04 10:00:00')", "i:4"},
      {"tsql_day('March 4, 2024')", "i:4"},
      {"tsql_day(2)", "i:3"},
      {"tsql_day(1.75)", "i:2"},
      {"tsql_datepart('hour', 1.75)", "i:18"},
      {"tsql_day(X'00')", "error 241: Conversion failed when converting date and/or time from character string."},
      {"tsql_day(1e10)", "error 241: Conversion failed when converting date and/or time from character string."},
  });
}

TEST_F(FunctionArgsTest, NumbersAsCharacterData) {
  check({
      {"tsql_reverse(123)", "t:321"},
      {"tsql_upper(1.5)", "t:1.5"},
      {"tsql_concat(1e20)", "t:1e+20"},
      {"tsql_concat(-0.0)", "t:0"},
      {"tsql_concat(9223372036854775807)", "t:9223372036854775807"},
  });
}

}  // namespace
}  // namespace tirvane::tsql
