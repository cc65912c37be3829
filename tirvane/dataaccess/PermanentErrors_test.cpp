// Failures that no retry can mend come back from the first attempt, with no
// back-off wait: a database file that is missing, a folder, empty, not a
// database or cut short, and an ODBC data source that does not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScratchDir.h"
#include "dataaccess/DataAccessTesting.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"
#include "tirvane/cDataAccess.h"

using namespace tirvane;
using tirvane::testing::HostRecorder;
using tirvane::testing::IsolatedRegistry;
using tirvane::testsupport::ScratchDir;

namespace {

enum class Damage { Missing, Folder, Empty, NotADatabase, CutShort };

struct BrokenFile {
  const char* what;
  Damage damage;
};

// A database file made useless as the case says; returns its path.
std::string MakeBroken(const ScratchDir& dir, Damage damage) {
  const std::string path = dir.file("broken.tdb");
  switch (damage) {
    case Damage::Missing: break;
    case Damage::Folder: std::filesystem::create_directory(path); break;
    case Damage::Empty: std::ofstream(path, std::ios::binary).flush(); break;
    case Damage::NotADatabase: std::ofstream(path, std::ios::binary) << std::string(4096, 'x'); break;
    case Damage::CutShort: {
      createDatabaseFile(path);
      std::filesystem::resize_file(path, 60);
      break;
    }
  }
  return path;
}

enum class Call { Command, Sql, SqlWithRows, BeginTrans };

struct PermanentCase {
  BrokenFile file;
  Call call;
  bool lineWalk;
};

class PermanentFileError : public ::testing::TestWithParam<PermanentCase> {};

TEST_P(PermanentFileError, ComesBackWithoutWaiting) {
  const PermanentCase& c = GetParam();
  IsolatedRegistry registry;
  HostRecorder host;
  ScratchDir dir("tirvane-broken");
  cDataAccess da;
  da.setDBConnection(MakeBroken(dir, c.file.damage));
  da.setDatabaseName("Orders");
  da.setUsername("tester");
  da.setLineWalk(c.lineWalk);
  std::string description;
  try {
    switch (c.call) {
      case Call::Command: da.ExecuteCommand("AddNote", Variant(1)); break;
      case Call::Sql: da.ExecuteSQL("INSERT INTO Notes (K) VALUES (1)"); break;
      case Call::SqlWithRows: da.ExecuteSQL("SELECT 1", true); break;
      case Call::BeginTrans: da.BeginTrans(); break;
    }
    FAIL() << c.file.what << ": the call succeeded";
  } catch (const Error& e) {
    description = e.description();
  }
  EXPECT_TRUE(host.clock->waits().empty()) << c.file.what << " (" << description << "): waited "
                                           << host.clock->waits().size() << " times";
  EXPECT_NE(description.find("broken.tdb"), std::string::npos) << description;
}

std::vector<PermanentCase> AllCases() {
  const BrokenFile files[] = {{"missing", Damage::Missing},
                              {"a folder", Damage::Folder},
                              {"zero length", Damage::Empty},
                              {"not a database", Damage::NotADatabase},
                              {"cut short", Damage::CutShort}};
  std::vector<PermanentCase> cases;
  for (const BrokenFile& f : files)
    for (Call call : {Call::Command, Call::Sql, Call::SqlWithRows, Call::BeginTrans})
      for (bool walk : {true, false}) cases.push_back({f, call, walk});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BrokenFiles, PermanentFileError, ::testing::ValuesIn(AllCases()));

TEST(PermanentOdbcError, AnUnknownDataSourceComesBackWithoutWaiting) {
  IsolatedRegistry registry;
  HostRecorder host;
  cDataAccess da;
  da.setDBConnection("ODBC,NoSuchDataSourceAnywhere,db");
  da.setDatabaseName("db");
  da.setUsername("tester");
  std::string description;
  try {
    da.ExecuteSQL("SELECT 1");
    FAIL() << "the call succeeded";
  } catch (const Error& e) {
    description = e.description();
  }
  EXPECT_TRUE(host.clock->waits().empty()) << description;
  EXPECT_NE(description.find("not found"), std::string::npos) << description;
}

}  // namespace
