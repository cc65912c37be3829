// cDataAccess: settings forwarded to the connection manager, tracing, and the
// pass-through paths to SQL Server and ODBC; the database-file paths live in
// cDataAccessAccessMode.cpp.
#include "tirvane/cDataAccess.h"

#include <algorithm>
#include <cctype>

#include "dataaccess/Utilities.h"
#include "dataaccess/cDB.h"
#include "dataaccess/cLog.h"
#include "dataaccess/cRegistry.h"
#include "tirvane/Command.h"
#include "tirvane/Connection.h"
#include "tsql/Catalog.h"
#include "tsql/Engine.h"
#include "tsql/Tokenizer.h"

namespace tirvane {

namespace {

// The SQL Server type a parameter is declared with: after its Type, or its value's kind for adVariant.
std::string declaredType(const Parameter& p) {
  int32_t type = p.Type;
  if (type == adVariant) {
    switch (p.Value.type()) {
      case VarType::Boolean: type = adBoolean; break;
      case VarType::Integer: type = adSmallInt; break;
      case VarType::Long: type = adInteger; break;
      case VarType::LongLong: type = adBigInt; break;
      case VarType::Double: type = adDouble; break;
      case VarType::Currency: type = adCurrency; break;
      case VarType::Date: type = adDBTimeStamp; break;
      default: type = adVarWChar; break;
    }
  }
  switch (type) {
    case adBoolean: return "bit";
    case adTinyInt:
    case adUnsignedTinyInt: return "tinyint";
    case adSmallInt: return "smallint";
    case adInteger: return "int";
    case adBigInt: return "bigint";
    case adSingle: return "real";
    case adDouble: return "float";
    case adCurrency: return "money";
    case adDecimal:
    case adNumeric: {
      // As many decimals as the value's text carries.
      const std::string text = p.Value.text();
      const size_t point = text.find('.');
      size_t scale = 0;
      if (point != std::string::npos)
        while (point + 1 + scale < text.size() && std::isdigit(static_cast<unsigned char>(text[point + 1 + scale])))
          ++scale;
      return "decimal(38, " + std::to_string(std::min<size_t>(scale, 38)) + ")";
    }
    case adDate:
    case adDBTimeStamp: return "datetime";
    case adDBDate: return "date";
    case adDBTime: return "time";
    case adGUID: return "uniqueidentifier";
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return "varbinary(max)";
    default: return "nvarchar(max)";
  }
}

// A parameter's name goes into the declarations: only "@" and name characters.
void checkParameterName(const std::string& name) {
  bool ok = name.size() > 1 && name[0] == '@';
  for (size_t i = 1; ok && i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    ok = std::isalnum(c) || c == '_' || c == '@' || c == '#' || c == '$' || c >= 0x80;
  }
  if (!ok) raiseError(errnum::kInvalidArgument, "'" + name + "' is not a parameter name: give it as @Name");
}

}  // namespace

cDataAccess::cDataAccess() {
  Randomize();
  db_ = std::make_unique<cDB>();
  db_->setDSN("ZARN");
  log_ = std::make_unique<cLog>();
  for (uint32_t root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    cRegistry reg;
    reg.setClassKey(root);
    reg.setSectionKey("SOFTWARE\\ZARN");
    reg.setValueKey("Procedure Runner");
    const std::string runner = reg.Value().text();
    if (runner.empty()) continue;
    lineWalk_ = runner == "walk" || runner == "Walk" || runner == "WALK";
    break;
  }
}

cDataAccess::~cDataAccess() = default;

const std::string& cDataAccess::LogFile() const { return log_->sLogFile(); }

void cDataAccess::setLogFile(const std::string& sLogFile) {
  log_->setsLogFile(sLogFile);
  db_->setLogFile(sLogFile);
}

int32_t cDataAccess::CursourLocation() const { return db_->CursorLocation(); }
void cDataAccess::setCursourLocation(int32_t v) { db_->setCursorLocation(v); }
int32_t cDataAccess::ConnectionTimeout() const { return db_->ConnectionTimeout(); }
void cDataAccess::setConnectionTimeout(int32_t seconds) { db_->setConnectionTimeout(seconds); }
int32_t cDataAccess::CommandTimeout() const { return db_->CommandTimeout(); }
void cDataAccess::setCommandTimeout(int32_t seconds) { db_->setCommandTimeout(seconds); }

void cDataAccess::UpdateRs(RecordsetPtr& rs) { db_->UpdateRs(rs); }
void cDataAccess::BeginTrans() { db_->BeginTrans(); }
void cDataAccess::CommitTrans() { db_->CommitTrans(); }
void cDataAccess::RollbackTrans() { db_->RollbackTrans(); }

const std::string& cDataAccess::DBConnection() const { return db_->DBConnection(); }
void cDataAccess::setDBConnection(const std::string& v) { db_->setDBConnection(v); }
eRunningMode cDataAccess::RunningMode() const { return db_->GetRunningMode(); }

const std::string& cDataAccess::Password() const { return db_->Password(); }
void cDataAccess::setPassword(const std::string& v) { db_->setPassword(v); }
const std::string& cDataAccess::Username() const { return db_->Username(); }
void cDataAccess::setUsername(const std::string& v) { db_->setUsername(v); }
const std::string& cDataAccess::DatabaseName() const { return db_->DatabaseName(); }
void cDataAccess::setDatabaseName(const std::string& v) { db_->setDatabaseName(v); }
const std::string& cDataAccess::DSN() const { return db_->DSN(); }
void cDataAccess::setDSN(const std::string& v) { db_->setDSN(v); }

RecordsetPtr cDataAccess::ExecuteCommand(const std::string& sCommandName, const Variant& Arguments) {
  LastCommandName = sCommandName;
  LastArguments = Arguments;
  log_->AddToLog("Executing Command");
  if (db_->IsAccessFile()) {
    Rs = ExecuteCommandAccess(sCommandName, Arguments);
  } else {
    db_->RunReconnecting([&] {
      Command command;
      command.setActiveConnection(db_->RequireDb());
      command.setCommandType(adCmdStoredProc);
      command.setCommandText(sCommandName);
      command.setCommandTimeout(db_->CommandTimeout());
      Rs = command.Execute(nullptr, Arguments, -1);
    });
    // Row counts come first as result sets without columns: the caller wants the rows.
    while (Rs) {
      if (Rs->Fields().Count() == 0) Rs = Rs->NextRecordset();
      if (Rs && Rs->Fields().Count() > 0) break;
    }
  }
  log_->AddToLog("Command Executed");
  return Rs;
}

RecordsetPtr cDataAccess::ExecuteCommand(const std::string& sCommandName, Parameters& params) {
  std::vector<Variant> values;
  for (long i = 0; i < params.Count(); ++i)
    if (params(i).Direction != adParamReturnValue)
      values.push_back(params(i).Direction == adParamOutput ? Variant::missing() : params(i).Value);
  outputs_.clear();
  returnValue_ = 0;
  RecordsetPtr first = ExecuteCommand(sCommandName, Variant::array(std::move(values)));
  size_t unnamed = 0;  // output parameters without a name take the procedure's in order
  for (long i = 0; i < params.Count(); ++i) {
    Parameter& p = params(i);
    if (p.Direction == adParamReturnValue) p.Value = Variant(returnValue_);
    if (p.Direction != adParamOutput && p.Direction != adParamInputOutput) continue;
    for (size_t k = 0; k < outputs_.size(); ++k)
      if (p.Name.empty() ? k == unnamed : tsql::sameName(p.Name, outputs_[k].first)) p.Value = outputs_[k].second;
    if (p.Name.empty()) ++unnamed;
  }
  return first;
}

RecordsetPtr cDataAccess::ExecuteSQL(const std::string& sSQL, bool ReturnRecordset) {
  log_->AddToLog("Executing SQL");
  log_->AddToLog("---Begin SQL---");
  log_->AddToLog(sSQL);
  log_->AddToLog("---End SQL---");
  // One counter for the whole call: each failing step is repeated, two retries in all.
  int16_t nAttempt = 0;
  const bool accessFile = RetryUnspecified(nAttempt, [&] { return db_->IsAccessFile(); });
  RecordsetPtr result;
  if (!ReturnRecordset) {
    if (accessFile)
      ExecuteSQLAccess(sSQL, false, nAttempt);
    else
      RetryUnspecified(nAttempt,
                       [&] { db_->RunReconnecting([&] { db_->RequireDb()->Execute(sSQL, nullptr, -1); }); });
  } else {
    RecordsetPtr rs = Recordset::create();
    rs->setCursorType(defaultCursorType_);
    rs->setLockType(defaultLockType_);
    if (accessFile) {
      result = ExecuteSQLAccess(sSQL, true, nAttempt);
    } else {
      RetryUnspecified(nAttempt, [&] { db_->RunReconnecting([&] { rs->Open(sSQL, db_->RequireDb()); }); });
      result = rs;
    }
  }
  log_->AddToLog("SQL Executed");
  return result;
}

RecordsetPtr cDataAccess::ExecuteSQL(const std::string& sSQL, const Parameters& params) {
  log_->AddToLog("Executing SQL");
  log_->AddToLog("---Begin SQL---");
  log_->AddToLog(sSQL);
  log_->AddToLog("---End SQL---");
  std::string declarations;
  std::vector<Variant> values;
  for (long i = 0; i < params.Count(); ++i) {
    const Parameter& p = params.Item(i);
    checkParameterName(p.Name);
    declarations += (i ? ", " : "") + p.Name + " " + declaredType(p);
    values.push_back(p.Value);
  }
  if (db_->IsAccessFile()) {
    Rs = ExecuteTextAccess(sSQL, declarations, values);
  } else {
    // A server takes ODBC's markers: each use of a parameter becomes a ? bound to its value.
    std::string text;
    std::vector<Variant> arguments;
    size_t copied = 0;
    try {
      tsql::Tokenizer tokens(sSQL);
      for (tsql::Token t = tokens.next(); t.kind != tsql::TokenKind::End; t = tokens.next()) {
        if (t.kind != tsql::TokenKind::Variable) continue;
        for (long i = 0; i < params.Count(); ++i) {
          if (!tsql::sameName(params.Item(i).Name, t.text)) continue;
          text += sSQL.substr(copied, t.offset - copied) + "?";
          copied = t.offset + t.text.size();
          arguments.push_back(values[static_cast<size_t>(i)]);
          break;
        }
      }
    } catch (const tsql::TsqlError& e) {
      throw tsql::toHostError(e);
    }
    text += sSQL.substr(copied);
    db_->RunReconnecting([&] {
      Command command;
      command.setActiveConnection(db_->RequireDb());
      command.setCommandText(text);
      command.setCommandTimeout(db_->CommandTimeout());
      Rs = command.Execute(nullptr, Variant::array(arguments), -1);
    });
    while (Rs && Rs->Fields().Count() == 0) Rs = Rs->NextRecordset();
  }
  log_->AddToLog("SQL Executed");
  return Rs;
}

RecordsetPtr cDataAccess::NextRecordSet() {
  log_->AddToLog("Getting Next Recordset");
  RecordsetPtr result;
  if (db_->IsAccessFile()) {
    result = NextRecordSetAccess();
  } else {
    if (Rs) Rs = Rs->NextRecordset();
    result = Rs;
  }
  log_->AddToLog("Got Next Recordset");
  return result;
}

RecordsetPtr cDataAccess::RsRequery() {
  log_->AddToLog("Requerying Database");
  RecordsetPtr result;
  if (db_->IsAccessFile()) {
    result = RsRequeryAccess();
  } else {
    if (!Rs) raiseError(errnum::kObjectClosed, "There is no result set to requery: the last command returned none");
    Rs->Requery(-1);
    result = Rs;
  }
  log_->AddToLog("Requered Database");
  return result;
}

}  // namespace tirvane
