// Argument binding: the parameter list of the header, the count check and its
// error, defaults for omitted trailing arguments, and text cut to its length.
#include "spemulation/EmulationTesting.h"

namespace tirvane::testing {
namespace {

// Each procedure body in these tests inserts into Calls, so the row count shows which calls got
// past binding.
class BindingTest : public EmulationTest {
 protected:
  BindingTest() { Sql("CREATE TABLE [Calls] ([Who] VARCHAR (20) NULL)"); }

  // Lists the bound parameters in the dictionary's own order as "name=value", with Null shown as
  // <null>, so tests can check both the values and their order.
  std::string Bound(const cProcessCommand& pc) {
    std::string out;
    for (const auto& [name, value] : pc.Dictionary().entries())
      out += (out.empty() ? "" : ",") + name + "=" + (value.isNull() ? std::string("<null>") : value.text());
    return out;
  }
};

// @A binds 1, and @B's 'abcdefg' is cut to the declared 5 characters, 'abcde'. The cut value also
// goes into pc.Arguments and into the SELECT's result.
TEST_F(BindingTest, FourLineHeaderBindsAndCutsTheText) {
  cProcessCommand pc;
  const Variant args = Args({Variant(1), Variant("abcdefg")});
  Prepare(pc, "CREATE PROCEDURE P\r\n@A int,\r\n@B varchar(5)\r\nAS\r\nSELECT @A AS A, @B AS B", args);
  pc.ProcessCommand();
  EXPECT_EQ(Bound(pc), "@A=1,@B=abcde");
  EXPECT_EQ(pc.Arguments().arrayPtr()->items[1], Variant("abcde"));
  EXPECT_EQ(args.arrayPtr()->items[1], Variant("abcdefg"));  // the host's own array is left alone
  EXPECT_EQ(rowsText(pc.RsCollection()->Item(1)), "1|abcde");
}

TEST_F(BindingTest, CountCheck) {
  struct Case {
    const char* header;
    Variant args;
    bool binds;
  };
  const Variant missing = Variant::missing();
  // Four cases bind: no parameters with no arguments; one argument where the other two parameters
  // have defaults; a missing first argument whose parameter has a default of 3; and a one-based
  // array of two. Every other case gets the count error, for example (@A int, @B int = 7) given
  // {missing, 1}, since @A has no default.
  const Case cases[] = {
      {"CREATE PROCEDURE P\r\n@A int,\r\n@B varchar(5)\r\nAS", Variant(1), false},
      {"CREATE PROCEDURE P\r\n@A int,\r\n@B varchar(5)\r\nAS", Args({1, 2, 3}), false},
      {"CREATE PROCEDURE P\r\nAS", missing, true},
      {"CREATE PROCEDURE P\r\nAS", Variant(1), false},
      {"CREATE PROCEDURE P @A int, @B int = 2, @C varchar(10) = 'x' AS", Variant(1), true},
      {"CREATE PROCEDURE P @A int, @B int = 2, @C varchar(10) = 'x' AS", missing, false},
      {"CREATE PROCEDURE P @A int, @B int = 2, @C varchar(10) = 'x' AS", Args({1, 2, "y", 4}), false},
      {"CREATE PROCEDURE P @A int = 1, @B int AS", Args({5}), false},  // @B has no default
      {"CREATE PROCEDURE P (@A int, @B int = 7) AS", Args({Variant::missing(), 1}), false},
      {"CREATE PROCEDURE P (@A int = 3, @B int) AS", Args({Variant::missing(), 1}), true},
      {"CREATE PROCEDURE P @A int, @B int AS", Variant::array({1, 2}, 1), true},  // lower bound 1: counted by size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    cProcessCommand pc;
    // The INSERT is appended to each header, so a bound call leaves one row in Calls.
    Prepare(pc, std::string(c.header) + "\r\nINSERT INTO Calls (Who) VALUES ('ran')", c.args);
    std::string description;
    const int32_t error = errorOf([&] { pc.ProcessCommand(); }, &description);
    if (c.binds) {
      EXPECT_EQ(error, 0) << description;
    } else {
      // Every mismatch shares one number and a description ending in the name Prepare set, P.
      EXPECT_EQ(error, static_cast<int32_t>(0x80040201));
      EXPECT_EQ(description, "Argument count mismatch - P");
    }
  }
  // Four rows means only the four binding cases ran their body.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Calls"), "4");  // only the calls that bound ran
}

TEST_F(BindingTest, OmittedTrailingArgumentsTakeTheirDefaults) {
  // One argument leaves Greeting 'Hello', Times 2 and Note Null. Two arguments override Greeting.
  // Four arguments set every parameter.
  Proc("CREATE PROCEDURE Greet\r\n  @Name varchar(20),\r\n  @Greeting varchar(20) = 'Hello',\r\n"
       "  @Times int = 2, @Note varchar(10) = NULL\r\nAS\r\nSELECT @Greeting AS G, @Name AS N, @Times AS T, @Note AS X");
  EXPECT_EQ(Run("Greet", Variant("Ann")), "Hello|Ann|2|<null>");
  EXPECT_EQ(Run("Greet", Args({"Bo", "Hi"})), "Hi|Bo|2|<null>");
  EXPECT_EQ(Run("Greet", Args({"Cy", "Yo", 5, "n"})), "Yo|Cy|5|n");
}

TEST_F(BindingTest, TextIsCutToItsDeclaredLengthWhateverTheLetterCase) {
  // Every spelling and letter case of a varchar or nvarchar length cuts 'abcdefgh' to five
  // characters. A single value stays a single Variant in Arguments instead of becoming an array.
  for (const char* type : {"varchar(5)", "VARCHAR(5)", "VarChar (5)", "nvarchar(5)"}) {
    SCOPED_TRACE(type);
    cProcessCommand pc;
    Prepare(pc, std::string("CREATE PROCEDURE P @S ") + type + " AS", Variant("abcdefgh"));
    pc.ProcessCommand();
    EXPECT_EQ(Bound(pc), "@S=abcde");
    EXPECT_EQ(pc.Arguments(), Variant("abcde"));
  }
  cProcessCommand wide;
  Prepare(wide, "CREATE PROCEDURE P @S varchar(2) AS", Variant("\xc3\xa9\xc3\xa9\xc3\xa9"));
  wide.ProcessCommand();
  EXPECT_EQ(wide.Arguments(), Variant("\xc3\xa9\xc3\xa9"));  // characters, not bytes
  cProcessCommand other;
  // char(2), varchar(max) and int are not cut, so 'abc' and 12345 bind unchanged.
  Prepare(other, "CREATE PROCEDURE P @S char(2), @T varchar(max), @N int AS", Args({"abc", "abc", 12345}));
  other.ProcessCommand();
  EXPECT_EQ(Bound(other), "@S=abc,@T=abc,@N=12345");
}

// A Null argument stays Null for a varchar(3) parameter, whether passed alone or inside an array.
TEST_F(BindingTest, NullIsBoundAsNullNotCut) {
  cProcessCommand single;
  Prepare(single, "CREATE PROCEDURE P @S varchar(3) AS", Variant::null());
  single.ProcessCommand();
  EXPECT_TRUE(single.Dictionary().Item("@S").isNull());
  cProcessCommand array;
  Prepare(array, "CREATE PROCEDURE P @A int, @S varchar(3) AS", Args({1, Variant::null()}));
  array.ProcessCommand();
  EXPECT_TRUE(array.Dictionary().Item("@S").isNull());
}

TEST_F(BindingTest, LongerNamesComeFirstAndAreWrittenWhole) {
  cProcessCommand pc;
  Prepare(pc, "CREATE PROCEDURE P @ID int, @IDX int, @I int AS\r\nSELECT @IDX AS A, @ID AS B, @I AS C", Args({5, 7, 9}));
  pc.ProcessCommand();
  EXPECT_EQ(Bound(pc), "@IDX=7,@ID=5,@I=9");
  EXPECT_EQ(rowsText(pc.RsCollection()->Item(1)), "7|5|9");
}

TEST_F(BindingTest, ParametersInEveryHeaderForm) {
  // dbo. prefix, parentheses, a line break inside the list, and "@C AS int" with defaults give 1 +
  // 10 + 100 = 111. Lower-case create proc with a bracketed schema and an OUTPUT parameter given
  // Null gives 4 * 2 = 8. Tab-indented lines give 5 - 7 = -2.
  Proc("CREATE PROCEDURE dbo.Sum3 (@A int, @B int = 10,\r\n\t@C AS int = 100) AS\r\nSELECT @A + @B + @C AS S");
  EXPECT_EQ(Run("Sum3", Variant(1)), "111");
  Proc("create proc [ZARNadmin].[Sum2] @A int, @B int output\r\nas\r\nselect @A * 2 as S");
  EXPECT_EQ(Run("Sum2", Args({4, Variant::null()})), "8");
  Proc("CREATE PROCEDURE Tabbed\r\n\t@A int,\r\n\t\t@B int\r\nAS\r\nSELECT @A - @B AS D");
  EXPECT_EQ(Run("Tabbed", Args({5, 7})), "-2");
}

// Only one trailing semicolon is removed, so ";;" keeps one.
TEST_F(BindingTest, OneTrailingSemicolonIsDropped) {
  cProcessCommand pc;
  pc.setStoredProcedureSQL("SELECT 1 AS A;");
  EXPECT_EQ(pc.StoredProcedureSQL(), "SELECT 1 AS A");
  pc.setStoredProcedureSQL("SELECT 1 AS A;;");
  EXPECT_EQ(pc.StoredProcedureSQL(), "SELECT 1 AS A;");
  pc.setStoredProcedureSQL("SELECT 1\nSELECT 2");
  EXPECT_EQ(pc.StoredProcedureSQL(), "SELECT 1\r\nSELECT 2");  // line ends made CR LF
}

// A text without a procedure header binds nothing, even when arguments are given, and still runs
// its statement.
TEST_F(BindingTest, FreeStatementsIgnoreArguments) {
  cProcessCommand pc;
  Prepare(pc, "INSERT INTO Calls (Who) VALUES ('free')", Args({1, 2}));
  pc.ProcessCommand();
  EXPECT_EQ(pc.Dictionary().Count(), 0u);
  EXPECT_EQ(Query("SELECT Who FROM Calls"), "free");
}

}  // namespace
}  // namespace tirvane::testing
