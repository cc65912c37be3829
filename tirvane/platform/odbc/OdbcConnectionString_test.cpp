// Reading keyword strings and writing ODBC attributes that survive any value.
#include "platform/odbc/OdbcConnectionString.h"

#include <gtest/gtest.h>

namespace {

using tirvane::odbc::findKeyword;
using tirvane::odbc::odbcAttribute;
using tirvane::odbc::parseKeywords;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(OdbcConnectionString, ParsesKeywordStrings) {
  const struct {
    const char* text;
    Pairs expected;
  } cases[] = {
      {"DSN=ZARN;DATABASE=Sales", {{"DSN", "ZARN"}, {"DATABASE", "Sales"}}},
      {" DSN = ZARN ; ;DATABASE= Sales;", {{"DSN", "ZARN"}, {"DATABASE", "Sales"}}},
      {"PWD={a;b}}c};UID=me", {{"PWD", "a;b}c"}, {"UID", "me"}}},
      {"Initial Catalog=\"My;Db\";X='it''s'", {{"Initial Catalog", "My;Db"}, {"X", "it's"}}},
      {"PWD={never closed", {{"PWD", "never closed"}}},
      {"Trusted;A==b", {{"Trusted", ""}, {"A", "=b"}}},
      {"", {}},
      {";;;", {}},
      {"=value;K=v", {{"K", "v"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseKeywords(c.text), c.expected) << c.text;
  }
  const Pairs keywords = parseKeywords("dsn=A;Database=B");
  ASSERT_NE(findKeyword(keywords, "DSN"), nullptr);
  EXPECT_EQ(*findKeyword(keywords, "DATABASE"), "B");
  EXPECT_EQ(findKeyword(keywords, "UID"), nullptr);
}

TEST(OdbcConnectionString, BracesValuesThatWouldEndTheAttribute) {
  EXPECT_EQ(odbcAttribute("PWD", "plain"), "PWD=plain;");
  EXPECT_EQ(odbcAttribute("PWD", ""), "PWD=;");
  EXPECT_EQ(odbcAttribute("PWD", "a;b"), "PWD={a;b};");
  EXPECT_EQ(odbcAttribute("PWD", "x}y{"), "PWD={x}}y{};");
  EXPECT_EQ(odbcAttribute("PWD", " padded "), "PWD={ padded };");
  // Whatever the value, reading the attribute back gives it unchanged.
  for (const std::string value : {"a;b}c", "}}", "{", " ; "}) {
    const Pairs back = parseKeywords(odbcAttribute("PWD", value));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].second, value);
  }
}

}  // namespace
