// The desktop engine object: opens a database file by path, begins and
// commits transactions over every database it opened, and deletes saved
// queries (views) by name. Each opened database has its own connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tirvane/Connection.h"

namespace tirvane::dao {

class Database;
using DatabasePtr = std::shared_ptr<Database>;

class QueryDefs {
 public:
  long Count();
  // Drops the saved query; raises 3265 when there is none of that name.
  void Delete(const std::string& name);

 private:
  friend class Database;
  explicit QueryDefs(Database* db) : db_(db) {}
  Database* db_;
};

class Database {
 public:
  const std::string& Name() const { return name_; }
  dao::QueryDefs& QueryDefs() { return queryDefs_; }
  // Runs a statement of the dialect that returns no rows.
  void Execute(const std::string& sql);
  // Closes the database; an open transaction is rolled back.
  void Close();
  bool isOpen() const { return connection_ != nullptr; }
  const ConnectionPtr& connection() const;

 private:
  friend class DBEngine;
  friend class QueryDefs;
  Database() : queryDefs_(this) {}
  std::string name_;
  ConnectionPtr connection_;
  class QueryDefs queryDefs_;
};

class DBEngine {
 public:
  // Opens an existing database file (a missing file is an error).
  DatabasePtr OpenDatabase(const std::string& path);
  // Transactions over every database this engine opened and that is still open.
  void BeginTrans();
  void CommitTrans();
  void Rollback();

 private:
  std::vector<DatabasePtr> openDatabases();
  std::vector<std::weak_ptr<Database>> databases_;
};

}  // namespace tirvane::dao
