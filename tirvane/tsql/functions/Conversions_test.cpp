// CAST/CONVERT and TRY_CONVERT on a real SQLite connection: the value,
// target, style and source type in; SQL Server's documented result or error out.
#include "tsql/functions/Conversions.h"

#include "tsql/functions/FunctionTesting.h"

namespace tirvane::tsql {
namespace {

using ConversionsTest = FunctionTest;

// Each accepted type text must parse to the exact kind and sizes, and each malformed one to
// nullopt. Names are matched case-insensitively ("INT"), numeric maps to the same Decimal kind as
// decimal, and a space after the comma is allowed. A bare varchar takes length 30. Lengths must be
// digits: negative, non-numeric and over-limit lengths are rejected, and the limits differ by
// kind, since varchar(8000) is accepted while nvarchar(4001) is not.
TEST(TypeText, ParsesTheNamesTypeNameWrites) {
  EXPECT_EQ(parseTypeText("decimal(10,2)"), (SqlType{TypeKind::Decimal, 0, 10, 2}));
  EXPECT_EQ(parseTypeText("varchar(30)"), (SqlType{TypeKind::VarChar, 30}));
  EXPECT_EQ(parseTypeText("nvarchar(max)"), (SqlType{TypeKind::NVarChar, SqlType::kMax}));
  EXPECT_EQ(parseTypeText("varchar"), (SqlType{TypeKind::VarChar, 30}));
  EXPECT_EQ(parseTypeText("INT"), (SqlType{TypeKind::Int}));
  EXPECT_EQ(parseTypeText("numeric(5, 1)"), (SqlType{TypeKind::Decimal, 0, 5, 1}));
  EXPECT_EQ(parseTypeText("nosuchtype"), std::nullopt);
  EXPECT_EQ(parseTypeText("varchar(x)"), std::nullopt);
  EXPECT_EQ(parseTypeText("char(-5)"), std::nullopt);
  EXPECT_EQ(parseTypeText("char(100000)"), std::nullopt);
  EXPECT_EQ(parseTypeText("nvarchar(4001)"), std::nullopt);
  EXPECT_EQ(parseTypeText("varchar(8000)"), (SqlType{TypeKind::VarChar, 8000}));
}

// Each pair is a SQL expression and its expected rendering. The prefix gives the SQLite storage
// class (i: integer, r: real, t: text), with NULL or the raised error number and message
// otherwise. Text is trimmed, and '' becomes 0, but text with a fraction fails instead of
// truncating. Numbers truncate toward zero (44.95 and -44.95 give 44 and -44), except that money
// rounds (44.5 gives 45). Datetime 2024-03-04 18:00 is day 45353 plus 0.75 and rounds up to 45354.
// The error messages name the source type, with '' read as varchar.
TEST_F(ConversionsTest, ToInteger) {
  check({
      {"tsql_convert('int', ' 42 ', NULL, 'varchar(10)')", "i:42"},
      {"tsql_convert('int', '-7', NULL, '')", "i:-7"},
      {"tsql_convert('int', '+7', NULL, '')", "i:7"},
      {"tsql_convert('int', '', NULL, '')", "i:0"},
      {"tsql_convert('int', '1.5', NULL, 'varchar(10)')",
       "error 245: Conversion failed when converting the varchar value '1.5' to data type int."},
      {"tsql_convert('int', 'abc', NULL, 'nvarchar(10)')",
       "error 245: Conversion failed when converting the nvarchar value 'abc' to data type int."},
      {"tsql_convert('int', '99999999999', NULL, '')",
       "error 248: The conversion of the varchar value '99999999999' overflowed an int column."},
      {"tsql_convert('smallint', '40000', NULL, '')",
       "error 244: The conversion of the varchar value '40000' overflowed an INT2 column. Use a larger integer column."},
      {"tsql_convert('tinyint', '-1', NULL, '')",
       "error 244: The conversion of the varchar value '-1' overflowed an INT1 column. Use a larger integer column."},
      {"tsql_convert('int', 44.95, NULL, 'decimal(4,2)')", "i:44"},
      {"tsql_convert('int', -44.95, NULL, '')", "i:-44"},
      {"tsql_convert('int', 44.5, NULL, 'money')", "i:45"},
      {"tsql_convert('int', 3000000000.0, NULL, '')",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"tsql_convert('int', 3000000000, NULL, 'bigint')",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"tsql_convert('tinyint', 300, NULL, 'int')",
       "error 8115: Arithmetic overflow error converting expression to data type tinyint."},
      {"tsql_convert('bigint', 3000000000, NULL, '')", "i:3000000000"},
      {"tsql_convert('int', '2024-03-04 18:00:00', NULL, 'datetime')", "i:45354"},
      {"tsql_convert('int', '2024-03-04 00:00:00', NULL, 'date')",
       "error 529: Explicit conversion from data type date to int is not allowed."},
      {"tsql_convert('int', NULL, NULL, '')", "NULL"},
  });
}

// Rounding is half away from zero at the target scale, so 12.345 and -12.345 give 12.35 and
// -12.35. With a decimal source, 2.675 gives 2.68 even though the nearest double lies just below
// 2.675. A whole result comes back as an integer (' 12 ' gives i:12). decimal(4,2) holds at most
// 99.99, so 99.999 rounds to 100.00, which needs five digits and overflows. Exponent text is
// rejected for decimal. Money keeps four places and accepts a $ sign and comma grouping.
TEST_F(ConversionsTest, ToDecimalAndMoney) {
  check({
      {"tsql_convert('decimal(10,2)', 12.345, NULL, '')", "r:12.35"},
      {"tsql_convert('decimal(10,2)', 2.675, NULL, 'decimal(4,3)')", "r:2.68"},
      {"tsql_convert('decimal(10,2)', -12.345, NULL, '')", "r:-12.35"},
      {"tsql_convert('decimal(10,2)', '12.5', NULL, '')", "r:12.5"},
      {"tsql_convert('decimal(10,2)', ' 12 ', NULL, '')", "i:12"},
      {"tsql_convert('decimal(4,1)', '1234.56', NULL, 'varchar(10)')",
       "error 8115: Arithmetic overflow error converting varchar to data type numeric."},
      {"tsql_convert('decimal(4,2)', 123.4, NULL, 'decimal(5,1)')",
       "error 8115: Arithmetic overflow error converting numeric to data type numeric."},
      {"tsql_convert('decimal(3,0)', 1000, NULL, 'int')",
       "error 8115: Arithmetic overflow error converting int to data type numeric."},
      {"tsql_convert('decimal(4,2)', 99.999, NULL, 'decimal(5,3)')",
       "error 8115: Arithmetic overflow error converting numeric to data type numeric."},
      {"tsql_convert('decimal(10,2)', 'abc', NULL, '')",
       "error 8114: Error converting data type varchar to numeric."},
      {"tsql_convert('decimal(10,2)', '1e5', NULL, '')",
       "error 8114: Error converting data type varchar to numeric."},
      {"tsql_convert('money', 12.34567, NULL, '')", "r:12.3457"},
      {"tsql_convert('money', '$1,234.5', NULL, '')", "r:1234.5"},
      {"tsql_convert('money', 'x', NULL, '')",
       "error 235: Cannot convert a char value to money. The char value has incorrect syntax."},
  });
}

// For bit, any nonzero number, including -0.5, gives 1. Text may be TRUE or false in any case, or
// a number such as '7'. Other words fail with 245. For float, exponent text and surrounding spaces
// are accepted but 'inf' is not, and the error names the target (float or real). Datetime noon is
// half a day, so 2024-03-04 12:00 gives 45353.5.
TEST_F(ConversionsTest, ToBitAndFloat) {
  check({
      {"tsql_convert('bit', 5, NULL, '')", "i:1"},
      {"tsql_convert('bit', 0, NULL, '')", "i:0"},
      {"tsql_convert('bit', -0.5, NULL, '')", "i:1"},
      {"tsql_convert('bit', 'TRUE', NULL, '')", "i:1"},
      {"tsql_convert('bit', 'false', NULL, '')", "i:0"},
      {"tsql_convert('bit', '0', NULL, '')", "i:0"},
      {"tsql_convert('bit', '7', NULL, '')", "i:1"},
      {"tsql_convert('bit', 'yes', NULL, '')",
       "error 245: Conversion failed when converting the varchar value 'yes' to data type bit."},
      {"tsql_convert('float', '1.5e3', NULL, '')", "r:1500.0"},
      {"tsql_convert('float', ' -2.25 ', NULL, '')", "r:-2.25"},
      {"tsql_convert('float', 3, NULL, '')", "r:3.0"},
      {"tsql_convert('float', 'abc', NULL, '')", "error 8114: Error converting data type varchar to float."},
      {"tsql_convert('float', 'inf', NULL, '')", "error 8114: Error converting data type varchar to float."},
      {"tsql_convert('real', 'x', NULL, '')", "error 8114: Error converting data type varchar to real."},
      {"tsql_convert('float', '2024-03-04 12:00:00', NULL, 'datetime')", "r:45353.5"},
  });
}

// The source type decides the text layout. A decimal is padded to its scale (12 as decimal(10,3)
// gives 12.000) and keeps the leading zero of -0.5. Money style NULL or 0 gives two places, style
// 1 adds comma grouping, and style 2 gives four places. Float defaults to six significant digits
// with a three-digit exponent, and style 1 gives eight. A source of '' for a real value formats
// like float. An int too long for varchar gives '*', while nvarchar or a decimal source raises
// 8115 ('12.50' needs five characters, not three). char pads with spaces.
TEST_F(ConversionsTest, NumbersToText) {
  check({
      {"tsql_convert('varchar(30)', 42, NULL, 'int')", "t:42"},
      {"tsql_convert('varchar(30)', 12.5, NULL, 'decimal(10,2)')", "t:12.50"},
      {"tsql_convert('varchar(30)', 12, NULL, 'decimal(10,3)')", "t:12.000"},
      {"tsql_convert('varchar(30)', -0.5, NULL, 'decimal(5,1)')", "t:-0.5"},
      {"tsql_convert('varchar(30)', 12.5, 0, 'money')", "t:12.50"},
      {"tsql_convert('varchar(30)', 12.5, NULL, 'money')", "t:12.50"},
      {"tsql_convert('varchar(30)', 1234567.5, 1, 'money')", "t:1,234,567.50"},
      {"tsql_convert('varchar(30)', 12.5, 2, 'money')", "t:12.5000"},
      {"tsql_convert('varchar(30)', 1234.5678, NULL, 'float')", "t:1234.57"},
      {"tsql_convert('varchar(30)', 1234567.0, NULL, 'float')", "t:1.23457e+006"},
      {"tsql_convert('varchar(30)', 0.00001, NULL, 'float')", "t:1e-005"},
      {"tsql_convert('varchar(30)', 1234.5678, NULL, '')", "t:1234.57"},
      {"tsql_convert('varchar(30)', 1234.5678, 1, 'float')", "t:1.2345678e+003"},
      {"tsql_convert('varchar(30)', 1, NULL, 'bit')", "t:1"},
      {"tsql_convert('varchar(2)', 123, NULL, 'int')", "t:*"},
      {"tsql_convert('char(5)', 12, NULL, 'int')", "t:12   "},
      {"tsql_convert('nvarchar(2)', 123, NULL, 'int')",
       "error 8115: Arithmetic overflow error converting expression to data type nvarchar."},
      {"tsql_convert('varchar(3)', 12.5, NULL, 'decimal(10,2)')",
       "error 8115: Arithmetic overflow error converting numeric to data type varchar."},
  });
}

// Text shortens silently to the target length, counted in characters, not bytes: 'äöüß' into
// varchar(3) keeps three letters, and nchar(3) pads '日' with two spaces. A bare varchar cuts 40
// characters to 30. Converting to varchar replaces 日 with '?' but keeps €, while nvarchar keeps
// every character.
TEST_F(ConversionsTest, TextToText) {
  check({
      {"tsql_convert('varchar(3)', 'abcdef', NULL, 'varchar(10)')", "t:abc"},
      {"tsql_convert('varchar(3)', 'äöüß', NULL, 'nvarchar(10)')", "t:äöü"},
      {"tsql_convert('char(5)', 'ab', NULL, '')", "t:ab   "},
      {"tsql_convert('nchar(3)', '日', NULL, 'nvarchar(1)')", "t:日  "},
      {"tsql_convert('varchar(max)', 'abc', NULL, '')", "t:abc"},
      {"tsql_convert('varchar', tsql_replicate('x', 40), NULL, '')", "t:xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"tsql_convert('varchar(10)', 'a日€', NULL, 'nvarchar(10)')", "t:a?€"},
      {"tsql_convert('nvarchar(10)', 'a日€', NULL, 'nvarchar(10)')", "t:a日€"},
  });
}

// Styles NULL, 0 and 100 give the same month-name layout. A style below 100 gives a two-digit year
// and the matching 100-plus style a four-digit one. In 0, 100 and 109 the hour has no leading zero
// and is padded with a space instead.
TEST_F(ConversionsTest, DatesToTextByStyle) {
  // The value is a text literal. The 'datetime' source argument in each call makes it read as a
  // datetime, not as text.
  const char* v = "'2024-03-04 13:05:09.120'";
  // The style is kept as SQL text so that NULL can be spliced into the call like any number.
  struct StyleCase {
    const char* style;
    const char* expected;
  };
  // Every style in this table is checked against the same instant, 13:05:09.120, so only the
  // layout differs between rows.
  const StyleCase cases[] = {
      {"NULL", "t:Mar  4 2024  1:05PM"},
      {"0", "t:Mar  4 2024  1:05PM"},
      {"100", "t:Mar  4 2024  1:05PM"},
      {"1", "t:03/04/24"},
      {"101", "t:03/04/2024"},
      {"2", "t:24.03.04"},
      {"102", "t:2024.03.04"},
      {"3", "t:04/03/24"},
      {"103", "t:04/03/2024"},
      {"4", "t:04.03.24"},
      {"104", "t:04.03.2024"},
      {"5", "t:04-03-24"},
      {"105", "t:04-03-2024"},
      {"106", "t:04 Mar 2024"},
      {"107", "t:Mar 04, 2024"},
      {"108", "t:13:05:09"},
      {"109", "t:Mar  4 2024  1:05:09:120PM"},
      {"110", "t:03-04-2024"},
      {"11", "t:24/03/04"},
      {"111", "t:2024/03/04"},
      {"12", "t:240304"},
      {"112", "t:20240304"},
      {"113", "t:04 Mar 2024 13:05:09:120"},
      {"114", "t:13:05:09:120"},
      {"20", "t:2024-03-04 13:05:09"},
      {"120", "t:2024-03-04 13:05:09"},
      {"21", "t:2024-03-04 13:05:09.120"},
      {"121", "t:2024-03-04 13:05:09.120"},
      {"23", "t:2024-03-04"},
      {"126", "t:2024-03-04T13:05:09.120"},
  };
  // Each call is built as SQL text, and the style is streamed into the failure message to show
  // which row failed.
  for (const StyleCase& c : cases)
    EXPECT_EQ(eval(std::string("tsql_convert('varchar(30)', ") + v + ", " + c.style + ", 'datetime')"), c.expected)
        << "style " << c.style;
  // Midnight prints as 12:00AM and half past noon as 12:30PM. Style 126 drops the fraction when
  // the milliseconds are zero. A date source defaults to yyyy-mm-dd and a time source to hh:mm:ss.
  // varchar(10) cuts style 120 down to its date part. A style that does not apply to datetime
  // raises 281, with the style in the message.
  check({
      {"tsql_convert('varchar(30)', '2024-03-04 00:00:00', NULL, 'datetime')", "t:Mar  4 2024 12:00AM"},
      {"tsql_convert('varchar(30)', '2024-12-25 12:30:00', 0, 'datetime')", "t:Dec 25 2024 12:30PM"},
      {"tsql_convert('varchar(30)', '2024-03-04 13:05:09', 126, 'datetime')", "t:2024-03-04T13:05:09"},
      {"tsql_convert('varchar(30)', '2024-03-04 00:00:00', NULL, 'date')", "t:2024-03-04"},
      {"tsql_convert('varchar(30)', '1900-01-01 13:05:09', NULL, 'time')", "t:13:05:09"},
      {"tsql_convert('varchar(10)', '2024-03-04 13:05:09', 120, 'datetime')", "t:2024-03-04"},
      {"tsql_convert('varchar(30)', '2024-03-04 13:05:09', 999, 'datetime')",
       "error 281: 999 is not a valid style number when converting from datetime to a character string."},
  });
}

TEST_F(ConversionsTest, TextToDates) {
  check({
      {"tsql_convert('datetime', '04/03/2024', 103, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '04/03/2024', 101, '')", "t:2024-04-03 00:00:00"},
      {"tsql_convert('datetime', '04/03/2024', NULL, '')", "t:2024-04-03 00:00:00"},
      {"tsql_convert('datetime', '04.03.2024', 104, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '04-03-24', 5, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '2024/03/04', 111, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '20240304', 112, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '240304', 12, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '24.03.04', 2, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', 'Mar  4 2024  1:05PM', 100, '')", "t:2024-03-04 13:05:00"},
      {"tsql_convert('datetime', 'Mar  4 2024  1:05:09:120PM', 109, '')", "t:2024-03-04 13:05:09.120"},
      {"tsql_convert('datetime', '04 Mar 2024 13:05:09:120', 113, '')", "t:2024-03-04 13:05:09.120"},
      {"tsql_convert('datetime', 'Mar 04, 24', 7, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', '2024-03-04T13:05:09.5', 126, '')", "t:2024-03-04 13:05:09.500"},
      {"tsql_convert('date', '2024-03-04 13:05:09', NULL, '')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('date', '1500-01-01', NULL, '')", "t:1500-01-01 00:00:00"},
      {"tsql_convert('datetime', '2024-03-04 13:05:09.12345', NULL, '')", "t:2024-03-04 13:05:09.123"},
      {"tsql_convert('datetime', '2024-03-04 13:05:09.998', NULL, '')", "t:2024-03-04 13:05:09.997"},
      {"tsql_convert('datetime2', '2024-03-04 13:05:09.998', NULL, '')", "t:2024-03-04 13:05:09.998"},
      {"tsql_convert('smalldatetime', '2024-03-04 13:05:29', NULL, '')", "t:2024-03-04 13:05:00"},
      {"tsql_convert('smalldatetime', '2024-03-04 23:59:30', NULL, '')", "t:2024-03-05 00:00:00"},
      {"tsql_convert('time', '2024-03-04 13:05:09', NULL, '')", "t:1900-01-01 13:05:09"},
      {"tsql_convert('datetime2', '2024-03-04 13:05:09.5', NULL, '')", "t:2024-03-04 13:05:09.500"},
      {"tsql_convert('datetime', 1, NULL, '')", "t:1900-01-02 00:00:00"},
      {"tsql_convert('date', '2024-03-04 13:05:09', NULL, 'datetime')", "t:2024-03-04 00:00:00"},
      {"tsql_convert('datetime', 'abc', NULL, '')",
       "error 241: Conversion failed when converting date and/or time from character string."},
      {"tsql_convert('datetime', '1700-01-01', NULL, '')",
       "error 242: The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
      {"tsql_convert('datetime', '2023-02-29', NULL, '')",
       "error 242: The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
      {"tsql_convert('date', '2023-02-29', NULL, '')",
       "error 241: Conversion failed when converting date and/or time from character string."},
      {"tsql_convert('smalldatetime', '2080-01-01', NULL, '')",
       "error 242: The conversion of a varchar data type to a smalldatetime data type resulted in an out-of-range "
       "value."},
      {"tsql_convert('date', 1, NULL, '')", "error 529: Explicit conversion from data type int to date is not allowed."},
  });
}

// A GUID comes back upper-cased and without braces, and malformed text raises 8169. An unknown
// source type is ignored and the value's storage class is used, but an unknown target raises 243.
// varbinary takes the bytes of text, so 'AB' gives 41 42. It takes an int as four big-endian
// bytes, so 258 = 0x102 gives 00000102.
TEST_F(ConversionsTest, GuidsAndOtherTargets) {
  check({
      {"tsql_convert('uniqueidentifier', '6f9619ff-8b86-d011-b42d-00c04fc964ff', NULL, '')",
       "t:6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"tsql_convert('uniqueidentifier', '{6F9619FF-8B86-D011-B42D-00C04FC964FF}', NULL, '')",
       "t:6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"tsql_convert('uniqueidentifier', 'not-a-guid', NULL, '')",
       "error 8169: Conversion failed when converting from a character string to uniqueidentifier."},
      {"tsql_convert('varchar(10)', 'x', NULL, 'nosuchtype')", "t:x"},
      {"tsql_convert('nosuchtype', 'x', NULL, '')", "error 243: Type nosuchtype is not a defined system type."},
      {"hex(tsql_convert('varbinary(10)', 'AB', NULL, ''))", "t:4142"},
      {"hex(tsql_convert('varbinary(10)', 258, NULL, 'int'))", "t:00000102"},
  });
}

// Conversion failures give NULL: bad syntax, overflow, out-of-range or impossible dates, bad
// GUIDs, and an nvarchar that is too short. An unknown target type (243) and a disallowed pair of
// types (529) still raise their errors, just as tsql_convert does.
TEST_F(ConversionsTest, TryConvertGivesNullForFailedConversionsOnly) {
  check({
      {"tsql_try_convert('int', 'abc', NULL, '')", "NULL"},
      {"tsql_try_convert('int', '99999999999', NULL, '')", "NULL"},
      {"tsql_try_convert('int', '12', NULL, '')", "i:12"},
      {"tsql_try_convert('decimal(4,2)', 123.4, NULL, '')", "NULL"},
      {"tsql_try_convert('datetime', '2024-02-30', NULL, '')", "NULL"},
      {"tsql_try_convert('datetime', '04/03/2024', 103, '')", "t:2024-03-04 00:00:00"},
      {"tsql_try_convert('uniqueidentifier', 'x', NULL, '')", "NULL"},
      {"tsql_try_convert('float', 'x', NULL, '')", "NULL"},
      {"tsql_try_convert('nvarchar(2)', 123, NULL, 'int')", "NULL"},
      {"tsql_try_convert('nosuchtype', 'x', NULL, '')", "error 243: Type nosuchtype is not a defined system type."},
      {"tsql_try_convert('date', 1, NULL, 'int')",
       "error 529: Explicit conversion from data type int to date is not allowed."},
  });
}

// The same constant target is applied to every row of one statement, and the results must stay
// right from row to row.
TEST_F(ConversionsTest, TargetParsedOncePerStatement) {
  // db_ is the fixture's connection. The four rows cover two valid integers, one value that cannot
  // convert, and a NULL.
  sqlite3_exec(db_, "CREATE TABLE t(v); INSERT INTO t VALUES ('1'), ('22'), ('x'), (NULL);", nullptr, nullptr, nullptr);
  // coalesce turns both the failed 'x' and the NULL row into 'null', so the expected list shows
  // only that each of these gave NULL, not which cause produced it.
  EXPECT_EQ(eval("group_concat(coalesce(tsql_try_convert('int', v, NULL, 'varchar(5)'), 'null'), ',') FROM t"),
            "t:1,22,null,null");
}

}  // namespace
}  // namespace tirvane::tsql
