// Parsing and compiling every statement of a script without running it.
#include "tsql/Checker.h"

#include <algorithm>
#include <map>
#include <optional>

#include "tsql/Catalog.h"
#include "tsql/Compiler.h"
#include "tsql/Parser.h"
#include "tsql/Runtime.h"
#include "tsql/Tokenizer.h"
#include "tsql/TsqlError.h"

namespace tirvane::tsql {

namespace {

struct BatchText {
  std::string_view text;
  int firstLine;
};

bool isGoLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i + 2 > line.size() || (line[i] != 'G' && line[i] != 'g') || (line[i + 1] != 'O' && line[i + 1] != 'o'))
    return false;
  i += 2;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || (line[i] >= '0' && line[i] <= '9') || line[i] == '\r')) ++i;
  return i == line.size() || line.substr(i, 2) == "--";
}

// Batches split at GO lines as sqlcmd splits them, each with its first line;
// a batch is the text between two GO lines, not a copy of it.
std::vector<BatchText> splitBatches(std::string_view text) {
  std::vector<BatchText> out;
  size_t batchStart = 0;
  int batchLine = 1;
  int line = 1;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (isGoLine(text.substr(start, end - start))) {
      out.push_back(BatchText{text.substr(batchStart, start - batchStart), batchLine});
      batchStart = std::min(end + 1, text.size());
      batchLine = line + 1;
    }
    ++line;
    start = end + 1;
  }
  out.push_back(BatchText{text.substr(batchStart), batchLine});
  return out;
}

// Construct names of statements the runtime does not run yet.
const char* unsupportedKind(StmtKind k) {
  switch (k) {
    case StmtKind::Merge: return "MERGE";
    case StmtKind::ExecSql: return "Dynamic SQL";
    case StmtKind::CreateRoutine: return "CREATE PROCEDURE or FUNCTION in a batch";
    default: return nullptr;
  }
}

// The functions a script defines: calls of them compile against their definitions.
class ScriptFunctions : public FunctionCatalog {
 public:
  void add(const std::shared_ptr<Routine>& r) {
    if (r->definition->function) functions_[upperName(r->name)] = r;
  }
  std::shared_ptr<Routine> function(const std::string& name) override {
    auto it = functions_.find(upperName(name));
    return it == functions_.end() ? nullptr : it->second;
  }
  std::string callable(const std::shared_ptr<Routine>&) override { return "tsql_function"; }
  std::string applied(std::unique_ptr<CompiledQuery>) override { return "tsql_applied"; }

 private:
  std::map<std::string, std::shared_ptr<Routine>> functions_;
};

// A batch parsed once: the routine it defines, or its statements, or the error that ends it.
struct ParsedBatch {
  BatchText source;
  std::string name;                  // of the routine the batch defines
  std::shared_ptr<Routine> routine;  // CREATE PROCEDURE or FUNCTION alone in its batch
  std::vector<Batch> batches;
  std::optional<TsqlError> error;
};

ParsedBatch parseBatch(const BatchText& b) {
  ParsedBatch p{b, {}, nullptr, {}, std::nullopt};
  try {
    p.batches = parseScript(b.text);
    if (p.batches.size() == 1 && p.batches[0].statements.size() == 1 &&
        p.batches[0].statements[0]->kind == StmtKind::CreateRoutine) {
      std::unique_ptr<CreateRoutineStmt> definition(
          static_cast<CreateRoutineStmt*>(p.batches[0].statements[0].release()));
      p.batches.clear();
      p.name = definition->name.object();
      p.routine = routineOf(std::move(definition));
    } else {
      for (const Batch& batch : p.batches) buildSteps(batch.statements);
    }
  } catch (const TsqlError& e) {
    p.error = e;
  }
  return p;
}

// CREATE [OR ALTER] FUNCTION or ALTER FUNCTION at the start of a batch: read
// from its first tokens, so that only such batches are parsed ahead of the rest.
bool definesFunction(std::string_view text) {
  try {
    Tokenizer t(text);
    const Token first = t.next();
    if (!first.isWord("CREATE") && !first.isWord("ALTER")) return false;
    Token what = t.next();
    if (first.isWord("CREATE") && what.isWord("OR")) {
      if (!t.next().isWord("ALTER")) return false;
      what = t.next();
    }
    return what.isWord("FUNCTION");
  } catch (const TsqlError&) {
    return false;  // the batch's own parse reports it
  }
}

class Walker {
 public:
  Walker(Catalog& catalog, const Layout& layout, const std::string& name, FunctionCatalog& functions)
      : layout_(layout), compiler_(catalog, layout, name, &functions) {}

  void statements(const StmtList& list) {
    for (const StmtPtr& s : list) statement(*s);
  }

 private:
  void statement(const Stmt& s) {
    if (const char* what = unsupportedKind(s.kind)) unsupported(what, s.pos);
    try {
      switch (s.kind) {
        case StmtKind::Insert:
          if (static_cast<const InsertStmt&>(s).exec) break;
          compiler_.statement(s);
          break;
        case StmtKind::Update:
        case StmtKind::Delete: compiler_.statement(s); break;
        case StmtKind::If: {
          const auto& i = static_cast<const IfStmt&>(s);
          compiler_.condition(*i.condition);
          statement(*i.then);
          if (i.otherwise) statement(*i.otherwise);
          break;
        }
        case StmtKind::While: {
          const auto& w = static_cast<const WhileStmt&>(s);
          compiler_.condition(*w.condition);
          statement(*w.body);
          break;
        }
        case StmtKind::Block: statements(static_cast<const BlockStmt&>(s).body); break;
        case StmtKind::TryCatch: {
          const auto& t = static_cast<const TryCatchStmt&>(s);
          statements(t.tryBody);
          statements(t.catchBody);
          break;
        }
        case StmtKind::Select:
          if (const auto& q = static_cast<const SelectStmt&>(s).query; q->core && !q->core->into.empty()) {
            compiler_.selectInto(static_cast<const SelectStmt&>(s));
            break;
          }
          compiler_.statement(s);
          break;
        case StmtKind::Declare:
          for (const VariableDecl& v : static_cast<const DeclareStmt&>(s).vars) {
            if (v.init) compiler_.value(*v.init, &v.type);
          }
          break;
        case StmtKind::Set: {
          const auto& set = static_cast<const SetStmt&>(s);
          compiler_.assignment(set.variable, set.op, *set.value, layout_.slots()[declared(set.variable, s.pos)].type);
          break;
        }
        case StmtKind::Return:
          if (const auto& v = static_cast<const ReturnStmt&>(s).value) compiler_.value(*v, nullptr);
          break;
        case StmtKind::Print: compiler_.value(*static_cast<const PrintStmt&>(s).value, nullptr); break;
        case StmtKind::CreateView: compiler_.viewQuery(static_cast<const CreateViewStmt&>(s)); break;
        case StmtKind::DeclareCursor: {
          const auto& d = static_cast<const DeclareCursorStmt&>(s);
          if (d.variable) declared(d.name, s.pos);
          compiler_.cursor(d);
          break;
        }
        case StmtKind::CursorOp: {
          const auto& o = static_cast<const CursorOpStmt&>(s);
          if (o.cursor[0] == '@') declared(o.cursor, s.pos);
          break;
        }
        case StmtKind::Fetch: {
          const auto& f = static_cast<const FetchStmt&>(s);
          if (f.offset) compiler_.value(*f.offset, nullptr);
          if (f.cursor[0] == '@') declared(f.cursor, s.pos);
          for (const std::string& v : f.into) declared(v, s.pos);
          break;
        }
        case StmtKind::Empty:
          if (const auto& u = static_cast<const UnsupportedStmt&>(s); !u.construct.empty()) unsupported(u.construct, s.pos);
          break;
        default: break;
      }
    } catch (const TsqlError& e) {
      // The server resolves table, column and function names when a statement first runs.
      if (e.number == msg::kInvalidObject || e.number == msg::kInvalidColumn || e.number == msg::kAmbiguousColumn ||
          e.number == 4104 || e.number == msg::kUnknownFunction)
        return;
      throw;
    }
  }

  // The slot of a variable; raises 137 for one the procedure or batch does not declare.
  int32_t declared(const std::string& variable, Position p) {
    if (const int32_t slot = layout_.find(variable); slot >= 0) return slot;
    TsqlError e(msg::kMustDeclare, "Must declare the scalar variable \"" + variable + "\".");
    e.line = p.line;
    e.column = p.column;
    throw e;
  }

  [[noreturn]] void unsupported(const std::string& what, Position p) {
    TsqlError e(msg::kNotSupported, what + " is not supported on a database file yet.");
    e.line = p.line;
    e.column = p.column;
    throw e;
  }

  const Layout& layout_;
  Compiler compiler_;
};

CheckEntry checkBatch(const ParsedBatch& p, const std::string& file, int index, Catalog& catalog,
                      FunctionCatalog& functions) {
  const BatchText& b = p.source;
  CheckEntry entry{file, "batch " + std::to_string(index), "ok", b.firstLine, 1, {}};
  if (!p.name.empty()) entry.name = p.name;
  try {
    if (p.error) throw *p.error;
    if (p.routine) {
      Walker(catalog, p.routine->layout, entry.name, functions).statements(p.routine->definition->body);
    } else {
      for (const Batch& batch : p.batches)
        Walker(catalog, Layout::of({}, batch.statements), {}, functions).statements(batch.statements);
    }
  } catch (const TsqlError& e) {
    entry.status = e.number == msg::kNotSupported ? "unsupported" : "syntax-error";
    entry.line = b.firstLine + std::max(e.line, 1) - 1;
    entry.column = std::max(e.column, 1);
    entry.message = e.message;
  }
  return entry;
}

}  // namespace

Checker::Checker(sqlite3* db) {
  if (!db) {
    sqlite3_open(":memory:", &scratch_);
    db = scratch_;
  }
  catalog_ = std::make_unique<Catalog>(db);
  catalog_->setOpen(true);
}

Checker::~Checker() {
  catalog_.reset();
  if (scratch_) sqlite3_close(scratch_);
}

std::vector<CheckEntry> Checker::check(std::string_view text, const std::string& file) {
  catalog_->refresh();
  std::vector<BatchText> batches;
  for (const BatchText& b : splitBatches(text))
    if (b.text.find_first_not_of(" \t\r\n") != std::string::npos) batches.push_back(b);
  // Functions first: a procedure may call one defined further down. Every
  // other batch is parsed, checked and dropped in turn, so that a script of
  // any size holds one batch's tree at a time.
  std::map<size_t, ParsedBatch> functionBatches;
  ScriptFunctions functions;
  for (size_t i = 0; i < batches.size(); ++i) {
    if (!definesFunction(batches[i].text)) continue;
    ParsedBatch& p = functionBatches.emplace(i, parseBatch(batches[i])).first->second;
    if (p.routine) functions.add(p.routine);
  }
  std::vector<CheckEntry> out;
  out.reserve(batches.size());
  for (size_t i = 0; i < batches.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    if (auto it = functionBatches.find(i); it != functionBatches.end())
      out.push_back(checkBatch(it->second, file, index, *catalog_, functions));
    else
      out.push_back(checkBatch(parseBatch(batches[i]), file, index, *catalog_, functions));
  }
  return out;
}

std::vector<CheckEntry> checkScript(std::string_view text, const std::string& file, sqlite3* db) {
  return Checker(db).check(text, file);
}

}  // namespace tirvane::tsql
