// The file-database provider: opening, statements through the translator and
// the statement cache, transactions, schema rowsets and row updates.
#include "platform/jet/JetSession.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/jet/FileSettings.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetFunctions.h"
#include "platform/jet/JetSchema.h"
#include "platform/jet/JetTypes.h"
#include "platform/jet/JetValues.h"
#include "platform/PermanentError.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Error.h"

namespace tirvane::jet {

namespace {

constexpr int kProgressSteps = 10000;  // virtual machine steps between timeout checks
constexpr size_t kKeptTexts = 256;     // texts without values kept shaped
constexpr int32_t kNoTransaction = 3034;
constexpr int32_t kRowNotFound = static_cast<int32_t>(0x80040E38u);
constexpr int32_t kMissingParameter = static_cast<int32_t>(0x80040E10u);

[[maybe_unused]] const bool registered = registerProvider("jet", [] { return std::make_unique<JetSession>(); });

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out = s.substr(b, e - b);
  if (out.size() >= 2 && (out.front() == '"' || out.front() == '\'') && out.back() == out.front())
    out = out.substr(1, out.size() - 2);
  return out;
}

// The file named by a connection string: "Data Source=..." or the whole string.
std::string dataSourceOf(const std::string& connectionString) {
  const std::string u = upper(connectionString);
  const size_t at = u.find("DATA SOURCE=");
  if (at == std::string::npos) return trimmed(connectionString);
  const size_t start = at + 12;
  const size_t end = connectionString.find(';', start);
  return trimmed(connectionString.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

[[noreturn]] void unrecognized(const std::string& source) {
  raisePermanentError(errnum::kUnspecified, "Unrecognized database format '" + source + "'.");
}

int32_t codeOfValue(const Variant& v) {
  switch (v.type()) {
    case VarType::Boolean: return adBoolean;
    case VarType::Integer: return adSmallInt;
    case VarType::Long: return adInteger;
    case VarType::LongLong: return adBigInt;
    case VarType::Double: return adDouble;
    case VarType::Currency: return adCurrency;
    case VarType::Date: return adDate;
    default: return adVarWChar;
  }
}

void bindLiteral(sqlite3_stmt* stmt, int index, const BoundLiteral& lit) {
  if (lit.kind == TokKind::String) {
    const std::string_view inner = lit.text.substr(1, lit.text.size() - 2);
    if (inner.find(lit.text.front()) == std::string_view::npos) {
      sqlite3_bind_text(stmt, index, inner.data(), static_cast<int>(inner.size()), SQLITE_TRANSIENT);
    } else {
      const std::string value = unquoteString(lit.text);
      sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
  } else if (lit.kind == TokKind::Date) {
    const std::string value = dateLiteralText(lit.text);
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  } else {
    int64_t n = 0;
    const char* b = lit.text.data();
    const char* e = b + lit.text.size();
    auto res = std::from_chars(b, e, n);
    if (res.ec == std::errc() && res.ptr == e) {
      sqlite3_bind_int64(stmt, index, n);
    } else {
      double d = 0;
      std::from_chars(b, e, d);
      sqlite3_bind_double(stmt, index, d);
    }
  }
}

std::string quoteName(const std::string& name) { return "[" + name + "]"; }

// How a caller's value compares, as the kind of a literal would: text, text
// that reads as a date, a date (bound as stored date text), or a number.
char valueKindOf(const Variant& v) {
  if (v.type() == VarType::Date) return 't';
  if (v.type() != VarType::String) return 'n';
  const std::string& text = v.text();
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && vartext::parseDate(text) ? 't' : 's';
}

// The descriptions of the columns of a cached statement.
void describeColumns(CachedStatement& cs, int ncol) {
  sqlite3_stmt* stmt = cs.stmt;
  cs.fields.clear();
  bool oneTable = ncol > 0;
  for (int i = 0; i < ncol; ++i) {
    FieldInfo f;
    f.name = sqlite3_column_name(stmt, i) ? sqlite3_column_name(stmt, i) : "";
    const char* decl = sqlite3_column_decltype(stmt, i);
    const ColumnType type = typeFromDeclared(decl ? decl : "");
    f.type = type.code;
    f.definedSize = type.size;
    if (const char* t = sqlite3_column_table_name(stmt, i)) f.baseTable = t;
    if (const char* c = sqlite3_column_origin_name(stmt, i)) f.baseColumn = c;
    if (f.baseTable.empty() || (i > 0 && f.baseTable != cs.fields[0].baseTable)) oneTable = false;
    cs.fields.push_back(std::move(f));
  }
  cs.updateTable = oneTable ? cs.fields[0].baseTable : std::string();
  cs.fieldsReady = true;
}

// SQLite's message with the statement's own literals in place of the
// markers they were bound through ("near \"?3s\"" reads "near \"N'x'\"").
std::string namePlaceholders(const std::string& message, const StatementShape& shape) {
  std::string out;
  for (size_t i = 0; i < message.size();) {
    size_t j = i + 1;
    while (message[i] == '?' && j < message.size() && std::isdigit(static_cast<unsigned char>(message[j]))) ++j;
    size_t number = 0;
    if (j > i + 1 && std::from_chars(message.data() + i + 1, message.data() + j, number).ec == std::errc() &&
        number >= 1 && number <= shape.literals.size()) {
      if (j < message.size() && std::isalpha(static_cast<unsigned char>(message[j]))) ++j;
      const BoundLiteral& lit = shape.literals[number - 1];
      out.append(lit.kind == TokKind::Param ? std::string_view("?") : lit.text.substr(0, 60));
      i = j;
      continue;
    }
    out.push_back(message[i++]);
  }
  return out;
}

}  // namespace

std::string filePathOf(const std::string& path) {
  std::string p = trimmed(path);
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p = p.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  while (p.size() >= 2 && p[0] == '/' && p[1] == '/') p.erase(0, 1);
  if (!p.empty() && p[0] != '/') p = std::filesystem::absolute(p).string();
  return p;
}

JetSession& jetSessionOf(const ConnectionPtr& connection) {
  if (!connection) raiseError(errnum::kObjectClosed, "Operation is not allowed when the object is closed.");
  auto* s = dynamic_cast<JetSession*>(&connection->session());
  if (!s) raiseError(errnum::kInvalidArgument, "The connection is not open on a database file.");
  return *s;
}

JetSession::~JetSession() {
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
}

sqlite3* JetSession::handle() const {
  if (!db_) raiseError(errnum::kObjectClosed, "Operation is not allowed when the object is closed.");
  return db_;
}

void JetSession::open(const OpenRequest& request) {
  if (db_) raiseError(errnum::kUnspecified, "Operation is not allowed when the object is open.");
  const std::string source = dataSourceOf(request.connectionString);
  if (source.empty()) raisePermanentError(errnum::kUnspecified, "Could not find file ''.");
  const std::string path = filePathOf(source);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    raisePermanentError(errnum::kUnspecified, "Could not find file '" + source + "'.");
  if (st.st_size == 0) unrecognized(source);
  const int flags = (request.mode == adModeRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    raiseError((rc & 0xFF) == SQLITE_CANTOPEN ? errnum::kPermissionDenied : errnum::kUnspecified,
               "Cannot open database '" + source + "': " + message);
  }
  try {
    sqlite3_extended_result_codes(db, 1);
    std::optional<Variant> synchronous;
    if (request.properties)
      if (auto it = request.properties->find(kSynchronousProperty); it != request.properties->end())
        synchronous = it->second;
    sqlite3_busy_timeout(db, lockTimeoutMs());
    if (registerJetFunctions(db) != SQLITE_OK || registerStoreFunctions(db) != SQLITE_OK) raiseSqlite(db, SQLITE_ERROR);
    rc = sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) unrecognized(source);
    if (((rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_IOERR || (rc & 0xFF) == SQLITE_READONLY) &&
        keepsWriteAheadLog(path))
      raiseError(errnum::kPermissionDenied,
                 "Cannot open database '" + source +
                     "': it keeps a write-ahead log, and its side files ('-wal', '-shm') cannot be created or "
                     "opened next to it. The folder must be writable and on a local disk. (" +
                     sqlite3_errmsg(db) + ")");
    if (rc != SQLITE_OK) raiseSqlite(db, rc);
    configureConnection(db, synchronousNormal(synchronous));
    execSql(db, "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF");
    sqlite3_progress_handler(db, kProgressSteps, &JetSession::pastDeadline, this);
    installSystemViews(db);
    upgradeNormalizers(db);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  db_ = db;
  dataSource_ = source;
  if (request.properties) properties_ = *request.properties;
  properties_["DATA SOURCE"] = Variant(source);
  depth_ = 0;
}

void JetSession::close() {
  if (!db_) return;
  if (depth_ > 0)
    raiseError(errnum::kCloseInTransaction, "Connection object cannot be explicitly closed while in a transaction.");
  cache_.clear();
  columnsOfTable_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// The steady clock to a few milliseconds: enough for timeouts counted in
// seconds, and cheaper to read than the precise one, which every statement
// of a call reads.
std::chrono::steady_clock::time_point JetSession::coarseNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                      std::chrono::nanoseconds(ts.tv_nsec)));
}

int JetSession::pastDeadline(void* session) {
  return coarseNow() > static_cast<JetSession*>(session)->deadline_ ? 1 : 0;
}

std::optional<Variant> JetSession::property(const std::string& upperName) const {
  auto it = properties_.find(upperName);
  if (it != properties_.end()) return it->second;
  return std::nullopt;
}

bool JetSession::setProperty(const std::string& upperName, const Variant& value) {
  if (upperName.rfind("JET OLEDB:", 0) != 0) return false;
  if (upperName == kSynchronousProperty) configureConnection(handle(), synchronousNormal(value));
  properties_[upperName] = value;
  return true;
}

std::vector<ResultData> JetSession::execute(const std::string& text, int32_t commandTimeout) {
  static const std::vector<Variant> none;
  return executeWithParameters(text, none, commandTimeout);
}

std::vector<ResultData> JetSession::executeWithParameters(const std::string& text, const std::vector<Variant>& params,
                                                          int32_t commandTimeout) {
  handle();
  // A statement running longer than the command timeout (seconds, 0 for
  // none) is interrupted; a statement of a call that has a deadline keeps it.
  const auto previous = deadline_;
  if (commandTimeout > 0) deadline_ = coarseNow() + std::chrono::seconds(commandTimeout);
  struct DeadlineReset {
    std::chrono::steady_clock::time_point& deadline;
    std::chrono::steady_clock::time_point previous;
    ~DeadlineReset() { deadline = previous; }
  } reset{deadline_, previous};
  KeptText& kept = keptText(text);
  ShapedText& shaped = kept.shaped;
  // Each ? marker takes the caller's value of its number; how that value
  // compares is part of the statement's key, as a literal's kind is. The key
  // is made again only when a kind differs from the last run's.
  size_t markers = 0;
  for (size_t i = 0; i < shaped.statements.size(); ++i) {
    StatementShape& shape = shaped.statements[i];
    size_t at = kept.keyLengths[i];
    bool changed = false;
    for (BoundLiteral& lit : shape.literals) {
      if (lit.kind != TokKind::Param) continue;
      if (lit.param >= params.size())
        raiseError(kMissingParameter, "No value given for one or more required parameters.");
      lit.valueKind = valueKindOf(params[lit.param]);
      if (!changed && (at >= shape.key.size() || shape.key[at] != lit.valueKind)) {
        changed = true;
        shape.key.resize(at);
        if (i < kept.prepared.size()) kept.prepared[i] = KeptStatement{};
      }
      if (changed) shape.key += lit.valueKind;
      ++at;
      ++markers;
    }
    if (changed) shape.hash = keyHash(shape.key);
  }
  if (markers < params.size())
    raiseError(errnum::kInvalidArgument, std::to_string(params.size()) + " parameter values were given for " +
                                             std::to_string(markers) + " parameter markers (?).");
  std::vector<ResultData> results;
  results.reserve(shaped.statements.size());
  bool tokenized = false;
  kept.prepared.resize(shaped.statements.size());
  for (size_t i = 0; i < shaped.statements.size(); ++i)
    results.push_back(runStatement(kept.text, shaped.statements[i], params, tokenized, &kept.prepared[i]));
  return results;
}

// A text without values written into it (a command with ? markers above
// all) is kept shaped, so that running it again goes straight to its
// prepared statements. A text with values in it seldom comes again: it is
// shaped in reused storage and not kept, but the next text often differs
// from it only in its values.
JetSession::KeptText& JetSession::keptText(const std::string& text) {
  KeptText& scratch = scratch_;
  // A text like the last one with values, but for its values, takes that
  // one's shape (and its statement) without being shaped.
  if (scratch.shaped.statements.size() == 1 && !scratch.shaped.statements[0].literals.empty()) {
    scratch.text = text;
    if (matchShape(scratch.text, scratch.shaped.statements[0])) return scratch;
  }
  if (auto it = kept_.find(text); it != kept_.end()) return *it->second;
  scratch.text = text;  // the shapes' literals point into this copy
  scratch.prepared.clear();
  shapeText(scratch.text, scratch.shaped);
  if (!scratch.shaped.error.empty()) raiseError(errnum::kStatementRefused, scratch.shaped.error);
  if (scratch.shaped.statements.empty())
    raiseError(errnum::kStatementRefused,
               "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
  scratch.keyLengths.clear();
  bool valuesInText = false;
  for (const StatementShape& shape : scratch.shaped.statements) {
    scratch.keyLengths.push_back(shape.key.size());
    for (const BoundLiteral& lit : shape.literals) valuesInText = valuesInText || lit.kind != TokKind::Param;
  }
  if (valuesInText) return scratch;
  if (kept_.size() >= kKeptTexts) kept_.clear();
  auto copy = std::make_unique<KeptText>();
  copy->text = text;
  shapeText(copy->text, copy->shaped);
  copy->keyLengths = scratch.keyLengths;
  // The kept copy serves this text from now on: matching the scratch shape
  // against it again would only copy and compare it on every run.
  scratch.shaped.statements.clear();
  return *kept_.emplace(text, std::move(copy)).first->second;
}

std::vector<ResultData> JetSession::callProcedure(const std::string& name, const std::vector<Variant>& args,
                                                  int32_t commandTimeout) {
  if (!args.empty()) raiseError(errnum::kStatementRefused, "Saved queries with parameters are not supported.");
  return execute("SELECT * FROM " + quoteName(name), commandTimeout);
}

ResultData JetSession::runStatement(std::string_view text, const StatementShape& shape,
                                    const std::vector<Variant>& params, bool& tokenized, KeptStatement* kept) {
  CachedStatement* cs = kept && kept->statement && kept->generation == cache_.generation()
                            ? kept->statement
                            : cache_.find(shape.key, shape.hash);
  if (!cs) {
    // Only a statement that is not prepared yet needs the text's tokens.
    if (!tokenized) tokenize(text, tokens_);
    tokenized = true;
    const ColumnLookup lookup = [this](const std::string& t, const std::string& c) { return columnType(t, c); };
    // Literals travel as bound values, of which a statement can carry only so many.
    const auto maxValues = static_cast<size_t>(sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    if (shape.literals.size() > maxValues)
      raiseError(errnum::kStatementRefused, "The statement holds too many values: " +
                                                std::to_string(shape.literals.size()) + ", more than the " +
                                                std::to_string(maxValues) + " a statement may have.");
    const TranslatedStatement t = translateStatement(text, tokens_.tokens, shape, lookup);
    if (isDefinition(t.kind)) {
      if (t.kind == StatementKind::SelectInto) return runSelectInto(t);
      runDefinition(t);
      return ResultData{};
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, t.sql.c_str(), static_cast<int>(t.sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      try {
        raiseSqlite(db_, rc);
      } catch (const Error& e) {
        throw Error(e.number(), e.source(), namePlaceholders(e.description(), shape));
      }
    }
    if (!stmt) raiseError(errnum::kStatementRefused, "Invalid SQL statement.");
    CachedStatement entry;
    entry.stmt = stmt;
    entry.kind = t.kind;
    cs = cache_.insert(shape.key, shape.hash, std::move(entry));
  }
  if (kept) *kept = KeptStatement{cs, cache_.generation()};
  return runPrepared(*cs, shape, params);
}

ResultData JetSession::runPrepared(CachedStatement& cs, const StatementShape& shape,
                                   const std::vector<Variant>& params) {
  sqlite3_stmt* stmt = cs.stmt;
  // Every way out leaves the statement reset (so a cached one starts ready)
  // and its read lock let go.
  struct ResetAtEnd {
    sqlite3_stmt* stmt;
    ~ResetAtEnd() { sqlite3_reset(stmt); }
  } resetAtEnd{stmt};
  for (size_t k = 0; k < shape.literals.size(); ++k) {
    const BoundLiteral& lit = shape.literals[k];
    if (lit.kind == TokKind::Param)
      bindVariant(stmt, static_cast<int>(k + 1), params[lit.param]);
    else
      bindLiteral(stmt, static_cast<int>(k + 1), lit);
  }
  ResultData r;
  int rc = sqlite3_step(stmt);
  // Read after the first step: a statement prepared again after another
  // connection changed the tables may have other columns than before.
  const int ncol = sqlite3_column_count(stmt);
  if (!cs.fieldsReady || cs.fields.size() != static_cast<size_t>(ncol)) describeColumns(cs, ncol);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(ncol));
    for (int i = 0; i < ncol; ++i) row.push_back(columnVariant(stmt, i, cs.fields[static_cast<size_t>(i)].type));
    r.rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    sqlite3_reset(stmt);  // keeps the error and its message
    raiseSqlite(db_, rc);
  }
  if (ncol == 0) {
    r.recordsAffected = sqlite3_changes64(db_);
    return r;
  }
  r.fields = cs.fields;
  r.updateTable = cs.updateTable;
  for (size_t i = 0; i < r.fields.size(); ++i) {
    FieldInfo& f = r.fields[i];
    if (f.type != 0) continue;
    f.type = adVarWChar;
    for (const auto& row : r.rows) {
      if (row[i].isNull()) continue;
      f.type = codeOfValue(row[i]);
      break;
    }
    f.definedSize = defaultSize(f.type);
  }
  return r;
}

void JetSession::runDefinition(const TranslatedStatement& statement) {
  sqlite3* db = handle();
  // Outside a transaction the definition takes the write lock first, so that
  // it queues behind other writers instead of failing on a lock upgrade.
  const bool own = sqlite3_get_autocommit(db) != 0;
  execSql(db, own ? "BEGIN IMMEDIATE" : "SAVEPOINT tl_definition");
  try {
    execSql(db, statement.sql);
    afterDefinition(statement);
    execSql(db, own ? "COMMIT" : "RELEASE tl_definition");
  } catch (...) {
    sqlite3_exec(db, own ? "ROLLBACK" : "ROLLBACK TO tl_definition; RELEASE tl_definition", nullptr, nullptr, nullptr);
    forgetDefinitions();
    throw;
  }
  forgetDefinitions();
}

void JetSession::afterDefinition(const TranslatedStatement& statement) {
  const bool hadBookkeeping = hasBookkeeping(db_);
  switch (statement.kind) {
    case StatementKind::CreateTable:
    case StatementKind::SelectInto:
      installNormalizers(db_, statement.object);
      recordCreated(db_, statement.object);
      break;
    case StatementKind::CreateView: recordCreated(db_, statement.object); break;
    case StatementKind::DropTable:
    case StatementKind::DropView: recordDropped(db_, statement.object); break;
    case StatementKind::AlterTable:
      installNormalizers(db_, statement.object);
      recordChanged(db_, statement.object);
      break;
    default: break;
  }
  if (!hadBookkeeping && hasBookkeeping(db_)) installSystemViews(db_);
}

void JetSession::forgetDefinitions() {
  cache_.clear();
  columnsOfTable_.clear();
}

// SELECT ... INTO T: T is created with the declared types of the selected
// columns (or the types of the first row's values for expressions), then filled.
ResultData JetSession::runSelectInto(const TranslatedStatement& statement) {
  std::string create = "CREATE TABLE " + quoteName(statement.object) + " (";
  {
    PreparedStatement select(db_, statement.sql);
    const int ncol = sqlite3_column_count(select.get());
    const bool row = select.step();
    for (int i = 0; i < ncol; ++i) {
      const char* decl = sqlite3_column_decltype(select.get(), i);
      std::string type = decl ? decl : "";
      if (type.empty()) {
        switch (row ? sqlite3_column_type(select.get(), i) : SQLITE_NULL) {
          case SQLITE_INTEGER: type = "LONG"; break;
          case SQLITE_FLOAT: type = "DOUBLE"; break;
          case SQLITE_BLOB: type = "LONGBINARY"; break;
          default: {
            const std::string v = select.text(i);
            type = v.size() == 19 && parseStoredDate(v) ? "DATETIME" : "TEXT(255)";
          }
        }
      }
      if (i) create += ", ";
      create += quoteName(sqlite3_column_name(select.get(), i)) + " " + type;
      if (isTextType(typeFromDeclared(type).code)) create += " COLLATE NOCASE";
    }
  }
  create += ")";
  TranslatedStatement def;
  def.kind = StatementKind::SelectInto;
  def.object = statement.object;
  def.sql = create + "; INSERT INTO " + quoteName(statement.object) + " SELECT * FROM (" + statement.sql + ")";
  runDefinition(def);
  PreparedStatement count(db_, "SELECT count(*) FROM " + quoteName(statement.object));
  count.step();
  ResultData r;
  r.recordsAffected = sqlite3_column_int64(count.get(), 0);
  return r;
}

void JetSession::beginTrans() {
  sqlite3* db = handle();
  // The write lock is taken at once: two transactions that both read first
  // and then write would otherwise each wait for the other to let go.
  execSql(db, depth_ == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT tl_trans" + std::to_string(depth_));
  ++depth_;
}

void JetSession::commitTrans() {
  sqlite3* db = handle();
  if (depth_ == 0)
    raiseError(kNoTransaction, "You tried to commit or rollback a transaction without first beginning a transaction.");
  if (sqlite3_get_autocommit(db)) {  // SQLite ended it already (after a failure that rolled it back)
    depth_ = 0;
    return;
  }
  execSql(db, depth_ == 1 ? std::string("COMMIT") : "RELEASE tl_trans" + std::to_string(depth_ - 1),
          ErrorSite::Commit);
  --depth_;
}

void JetSession::rollbackTrans() {
  sqlite3* db = handle();
  if (depth_ == 0)
    raiseError(kNoTransaction, "You tried to commit or rollback a transaction without first beginning a transaction.");
  if (sqlite3_get_autocommit(db)) {
    depth_ = 0;
    return;
  }
  if (depth_ == 1) {
    execSql(db, "ROLLBACK");
  } else {
    const std::string sp = "tl_trans" + std::to_string(depth_ - 1);
    execSql(db, "ROLLBACK TO " + sp + "; RELEASE " + sp);
  }
  --depth_;
  forgetDefinitions();
}

void JetSession::rollbackAll() {
  sqlite3* db = handle();
  if (!sqlite3_get_autocommit(db)) execSql(db, "ROLLBACK");
  depth_ = 0;
  forgetDefinitions();
}

ResultData JetSession::openSchema(int32_t schema) { return schemaRowset(handle(), schema); }

int32_t JetSession::columnType(const std::string& table, const std::string& column) {
  const std::string key = upper(table);
  auto it = columnsOfTable_.find(key);
  if (it == columnsOfTable_.end()) {
    std::vector<std::pair<std::string, int32_t>> columns;
    PreparedStatement st(handle(), "SELECT name, type FROM pragma_table_info(?)");
    st.bindText(1, table);
    while (st.step()) columns.emplace_back(upper(st.text(0)), typeFromDeclared(st.text(1)).code);
    it = columnsOfTable_.emplace(key, std::move(columns)).first;
  }
  const std::string col = upper(column);
  for (const auto& [name, code] : it->second)
    if (name == col) return code == 0 ? adVariant : code;
  return 0;
}

// Writes edited values of one row back to its table. The row is found by the
// table's primary key when the recordset holds it, otherwise by all the
// values it was read with.
void JetSession::updateRow(ResultData& data, size_t row, const std::vector<std::pair<size_t, Variant>>& changes) {
  sqlite3* db = handle();
  const std::string& table = data.updateTable;
  if (table.empty() || row >= data.rows.size())
    raiseError(errnum::kUnspecified, "Insufficient base table information for updating or refreshing.");
  std::vector<std::string> keys;
  {
    PreparedStatement st(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    st.bindText(1, table);
    while (st.step()) keys.push_back(upper(st.text(0)));
  }
  std::vector<size_t> match;  // fields locating the row
  for (const std::string& k : keys) {
    for (size_t i = 0; i < data.fields.size(); ++i)
      if (upper(data.fields[i].baseColumn) == k) {
        match.push_back(i);
        break;
      }
  }
  if (keys.empty() || match.size() != keys.size()) {
    match.clear();
    for (size_t i = 0; i < data.fields.size(); ++i)
      if (!data.fields[i].baseColumn.empty() && data.fields[i].type != adLongVarBinary) match.push_back(i);
  }
  std::string where;
  for (size_t i : match) where += (where.empty() ? "" : " AND ") + quoteName(data.fields[i].baseColumn) + " IS ?";
  sqlite3_int64 rowid = 0;
  {
    PreparedStatement find(db, "SELECT rowid FROM " + quoteName(table) + (where.empty() ? "" : " WHERE " + where) +
                                   " LIMIT 1");
    for (size_t k = 0; k < match.size(); ++k)
      bindVariant(find.get(), static_cast<int>(k + 1), data.rows[row][match[k]]);
    if (!find.step(ErrorSite::RowUpdate))
      raiseError(kRowNotFound, "Row cannot be located for updating. Some values may have been changed since it was last read.");
    rowid = sqlite3_column_int64(find.get(), 0);
  }
  std::string set;
  for (const auto& [i, v] : changes) {
    if (i >= data.fields.size() || data.fields[i].baseColumn.empty())
      raiseError(errnum::kUnspecified, "Cannot update an expression column.");
    set += (set.empty() ? "" : ", ") + quoteName(data.fields[i].baseColumn) + " = ?";
  }
  {
    PreparedStatement update(db, "UPDATE " + quoteName(table) + " SET " + set + " WHERE rowid = ?");
    int k = 1;
    for (const auto& change : changes) bindVariant(update.get(), k++, change.second);
    sqlite3_bind_int64(update.get(), k, rowid);
    update.step(ErrorSite::RowUpdate);
  }
  // Read back what the file now holds (dates and yes/no values as stored).
  std::string cols;
  for (const auto& change : changes) cols += (cols.empty() ? "" : ", ") + quoteName(data.fields[change.first].baseColumn);
  PreparedStatement reread(db, "SELECT " + cols + " FROM " + quoteName(table) + " WHERE rowid = ?");
  sqlite3_bind_int64(reread.get(), 1, rowid);
  if (reread.step(ErrorSite::RowUpdate)) {
    int c = 0;
    for (const auto& change : changes)
      data.rows[row][change.first] = columnVariant(reread.get(), c++, data.fields[change.first].type);
  }
}

}  // namespace tirvane::jet
