// For the emulator's test suites: a new database file behind a cDataAccess
// set up as a host sets one up, tables made from T-SQL definitions through
// ExecuteSQL, procedures stored in _zarn_StoredProcs, a second connection to
// look at the file directly, and the host's clock, pump and messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"
#include "dataaccess/cDB.h"
#include "platform/jet/JetTesting.h"
#include "spemulation/ProcedureStore.h"
#include "spemulation/cProcessCommand.h"
#include "sqlconvert/Conversion_Source.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/cDataAccess.h"

namespace tirvane::testing {

class EmulationTest : public ::testing::Test {
 protected:
  EmulationTest() : path_(dir_.file("orders.tdb")) {
    createDatabaseFile(path_);
    da.setDBConnection(path_);
    da.setDatabaseName("Orders");
    da.setUsername("tester");
    // These suites are the line-by-line walk's.
    da.setLineWalk(true);
    direct = openDatabaseFile(path_);
    db.setDSN("ZARN");
    db.setDBConnection(path_);
    db.setDatabaseName("Orders");
    db.setUsername("tester");
  }
  ~EmulationTest() override { Conversion_Source::SharedVariables.reset(); }

  // An emulator on its own connection manager, set up as the facade sets it up.
  void Prepare(cProcessCommand& pc, const std::string& text, const Variant& args = Variant::missing()) {
    pc.setDatabase(&db);
    pc.setStoredProcName("P");
    pc.setStoredProcedureSQL(text);
    pc.setArguments(args);
  }

  // Free T-SQL through ExecuteSQL, as a host runs it.
  void Sql(const std::string& text) { da.ExecuteSQL(text); }
  // A procedure stored as `tirvane procs add` stores it.
  void Proc(const std::string& text) { StoreProcedure(direct, text); }
  // Rows read through the second connection, "a|b;c|d".
  std::string Query(const std::string& sql) { return rowsText(direct->Execute(sql)); }
  // Every result set of a procedure, each as rowsText, separated by " / ".
  std::string Run(const std::string& name, const Variant& args = Variant::missing()) {
    std::string out = rowsText(da.ExecuteCommand(name, args));
    for (RecordsetPtr rs = da.NextRecordSet(); rs; rs = da.NextRecordSet()) out += " / " + rowsText(rs);
    return out;
  }
  static Variant Args(std::vector<Variant> items) { return Variant::array(std::move(items)); }

  HostRecorder host;
  testsupport::ScratchDir dir_{"tirvane-emu"};
  std::string path_;
  cDataAccess da;
  ConnectionPtr direct;
  cDB db;
};

}  // namespace tirvane::testing
