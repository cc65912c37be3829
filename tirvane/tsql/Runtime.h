// The runtime: walks the steps of a procedure or batch over one frame of
// variable slots, compiling each statement on its first run (so that tables
// created earlier in the same text resolve) and again only when the schema
// changed, and running the prepared SQLite statements with the slots bound.
// Result sets, messages and the return value are collected for the caller.
#pragma once

#include <sqlite3.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tirvane/Recordset.h"
#include "tsql/Catalog.h"
#include "tsql/Compiler.h"
#include "tsql/Cursor.h"
#include "tsql/Program.h"
#include "tsql/Value.h"

namespace tirvane::tsql {

struct Message {
  std::string text;
  int32_t number = 0;  // 0 for PRINT
  int32_t severity = 0;
};

struct CallResult {
  std::deque<ResultData> results;
  std::vector<Message> messages;
  std::optional<int32_t> returnValue;
  std::vector<std::pair<std::string, Variant>> outputs;  // OUTPUT parameters, in order
};

// A parsed procedure or batch with its layout and steps.
struct Routine {
  std::string name;  // empty for a batch
  std::string text;  // the source the tree points into
  std::unique_ptr<CreateRoutineStmt> definition;
  StmtList statements;  // a batch's own statements
  Layout layout;
  std::vector<Step> steps;
};

// Builds the step tree of statements (queries are compiled later, at run time).
std::vector<Step> buildSteps(const StmtList& statements);

// Runs statements that the file's own definition path handles (CREATE TABLE ...).
using DefinitionRunner = std::function<void(const std::string& text)>;

class Runtime {
 public:
  Runtime(sqlite3* db, Catalog& catalog, DefinitionRunner definitions)
      : db_(db), catalog_(catalog), definitions_(std::move(definitions)) {
    cursors_.attach(db);
  }

  // Runs a routine with its parameter values already in frame (slots in layout order);
  // the caller has brought the catalog up to date.
  void run(Routine& routine, std::vector<Value>& frame, CallResult& out);

  // The value of a converted to a SQL Server type, as an assignment converts it.
  Value convertTo(const Value& v, const SqlType& type);

 private:
  enum class Flow { Next, Break, Continue, Return };
  Flow runSteps(std::vector<Step>& steps);
  Flow runStep(Step& step);
  CompiledQuery& compiled(Step& step);
  // Binds the query's parameters from the frame and resets it.
  sqlite3_stmt* prepare(CompiledQuery& q);
  void execute(CompiledQuery& q);
  Value scalar(CompiledQuery& q);
  bool truth(CompiledQuery& q);
  void assign(int32_t slot, Value v);
  void runDefinition(const Step& step);
  [[noreturn]] void raise(int rc, const Step& step);
  // Cursor statements, and the row WHERE CURRENT OF changes.
  void declareCursor(Step& step);
  void cursorOperation(const Step& step);
  void fetch(Step& step);
  void positionCurrentOf(const Stmt& s);
  Cursor& cursor(const std::string& name, bool global);
  [[noreturn]] void fail(int32_t number, const std::string& text);

  sqlite3* db_;
  Catalog& catalog_;
  DefinitionRunner definitions_;
  Routine* routine_ = nullptr;
  std::vector<Value>* frame_ = nullptr;
  CallResult* out_ = nullptr;
  const Step* current_ = nullptr;
  sqlite3_stmt* convertStmt_ = nullptr;
  CursorSet cursors_;

 public:
  ~Runtime() { sqlite3_finalize(convertStmt_); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
};

}  // namespace tirvane::tsql
