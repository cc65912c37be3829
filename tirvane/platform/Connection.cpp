// Connection: picks the provider from the provider name or the connection
// string, and forwards statements, transactions and schema requests to it.
#include "tirvane/Connection.h"

#include <algorithm>
#include <cctype>

#include "platform/ProviderSession.h"
#include "tirvane/Error.h"

namespace tirvane {

namespace {

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == upper(std::string(prefix));
}

// "jet" for a database file, "sqlserver" for SQLOLEDB strings, "odbc" otherwise.
std::string providerKind(const std::string& provider, const std::string& connectionString) {
  if (startsWithNoCase(provider, "Microsoft.Jet.OLEDB")) return "jet";
  const std::string cs = upper(connectionString);
  if (cs.find("PROVIDER=MICROSOFT.JET.OLEDB") != std::string::npos) return "jet";
  if (startsWithNoCase(provider, "SQLOLEDB") || cs.rfind("PROVIDER=SQLOLEDB", 0) == 0) return "sqlserver";
  return "odbc";
}

}  // namespace

ConnectionPtr Connection::create() { return ConnectionPtr(new Connection()); }

Connection::~Connection() {
  if (session_) {
    try {
      session_->close();
    } catch (...) {
      // Nothing can be reported from a destructor; the provider is released anyway.
    }
  }
}

void Connection::setCommandTimeout(int32_t seconds) {
  commandTimeout_ = seconds;
  if (session_) session_->setCommandTimeout(seconds);
}

Variant Connection::Properties(const std::string& name) const {
  const std::string key = upper(name);
  if (session_ && session_->isOpen())
    if (auto v = session_->property(key)) return *v;
  auto it = pendingProperties_.find(key);
  if (it != pendingProperties_.end()) return it->second;
  if (key == "DATA SOURCE" || key == "USER ID") return Variant(std::string());
  raiseError(errnum::kItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

void Connection::setProperty(const std::string& name, const Variant& value) {
  const std::string key = upper(name);
  if (session_ && session_->isOpen() && session_->setProperty(key, value)) return;
  pendingProperties_[key] = value;
}

void Connection::Open(const std::string& connectionString, const std::string& userId, const std::string& password,
                      int32_t options) {
  if (State() == adStateOpen) raiseError(errnum::kUnspecified, "Operation is not allowed when the object is open.");
  connectionString_ = connectionString;
  auto session = createSession(providerKind(provider_, connectionString));
  OpenRequest request;
  request.connectionString = connectionString;
  request.user = userId;
  request.password = password;
  request.connectionTimeout = connectionTimeout_;
  request.commandTimeout = commandTimeout_;
  request.mode = mode_;
  request.properties = &pendingProperties_;
  session->open(request);
  session_ = std::move(session);
}

int32_t Connection::State() const { return session_ && session_->isOpen() ? adStateOpen : adStateClosed; }

void Connection::Close() {
  if (!session_ || !session_->isOpen())
    raiseError(errnum::kObjectClosed, "Operation is not allowed when the object is closed.");
  session_->close();
  session_.reset();
}

ProviderSession& Connection::session() const {
  if (!session_ || !session_->isOpen())
    raiseError(errnum::kObjectClosed, "Operation is not allowed when the object is closed.");
  return *session_;
}

RecordsetPtr Connection::Execute(const std::string& commandText, int64_t* recordsAffected, int32_t options) {
  std::vector<ResultData> results = session().execute(commandText, commandTimeout_);
  if (recordsAffected) {
    *recordsAffected = results.empty() ? -1 : results.front().recordsAffected;
  }
  if (options != -1 && (options & adExecuteNoRecords)) return nullptr;
  return Recordset::fromResults(shared_from_this(), commandText, adCmdText, std::move(results), adOpenForwardOnly,
                                adLockReadOnly);
}

long Connection::BeginTrans() {
  session().beginTrans();
  return 1;
}

void Connection::CommitTrans() { session().commitTrans(); }

void Connection::RollbackTrans() { session().rollbackTrans(); }

RecordsetPtr Connection::OpenSchema(int32_t schema) {
  std::vector<ResultData> results;
  results.push_back(session().openSchema(schema));
  return Recordset::fromResults(shared_from_this(), {}, adCmdUnknown, std::move(results), adOpenStatic,
                                adLockReadOnly);
}

}  // namespace tirvane
