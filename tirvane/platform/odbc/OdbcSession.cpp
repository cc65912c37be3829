// ODBC sessions over unixODBC's wide calls, registered for the "odbc" and
// "sqlserver" provider kinds.
#include "platform/odbc/OdbcSession.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/odbc/OdbcConnectionString.h"
#include "platform/odbc/OdbcDiagnostics.h"
#include "platform/odbc/OdbcParameters.h"
#include "platform/odbc/OdbcResultReader.h"
#include "platform/odbc/OdbcRowUpdate.h"
#include "platform/odbc/OdbcText.h"
#include "platform/odbc/SocketWatchdog.h"
#include "platform/odbc/SqlServerConnectionString.h"
#include "platform/PermanentError.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Error.h"

namespace tirvane::odbc {

namespace {

constexpr int32_t kTransactionExists = static_cast<int32_t>(0x8004D013u);
constexpr int32_t kNoTransaction = static_cast<int32_t>(0x8004D00Eu);
constexpr int32_t kNoCommandText = static_cast<int32_t>(0x80040E0Cu);
constexpr int32_t kRowNotFound = static_cast<int32_t>(0x80040E38u);

// Its initialiser runs during static initialisation and registers the two provider kinds, each
// factory building a session of its own flavor.
const bool kRegistered =
    registerProvider("odbc", [] { return std::make_unique<OdbcSession>(OdbcSession::Flavor::Odbc); }) &&
    registerProvider("sqlserver", [] { return std::make_unique<OdbcSession>(OdbcSession::Flavor::SqlServer); });

// Owns one statement handle and frees it when the scope ends, including when fail throws, so run
// and catalog give the handle back on every path.
class StatementHandle {
 public:
  StatementHandle() = default;
  ~StatementHandle() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  // Gives SQLAllocHandle the place to write the new handle into.
  SQLHSTMT* out() { return &handle_; }
  SQLHSTMT get() const { return handle_; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// True for text made only of spaces, tabs, line feeds, vertical tabs, form feeds and carriage
// returns, and also for empty text; the callers refuse both as missing command text.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// ODBC takes integer attribute values in the pointer argument, so the number is carried as a
// pointer-sized integer.
SQLPOINTER integerAttribute(int64_t value) { return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)); }

// Schema rowset columns under the names the classic rowsets use.
std::string schemaColumnName(const std::string& odbcName) {
  // Example: the TABLE_SCHEM column of SQLTables is offered as TABLE_SCHEMA, and names without a
  // classic counterpart pass unchanged.
  if (odbcName == "TABLE_CAT") return "TABLE_CATALOG";
  if (odbcName == "TABLE_SCHEM") return "TABLE_SCHEMA";
  if (odbcName == "REMARKS") return "DESCRIPTION";
  return odbcName;
}

}  // namespace

OdbcSession::~OdbcSession() { release(); }

// Each raised error carries this source, chosen by flavor.
const char* OdbcSession::errorSource() const {
  return flavor_ == Flavor::SqlServer ? "Microsoft OLE DB Provider for SQL Server"
                                      : "Microsoft OLE DB Provider for ODBC Drivers";
}

void OdbcSession::fail(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& what) {
  // Diagnostics are read before anything else touches a handle, because the next ODBC call on it
  // replaces them; the dead-connection query below uses the connection handle, which may be this
  // very one.
  const std::vector<OdbcDiagnostic> diagnostics = readDiagnostics(handleType, handle);
  bool lost = isConnectionLost(diagnostics);
  // Only a connected handle can be asked whether it is dead, and a failure whose diagnostics
  // already show a lost connection needs no such query.
  if (!lost && connected_) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
      lost = true;
  }
  // From here on the session reports isOpen false. Its transaction is gone with it, so release no
  // longer rolls it back and close is not refused.
  if (lost) {
    lost_ = true;
    inTransaction_ = false;  // the server dropped it with the session
  }
  // Always throws, so callers can treat a call to fail as the end of their path.
  throw makeError(diagnostics, errorSource(), what);
}

OdbcResultReader OdbcSession::readerFor(SQLHSTMT statement) {
  // The callback captures this, so the reader must not outlive the session.
  return OdbcResultReader(statement, [this](SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    fail(type, handle, what);
  });
}

void OdbcSession::checkConnection(SQLRETURN rc, const std::string& what) {
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_, what);
}

void OdbcSession::requireOpen() const {
  if (!isOpen()) raiseError(errnum::kObjectClosed, "Operation is not allowed when the object is closed.");
}

// Frees in the order ODBC needs: roll back the open transaction unless the connection is lost,
// then disconnect, then free the connection handle, then the environment. lost_ is left as it was;
// a successful open resets it.
void OdbcSession::release() noexcept {
  if (dbc_ != SQL_NULL_HDBC) {
    if (connected_) {
      if (inTransaction_ && !lost_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
  }
  if (env_ != SQL_NULL_HENV) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = SQL_NULL_HENV;
  }
  connected_ = false;
  inTransaction_ = false;
}

void OdbcSession::open(const OpenRequest& request) {
  if (connected_) raiseError(errnum::kUnspecified, "Operation is not allowed when the object is open.");
  // Starts from freed handles and cleared flags, whatever state the session was left in.
  release();

  std::string connectionString;
  // For SQL Server the given string is translated into a driver string, which also yields the data
  // source and catalog that property reports.
  if (flavor_ == Flavor::SqlServer) {
    SqlServerConnectionString translated = translateSqlServerConnectionString(
        request.connectionString, request.user, request.password, sqlServerDriverName());
    connectionString = std::move(translated.odbc);
    dataSource_ = std::move(translated.dataSource);
    catalog_ = std::move(translated.catalog);
  } else {
    connectionString = request.connectionString;
    const auto keywords = parseKeywords(connectionString);
    const std::string* dsn = findKeyword(keywords, "DSN");
    const std::string* server = findKeyword(keywords, "SERVER");
    const std::string* database = findKeyword(keywords, "DATABASE");
    // The data source shown is DSN if present, else SERVER, else empty; e.g. DSN=pg;DATABASE=app
    // reports pg with catalog app.
    dataSource_ = dsn ? *dsn : server ? *server : std::string();
    catalog_ = database ? *database : std::string();
    // The user and password of the open go with the string unless it names its own.
    std::string extra;
    if (!request.user.empty() && !findKeyword(keywords, "UID")) extra += odbcAttribute("UID", request.user);
    if (!request.password.empty() && !findKeyword(keywords, "PWD")) extra += odbcAttribute("PWD", request.password);
    // A separator is added only when the string does not already end in one, so DSN=pg becomes
    // DSN=pg; followed by the UID and PWD attributes.
    if (!extra.empty()) {
      if (!connectionString.empty() && connectionString.back() != ';') connectionString += ';';
      connectionString += extra;
    }
  }
  user_ = request.user;

  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    raiseError(errnum::kUnspecified, "The ODBC driver manager could not be initialised.");
  // The ODBC version must be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, integerAttribute(SQL_OV_ODBC3), 0);
  // Diagnostics are taken from the environment before release frees it.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
    const auto diagnostics = readDiagnostics(SQL_HANDLE_ENV, env_);
    release();
    throw makeError(diagnostics, errorSource(), "The ODBC driver manager could not create a connection.");
  }
  // Negative timeouts are clamped to zero, which ODBC treats as no timeout.
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, integerAttribute(std::max(0, request.connectionTimeout)), 0);
  SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, integerAttribute(std::max(0, request.connectionTimeout)), 0);

  // Sockets open before connecting are noted so that those appearing afterwards can be taken as
  // this connection's, for the watchdog in run.
  const std::set<int> socketsBefore = openSockets();
  std::u16string wide = toUtf16(connectionString);
  // With no window handle and NOPROMPT, a string that lacks something fails instead of prompting.
  const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, sqlText(wide), static_cast<SQLSMALLINT>(wide.size()),
                                         nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // Diagnostics are read while the connection handle they belong to still exists.
    const auto diagnostics = readDiagnostics(SQL_HANDLE_DBC, dbc_);
    release();
    Error error = makeError(diagnostics, errorSource(), "Opening the connection to '" + dataSource_ + "' failed.");
    // A server that did not answer in time may answer the next attempt: the
    // connection manager retries the unspecified error, not a timeout.
    if (error.number() == kQueryTimeout) throw Error(errnum::kUnspecified, error.source(), error.description());
    // Failures that the diagnostics mark as permanent are raised wrapped in PermanentError.
    if (isPermanentFailure(diagnostics)) throw PermanentError(error);
    throw error;
  }
  connected_ = true;
  lost_ = false;
  commandTimeout_ = request.commandTimeout;
  sockets_.clear();
  // Example: sockets {3, 5} before and {3, 5, 9} after give sockets_ = {9}.
  for (int fd : openSockets())
    if (!socketsBefore.count(fd)) sockets_.insert(fd);
}

void OdbcSession::close() {
  if (!connected_) return;
  // A lost connection's transaction no longer exists, so close is allowed then.
  if (inTransaction_ && !lost_)
    raiseError(errnum::kCloseInTransaction, "Connection object cannot be explicitly closed while in a transaction.");
  release();
}

std::vector<ResultData> OdbcSession::run(const std::string& sql, const std::vector<Variant>& parameters,
                                         const std::string& owner, int32_t commandTimeout, const std::string& what) {
  StatementHandle statement;
  checkConnection(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, statement.out()), "Creating a statement failed.");
  // Negative timeouts become zero, the ODBC value for no timeout.
  SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT, integerAttribute(std::max(0, commandTimeout)), 0);
  // bound holds the parameter buffers, which ODBC reads at execution, so it must live until the
  // results are read.
  OdbcParameters bound;
  if (!SQL_SUCCEEDED(bound.bind(statement.get(), parameters, owner)))
    fail(SQL_HANDLE_STMT, statement.get(), "Passing the parameters failed.");
  std::u16string wide = toUtf16(sql);
  {
    // The watchdog exists only for this block, so it has ended before the timeout error below is
    // raised.
    SocketWatchdog watchdog(sockets_, commandTimeout);
    try {
      const SQLRETURN rc = SQLExecDirectW(statement.get(), sqlText(wide), static_cast<SQLINTEGER>(wide.size()));
      // SQL_NO_DATA is accepted because a searched UPDATE or DELETE that touches no row returns
      // it, and its result still gives a count of zero.
      if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(SQL_HANDLE_STMT, statement.get(), what);
      return readerFor(statement.get()).readAll();
    } catch (const Error&) {
      // An error raised while the watchdog did not fire keeps its own number; one raised after it
      // fired is replaced by the timeout error below.
      if (!watchdog.fired()) throw;
    }
  }
  // The server did not answer in time: its connection is given up.
  lost_ = true;
  inTransaction_ = false;
  throw Error(kQueryTimeout, errorSource(),
              "Query timeout expired: the server did not answer within " + std::to_string(commandTimeout) + " seconds.");
}

std::vector<ResultData> OdbcSession::execute(const std::string& text, int32_t commandTimeout) {
  requireOpen();
  // requireOpen comes first, so a closed session reports that before it reports blank text.
  if (isBlank(text)) throw Error(kNoCommandText, errorSource(), "Command text was not set for the command object.");
  return run(text, {}, "the statement", commandTimeout, "Executing the statement failed.");
}

std::vector<ResultData> OdbcSession::executeWithParameters(const std::string& text, const std::vector<Variant>& params,
                                                           int32_t commandTimeout) {
  requireOpen();
  if (isBlank(text)) throw Error(kNoCommandText, errorSource(), "Command text was not set for the command object.");
  return run(text, params, "the statement", commandTimeout, "Executing the statement failed.");
}

std::vector<ResultData> OdbcSession::callProcedure(const std::string& name, const std::vector<Variant>& args,
                                                   int32_t commandTimeout) {
  requireOpen();
  if (isBlank(name)) throw Error(kNoCommandText, errorSource(), "Command text was not set for the command object.");
  // Builds the ODBC call escape, e.g. echo_args with three arguments gives {CALL echo_args(?, ?,
  // ?)} and with none gives {CALL echo_args}. The name is inserted as given.
  std::string call = "{CALL " + name;
  if (!args.empty()) {
    call += '(';
    for (size_t i = 0; i < args.size(); ++i) call += i == 0 ? "?" : ", ?";
    call += ')';
  }
  call += '}';
  return run(call, args, "procedure '" + name + "'", commandTimeout, "Calling '" + name + "' failed.");
}

void OdbcSession::beginTrans() {
  requireOpen();
  if (inTransaction_) raiseError(kTransactionExists, "Only one transaction can be active on this session.");
  // With automatic commit off, the connection opens a transaction with its next statement. The
  // flag is set only once this call has succeeded.
  checkConnection(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, integerAttribute(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
                  "Starting a transaction failed.");
  inTransaction_ = true;
}

void OdbcSession::endTransaction(SQLSMALLINT completion) {
  // If ending the transaction fails, fail throws before the flag is cleared, so the session still
  // counts as in a transaction unless the connection was lost.
  checkConnection(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion),
                  completion == SQL_COMMIT ? "Committing the transaction failed." : "Rolling back the transaction failed.");
  // The flag is cleared before automatic commit is restored, so a failure there does not leave a
  // finished transaction marked open.
  inTransaction_ = false;
  checkConnection(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, integerAttribute(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER),
                  "Returning to automatic commit failed.");
}

void OdbcSession::commitTrans() {
  requireOpen();
  // A commit must not pass silently when the work it should keep is gone.
  if (!inTransaction_) raiseError(kNoTransaction, "No transaction is active.");
  endTransaction(SQL_COMMIT);
}

void OdbcSession::rollbackTrans() {
  requireOpen();
  // Without a transaction there is nothing to undo, and no error is raised.
  if (inTransaction_) endTransaction(SQL_ROLLBACK);
}

ResultData OdbcSession::catalog(const std::function<SQLRETURN(SQLHSTMT)>& call, const std::string& what) {
  StatementHandle statement;
  checkConnection(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, statement.out()), "Creating a statement failed.");
  // Only the current result is read, which is the one result a catalog function gives.
  if (!SQL_SUCCEEDED(call(statement.get()))) fail(SQL_HANDLE_STMT, statement.get(), what);
  return readerFor(statement.get()).readOne();
}

ResultData OdbcSession::openSchema(int32_t schema) {
  requireOpen();
  // Only the tables and views rowsets are offered; every other schema number raises.
  if (schema != adSchemaTables && schema != adSchemaViews)
    raiseError(errnum::kReadOnlyRecordset,
               "Object or provider is not capable of performing requested operation (schema " + std::to_string(schema) +
                   ").");
  std::u16string type = toUtf16(schema == adSchemaTables ? "TABLE" : "VIEW");
  ResultData data = catalog(
      [&](SQLHSTMT statement) {
        // Null catalog, schema and table names list every table of the given type.
        return SQLTablesW(statement, nullptr, 0, nullptr, 0, nullptr, 0, sqlText(type),
                          static_cast<SQLSMALLINT>(type.size()));
      },
      "Reading the list of tables failed.");
  // The columns are renamed after reading so that callers can use the classic names, such as
  // TABLE_SCHEMA.
  for (FieldInfo& field : data.fields) field.name = schemaColumnName(field.name);
  return data;
}

std::vector<std::string> OdbcSession::primaryKey(const std::string& table) {
  std::u16string name = toUtf16(table);
  const ResultData keys = catalog(
      [&](SQLHSTMT statement) {
        return SQLPrimaryKeysW(statement, nullptr, 0, nullptr, 0, sqlText(name), static_cast<SQLSMALLINT>(name.size()));
      },
      "Reading the primary key of '" + table + "' failed.");
  // Columns: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, in key order.
  std::vector<std::string> columns;
  // COLUMN_NAME is column 3, and rows without text there are skipped. A table without a key gives
  // an empty list, which buildRowUpdate refuses.
  for (const auto& row : keys.rows)
    if (row.size() > 3 && row[3].isString()) columns.push_back(*row[3].stringPtr());
  return columns;
}

std::string OdbcSession::identifierQuote() {
  // Four UTF-16 units leave room for a quote of up to three units plus the terminator.
  std::u16string quote(4, u'\0');
  SQLSMALLINT length = 0;
  // When the driver cannot say, the standard double quote is used.
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, sqlText(quote),
                                 static_cast<SQLSMALLINT>(quote.size() * sizeof(char16_t)), &length)))
    return "\"";
  // length is in bytes, e.g. 2 bytes keep one character, and the cut never goes past the three
  // units before the terminator.
  quote.resize(std::min(quote.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(char16_t)));
  const std::string text = toUtf8(quote);
  // A single space means the driver does not quote identifiers, so names go unquoted.
  return text == " " ? std::string() : text;
}

void OdbcSession::updateRow(ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes) {
  requireOpen();
  // When nothing changed, no statement is sent and the row stays as it is.
  if (changes.empty()) return;
  const std::string table = updateTableOf(data, changes);
  // The key is looked up and the quote character asked on this connection for every update.
  const RowUpdate update = buildRowUpdate(data, row, changes, table, primaryKey(table), identifierQuote());
  const std::vector<ResultData> results = run(update.sql, update.parameters, "the update of table '" + table + "'",
                                              commandTimeout_, "Updating the row failed.");
  // Exactly one affected row is required. Zero means the key or a compared old value no longer
  // matches, as when another user changed the row after it was read.
  if (results.empty() || results.front().recordsAffected != 1)
    throw Error(kRowNotFound, errorSource(),
                "Row cannot be located for updating. Some values may have been changed since it was last read.");
  // Local values change only after the server has accepted the update.
  for (const auto& [index, value] : changes) data.rows[row][index] = value;
}

// upperName arrives upper-cased. The first three answers come from what open stored and are given
// even when the session is closed.
std::optional<Variant> OdbcSession::property(const std::string& upperName) const {
  if (upperName == "DATA SOURCE") return Variant(dataSource_);
  if (upperName == "INITIAL CATALOG" || upperName == "CURRENT CATALOG") return Variant(catalog_);
  if (upperName == "USER ID") return Variant(user_);
  // The server name and version are asked of the driver only while open; a closed session or a
  // failed call falls through to no value.
  if ((upperName == "DBMS NAME" || upperName == "DBMS VERSION") && isOpen()) {
    std::u16string value(256, u'\0');
    SQLSMALLINT length = 0;
    const SQLUSMALLINT info = upperName == "DBMS NAME" ? SQL_DBMS_NAME : SQL_DBMS_VER;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, info, sqlText(value), static_cast<SQLSMALLINT>(value.size() * 2), &length))) {
      // The returned length is in bytes; it is halved to UTF-16 units and kept below the buffer's
      // last unit.
      value.resize(std::min(value.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / 2));
      return Variant(toUtf8(value));
    }
  }
  return std::nullopt;
}

}  // namespace tirvane::odbc
