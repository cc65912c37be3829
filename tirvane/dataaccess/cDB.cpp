// cDB: the connection description and its three forms, the open with its
// retries, transactions with the busy handling, closing, and the start of the
// permission granter.
#include "dataaccess/cDB.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "dataaccess/Utilities.h"
#include "dataaccess/cRegistry.h"
#include "platform/PermanentError.h"
#include "dataaccess/clsTimer.h"
#include "tirvane/Error.h"

namespace tirvane {

namespace {

constexpr int32_t kInvalidConnection = 3709;  // the platform's "connection cannot be used"
constexpr int32_t kFileNotFound = 53;
constexpr int32_t kQueryTimeout = static_cast<int32_t>(0x80040E31u);  // "Query timeout expired"
// Server of a SQL Server data source whose configuration names none.
constexpr const char* kDefaultServer = "localhost";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string readRegistry(uint32_t root, const std::string& key, const std::string& name, const std::string& fallback) {
  cRegistry reg;
  reg.setClassKey(root);
  reg.setSectionKey(key);
  reg.setValueKey(name);
  reg.setValueType(REG_SZ);
  reg.setDefault(Variant(fallback));
  return reg.Value().text();
}

// The mode a description names, in the order of the tests; nullopt for none.
// An absolute POSIX path names a database file, as a drive or UNC path does.
std::optional<eRunningMode> modeOf(const std::string& description) {
  if (upper(description.substr(0, 3)) == "SQL") return eRM_SQL;
  if (upper(description.substr(0, 4)) == "ODBC" || description.find_first_not_of(' ') == std::string::npos)
    return eRM_ODBC;
  if (description.find(":\\") != std::string::npos || description.find("\\\\") != std::string::npos ||
      (!description.empty() && description.front() == '/'))
    return eRM_ACCESS;
  return std::nullopt;
}

// "<head>,<database>" after the form's prefix of skip characters.
std::pair<std::string, std::string> splitAtComma(const std::string& description, size_t skip, const char* what) {
  const std::string rest = description.size() > skip ? description.substr(skip) : std::string();
  const size_t comma = rest.find(',');
  if (comma == std::string::npos)
    raiseError(errnum::kInvalidCall, "Invalid procedure call or argument: the connection description '" + description +
                                         "' needs a comma between the " + what + " and the database name");
  return {rest.substr(0, comma), rest.substr(comma + 1)};
}

[[noreturn]] void raiseNoConnection(const std::string& detail) {
  raiseError(kInvalidConnection, "The connection cannot be used to perform this operation: " + detail);
}

}  // namespace

cDB::cDB() { Randomize(); }

cDB::~cDB() {
  try {
    CloseConnection();
  } catch (...) {
    // Nothing can be reported from a destructor; the connection goes away with the object.
  }
}

void cDB::setCommandTimeout(int32_t seconds) {
  commandTimeout_ = seconds;
  if (ConnectionPtr c = Db()) c->setCommandTimeout(seconds);
}

void cDB::setDSN(const std::string& v) {
  dsn_ = v;
  CloseConnection();
}

void cDB::setPassword(const std::string& v) {
  password_ = v;
  CloseConnection();
}

void cDB::setUsername(const std::string& v) {
  username_ = v;
  CloseConnection();
}

void cDB::setDatabaseName(const std::string& v) {
  databaseName_ = v;
  CloseConnection();
}

ConnectionPtr cDB::Db() {
  if (databaseName_.empty() || username_.empty() || dsn_.empty()) return nullptr;
  if (!db_) {
    db_ = Connection::create();
    OpenConnection(db_);
  }
  return db_;
}

ConnectionPtr cDB::RequireDb() {
  if (ConnectionPtr c = Db()) return c;
  std::string missing;
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"DatabaseName", &databaseName_},
                                    {"Username", &username_},
                                    {"DSN", &dsn_}})
    if (value->empty()) missing += std::string(missing.empty() ? "" : ", ") + name;
  raiseNoConnection("DatabaseName, Username and DSN must be set first (not set: " + missing + ")");
}

void cDB::RunReconnecting(const std::function<void()>& step) {
  const ConnectionPtr before = db_;
  try {
    step();
    return;
  } catch (const Error& e) {
    // A statement that timed out may have run: it is not run again.
    if (!before || before != db_ || db_->State() == adStateOpen || e.number() == kQueryTimeout) throw;
    // The transaction's work went with the connection: no retry can bring it back.
    if (inTransaction_) throw PermanentError(e);
  }
  log_.AddToLog("Connection Lost, Reconnecting");
  db_.reset();
  step();
}

void cDB::EnsureOpen() {
  if (!db_ && !Db()) return;
  while (db_->State() != adStateOpen) {
    db_.reset();
    if (!Db()) return;
  }
}

bool cDB::IsAccessFile() {
  EnsureOpen();
  return accessFile_;
}

std::string cDB::FirstTableName() {
  EnsureOpen();
  if (!cachedTableName_.empty()) return cachedTableName_;
  RecordsetPtr rs = RequireDb()->OpenSchema(adSchemaTables);
  if (!IsEmptyRecordset(rs)) cachedTableName_ = rs->Fields("TABLE_NAME").Value().text();
  if (rs && rs->State() != adStateClosed) rs->Close();
  return cachedTableName_;
}

std::string cDB::ConnectionDescription() const {
  if (!dbConnection_.empty()) return dbConnection_;
  std::string description = readRegistry(HKEY_CURRENT_USER, "SOFTWARE\\ZARN", databaseName_, "");
  if (description.empty()) description = readRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZARN", databaseName_, "ODBC");
  return description;
}

ConnectionPlan cDB::PlanConnection(const std::string& description, bool fromDBConnection) const {
  ConnectionPlan plan;
  plan.databaseName = databaseName_;
  const auto mode = modeOf(description);
  if (!mode) return plan;
  plan.mode = *mode;
  plan.namesBackEnd = true;
  switch (*mode) {
    case eRM_SQL: {
      std::string server;
      bool dotted = false;
      if (fromDBConnection) {
        auto [head, database] = splitAtComma(description, 4, "server");
        server = head;
        plan.databaseName = database;
        // Like "*.*.*.*": a dotted address is reached over TCP/IP.
        dotted = std::count(server.begin(), server.end(), '.') >= 3;
      } else {
        server = readRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBC.INI\\" + dsn_, "Server", "");
        if (server.empty()) server = kDefaultServer;
      }
      plan.connectionString = "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=" + plan.databaseName +
                              ";" + (dotted ? "Network Library=DBMSSOCN;" : "") + "Data Source=" + server;
      break;
    }
    case eRM_ODBC: {
      std::string dataSource = dsn_;
      if (fromDBConnection) {
        auto [head, database] = splitAtComma(description, 5, "data source");
        dataSource = head;
        plan.databaseName = database;
      }
      plan.connectionString = "DSN=" + dataSource + ";DATABASE=" + plan.databaseName;
      break;
    }
    case eRM_ACCESS:
      plan.connectionString = description;
      break;
  }
  return plan;
}

void cDB::OpenConnection(const ConnectionPtr& connection) {
  if (dsn_.empty() || databaseName_.empty() || username_.empty()) return;
  try {
    OpenConnectionRetrying(connection);
  } catch (const Error& e) {
    // Retried here already: the retries of the call that opens must not repeat them.
    if (e.number() == errnum::kUnspecified && !isPermanent(e)) throw PermanentError(e);
    throw;
  }
}

void cDB::OpenConnectionRetrying(const ConnectionPtr& connection) {
  int16_t nAttempt = 0;
  log_.AddToLog("Initiating Connection to DB");
  accessFile_ = false;
  const bool fromDBConnection = !dbConnection_.empty();
  const std::string description = RetryUnspecified(nAttempt, [&] { return ConnectionDescription(); });
  connection->setCommandTimeout(commandTimeout_);
  connection->setConnectionTimeout(connectionTimeout_);
  connection->setCursorLocation(cursorLocation_);
  const auto mode = modeOf(description);
  // Opening nothing here would leave EnsureOpen reopening without end.
  if (!mode)
    raiseError(errnum::kInvalidCall, "The connection description '" + description + "'" +
                                         (fromDBConnection ? " (DBConnection)" : " (registry value " + databaseName_ + ")") +
                                         " names no database: it must begin with SQL or ODBC, or be the path of a "
                                         "database file");
  static const char* const kUsing[] = {"Using ODBC", "Using SQL", "Using File"};
  log_.AddToLog(kUsing[*mode]);
  const ConnectionPlan plan = PlanConnection(description, fromDBConnection);
  databaseName_ = plan.databaseName;
  if (plan.mode == eRM_ACCESS) {
    connection->setProvider(kJetProvider);
    connection->setProperty("Jet OLEDB:Engine Type", Variant(int16_t(5)));
    connection->setProperty("Jet OLEDB:Database Locking Mode", Variant(int16_t(1)));
    connection->setMode(adModeReadWrite);
    RetryUnspecified(nAttempt, [&] { connection->Open(plan.connectionString, "", ""); });
    RetryUnspecified(nAttempt,
                     [&] { connection->setProperty("Jet OLEDB:Flush Transaction Timeout", Variant(int16_t(1))); });
    accessFile_ = true;
    RetryUnspecified(nAttempt, [&] { FirstTableName(); });
  } else {
    RetryUnspecified(nAttempt, [&] { connection->Open(plan.connectionString, username_, password_, -1); });
  }
  currentMode_ = plan.mode;
  log_.AddToLog("Connected to DB");
}

void cDB::BeginTrans() {
  int16_t nAttempt = 0;
  try {
    RetryUnspecified(nAttempt, [&] { EnsureOpen(); });
    inTransaction_ = true;
    log_.AddToLog("Starting Transaction");
    RetryUnspecified(nAttempt, [&] { RequireDb()->BeginTrans(); });
    log_.AddToLog("Transaction Started");
  } catch (...) {
    // No transaction was begun: a flag left set would have every later close roll back nothing.
    inTransaction_ = false;
    throw;
  }
}

void cDB::CommitTrans() {
  log_.AddToLog("Commiting Transaction");
  EnsureOpen();
  RetryWhileBusy([&] { RequireDb()->CommitTrans(); });
  inTransaction_ = false;
  log_.AddToLog("Commited Transaction");
}

void cDB::UpdateRs(RecordsetPtr& rs) {
  log_.AddToLog("Updating Recordset");
  if (!rs) raiseError(errnum::kObjectClosed, "UpdateRs was given no recordset");
  RetryWhileBusy([&] { rs->Update(); });
  log_.AddToLog("Recordset Updated");
}

void cDB::RollbackTrans() {
  log_.AddToLog("Rolling Back Transaction");
  if (!db_) raiseNoConnection("there is no connection whose transaction could be rolled back");
  // A connection the server dropped took its transaction with it; the next call opens a new one.
  if (db_->State() == adStateOpen)
    db_->RollbackTrans();
  else
    db_.reset();
  log_.AddToLog("Transaction Cancelled");
  inTransaction_ = false;
}

void cDB::CloseConnection() {
  // The connection may have gone (or the settings no longer name one): then
  // there is nothing left to roll back.
  auto rollBack = [&] {
    EnsureOpen();
    if (db_ && db_->State() == adStateOpen) db_->RollbackTrans();
    inTransaction_ = false;
  };
  // The layer's connections are either open or closed, never still connecting
  // or executing, so there is nothing to wait for before the close.
  auto close = [&] {
    if (db_ && db_->State() != adStateClosed) db_->Close();
  };
  try {
    if (inTransaction_) rollBack();
    close();
  } catch (const Error& e) {
    if (e.number() != errnum::kCloseInTransaction) throw Error(e.number(), e.source(), e.description());
    rollBack();
    close();
  }
  db_.reset();
  accessFile_ = false;
}

void GrantDatabasePermissions(const ConnectionPtr& connection) {
  std::string folder = readRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZARN\\DB Permissions", "Path", "");
  if (folder.empty()) raiseError(errnum::kNoPermissionGranter, "Cannot find Database Permission Granter");
  if (folder.back() != '/') folder += '/';
  if (!connection) raiseNoConnection("the permission granter needs the connection of the database file");
  const std::string program = folder + "Astoval.exe";
  const std::string database = connection->Properties("Data Source").text();

  // Everything the children use is made before fork: after it only exec and _exit run.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(database.c_str()), nullptr};
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    raiseError(kFileNotFound, "Cannot start " + program + ": " + std::strerror(errno));
  // Started twice removed, so that the tool runs on its own and leaves no zombie
  // behind; a failed exec sends its errno through the pipe, a successful one closes it.
  const pid_t child = fork();
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      execv(program.c_str(), argv.data());
      const int err = errno;
      [[maybe_unused]] ssize_t ignored = write(report[1], &err, sizeof err);
      _exit(127);
    }
    if (grandchild < 0) {
      const int err = errno;
      [[maybe_unused]] ssize_t ignored = write(report[1], &err, sizeof err);
    }
    _exit(0);
  }
  ::close(report[1]);
  int err = 0;
  if (child < 0) {
    err = errno;
  } else {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ssize_t got;
    do {
      got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof err)) err = 0;
  }
  ::close(report[0]);
  if (err != 0) raiseError(kFileNotFound, "File not found: cannot start " + program + " (" + std::strerror(err) + ")");
  double oneSecond = 1;
  clsTimer().Wait(oneSecond);
}

}  // namespace tirvane
