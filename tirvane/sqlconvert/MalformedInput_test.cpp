// Malformed and oversized texts: each conversion gives a text or one of the
// converter's errors, never a crash or a read out of bounds (the test build
// runs under AddressSanitizer). Also replays the inputs the fuzzer found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "sqlconvert/Conversion_Source.h"
#include "tirvane/Error.h"

namespace tirvane::Conversion_Source {
namespace {

// Converts; true when it gave a text, false for an error of the converter.
bool convertsOrFailsCleanly(const std::string& text) {
  SharedVariables = std::make_shared<Dictionary<Variant>>();
  try {
    ConvertSql(text);
    return true;
  } catch (const Error& e) {
    EXPECT_TRUE(e.number() == errnum::kInvalidCall || e.number() == errnum::kSubscriptOutOfRange ||
                e.number() == errnum::kKeyAlreadyExists)
        << e.what();
    return false;
  }
}

std::string repeat(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(MalformedInput, UnbalancedAndStrayPieces) {
  const char* texts[] = {
      "(((", ")))", "'", "''", "'''", "[", "]]", "SELECT (SELECT (SELECT", "SELECT * FROM (SELECT",
      " (SELECT )", "CAST(", "CAST(X AS", "CAST( AS )", "CONVERT(", "CONVERT(,,101)", "CHARINDEX(", "CHARINDEX(,)",
      "DECLARE ", "DECLARE @", "DECLARE @A INT = (", "DECLARE @A INT,", "DECLARE @A INT,\r\n", "CREATE ",
      "CREATE PROCEDURE AS", "CREATE TABLE ", "CREATE TABLE [ ( [A IDENTITY (", " IDENTITY ", "X IDENTITY (1",
      " VARCHAR(", " VARCHAR (99999999999999999999999)", "UPDATE ", "UPDATE T SET", "UPDATE T FROM X SET",
      "UPDATE T SET A = 1 FROM", "UPDATE  SET  FROM  WHERE ", "SELECT A FROM T JOIN", "FROM A JOIN B ON JOIN C ON",
      "SELECT * FROM A JOIN B ON A.X = B.X JOIN", "DELETE", "DELETE  ", "GRANT", ". . .", "A.", ".[", "@@", "@",
      "~", " AS ", " AS", "AS [", "\r\n\r\n", "\r", "\n", "\x01", "'\x01" "0\x01'", "'\x01" "99\x01'",
      "\x02" "0\x02", "SELECT \x02" "5\x02 FROM T", "*/", "/*/", "--", "-- x /*", "N'", "OBJECTPROPERTY(ID, N'",
      " SYSOBJECTS  ID = OBJECT_ID(N'", "ISNUMERIC = 1", "SELECT CASE A WHEN", "DATEDIFF(", "DATEDIFF(DD",
      "SELECT A AS\r\n", "SET\r\nSELECT", "IF (\r\nSELECT", "INSERT INTO T\r\nSELECT\r\nSELECT",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    convertsOrFailsCleanly(text);
  }
  // Every byte value, alone and between statement pieces.
  for (int b = 0; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    convertsOrFailsCleanly(c);
    convertsOrFailsCleanly("SELECT " + c + " FROM T." + c + " WHERE '" + c + "' = [" + c + "]");
  }
}

TEST(MalformedInput, OneMegabyteTexts) {
  constexpr size_t kMegabyte = 1 << 20;
  const std::string texts[] = {
      repeat("SELECT A.B AS C, CAST(X AS INT), CHARINDEX('-', Y) FROM T INNER JOIN U ON T.K = U.K WHERE ", kMegabyte),
      repeat("(", kMegabyte),
      repeat(")", kMegabyte),
      repeat("'", kMegabyte + 1),
      repeat("' ", kMegabyte),
      repeat("[", kMegabyte),
      repeat(" (SELECT", kMegabyte),
      repeat(" (SELECT A FROM T)", kMegabyte),
      repeat("CAST(", kMegabyte),
      repeat("CHARINDEX(A, ", kMegabyte),
      repeat("CONVERT(VARCHAR, ", kMegabyte) + repeat(", 101)", kMegabyte),
      repeat(" VARCHAR(", kMegabyte),
      repeat(" IDENTITY ", kMegabyte),
      repeat("DECLARE @A", kMegabyte),
      repeat(" JOIN X ON A.B = C.D", kMegabyte),
      "UPDATE T SET A = 1 FROM " + repeat(" (SELECT 1) ", kMegabyte) + " WHERE A = 1",
      repeat(" AS X", kMegabyte),
      repeat("T.", kMegabyte),
      repeat("/* */", kMegabyte),
      repeat("-- x\r\n", kMegabyte),
      repeat("SELECT 1\r\n", kMegabyte),
      repeat("X\r\n", kMegabyte),
      repeat("@A ", kMegabyte),
      repeat("DATEDIFF(", kMegabyte),
      repeat(" DAY ", kMegabyte),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    convertsOrFailsCleanly(text);
  }
  // Many declarations of different names in one text.
  std::string declarations;
  for (int i = 0; i < 20000; ++i) declarations += "DECLARE @V" + std::to_string(i) + " INT = " + std::to_string(i) + "\r\n";
  EXPECT_TRUE(convertsOrFailsCleanly(declarations + "SELECT @V1 + @V19999"));
}

TEST(MalformedInput, TextsOverTheLimitAreRefusedNamingIt) {
  std::string text = "SELECT 1";
  while (text.size() <= (4u << 20)) text += "+1";
  try {
    ConvertSql(text);
    FAIL() << "a text of " << text.size() << " bytes was converted";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), errnum::kInvalidCall);
    EXPECT_NE(e.description().find("too long"), std::string::npos) << e.description();
  }
}

TEST(MalformedInput, FuzzerFindingsReplay) {
  const char* root = std::getenv("TL_SOURCE_DIR");
  const std::filesystem::path source =
      root ? std::filesystem::path(root) : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  size_t replayed = 0;
  for (const char* folder : {"fuzz/regressions/ConvertSql", "fuzz/corpus/ConvertSql", "examples/procedures"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      convertsOrFailsCleanly(std::string(std::istreambuf_iterator<char>(in), {}));
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0u);
  SharedVariables.reset();
}

}  // namespace
}  // namespace tirvane::Conversion_Source
