// The parser: layouts of real procedures, GO batches, and syntax errors with
// SQL Server's numbers, texts and positions; malformed input of every size.
#include <gtest/gtest.h>

#include <string>

#include "tsql/Parser.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {
namespace {

// Kinds of the top-level statements of every batch, "Select,Insert / Declare".
std::string shape(const std::vector<Batch>& batches) {
  // Each name is found by the integer value of a statement's kind, so this list must keep the
  // order of the statement-kind enumerators of Ast.h. A kind added or moved there without the same
  // change here prints the wrong name.
  static const char* const kNames[] = {
      "Select", "Insert", "Update", "Delete", "Merge", "CreateTable", "AlterTable", "CreateView", "CreateIndex",
      "Drop", "Truncate", "Declare", "Set", "SetOption", "If", "While", "Block", "Break", "Continue", "Return",
      "Goto", "Label", "Print", "Exec", "ExecSql", "CreateRoutine", "TryCatch", "Transaction", "RaisError",
      "Throw", "WaitFor", "DeclareCursor", "CursorOp", "Fetch", "Use", "Empty"};
  std::string out;
  // Batches are joined by " / " and the statements of one batch by ",". Two batches holding one
  // SELECT each give "Select / Select", and an empty script gives "".
  for (size_t b = 0; b < batches.size(); ++b) {
    if (b) out += " / ";
    for (size_t i = 0; i < batches[b].statements.size(); ++i)
      out += (i ? "," : "") + std::string(kNames[static_cast<int>(batches[b].statements[i]->kind)]);
  }
  return out;
}

// One script and the shape() text expected of it; name goes to SCOPED_TRACE so a failure says
// which case it was.
struct ShapeCase {
  const char* name;
  const char* text;
  const char* shape;
};

// Some expectations here are easy to misread. "go 2" and the blank batch before "  GO" still leave
// three single-Select batches, so a repeat count does not repeat the batch. After a bare RETURN,
// the next line's SELECT is its own statement, not RETURN's value. MERGE comes back as a statement
// of kind Empty.
TEST(Parser, ReadsTheLayoutsProceduresAreWrittenIn) {
  const ShapeCase cases[] = {
      {"several statements on a line, semicolons optional", "SELECT 1; SELECT 2 SELECT 3;;", "Select,Select,Select"},
      {"one statement over many lines", "SELECT\n  a\n,\n b\nFROM\n T\nWHERE\n a = 1", "Select"},
      {"apostrophes inside comments are plain characters",
       "-- don't stop here\nSELECT 1 /* it's /* nested */ fine */ ; SELECT 'it''s'", "Select,Select"},
      {"bracketed and quoted names, N'' and 0x literals",
       "SELECT [Order Id], \"Name\" FROM [dbo].[My Table] WHERE x = N'é' AND y = 0x0A1F", "Select"},
      {"GO separates batches, GO n and comments after it too", "SELECT 1\nGO\nSELECT 2\ngo 2\n  GO\nSELECT 3",
       "Select / Select / Select"},
      {"GO inside a string or a name is no separator", "SELECT 'x\nGO\ny' AS [\nGO\n]", "Select"},
      {"IF / ELSE nested with BEGIN ... END",
       "IF @a = 1 BEGIN IF @b = 2 SELECT 1 ELSE BEGIN SELECT 2 END END ELSE SELECT 3", "If"},
      {"DECLARE with several variables and values, SET with compound operators",
       "DECLARE @a int = 1, @b varchar(max), @c decimal(10, 2) = 1.5; SET @a += 2; SET @b = N'x'",
       "Declare,Set,Set"},
      {"SELECT assigning variables", "SELECT @a = MAX(x), @b = MIN(x) FROM T", "Select"},
      {"CTEs before SELECT, INSERT, UPDATE and DELETE",
       "WITH c AS (SELECT 1 AS x) SELECT * FROM c; WITH d (y) AS (SELECT 2) INSERT INTO T SELECT y FROM d",
       "Select,Insert"},
      {"UPDATE ... FROM ... JOIN with aliases",
       "UPDATE o SET o.Status = 'x', Total += 1 FROM Orders o INNER JOIN Customers c ON c.ID = o.CustomerID WHERE c.City = 'P'",
       "Update"},
      {"DELETE with a join and with a sub-query",
       "DELETE o FROM Orders o JOIN Old x ON x.ID = o.ID; DELETE FROM T WHERE ID IN (SELECT ID FROM U)",
       "Delete,Delete"},
      {"table definitions with the common clauses",
       "CREATE TABLE dbo.T (ID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_T PRIMARY KEY CLUSTERED, "
       "Code char(3) NOT NULL UNIQUE, Amount decimal(10,2) DEFAULT (0) CHECK (Amount >= 0), "
       "G uniqueidentifier DEFAULT NEWID(), P int REFERENCES P(ID) ON DELETE CASCADE, "
       "CONSTRAINT UQ_T UNIQUE NONCLUSTERED (Code, Amount)) ON [PRIMARY]",
       "CreateTable"},
      {"procedural statements of the dialect",
       "WHILE @i < 10 BEGIN SET @i += 1 IF @i = 5 CONTINUE IF @i = 8 BREAK END; PRINT 'x'; RETURN",
       "While,Print,Return"},
      {"RETURN without a value before the next statement", "IF 1 = 1 RETURN\nSELECT 1", "If,Select"},
      {"transactions, TRY ... CATCH, RAISERROR and THROW",
       "BEGIN TRAN t1; BEGIN TRY INSERT INTO T VALUES (1) END TRY BEGIN CATCH ROLLBACK; THROW; END CATCH; "
       "COMMIT TRANSACTION; RAISERROR('x %d', 16, 1, 5) WITH NOWAIT; THROW 50001, 'bad', 1",
       "Transaction,TryCatch,Transaction,RaisError,Throw"},
      {"EXEC forms", "EXEC dbo.P 1, 'x'; EXEC @rc = P @a = 1, @b = @c OUTPUT; EXECUTE ('SELECT ' + @x); EXEC P",
       "Exec,Exec,Exec,Exec"},
      {"cursors",
       "DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT a FROM T; OPEN c; FETCH NEXT FROM c INTO @a; CLOSE c; DEALLOCATE c",
       "DeclareCursor,CursorOp,Fetch,CursorOp,CursorOp"},
      {"cursor variables, the ISO form and GLOBAL names",
       "DECLARE @c CURSOR, @n int; SET @c = CURSOR SCROLL FOR SELECT a FROM T; OPEN @c; FETCH ABSOLUTE -1 FROM @c INTO @n\n"
       "DECLARE i INSENSITIVE SCROLL CURSOR FOR SELECT a FROM T FOR READ ONLY\nOPEN GLOBAL g FETCH PRIOR FROM GLOBAL g\n"
       "DELETE FROM T WHERE CURRENT OF GLOBAL g UPDATE T SET a = 1 WHERE CURRENT OF @c",
       "Declare,DeclareCursor,CursorOp,Fetch,DeclareCursor,CursorOp,Fetch,Delete,Update"},
      {"window functions and OFFSET", "SELECT ROW_NUMBER() OVER (PARTITION BY a ORDER BY b DESC) FROM T ORDER BY 1 OFFSET 5 ROWS FETCH NEXT 2 ROWS ONLY",
       "Select"},
      {"session settings", "SET NOCOUNT ON; SET ANSI_NULLS ON\nSET QUOTED_IDENTIFIER OFF; SET XACT_ABORT ON",
       "SetOption,SetOption,SetOption,SetOption"},
      {"constructs the engine cannot run are kept as such", "MERGE T USING S ON 1 = 1 WHEN MATCHED THEN DELETE;",
       "Empty"},
  };
  // ASSERT_NO_THROW returns from the whole test on failure, so one script that throws skips every
  // case after it. EXPECT_EQ only marks the case and goes on.
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Batch> batches;
    ASSERT_NO_THROW(batches = parseScript(c.text)) << c.text;
    EXPECT_EQ(shape(batches), c.shape);
  }
}

// params is the expected parameter count, lastOutput the output flag of the last parameter, and
// statements the count of top-level statements in the body. A BEGIN ... END body counts as one,
// while "as select 1; select 2" counts two.
TEST(Parser, ReadsProcedureHeadersInEveryForm) {
  struct Case {
    const char* text;
    const char* name;
    size_t params;
    bool lastOutput;
    size_t statements;
  };
  const Case cases[] = {
      {"CREATE PROCEDURE dbo.P @a int, @b varchar(10) = 'x', @c money OUTPUT AS SELECT 1", "P", 3, true, 1},
      {"CREATE PROC [dbo].[P] (\n  @a AS int = -1,\n  @b nvarchar(max) = NULL OUT\n)\nAS\nBEGIN\n  SET NOCOUNT ON;\n  SELECT @a;\nEND\nGO\n",
       "P", 2, true, 1},
      {"create or alter procedure P as select 1; select 2", "P", 0, false, 2},
      {"ALTER PROCEDURE P @t int READONLY AS RETURN 0", "P", 1, false, 1},
      {"CREATE FUNCTION dbo.F (@x int) RETURNS int AS BEGIN RETURN @x * 2 END", "F", 1, false, 1},
      {"CREATE FUNCTION dbo.G (@x int) RETURNS TABLE AS RETURN (SELECT @x AS v)", "G", 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<CreateRoutineStmt> r;
    ASSERT_NO_THROW(r = parseRoutine(c.text));
    // object() is compared with the bare name, so "dbo.P" and "[dbo].[P]" must both give "P", with
    // no schema and no brackets.
    EXPECT_EQ(r->name.object(), c.name);
    ASSERT_EQ(r->params.size(), c.params);
    // back() on an empty vector is undefined, so the output flag is read only when a parameter is
    // expected.
    if (c.params) {
      EXPECT_EQ(r->params.back().output, c.lastOutput);
    }
    EXPECT_EQ(r->body.size(), c.statements);
  }
}

TEST(Parser, DecodesQuotedTextAndKeepsWhereEachStatementIs) {
  // Each kind of doubled quote must come out as one character: '' in a string, ]] in brackets, and
  // "" in a quoted name. The CRLF and the spaces before the second semicolon test the recorded
  // positions.
  const std::string text = "SELECT 'it''s' AS [a]]b], N'x''y' \"q\"\"r\", s.d.o.t.* FROM T;\r\n  SELECT 1   ;";
  std::vector<Batch> batches = parseScript(text);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].statements.size(), 2u);
  const auto& first = static_cast<const SelectStmt&>(*batches[0].statements[0]);
  const std::vector<SelectItem>& items = first.query->core->items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].expr->literal.text, "it's");
  EXPECT_EQ(items[0].alias, "a]b");
  EXPECT_EQ(items[1].expr->literal.kind, LiteralKind::NString);
  EXPECT_EQ(items[1].expr->literal.text, "x'y");
  EXPECT_EQ(items[1].alias, "q\"r");
  EXPECT_EQ(items[2].expr->kind, ExprKind::Star);
  // The four parts before ".*" are kept as the qualifier; the star itself is not one of the parts.
  EXPECT_EQ(items[2].expr->parts, (NameList{"s", "d", "o", "t"}));
  // Byte ranges end at the last token, before the semicolon.
  const Stmt& second = *batches[0].statements[1];
  // The first range runs from offset 0 to just before the first ';'. The second leaves out both
  // the two spaces before it and the three spaces after it.
  EXPECT_EQ(text.substr(first.begin, first.end - first.begin), text.substr(0, text.find(';')));
  EXPECT_EQ(text.substr(second.begin, second.end - second.begin), "SELECT 1");
  EXPECT_EQ(second.pos.line, 2);
  EXPECT_EQ(second.pos.column, 3);
}

// What the TsqlError raised by parseScript must carry: its number, its full message, and the line
// and column it points at.
struct ErrorCase {
  const char* text;
  int32_t number;
  const char* message;
  int32_t line, column;
};

TEST(Parser, ReportsSyntaxErrorsAsTheServerDoes) {
  const ErrorCase cases[] = {
      {"SELECT * FROM", 156, "Incorrect syntax near the keyword 'FROM'.", 1, 10},
      {"SELECT 1 +", 102, "Incorrect syntax near '+'.", 1, 10},
      {"SELECT a FROM T WHERE (a = 1", 102, "Incorrect syntax near '1'.", 1, 28},
      {"SELECT 'abc", 105, "Unclosed quotation mark after the character string 'abc'.", 1, 8},
      {"SELECT 1\n/* open comment", 113, "Missing end comment mark '*/'.", 2, 1},
      {"SELECT [abc", 105, "Unclosed quotation mark after the name 'abc'.", 1, 8},
      {"IF 1 = 1\nBEGIN\n SELECT 1\n", 102, "Incorrect syntax near '1'.", 3, 9},
      {"SELECT 1 FROM T WHERE", 156, "Incorrect syntax near the keyword 'WHERE'.", 1, 17},
      {"UPDATE T SET WHERE a = 1", 156, "Incorrect syntax near the keyword 'WHERE'.", 1, 14},
      {"DECLARE @x int = 1,", 102, "Incorrect syntax near ','.", 1, 19},
      {"SELECT 1 $ 2", 102, "Incorrect syntax near '$'.", 1, 10},
      {"CREATE FUNCTION I(@c int) RETURNS TABLE AS ;RETURN (SELECT @c AS c)", 102, "Incorrect syntax near ';'.", 1, 44},
      {"CREATE UNIQUE", 156, "Incorrect syntax near the keyword 'UNIQUE'.", 1, 8},
      {"CREATE UNIQUE TABLE T (a int)", 156, "Incorrect syntax near the keyword 'TABLE'.", 1, 15},
      {"SELECT 'a\r\nb'\rSELECT 1 +", 102, "Incorrect syntax near '+'.", 3, 10},
      {"SELECT [x]]\n", 105, "Unclosed quotation mark after the name 'x]\n'.", 1, 8},
      {"DECLARE @x nosuchtype", 2715, "Column, parameter, or variable #1: Cannot find data type nosuchtype.", 1, 12},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Only TsqlError is caught; any other exception leaves the loop and fails the test. A script
    // that throws nothing adds a failure, and the loop goes on.
    try {
      parseScript(c.text);
      ADD_FAILURE() << "no error";
    } catch (const TsqlError& e) {
      EXPECT_EQ(e.number, c.number);
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.column, c.column);
    }
  }
}

TEST(Parser, RefusesMalformedInputWithoutCrashing) {
  // Deep nesting is refused before it exhausts the stack.
  const std::string deep = "SELECT " + std::string(10000, '(') + "1" + std::string(10000, ')');
  try {
    parseScript(deep);
    ADD_FAILURE() << "no error";
  } catch (const TsqlError& e) {
    EXPECT_EQ(e.number, 191);
  }
  std::string deepIf;
  for (int i = 0; i < 5000; ++i) deepIf += "IF 1 = 1 ";
  EXPECT_THROW(parseScript(deepIf + "SELECT 1"), TsqlError);
  // 10 MB on one line: a sum that deep is refused as nesting; a long list is read.
  std::string wide = "SELECT 1";
  // 10 << 20 is 10485760 bytes; at four bytes per " + 1", that is about 2.6 million additions in
  // one expression.
  wide.reserve(10 << 20);
  while (wide.size() < (10 << 20)) wide += " + 1";
  EXPECT_THROW(parseScript(wide), TsqlError);
  std::string list = "INSERT INTO T VALUES (1, 'x')";
  while (list.size() < (1 << 20)) list += ", (1, 'x')";
  std::vector<Batch> b;
  ASSERT_NO_THROW(b = parseScript(list));
  // Bytes that are no UTF-8 are characters of names and strings, never read past the end.
  EXPECT_NO_THROW(parseScript("SELECT '\xff\xfe' AS [\xc3] -- \xe2\x82"));
  // The length 10 is passed explicitly so the NUL byte stays in the text; built from a plain C
  // string, the text would end at it.
  EXPECT_THROW(parseScript(std::string("SELECT \0 1", 10)), TsqlError);
  EXPECT_THROW(parseScript("this is not T-SQL at all"), TsqlError);
  // An empty script is no error.
  EXPECT_NO_THROW(parseScript(""));
}

}  // namespace
}  // namespace tirvane::tsql
