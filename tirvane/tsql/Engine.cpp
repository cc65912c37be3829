// The engine's entry points: the procedure cache, argument binding, batches.
#include "tsql/Engine.h"

#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSession.h"
#include "tsql/EngineFunctions.h"
#include "tsql/Parser.h"
#include "tsql/functions/FunctionLibrary.h"

namespace tirvane::tsql {

Error toHostError(const TsqlError& e) {
  const bool constraint = e.number == msg::kDuplicateKey || e.number == msg::kDuplicateIndex ||
                          e.number == msg::kNullNotAllowed || e.number == msg::kConstraintConflict;
  // Hosts of the classic component steer on its argument-count error.
  const bool arguments = e.number == msg::kTooManyArguments || e.number == msg::kParameterNotSupplied;
  Error out(arguments ? errnum::kArgumentCountMismatch
            : constraint ? errnum::kConstraintViolation
                         : errnum::kStatementRefused,
            kLibraryTitle, e.message);
  out.setServer(ServerError{e.number, e.severity, e.state, e.line, e.procedure});
  return out;
}

namespace {

// The name of a procedure as stored: owner prefix and brackets dropped.
std::string storedName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(dot + 1);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return std::string(name);
}

}  // namespace

Engine::Engine(jet::JetSession& session)
    : session_(session),
      db_(session.handle()),
      catalog_(db_),
      runtime_(db_, catalog_, [&session](const std::string& text) { session.execute(text, 0); }) {
  if (registerFunctions(db_) != SQLITE_OK || registerEngineFunctions(db_) != SQLITE_OK) jet::raiseSqlite(db_, sqlite3_errcode(db_));
}

Engine::~Engine() { sqlite3_finalize(lookup_); }

bool Engine::sameConnection() const { return session_.isOpen() && session_.handle() == db_; }

Routine& Engine::procedure(const std::string& name) {
  const std::string stored = storedName(name);
  const char* text = nullptr;
  int bytes = 0;
  if (!lookup_) {
    const bool hasTable = catalog_.table("_zarn_StoredProcs") != nullptr;
    // The schema version comes with the text: one visit to the file serves both.
    if (!hasTable ||
        sqlite3_prepare_v3(db_,
                           "SELECT spSQL, (SELECT schema_version FROM pragma_schema_version) FROM \"_zarn_StoredProcs\" "
                           "WHERE spName = ?1 COLLATE NOCASE",
                           -1, SQLITE_PREPARE_PERSISTENT, &lookup_, nullptr) != SQLITE_OK)
      raiseError(errnum::kProcedureNotFound, "Unable to find Stored Procedure '" + name + "'");
  }
  sqlite3_reset(lookup_);
  sqlite3_bind_text(lookup_, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(lookup_);
  if (rc == SQLITE_ROW) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(lookup_, 0));
    bytes = sqlite3_column_bytes(lookup_, 0);
    catalog_.refresh(sqlite3_column_int64(lookup_, 1));
  } else if (rc != SQLITE_DONE) {
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(lookup_);
    jet::raiseSqlite(db_, code);
  }
  if (!text || bytes == 0) {
    sqlite3_reset(lookup_);
    raiseError(errnum::kProcedureNotFound, "Unable to find Stored Procedure '" + name + "'");
  }
  const std::string_view source(text, static_cast<size_t>(bytes));
  const std::string key = upperName(stored);
  auto it = procedures_.find(key);
  if (it != procedures_.end() && it->second->text == source) {
    sqlite3_reset(lookup_);
    return *it->second;
  }
  auto r = std::make_unique<Routine>();
  r->text.assign(source);
  sqlite3_reset(lookup_);
  try {
    r->definition = parseRoutine(r->text);
  } catch (TsqlError& e) {
    e.procedure = stored;
    throw;
  }
  r->name = storedName(r->definition->name.object());
  r->layout = Layout::of(r->definition->params, r->definition->body);
  r->steps = buildSteps(r->definition->body);
  Routine& out = *r;
  procedures_[key] = std::move(r);
  return out;
}

CallResult Engine::executeProcedure(const std::string& name, const std::vector<Variant>& args) {
  CallResult out;
  try {
    Routine& r = procedure(name);
    const std::vector<Parameter>& params = r.definition->params;
    if (args.size() > params.size())
      throw TsqlError(msg::kTooManyArguments, "Procedure or function " + r.name + " has too many arguments specified.");
    std::vector<Value> frame(r.layout.slots().size());
    frame[kNestLevel] = Value::integer(1);
    frame[kTranCount] = Value::integer(session_.inTransaction() ? 1 : 0);
    for (size_t i = 0; i < params.size(); ++i) {
      const int32_t slot = static_cast<int32_t>(kGlobalSlots + i);
      const bool given = i < args.size() && !args[i].isMissing() && !args[i].isEmpty();
      if (given) {
        frame[slot] = runtime_.convertTo(fromVariant(args[i]), params[i].type);
      } else if (params[i].defaultValue) {
        Compiler c(catalog_, r.layout, r.name);
        auto q = c.value(*params[i].defaultValue, &params[i].type);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, q->sql.c_str(), -1, &st, nullptr) != SQLITE_OK) jet::raiseSqlite(db_, sqlite3_errcode(db_));
        if (sqlite3_step(st) == SQLITE_ROW) frame[slot] = Value::fromColumn(st, 0);
        sqlite3_finalize(st);
      } else if (!params[i].output) {
        throw TsqlError(msg::kParameterNotSupplied, "Procedure or function '" + r.name + "' expects parameter '" +
                                                        params[i].name + "', which was not supplied.");
      }
    }
    run(r, frame, out);
    if (!out.returnValue) out.returnValue = 0;
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].output)
        out.outputs.emplace_back(params[i].name, toVariant(frame[kGlobalSlots + i], params[i].type));
  } catch (const TsqlError& e) {
    throw toHostError(e);
  }
  return out;
}

CallResult Engine::executeBatch(std::string_view text) {
  CallResult out;
  try {
    Routine r;
    r.text.assign(text);
    std::vector<Batch> batches = parseScript(r.text);
    for (Batch& b : batches) {
      Routine one;
      one.text = r.text;
      one.statements = std::move(b.statements);
      one.layout = Layout::of({}, one.statements);
      one.steps = buildSteps(one.statements);
      std::vector<Value> frame(one.layout.slots().size());
      frame[kTranCount] = Value::integer(session_.inTransaction() ? 1 : 0);
      catalog_.refresh();
      run(one, frame, out);
    }
  } catch (const TsqlError& e) {
    throw toHostError(e);
  }
  return out;
}

void Engine::run(Routine& r, std::vector<Value>& frame, CallResult& out) { runtime_.run(r, frame, out); }

}  // namespace tirvane::tsql
