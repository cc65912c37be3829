// IF, ELSE IF, ELSE, BEGIN and END: a true condition runs the statement or
// block after it, a false one passes it over, and an ELSE part runs exactly
// when the IF part before it did not.
#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

// Stock holds bolt with Qty 10 and nut with Qty 20; the EXISTS and subquery cases depend on
// exactly these values.
class ConditionsTest : public EmulationTest {
 protected:
  ConditionsTest() {
    Sql("CREATE TABLE [Stock] ([Item] VARCHAR (20) NULL, [Qty] INT NULL)");
    // Both INSERTs go in one ExecuteSQL call, split at the line break.
    Sql("INSERT INTO Stock (Item, Qty) VALUES ('bolt', 10)\r\nINSERT INTO Stock (Item, Qty) VALUES ('nut', 20)");
  }
  // The procedure P with one parameter @X and the given body, run with x.
  std::string RunBody(const std::string& body, int x) {
    // Each call stores the body again under the same name, P, with @X as its only parameter.
    Proc("CREATE PROCEDURE P @X int AS\r\n" + body);
    return Run("P", Variant(x));
  }
};

// One parameterised case: label names the generated test, body is run with @X = x, and results
// lists every result set joined by " / ".
struct Flow {
  const char* label;
  const char* body;
  int x;
  const char* results;
};

class ConditionFlows : public ConditionsTest, public ::testing::WithParamInterface<Flow> {};

TEST_P(ConditionFlows, RunTheRightParts) {
  EXPECT_EQ(RunBody(GetParam().body, GetParam().x), GetParam().results);
}

// With x=1 only the first block runs before 'after'; with any other x only the ELSE block does.
constexpr const char* kWorkedFlow =
    "IF @X = 1\r\nBEGIN\r\nSELECT 'update' AS R\r\nEND\r\nELSE\r\nBEGIN\r\nSELECT 'delete' AS R\r\nEND\r\n"
    "SELECT 'after' AS R";
constexpr const char* kSingleStatements = "IF @X = 1\r\nSELECT 'if' AS R\r\nELSE\r\nSELECT 'else' AS R\r\nSELECT 'after' AS R";
// x=5 fails both the "= 1" and "= 2" tests and passes "> 0", so the BEGIN block gives 'many'; x=-1
// falls through to the final ELSE, giving 'none'.
constexpr const char* kElseIfChain =
    "IF @X = 1\r\nSELECT 'one' AS R\r\nELSE IF @X = 2\r\nSELECT 'two' AS R\r\nELSE IF @X > 0\r\nBEGIN\r\n"
    "SELECT 'many' AS R\r\nEND\r\nELSE\r\nSELECT 'none' AS R\r\nSELECT 'after' AS R";
// The inner ELSE governs one statement, so the plain BEGIN block after it belongs to no IF and
// runs whenever the outer block runs: x=3 gives 'inner other' then 'nested block'.
constexpr const char* kNested =
    "IF @X > 0\r\nBEGIN\r\nIF @X = 1\r\nBEGIN\r\nSELECT 'inner one' AS R\r\nEND\r\nELSE\r\nSELECT 'inner other' AS R\r\n"
    "BEGIN\r\nSELECT 'nested block' AS R\r\nEND\r\nEND\r\nELSE\r\nSELECT 'not positive' AS R\r\nSELECT 'after' AS R";
// Two separate IF/ELSE pairs: each decides on its own, so x=2 takes the first ELSE and the second
// IF.
constexpr const char* kTwoInARow =
    "IF @X = 1\r\nBEGIN\r\nSELECT 'first if' AS R\r\nEND\r\nELSE\r\nSELECT 'first else' AS R\r\n"
    "IF @X = 2\r\nBEGIN\r\nSELECT 'second if' AS R\r\nEND\r\nELSE\r\nSELECT 'second else' AS R";
// The ELSE pairs with the inner IF. When the outer IF is false, x=0, the whole inner IF...ELSE is
// skipped and only 'after' remains.
constexpr const char* kIfInsideIf =
    "IF @X > 0\r\nIF @X = 1\r\nSELECT 'one' AS R\r\nELSE\r\nSELECT 'positive' AS R\r\nSELECT 'after' AS R";

// Among the shared cases: x=50 leaves no Qty above it; x=15 finds nut's 20. NOT EXISTS is false
// because Stock has rows. The subquery count 2 exceeds 1. 'Nut' = 'nut' is true because
// EvaluateCondition compares two quoted texts without regard to letter case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionFlows,
    ::testing::Values(
        Flow{"WorkedFlowTrue", kWorkedFlow, 1, "update / after"},
        Flow{"WorkedFlowFalse", kWorkedFlow, 0, "delete / after"},
        Flow{"SingleStatementsTrue", kSingleStatements, 1, "if / after"},
        Flow{"SingleStatementsFalse", kSingleStatements, 0, "else / after"},
        Flow{"FalseSkipsExactlyOneStatement", "IF @X = 1\r\nSELECT 'a' AS R\r\nSELECT 'b' AS R", 0, "b"},
        Flow{"ElseIfFirst", kElseIfChain, 1, "one / after"},
        Flow{"ElseIfSecond", kElseIfChain, 2, "two / after"},
        Flow{"ElseIfBlock", kElseIfChain, 5, "many / after"},
        Flow{"ElseIfNone", kElseIfChain, -1, "none / after"},
        Flow{"NestedOne", kNested, 1, "inner one / nested block / after"},
        Flow{"NestedOther", kNested, 3, "inner other / nested block / after"},
        Flow{"NestedFalseOuter", kNested, 0, "not positive / after"},
        Flow{"TwoInARowFirstFalseSecondTrue", kTwoInARow, 2, "first else / second if"},
        Flow{"TwoInARowFirstTrue", kTwoInARow, 1, "first if / second else"},
        Flow{"IfInsideIfOne", kIfInsideIf, 1, "one / after"},
        Flow{"IfInsideIfOther", kIfInsideIf, 2, "positive / after"},
        Flow{"IfInsideIfOuterFalse", kIfInsideIf, 0, "after"},
        Flow{"ExistsFalseSingle",
             "IF EXISTS (SELECT * FROM Stock WHERE Qty > @X)\r\nSELECT 'some' AS R\r\nSELECT 'after' AS R", 50,
             "after"},
        Flow{"ExistsTrueBlock",
             "IF EXISTS (SELECT * FROM Stock WHERE Qty > @X)\r\nBEGIN\r\nSELECT 'some' AS R\r\nEND\r\nELSE\r\n"
             "SELECT 'none' AS R",
             15, "some"},
        Flow{"NotExistsOnRows", "IF NOT EXISTS (SELECT * FROM Stock)\r\nBEGIN\r\nSELECT 'empty' AS R\r\nEND\r\nSELECT 'after' AS R",
             0, "after"},
        Flow{"ElseIfExists",
             "IF @X = 1\r\nSELECT 'one' AS R\r\nELSE IF EXISTS (SELECT * FROM Stock WHERE Item = 'nut')\r\nSELECT 'nut' AS R", 0,
             "nut"},
        Flow{"AbsWithoutParenthesis", "IF EXISTS(SELECT Item FROM Stock WHERE ABS Qty > 15)\r\nSELECT 'big' AS R", 0,
             "big"},
        Flow{"SubQueryComparison", "IF (SELECT COUNT(*) FROM Stock) > @X\r\nSELECT 'more' AS R\r\nELSE\r\nSELECT 'fewer' AS R",
             1, "more"},
        Flow{"ParenthesisedParts", "IF (@X > 1) AND (@X < 5)\r\nSELECT 'between' AS R\r\nELSE\r\nSELECT 'outside' AS R", 3,
             "between"},
        Flow{"ParenthesisedWhole", "IF (@X = 3)\r\nSELECT 'three' AS R", 3, "three"},
        Flow{"TextsCompared", "IF 'Nut' = 'nut'\r\nSELECT 'same' AS R", 0, "same"}),
    [](const auto& info) { return std::string(info.param.label); });

// @Found stays Null when its SELECT matches no row (Qty 99), and @Never is declared but never set.
// "@Never = 0" is false, since Null is not zero. Passing "x" removes the two results that test @P.
TEST_F(ConditionsTest, NullTests) {
  Proc("CREATE PROCEDURE P @P varchar(10) = NULL AS\r\nDECLARE @Found VARCHAR(20)\r\nDECLARE @Never INT\r\n"
       "SELECT @Found = Item FROM Stock WHERE Qty = 99\r\nIF @Found IS NULL\r\nSELECT 'not found' AS R\r\n"
       "IF @P IS NULL\r\nSELECT 'no parameter' AS R\r\nIF @Never IS NULL\r\nSELECT 'never set' AS R\r\n"
       "SELECT @Found = Item FROM Stock WHERE Qty = 10\r\nIF @Found IS NOT NULL\r\nSELECT 'found' AS R\r\n"
       "IF @Never IS NULL AND @P IS NULL\r\nSELECT 'both' AS R\r\nIF @Never = 0\r\nSELECT 'null is no zero' AS R");
  EXPECT_EQ(Run("P"), "not found / no parameter / never set / found / both");
  EXPECT_EQ(Run("P", Variant("x")), "not found / never set / found");
}

TEST_F(ConditionsTest, IfOnTheLastLineFailsBeforeRunningIt) {
  // The trailing IF has no statement to govern, so the call fails with number 9 and names IF. The
  // INSERT before it has already run once.
  Proc("CREATE PROCEDURE P AS\r\nINSERT INTO Stock (Item) VALUES ('ran')\r\nIF EXISTS (SELECT * FROM Stock)");
  std::string description;
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P"); }, &description), 9);
  EXPECT_NE(description.find("IF"), std::string::npos);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Stock WHERE Item = 'ran'"), "1");  // commands already run stay run
}

TEST_F(ConditionsTest, BeginWithoutEndFailsBeforeTheBlockRuns) {
  // The missing END is found before the block starts, so the INSERT inside it never runs and the
  // count stays 0.
  Proc("CREATE PROCEDURE P @X int AS\r\nIF @X = 1\r\nBEGIN\r\nINSERT INTO Stock (Item) VALUES ('inside')\r\nSELECT 1 AS A");
  std::string description;
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P", Variant(1)); }, &description), 9);
  EXPECT_NE(description.find("BEGIN without END"), std::string::npos);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Stock WHERE Item = 'inside'"), "0");
}

TEST_F(ConditionsTest, ElseWithoutIfIsAnError) {
  // An ELSE with no IF before it fails with number 5.
  Proc("CREATE PROCEDURE P AS\r\nSELECT 1 AS A\r\nELSE\r\nSELECT 2 AS B");
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P"); }), 5);
}

// 3000 nested IFs must give that same number 5, not a crash, and the SELECT produces no result.
TEST_F(ConditionsTest, DeepNestingIsRefusedNotOverflowed) {
  std::string body;
  for (int k = 0; k < 3000; ++k) body += "IF 1 = 1\r\n";
  body += "SELECT 'deep' AS R";
  Proc("CREATE PROCEDURE P AS\r\n" + body);
  EXPECT_EQ(errorOf([&] { da.ExecuteCommand("P"); }), 5);
}

}  // namespace
}  // namespace tirvane::testing
