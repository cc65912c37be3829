// For the test suites of the file-database provider: a scratch database file
// with a connection on it, the error number of a call, and rows as text.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>

#include "ScratchDir.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"

namespace tirvane::testing {

inline ConnectionPtr openDatabaseFile(const std::string& path, int32_t mode = adModeReadWrite) {
  ConnectionPtr c = Connection::create();
  c->setProvider(kJetProvider);
  c->setMode(mode);
  c->Open(path);
  return c;
}

// The number of the tirvane::Error a call raises, 0 when it raises none.
inline int32_t errorOf(const std::function<void()>& call, std::string* description = nullptr) {
  try {
    call();
  } catch (const Error& e) {
    if (description) *description = e.description();
    return e.number();
  }
  return 0;
}

// Rows as "a|b;c|d" (Null as <null>); the recordset is read to its end.
inline std::string rowsText(const RecordsetPtr& rs) {
  std::string out;
  if (!rs || rs->State() != adStateOpen) return "<closed>";
  while (!rs->EndOfFile()) {
    if (!out.empty()) out += ';';
    for (long i = 0; i < rs->Fields().Count(); ++i) {
      if (i) out += '|';
      const Variant& v = rs->Fields(i).Value();
      out += v.isNull() ? "<null>" : v.text();
    }
    rs->MoveNext();
  }
  return out;
}

// A connection of another program in the middle of a read transaction: it
// holds the file's read lock until it goes away.
class ReadingConnection {
 public:
  explicit ReadingConnection(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    ok_ = sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~ReadingConnection() { sqlite3_close_v2(db_); }
  ReadingConnection(const ReadingConnection&) = delete;
  ReadingConnection& operator=(const ReadingConnection&) = delete;
  bool reading() const { return ok_; }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

// A new database file in a scratch folder, with an open connection.
class DatabaseFileFixture {
 public:
  explicit DatabaseFileFixture(JournalMode journal = JournalMode::Default) : path_(dir_.file("test.mdb")) {
    createDatabaseFile(path_, journal);
    db_ = openDatabaseFile(path_);
  }
  const std::string& path() const { return path_; }
  const ConnectionPtr& db() const { return db_; }
  std::string query(const std::string& sql) { return rowsText(db_->Execute(sql)); }
  void exec(const std::string& sql) { db_->Execute(sql, nullptr, adExecuteNoRecords); }
  std::string dir(const std::string& name) const { return dir_.file(name); }

 private:
  testsupport::ScratchDir dir_{"tirvane-jet"};
  std::string path_;
  ConnectionPtr db_;
};

}  // namespace tirvane::testing
