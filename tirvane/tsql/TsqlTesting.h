// For the engine's test suites: a new database file behind a cDataAccess on
// the T-SQL engine, procedures stored as `tirvane procs add` stores them,
// batches run through ExecuteSQL, and results and errors written as text so
// that a table of cases can state them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScratchDir.h"
#include "platform/jet/JetTesting.h"
#include "spemulation/ProcedureStore.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::testing {

// Column names of a recordset, "a|b".
inline std::string columnsText(const RecordsetPtr& rs) {
  std::string out;
  if (!rs) return out;
  for (long i = 0; i < rs->Fields().Count(); ++i) out += (i ? "|" : "") + rs->Fields(i).Name();
  return out;
}

class TsqlTest : public ::testing::Test {
 protected:
  TsqlTest() : path_(dir_.file("engine.tdb")) {
    createDatabaseFile(path_);
    da.setDBConnection(path_);
    da.setDatabaseName("Engine");
    da.setUsername("tester");
    direct = openDatabaseFile(path_);
  }

  void Sql(const std::string& text) { da.ExecuteSQL(text); }
  void Proc(const std::string& text) { StoreProcedure(direct, text); }
  // Every result set of a procedure, each as rowsText, separated by " / ".
  std::string Run(const std::string& name, std::vector<Variant> args = {}) {
    return all(da.ExecuteCommand(name, args.empty() ? Variant::missing() : Variant::array(std::move(args))));
  }
  // Every result set of a batch.
  std::string Batch(const std::string& text) { return all(da.ExecuteSQL(text, true)); }
  // The columns of the first result set of a batch.
  std::string Columns(const std::string& text) { return columnsText(da.ExecuteSQL(text, true)); }
  std::string Query(const std::string& sql) { return rowsText(direct->Execute(sql)); }

  // "245: Conversion failed ..." for the error a call raises, "" when none.
  template <typename F>
  static std::string ErrorOf(F&& call) {
    try {
      call();
    } catch (const Error& e) {
      return std::to_string(e.nativeError() ? e.nativeError() : e.number()) + ": " + e.description();
    }
    return {};
  }

  std::string all(RecordsetPtr first) {
    std::string out = rowsText(first);
    for (RecordsetPtr rs = da.NextRecordSet(); rs; rs = da.NextRecordSet()) out += " / " + rowsText(rs);
    return out;
  }

  testsupport::ScratchDir dir_{"tirvane-tsql"};
  std::string path_;
  cDataAccess da;
  ConnectionPtr direct;
};

}  // namespace tirvane::testing
