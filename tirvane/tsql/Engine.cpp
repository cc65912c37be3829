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

constexpr const char* kProcedureTable = "_zarn_StoredProcs";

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
      runtime_(session, catalog_, *this) {
  if (registerFunctions(db_) != SQLITE_OK || registerEngineFunctions(db_) != SQLITE_OK) jet::raiseSqlite(db_, sqlite3_errcode(db_));
}

Engine::~Engine() {
  sqlite3_finalize(dataVersion_);
  sqlite3_finalize(lookup_);
}

bool Engine::sameConnection() const { return session_.isOpen() && session_.handle() == db_; }

std::shared_ptr<Routine> Engine::procedure(const std::string& name) { return lookup(name, nullptr); }

std::shared_ptr<Routine> Engine::lookup(const std::string& name, sqlite3_stmt** held) {
  const std::string stored = storedName(name);
  // Stepped first, the data version's statement opens the read that a caller
  // may keep (see HeldLookup) and tells whether a kept text may have changed.
  if (!dataVersion_ &&
      sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersion_, nullptr) != SQLITE_OK)
    jet::raiseSqlite(db_, sqlite3_extended_errcode(db_));
  sqlite3_reset(dataVersion_);
  if (sqlite3_step(dataVersion_) != SQLITE_ROW) {
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(dataVersion_);
    jet::raiseSqlite(db_, code);
  }
  std::shared_ptr<Routine> r;
  try {
    catalog_.refresh();
    // Inside a transaction a rollback may take a text back without moving the
    // version: there the text is always read (the file is locked already), and
    // what is read there is not kept as current.
    const bool outside = sqlite3_get_autocommit(db_) != 0;
    const TextVersion now{outside ? sqlite3_column_int64(dataVersion_, 0) : -1, sqlite3_total_changes64(db_),
                          catalog_.version()};
    const std::string key = upperName(stored);
    auto it = procedures_.find(key);
    r = outside && it != procedures_.end() && it->second.read == now ? it->second.routine
                                                                      : readProcedure(stored, key, now);
  } catch (...) {
    sqlite3_reset(dataVersion_);
    throw;
  }
  if (r && held) *held = dataVersion_;
  else sqlite3_reset(dataVersion_);
  return r;
}

std::shared_ptr<Routine> Engine::readProcedure(const std::string& stored, const std::string& key, const TextVersion& now) {
  if (!catalog_.table(kProcedureTable) ||
      (!lookup_ &&
       sqlite3_prepare_v3(db_,
                          (std::string("SELECT spSQL FROM \"") + kProcedureTable + "\" WHERE spName = ?1 COLLATE NOCASE").c_str(),
                          -1, SQLITE_PREPARE_PERSISTENT, &lookup_, nullptr) != SQLITE_OK)) {
    procedures_.erase(key);
    return nullptr;
  }
  sqlite3_reset(lookup_);
  sqlite3_bind_text(lookup_, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(lookup_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(lookup_);
    jet::raiseSqlite(db_, code);
  }
  const char* text = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(lookup_, 0)) : nullptr;
  const int bytes = text ? sqlite3_column_bytes(lookup_, 0) : 0;
  if (!text || bytes == 0) {
    sqlite3_reset(lookup_);
    procedures_.erase(key);
    return nullptr;
  }
  const std::string_view source(text, static_cast<size_t>(bytes));
  auto it = procedures_.find(key);
  std::shared_ptr<Routine> r;
  if (it != procedures_.end() && it->second.routine->text == source) {
    r = it->second.routine;
  } else {
    try {
      r = routineOf(std::string(source));
    } catch (TsqlError& e) {
      sqlite3_reset(lookup_);
      if (e.procedure.empty()) e.procedure = stored;
      throw;
    }
  }
  sqlite3_reset(lookup_);
  procedures_[key] = Cached{r, now};
  return r;
}

bool Engine::contains(const std::string& name) {
  if (!catalog_.table(kProcedureTable)) return false;
  const std::vector<ResultData> r = session_.executeWithParameters(
      std::string("SELECT COUNT(*) FROM [") + kProcedureTable + "] WHERE [spName] = ?", {Variant(storedName(name))}, 0);
  return !r.empty() && !r[0].rows.empty() && r[0].rows[0][0].toLong() > 0;
}

void Engine::store(const std::string& name, const std::string& text) {
  if (!catalog_.table(kProcedureTable)) {
    session_.execute(std::string("CREATE TABLE [") + kProcedureTable +
                         "] ([spName] TEXT(255) NOT NULL, [spSQL] MEMO NULL)",
                     0);
    catalog_.refresh();
  }
  // Replaced in one step: the old text stays until the new one is in.
  session_.beginTrans();
  try {
    remove(name);
    session_.executeWithParameters(std::string("INSERT INTO [") + kProcedureTable + "] ([spName], [spSQL]) VALUES (?, ?)",
                                   {Variant(storedName(name)), Variant(text)}, 0);
    session_.commitTrans();
  } catch (...) {
    session_.rollbackTrans();
    throw;
  }
}

void Engine::remove(const std::string& name) {
  session_.executeWithParameters(std::string("DELETE FROM [") + kProcedureTable + "] WHERE [spName] = ?",
                                 {Variant(storedName(name))}, 0);
  procedures_.erase(upperName(storedName(name)));
}

namespace {

// The command timeout of a call (seconds; 0 keeps the connection's deadline,
// none unless its owner set one); the deadline before the call comes back after it.
class CallDeadline {
 public:
  CallDeadline(jet::JetSession& session, int32_t commandTimeout) : session_(session), previous_(session.deadline()) {
    if (commandTimeout > 0)
      session.setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(commandTimeout));
  }
  ~CallDeadline() { session_.setDeadline(previous_); }
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

 private:
  jet::JetSession& session_;
  std::chrono::steady_clock::time_point previous_;
};

// The statement that opened a call's lookup, left open while the procedure
// runs: outside a transaction, SQLite keeps one read transaction for as long
// as a statement is open, so the lookup and the statements of a procedure
// that only reads take the file's lock once instead of once each. A procedure
// that may write closes it before its first statement, so that writers still
// queue on the file.
class HeldLookup {
 public:
  HeldLookup() = default;
  ~HeldLookup() { end(); }
  HeldLookup(const HeldLookup&) = delete;
  HeldLookup& operator=(const HeldLookup&) = delete;
  sqlite3_stmt** slot() { return &st_; }
  void end() {
    if (st_) sqlite3_reset(st_);
    st_ = nullptr;
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Errors that ended statements while the call went on reach the caller when it ends.
void raiseKept(const CallResult& out) {
  if (!out.errors.empty()) throw toHostError(out.errors.front());
}

}  // namespace

CallResult Engine::executeProcedure(const std::string& name, const std::vector<Variant>& args, int32_t commandTimeout) {
  CallResult out;
  const CallDeadline deadline(session_, commandTimeout);
  try {
    HeldLookup reading;
    std::shared_ptr<Routine> r = lookup(name, reading.slot());
    if (!r) raiseError(errnum::kProcedureNotFound, "Unable to find Stored Procedure '" + name + "'");
    if (!r->readsOnly) reading.end();
    // Parameters the host leaves out take their defaults (OUTPUT ones may be left out).
    std::vector<Argument> arguments(std::max(args.size(), r->definition->params.size()));
    for (size_t i = 0; i < arguments.size(); ++i) {
      arguments[i].isDefault = i >= args.size() || args[i].isMissing() || args[i].isEmpty();
      if (!arguments[i].isDefault) arguments[i].value = fromVariant(args[i]);
      arguments[i].output = i < r->definition->params.size() && r->definition->params[i].output;
    }
    runtime_.callProcedure(*r, arguments, out);
    const std::vector<Parameter>& params = r->definition->params;
    for (size_t i = 0; i < params.size(); ++i) {
      if (!params[i].output) continue;
      const Value v = i < arguments.size() ? arguments[i].value : Value();
      out.outputs.emplace_back(params[i].name, toVariant(v, params[i].type));
    }
  } catch (const TsqlError& e) {
    throw toHostError(e);
  }
  raiseKept(out);
  return out;
}

CallResult Engine::executeBatch(std::string_view text, int32_t commandTimeout) {
  CallResult out;
  const CallDeadline deadline(session_, commandTimeout);
  try {
    std::string source(text);
    std::vector<Batch> batches = parseScript(source);
    for (Batch& b : batches) {
      Routine one;
      one.text = source;
      one.statements = std::move(b.statements);
      one.layout = Layout::of({}, one.statements);
      one.steps = buildSteps(one.statements);
      catalog_.refresh();
      runtime_.runBatch(one, out);
    }
  } catch (const TsqlError& e) {
    throw toHostError(e);
  }
  raiseKept(out);
  return out;
}

Parameters Engine::procedureParameters(const std::string& name) {
  Parameters out;
  try {
    std::shared_ptr<Routine> r = procedure(name);
    if (!r) raiseError(errnum::kProcedureNotFound, "Unable to find Stored Procedure '" + name + "'");
    out.Append({"@RETURN_VALUE", adInteger, Variant::null(), adParamReturnValue});
    for (const Parameter& p : r->definition->params)
      out.Append({p.name, fieldTypeCode(p.type) ? fieldTypeCode(p.type) : adVariant, Variant::missing(),
                  p.output ? adParamInputOutput : adParamInput});
  } catch (const TsqlError& e) {
    throw toHostError(e);
  }
  return out;
}

CallResult Engine::executeText(const std::string& text, const std::string& declarations,
                               const std::vector<Variant>& args, int32_t commandTimeout) {
  CallResult out;
  const CallDeadline deadline(session_, commandTimeout);
  try {
    std::vector<Argument> arguments(args.size());
    for (size_t i = 0; i < args.size(); ++i) arguments[i].value = fromVariant(args[i]);
    catalog_.refresh();
    runtime_.callText(text, declarations, arguments, out);
  } catch (const TsqlError& e) {
    throw toHostError(e);
  }
  raiseKept(out);
  return out;
}

}  // namespace tirvane::tsql
