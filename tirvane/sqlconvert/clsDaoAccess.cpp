// Saved queries for hosts: creation as a view through a connection, deletion
// through the desktop engine object.
#include "tirvane/clsDaoAccess.h"

#include <chrono>

#include "dataaccess/Utilities.h"
#include "dataaccess/cDB.h"
#include "platform/jet/DBEngine.h"
#include "sqlconvert/Conversion_Source.h"
#include "tirvane/Error.h"
#include "tirvane/HostHooks.h"
#include "tirvane/Recordset.h"

namespace tirvane {

namespace {

constexpr int kMaxQueryNumber = 1000;
constexpr int kMaxGrantAttempts = 3;
constexpr auto kVisibleTimeout = std::chrono::seconds(10);

// The engine object, made on first use and kept for the thread.
dao::DBEngine& engine() {
  thread_local dao::DBEngine dbEngine;
  return dbEngine;
}

[[noreturn]] void raiseCombined(const Error& e) {
  throw Error(e.number() | errnum::kCombineMask, e.source(), e.description(), e.helpFile(), e.helpContext());
}

bool queryNameTaken(const ConnectionPtr& con, const std::string& name) {
  RecordsetPtr rs = Recordset::create();
  rs->Open("SELECT [Name] FROM [MSysObjects] WHERE [Name]='" + name + "'", con);
  const bool taken = !IsEmptyRecordset(rs);
  if (rs->State() == adStateOpen) rs->Close();
  return taken;
}

bool viewListed(const ConnectionPtr& con, const std::string& name) {
  RecordsetPtr views = con->OpenSchema(adSchemaViews);
  bool found = false;
  while (views && views->State() == adStateOpen && !views->EndOfFile() && !found) {
    found = views->Fields("TABLE_NAME").Value().text() == name;
    views->MoveNext();
  }
  if (views && views->State() == adStateOpen) views->Close();
  return found;
}

// Runs a step; read access refused (0x80040E09) grants the database
// permissions and runs it again, a bounded number of times.
template <class Step>
auto granting(const ConnectionPtr& con, Step&& step) -> decltype(step()) {
  for (int attempt = 1;; ++attempt) {
    try {
      return step();
    } catch (const Error& e) {
      if (e.number() != errnum::kPermissionDenied || attempt >= kMaxGrantAttempts) throw;
      GrantDatabasePermissions(con);
    }
  }
}

}  // namespace

std::string clsDaoAccess::CreateQuery(std::string& sSQL, ConnectionPtr& Con) {
  bool inTransaction = false;
  try {
    int n = 0;
    while (granting(Con, [&] { return queryNameTaken(Con, "QUERY" + std::to_string(n)); })) {
      if (++n >= kMaxQueryNumber)
        raiseError(errnum::kJetObjectExists, "No free saved-query name among QUERY0 to QUERY" +
                                                 std::to_string(kMaxQueryNumber - 1));
    }
    const std::string body = Conversion_Source::ConvertSql(sSQL);
    granting(Con, [&] { Con->BeginTrans(); });
    inTransaction = true;
    std::string name;
    for (;;) {
      name = "QUERY" + std::to_string(n);
      try {
        granting(Con, [&] { Con->Execute("CREATE VIEW " + name + " AS \r\n" + body, nullptr, adExecuteNoRecords); });
        break;
      } catch (const Error& e) {
        const bool nameClash = e.number() == errnum::kJetObjectExists ||
                               (e.number() == errnum::kStatementRefused && queryNameTaken(Con, name));
        if (!nameClash) throw;  // the engine refused the statement itself
        if (++n >= kMaxQueryNumber) throw;
      }
    }
    granting(Con, [&] { Con->CommitTrans(); });
    inTransaction = false;
    const auto deadline = host::clock().now() + kVisibleTimeout;
    while (!granting(Con, [&] { return viewListed(Con, name); })) {
      if (host::clock().now() >= deadline)
        raiseError(errnum::kUnspecified, "The saved query " + name + " did not appear in the database");
      host::pumpMessages();
      host::clock().sleepFor(std::chrono::milliseconds(10));
    }
    return name;
  } catch (const Error& e) {
    if (inTransaction) {
      try {
        Con->RollbackTrans();
      } catch (const Error&) {
        // The failure that led here is the one to report.
      }
    }
    raiseCombined(e);
  }
}

Variant clsDaoAccess::DeleteQuery(std::string& QName) {
  // Every step runs whatever happened to the one before, and nothing is reported.
  dao::DatabasePtr db;
  try {
    db = engine().OpenDatabase(dbPath_);
  } catch (const std::exception&) {
  }
  try {
    engine().BeginTrans();
  } catch (const std::exception&) {
  }
  try {
    if (db) db->QueryDefs().Delete(QName);
  } catch (const std::exception&) {
  }
  try {
    engine().CommitTrans();
  } catch (const std::exception&) {
  }
  try {
    if (db) db->Close();
  } catch (const std::exception&) {
  }
  return Variant();
}

}  // namespace tirvane
