// The engine object over database-file connections.
#include "platform/jet/DBEngine.h"

#include <cctype>

#include "platform/jet/JetSession.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Error.h"

namespace tirvane::dao {

namespace {
std::string quoteName(const std::string& name) { return "[" + name + "]"; }

// ASCII comparison ignoring letter case; strings of different length never match.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

[[noreturn]] void notFound(const std::string& name) {
  raiseError(errnum::kItemNotFound, "Item not found in this collection. (" + name + ")");
}
}  // namespace

const ConnectionPtr& Database::connection() const {
  // A closed Database raises here, which every operation going through connection() inherits.
  if (!connection_) raiseError(errnum::kObjectClosed, "Object invalid or no longer set.");
  return connection_;
}

void Database::Execute(const std::string& sql) { connection()->Execute(sql, nullptr, adExecuteNoRecords); }

void Database::Close() {
  if (!connection_) return;
  jet::JetSession& session = jet::jetSessionOf(connection_);
  while (session.inTransaction()) session.rollbackTrans();
  connection_->Close();
  connection_.reset();
}

long QueryDefs::Count() {
  RecordsetPtr rs = db_->connection()->OpenSchema(adSchemaViews);
  // Every view counts as a saved query.
  return rs->RecordCount();
}

void QueryDefs::Delete(const std::string& name) {
  RecordsetPtr rs = db_->connection()->OpenSchema(adSchemaViews);
  bool found = false;
  // row[2] holds the view name; the DROP is skipped and not-found raised when no name matches.
  for (const auto& row : rs->data().rows) found = found || sameName(row[2].text(), name);
  if (!found) notFound(name);
  db_->Execute("DROP VIEW " + quoteName(name));
}

DatabasePtr DBEngine::OpenDatabase(const std::string& path) {
  ConnectionPtr connection = Connection::create();
  connection->setProvider(kJetProvider);
  connection->setMode(adModeReadWrite);
  // Open raises on failure before any Database exists, so nothing is registered for a file that
  // did not open.
  connection->Open(path);
  DatabasePtr db(new Database());
  db->name_ = path;
  db->connection_ = std::move(connection);
  // Only a weak reference is kept, so the engine does not keep a released Database alive.
  databases_.push_back(db);
  return db;
}

std::vector<DatabasePtr> DBEngine::openDatabases() {
  std::vector<DatabasePtr> open;
  std::vector<std::weak_ptr<Database>> kept;
  // Drops entries that have expired or been closed, keeping only open databases for the
  // transaction calls.
  for (const auto& w : databases_)
    if (DatabasePtr db = w.lock(); db && db->isOpen()) {
      open.push_back(db);
      kept.push_back(w);
    }
  databases_ = std::move(kept);
  return open;
}

void DBEngine::BeginTrans() {
  for (const DatabasePtr& db : openDatabases()) db->connection()->BeginTrans();
}

void DBEngine::CommitTrans() {
  for (const DatabasePtr& db : openDatabases())
    if (jet::jetSessionOf(db->connection()).inTransaction()) db->connection()->CommitTrans();
}

void DBEngine::Rollback() {
  for (const DatabasePtr& db : openDatabases())
    if (jet::jetSessionOf(db->connection()).inTransaction()) db->connection()->RollbackTrans();
}

}  // namespace tirvane::dao
