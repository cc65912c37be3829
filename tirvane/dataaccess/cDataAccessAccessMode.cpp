// The database-file paths of cDataAccess: a procedure's T-SQL text is read
// from _zarn_StoredProcs and run by the procedure emulator; free SQL is
// either converted and executed in one piece (table definitions) or run by
// the emulator; the result sets wait in ResultSets and are handed out one by one.
#include <limits>

#include "dataaccess/Utilities.h"
#include "dataaccess/cDB.h"
#include "dataaccess/cLog.h"
#include "platform/jet/JetSession.h"
#include "spemulation/ProcedureHeader.h"
#include "spemulation/cProcessCommand.h"
#include "sqlconvert/Conversion_Source.h"
#include "sqlconvert/SqlText.h"
#include "tirvane/Connection.h"
#include "tirvane/Error.h"
#include "tirvane/cDataAccess.h"
#include "tsql/Engine.h"

namespace tirvane {

namespace {

namespace cs = Conversion_Source;

// The T-SQL text of a procedure, or the empty text when _zarn_StoredProcs has no row for it.
std::string GetProcedureText(cDB& db, cLog& log, const std::string& name) {
  log.AddToLog("Getting Procedure Text");
  RecordsetPtr rs = Recordset::create();
  rs->Open("SELECT * FROM [_zarn_StoredProcs] WHERE [spName]='" + SqlText::ReplaceAll(name, "'", "''") + "'",
           db.RequireDb());
  std::string text;
  if (!IsEmptyRecordset(rs)) text = rs->Fields("spSQL").Value().toString();
  if (rs->State() == adStateOpen) rs->Close();
  log.AddToLog("Got Procedure Text");
  return text;
}

// What a CREATE text defines, for the definitions whose header the converter
// strips (leaving only the body, which must not run as if it were a statement).
struct Definition {
  enum Kind { None, Routine, View } kind = None;
  std::string name;
};

Definition ReadDefinition(const std::string& sql) {
  std::vector<std::string> words;
  size_t p = 0;
  while (words.size() < 4 && p < sql.size()) {
    while (p < sql.size() && !SqlText::IsNameChar(sql[p]) && sql[p] != '[' && sql[p] != '.') ++p;
    const size_t b = p;
    if (p < sql.size() && sql[p] == '[') {
      const size_t close = sql.find(']', p);
      p = close == std::string::npos ? sql.size() : close + 1;
    } else {
      while (p < sql.size() && (SqlText::IsNameChar(sql[p]) || sql[p] == '.' || sql[p] == '[' || sql[p] == ']')) ++p;
    }
    if (p > b) words.push_back(sql.substr(b, p - b));
  }
  Definition d;
  if (words.empty() || SqlText::ToUpperAscii(words[0]) != "CREATE") return d;
  size_t k = 1;
  if (words.size() > 2 && SqlText::ToUpperAscii(words[1]) == "OR") k = 3;
  if (k >= words.size()) return d;
  const std::string what = SqlText::ToUpperAscii(words[k]);
  if (what == "PROC" || what == "PROCEDURE" || what == "FUNCTION" || what == "TRIGGER") d.kind = Definition::Routine;
  if (what == "VIEW") d.kind = Definition::View;
  if (k + 1 < words.size()) d.name = words[k + 1];
  return d;
}

}  // namespace

tsql::Engine& cDataAccess::TsqlEngine() {
  jet::JetSession& session = jet::jetSessionOf(db_->RequireDb());
  if (!engine_ || engine_->session() != &session || !engine_->sameConnection()) {
    engine_.reset();
    engine_ = std::make_unique<tsql::Engine>(session);
    // Messages reach the host as they are sent: those before an error too.
    engine_->setMessageSink([this](const tsql::Message& m) {
      messages_.push_back(m.text);
      if (messageHandler_) messageHandler_(m.text);
    });
  }
  return *engine_;
}

namespace {

// The values of an argument: omitted, one value, or an array of values.
std::vector<Variant> argumentList(const Variant& arguments) {
  if (arguments.isMissing() || arguments.isEmpty()) return {};
  if (const VariantArray* a = arguments.arrayPtr()) return a->items;
  return {arguments};
}

}  // namespace

// Result sets of the engine wait in ResultSets as the walk's do.
void cDataAccess::KeepResults(tsql::CallResult& call, const std::string& source) {
  outputs_ = std::move(call.outputs);
  recordsAffected_ = call.rowsAffected;
  std::deque<ResultData> results = std::move(call.results);
  CurrentResultIndex = 1;
  ResultSets = Collection<RecordsetPtr>();
  ConnectionPtr connection = db_->RequireDb();
  for (ResultData& r : results) {
    std::deque<ResultData> one;
    one.push_back(std::move(r));
    ResultSets.Add(Recordset::fromResults(connection, source, adCmdText, std::move(one), defaultCursorType_,
                                          defaultLockType_));
  }
}

RecordsetPtr cDataAccess::ExecuteCommandAccess(const std::string& sCommandName, const Variant& Arguments) {
  if (!lineWalk_) {
    messages_.clear();
    tsql::CallResult r = TsqlEngine().executeProcedure(sCommandName, argumentList(Arguments), db_->CommandTimeout());
    returnValue_ = r.returnValue.value_or(0);
    KeepResults(r, sCommandName);
    return ResultSets.empty() ? nullptr : ResultSets.Item(1);
  }
  CurrentResultIndex = 1;
  ResultSets = Collection<RecordsetPtr>();
  cProcessCommand emulator;
  emulator.setRsCollection(&ResultSets);
  emulator.setLogFile(log_->sLogFile());
  emulator.setDefaultCursorType(defaultCursorType_);
  emulator.setDefaultLockType(defaultLockType_);
  emulator.setDatabase(db_.get());
  emulator.setStoredProcName(sCommandName);
  emulator.setStoredProcedureSQL(GetProcedureText(*db_, *log_, sCommandName));
  emulator.setArguments(Arguments);
  if (emulator.StoredProcedureSQL().empty())
    raiseError(errnum::kProcedureNotFound, "Unable to find Stored Procedure '" + sCommandName + "'");
  emulator.ProcessCommand();
  return ResultSets.empty() ? nullptr : ResultSets.Item(1);
}

RecordsetPtr cDataAccess::ExecuteSQLAccess(const std::string& sSQL, bool ReturnRecordset, int16_t& nAttempt) {
  if (!lineWalk_) {
    messages_.clear();
    tsql::CallResult r = TsqlEngine().executeBatch(sSQL, db_->CommandTimeout());
    KeepResults(r, sSQL);
    return ReturnRecordset && !ResultSets.empty() ? ResultSets.Item(1) : nullptr;
  }
  const std::string sql = SqlText::NormalizeLineEnds(sSQL);
  cProcessCommand emulator;
  emulator.setDatabase(db_.get());

  const Definition definition = ReadDefinition(sql);
  if (definition.kind == Definition::Routine)
    raiseError(errnum::kStatementRefused,
               "A procedure, function or trigger definition cannot run as a statement on a database file: the text "
               "of a procedure belongs in the table _zarn_StoredProcs");
  if (definition.kind == Definition::View) {
    // The converter keeps only the view's SELECT; the view is made from it.
    cs::ConverterConnection = db_.get();
    const std::string select = RetryUnspecified(nAttempt, [&] { return cs::ConvertSingleLine(sql); });
    RetryUnspecified(nAttempt, [&] {
      db_->RequireDb()->Execute("CREATE VIEW " + definition.name + " AS " + std::string(SqlText::TrimBlanks(select)),
                                nullptr, adExecuteNoRecords);
    });
    return nullptr;
  }

  auto runEmulator = [&] {
    CurrentResultIndex = 1;
    ResultSets = Collection<RecordsetPtr>();
    emulator.setRsCollection(&ResultSets);
    emulator.setLogFile(log_->sLogFile());
    emulator.setDefaultCursorType(defaultCursorType_);
    emulator.setDefaultLockType(defaultLockType_);
    emulator.setStoredProcedureSQL(sql);
    // The emulator repeats its own failed steps; running it again would run its finished statements twice.
    emulator.ProcessCommand();
  };

  if (!ReturnRecordset) {
    cs::ConverterConnection = db_.get();
    if (SqlText::Like(sql, "CREATE *")) {
      std::string converted = RetryUnspecified(nAttempt, [&] { return cs::ConvertSql(sql); });
      converted = SqlText::DecodeLiteralBreaks(converted);
      RetryUnspecified(nAttempt, [&] { db_->RequireDb()->Execute(converted, nullptr, -1); });
      if (SqlText::Like(converted, "CREATE TABLE *") && !cs::PendingIdentityColumn.empty()) {
        log_->AddToLog("Creating Identity Column");
        RetryUnspecified(nAttempt, [&] { cs::RebuildIdentityTable(db_->RequireDb()); });
        log_->AddToLog("Created Identity Column");
      }
    } else {
      runEmulator();
    }
    RetryUnspecified(nAttempt, [&] { emulator.DeleteQuerys(); });
    return nullptr;
  }

  runEmulator();
  RecordsetPtr result = ResultSets.empty() ? nullptr : ResultSets.Item(1);
  RetryUnspecified(nAttempt, [&] { emulator.DeleteQuerys(); });
  return result;
}

RecordsetPtr cDataAccess::ExecuteTextAccess(const std::string& sSQL, const std::string& declarations,
                                            const std::vector<Variant>& values) {
  if (lineWalk_)
    raiseError(errnum::kInvalidCall, "A text with parameters runs on the T-SQL engine only, not on the line-by-line walk");
  messages_.clear();
  tsql::CallResult r = TsqlEngine().executeText(sSQL, declarations, values, db_->CommandTimeout());
  returnValue_ = r.returnValue.value_or(0);
  KeepResults(r, sSQL);
  return ResultSets.empty() ? nullptr : ResultSets.Item(1);
}

int32_t cDataAccess::TransactionCount() {
  if (!db_->IsAccessFile()) return db_->InTransaction() ? 1 : 0;
  return jet::jetSessionOf(db_->RequireDb()).transactionDepth();
}

Parameters cDataAccess::ProcedureParameters(const std::string& sCommandName) {
  if (!db_->IsAccessFile())
    raiseError(errnum::kInvalidCall, "The parameters of a procedure are known for a database file only");
  return TsqlEngine().procedureParameters(sCommandName);
}

RecordsetPtr cDataAccess::NextRecordSetAccess() {
  if (CurrentResultIndex < std::numeric_limits<int16_t>::max()) ++CurrentResultIndex;
  return CurrentResultIndex <= ResultSets.Count() ? ResultSets.Item(CurrentResultIndex) : nullptr;
}

RecordsetPtr cDataAccess::RsRequeryAccess() {
  CurrentResultIndex = 1;
  if (ResultSets.empty()) return nullptr;
  RecordsetPtr first = ResultSets.Item(1);
  if (first->State() != adStateOpen) return ExecuteCommand(LastCommandName, LastArguments);
  return first;
}

}  // namespace tirvane
